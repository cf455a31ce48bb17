#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class VTRLPaneSelectionDialogContentViewDelegate;

// The list of the pane selection dialog: one row per pane (a 32-point icon, the title in
// the accent colour and a grey description below it) and a centred Cancel under the rows.
// Its coordinates grow downwards, as the list is laid out.
class VTRLPaneSelectionDialogContentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kIconSide = 32;
    static constexpr qreal kTextX = 40;
    static constexpr qreal kRowGap = 16;

    // Where a row is drawn and hit: the row's whole width, its icon, its texts.
    struct RowGeometry
    {
        QRectF row;
        QRectF icon;
        QRectF title;
        QRectF description;
    };

    explicit VTRLPaneSelectionDialogContentView(QWidget* parent = nullptr);

    // The descriptions, in row order (already sorted).
    QList<VTRLPaneDescriptionPtr> paneDescriptions() const { return m_paneDescriptions; }
    void setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions);
    VTRLPaneSelectionDialogContentViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLPaneSelectionDialogContentViewDelegate* delegate) { m_delegate = delegate; }

    // The size the rows and Cancel need, rounded up to whole points.
    QSizeF sizeThatFits() const;
    // The rows' places in a view of the current width, and Cancel's.
    QList<RowGeometry> rowGeometries() const;
    QRectF cancelRect() const;

    // The texts a row shows: the selection dialog's title, else the pane's title; the
    // selection dialog's description (may be empty).
    static QString rowTitle(const VTRLPaneDescription& description);
    static QString rowDescription(const VTRLPaneDescription& description);

    QFont labelFont() const { return m_labelFont; }
    QFont infoFont() const { return m_infoFont; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSizeF measure(const QString& text, const QFont& font, qreal box) const;

    QList<VTRLPaneDescriptionPtr> m_paneDescriptions;
    VTRLPaneSelectionDialogContentViewDelegate* m_delegate = nullptr;
    QFont m_labelFont;
    QFont m_infoFont;
    QColor m_labelColor;
    QColor m_infoColor;
};
