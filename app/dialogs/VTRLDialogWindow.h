#pragma once

#include <QWidget>

// The window of every dialog: frameless, a tool window of its parent so that it stays above
// the parent. Where the screen composites translucent windows it has a clear margin around
// the panel and a shadow under it; elsewhere it is the panel alone.
class VTRLDialogWindow : public QWidget
{
    Q_OBJECT
public:
    // The space around the panel that the shadow draws into, where there is a shadow.
    static constexpr int kShadowMargin = 12;

    // The window around the panel (which it takes), a tool window of the parent.
    VTRLDialogWindow(QWidget* panel, QWidget* parent);

    QWidget* panel() const { return m_panel; }

private:
    QWidget* m_panel;
};
