#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

// The content of the disk-usage map's tooltip: an icon at the left, then the title, the
// path and the size text on lines of their own, on a rounded light-grey panel.
class VTRLDiskUsageToolTipView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSizeF kRequiredIconImageSize{32, 32};

    // Where the four contents go in a view of the size, y growing upward, from the sizes
    // of the three texts.
    struct Layout
    {
        QRectF icon;
        QRectF title;
        QRectF path;
        QRectF size;
    };
    static Layout layout(const QSizeF& viewSize, const QSizeF& titleSize, const QSizeF& pathSize,
                         const QSizeF& sizeSize);
    // The size the texts need: the widest of the three + 44 across, their heights (at least
    // 32) + 8 down; in single precision.
    static QSizeF sizeThatFits(const QSizeF& titleSize, const QSizeF& pathSize, const QSizeF& sizeSize);

    explicit VTRLDiskUsageToolTipView(QWidget* parent = nullptr);
    ~VTRLDiskUsageToolTipView() override;

    // The size the current texts need.
    QSizeF sizeThatFits() const;

    QString titleString() const { return m_titleString; }
    void setTitleString(const QString& text) { m_titleString = text; }
    QString pathString() const { return m_pathString; }
    void setPathString(const QString& text) { m_pathString = text; }
    QString sizeString() const { return m_sizeString; }
    void setSizeString(const QString& text) { m_sizeString = text; }
    QImage iconImage() const { return m_iconImage; }
    void setIconImage(const QImage& image) { m_iconImage = image; }

    // The title's face and colour; the path's and the size's.
    static QFont textFont();
    static QColor boldTextColor();
    static QColor textColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_titleString;
    QString m_pathString;
    QString m_sizeString;
    QImage m_iconImage;
};
