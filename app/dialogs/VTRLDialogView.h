#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The panel of a dialog: a light rounded rectangle framing the dialog's content 20 points
// from every edge, with the application's icon at the top left when asked for. The
// geometry is the y-up arithmetic of the panel, answered in Qt's top-left coordinates.
class VTRLDialogView : public QWidget
{
    Q_OBJECT
public:
    // The side of the icon for content of that height: the height, at most 128.
    static qreal iconSide(qreal contentHeight);
    // The panel's size around content of that size (null: no content).
    static QSizeF requiredSize(const QSizeF& contentSize, bool drawAppIcon, bool hasContent = true);

    // Takes the content (may be null) as a subview, keeping its size, and sizes itself.
    VTRLDialogView(QWidget* contentView, bool drawAppIcon);

    QWidget* contentView() const { return m_contentView; }
    bool drawsAppIcon() const { return m_drawAppIcon; }
    QSizeF iconSize() const;
    // A panel of another shape answers its own size and icon place (the icon is drawn there).
    virtual QSizeF requiredSize() const;
    virtual QRectF appIconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF contentSize() const;

    QWidget* m_contentView;
    bool m_drawAppIcon;
    // The application's icon at the last drawn pixel size: the panel repaints at every step
    // of its fades, and the icon comes from the bundle's files.
    QImage m_appIcon;
    QSize m_appIconPixels;
};
