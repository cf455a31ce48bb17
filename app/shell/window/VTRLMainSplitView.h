#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>
#include <QRect>

// The main window's content: the pane-selection bar's container along the top and the
// content container below it, filling the rest.
class VTRLMainSplitView : public VTRLView
{
    Q_OBJECT

public:
    struct Frames
    {
        QRect paneSelectionViewContainer;
        QRect contentContainer;
    };

    explicit VTRLMainSplitView(QWidget* parent = nullptr);
    ~VTRLMainSplitView() override;

    // The two containers; children of the view, set by whoever builds the window.
    QWidget* contentContainer() const { return m_contentContainer; }
    void setContentContainer(QWidget* container);
    QWidget* paneSelectionViewContainer() const { return m_paneSelectionViewContainer; }
    void setPaneSelectionViewContainer(QWidget* container);

    void layoutSubviews() override;

    // The containers' frames in a view with these bounds: the bar's height at the top, the
    // content below.
    static Frames framesForBounds(const QRect& bounds);

private:
    QPointer<QWidget> m_contentContainer;
    QPointer<QWidget> m_paneSelectionViewContainer;
};
