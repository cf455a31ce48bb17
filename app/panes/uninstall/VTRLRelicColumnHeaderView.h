#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

// The title over a column of a relic's block, centred, in light grey.
class VTRLRelicColumnHeaderView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kFontPoints = 16.0;
    static constexpr qreal kHeightExtra = 4.0;
    static constexpr qreal kHorizontalInset = 8.0;

    // Where a title of that size is drawn: no wider than the bounds less 8, centred both ways.
    static QRectF titleRect(const QSizeF& bounds, const QSizeF& textSize);

    explicit VTRLRelicColumnHeaderView(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QFont titleFont() const { return m_font; }

    // The title's height + 4, rounded up.
    qreal requiredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF titleSize() const;

    QString m_title;
    QFont m_font;
};
