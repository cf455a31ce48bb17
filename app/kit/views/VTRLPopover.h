#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// A transient popover: a Qt::Popup window holding a content widget, shown against an
// edge of an anchor widget, closed by a press outside it.
class VTRLPopover : public QWidget
{
    Q_OBJECT

public:
    // The controller of the content, told of each showing and closing: viewWillAppear()
    // once before the popover shows, viewWillDisappear() once when it closes, whatever
    // closed it (a press outside, close(), hide()). A popover destroyed while shown tells
    // nothing: whoever destroys it is going away with its content.
    class ContentViewController
    {
    public:
        virtual ~ContentViewController() = default;
        // The content, for a controller that makes it only when the popover first shows;
        // called while the popover has none, and the popover takes it.
        virtual QWidget* popoverContentView() { return nullptr; }
        virtual void viewWillAppear() {}
        virtual void viewWillDisappear() {}
    };

    // The anchor's edge the popover is shown against: minimum y (above the anchor, as the
    // anchor's top edge in a flipped view) or maximum y (below it).
    enum class Edge
    {
        MinY,
        MaxY,
    };

    explicit VTRLPopover(QWidget* parent = nullptr);
    ~VTRLPopover() override;

    QWidget* contentView() const { return m_content; }
    // The popover takes the widget.
    void setContentView(QWidget* content);

    // Held, not owned: the controller outlives the popover or is reset first.
    ContentViewController* contentViewController() const { return m_contentViewController; }
    void setContentViewController(ContentViewController* controller) { m_contentViewController = controller; }

    // Where a popover of that size goes against the anchor's rectangle (global
    // coordinates) on a screen area: centred across the anchor and kept on the screen, on
    // the preferred edge, or on the other one when there is no room there.
    static QRect frameRelativeToRect(const QSize& size, const QRect& anchor, const QRect& screen, Edge edge);

    // Shows the popover against the anchor's rectangle (the anchor's coordinates).
    void showRelativeToRect(const QRect& rect, QWidget* anchor, Edge edge);
    bool isShown() const { return isVisible(); }

    // Tells the content's controller before the popover shows and before it hides.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
    ContentViewController* m_contentViewController = nullptr;
    // Between the content's viewWillAppear and its viewWillDisappear.
    bool m_appeared = false;
};
