#pragma once

#include "app/shell/model/VTRLPaneDescription.h"
#include "app/svg/SVGView.h"

#include <QColor>
#include <QPointer>

#include <functional>

// One button of the pane-selection bar: the pane's SVG icon above its title. The icon's
// main colour shows the state: blue when on, a lighter blue while pressed inside, grey
// when off. A press and a release inside send the action to the target, then toggle the
// state; a release outside does nothing; dragging out and back in keeps the press. A press
// on a button never moves the window.
class VTRLPaneSelectionButton : public SVGView
{
    Q_OBJECT

public:
    using Action = std::function<void(VTRLPaneSelectionButton* sender)>;

    explicit VTRLPaneSelectionButton(QWidget* parent = nullptr);
    ~VTRLPaneSelectionButton() override;

    // Sent to the target (while it exists) on a click, before the state toggles.
    void setAction(Action action) { m_action = std::move(action); }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }

    VTRLPaneDescriptionPtr paneDescription() const { return m_paneDescription; }
    // Shows the icon of the description (an SVG resource of the main bundle named by its
    // icon name) and its title; none without a description.
    void setPaneDescription(const VTRLPaneDescriptionPtr& description);

    // 0 off, 1 on.
    int state() const { return m_state; }
    void setState(int state);

    // Recolours the icon for the state and the press, and repaints.
    void updateAppearance();

    static QColor onStateColor();
    static QColor offStateColor();
    static QColor highlightColor();
    // The title's face and colour.
    static QFont titleFont();
    static QColor titleColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Action m_action;
    QPointer<QObject> m_target;
    VTRLPaneDescriptionPtr m_paneDescription;
    bool m_mouseDown = false;
    bool m_mouseInside = false;
    int m_state = 0;
};
