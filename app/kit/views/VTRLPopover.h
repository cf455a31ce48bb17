#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// The controller of a popover's content: it makes the content the first time the popover
// shows it, and hears each showing and hiding. Main thread.
class VTRLPopoverContentController
{
public:
    virtual ~VTRLPopoverContentController() = default;
    // The content, made on the first call; the popover takes it.
    virtual QWidget* popoverContentView() = 0;
    // The popover is about to show the content, or to hide it.
    virtual void viewWillAppear() {}
    virtual void viewWillDisappear() {}
};

// A transient popover: a Qt::Popup window holding a content widget, shown against an
// edge of an anchor widget, closed by a press outside it.
class VTRLPopover : public QWidget
{
    Q_OBJECT

public:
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
    // The controller whose content the popover shows (not owned; null for none): its view
    // is made and taken when the popover first shows, and it is told of every showing and
    // hiding.
    VTRLPopoverContentController* contentViewController() const { return m_contentController; }
    void setContentViewController(VTRLPopoverContentController* controller)
    {
        m_contentController = controller;
    }

    // Where a popover of that size goes against the anchor's rectangle (global
    // coordinates) on a screen area: centred across the anchor and kept on the screen, on
    // the preferred edge, or on the other one when there is no room there.
    static QRect frameRelativeToRect(const QSize& size, const QRect& anchor, const QRect& screen, Edge edge);

    // Shows the popover against the anchor's rectangle (the anchor's coordinates).
    void showRelativeToRect(const QRect& rect, QWidget* anchor, Edge edge);
    bool isShown() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_content;
    VTRLPopoverContentController* m_contentController = nullptr;
};
