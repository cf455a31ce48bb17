#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class VTRLButtonBarButton;

// The strip of icon buttons under a list: its buttons sorted into a left, a centre and a
// right group (in the order they were added within a group) and placed by a fixed rule.
// It places them only when buttons are added, set or removed and when its size changes; a
// press on the bar outside the buttons goes no further. It follows the size of the widget
// that holds it.
class VTRLButtonBar : public QWidget
{
    Q_OBJECT

public:
    // A button as the layout rule sees it: its group and the width it needs.
    struct LayoutItem
    {
        int alignment = -1;
        qreal requiredWidth = 0;
    };

    // The buttons' rectangles (items sorted by group) in a bar of the bounds: each as
    // high as the bar less 8, 4 from its top; 8 between buttons; the left group 8 from the
    // left edge, the right group 8 from the right edge, the centre group centred but never
    // closer than 8 to the left group, its buttons shrinking and closing up when that pushes
    // it past the right margin; x rounded up. An item of no group gets an empty rectangle.
    static QList<QRectF> calculateButtonFrames(const QRectF& bounds, const QList<LayoutItem>& items);

    explicit VTRLButtonBar(QWidget* parent = nullptr);
    ~VTRLButtonBar() override;

    // The buttons, sorted by group.
    QList<VTRLButtonBarButton*> buttons() const;
    // Removes every button, then adds these in order.
    void setButtons(const QList<VTRLButtonBarButton*>& buttons);
    // The bar takes the button.
    void addButton(VTRLButtonBarButton* button);
    // Takes the button out (its bindings dropped) and destroys it.
    void removeButton(VTRLButtonBarButton* button);
    void removeAllButtons();

    // How many layout passes ran (for tests of when the bar lays out).
    int layoutCount() const { return m_layoutCount; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateItems();
    void layoutButtons();

    QList<QPointer<VTRLButtonBarButton>> m_items;
    int m_layoutCount = 0;
};
