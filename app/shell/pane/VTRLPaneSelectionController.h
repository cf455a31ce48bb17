#pragma once

#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/bar/VTRLPaneSelectionViewControllerDelegate.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"

#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class VTRLPaneController;

// The top-level pane switcher: owns the pane tree, answers the pane-selection bar, resolves
// pane paths, and shows the chosen top-level pane in the main controller's content
// container, replacing the shown one with a vertical slide (the first pane fades in).
// Main thread only.
class VTRLPaneSelectionController : public QObject, public VTRLPaneSelectionViewControllerDelegate
{
    Q_OBJECT

public:
    // How long a slide and the first pane's fade last, in milliseconds.
    static constexpr int kSlideDuration = 500;

    // Builds the pane tree, takes the bar controller (becoming its parent), gives it the
    // top-level panes and becomes its delegate; the bar's first pane is shown on the next
    // pass of the event loop.
    explicit VTRLPaneSelectionController(VTRLPaneSelectionViewController* paneSelectionViewController,
                                         QObject* parent = nullptr);
    // Destroys the panes without willBeClosed().
    ~VTRLPaneSelectionController() override;

    const VTRLPaneDescriptionFactory& paneDescriptionFactory() const { return m_paneDescriptionFactory; }
    VTRLPaneSelectionViewController* paneSelectionViewController() const
    {
        return m_paneSelectionViewController;
    }
    // The shown top-level pane; null before the first one and while a description without
    // a controller class is shown.
    VTRLPaneController* activePaneController() const { return m_activePaneController.get(); }
    // Whether a slide runs (the leaving pane is still there).
    bool isSliding() const { return bool(m_prevPaneController); }

    // Shows the pane of the description, opened on the item when one is given: the shown
    // pane of an equal description is asked to update its item (when it can) and is not
    // made anew; otherwise the shown pane gets willBeClosed() and slides out downwards
    // while the new one slides in from above. A switch while a slide runs first finishes
    // that slide (the leaving pane removed and destroyed at once).
    void showPaneForDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item = QVariant());

    // Opens the pane of a path ("more.freeDiskSpace.relics"): the bar selects the first
    // pane (without asking), that pane is shown with the item, and when more than one
    // component resolved, the shown pane is asked to select the last one's pane with the
    // item. Nothing when nothing resolves.
    void selectPaneForPath(const QString& path, const QVariant& item = QVariant());
    // One description per resolved component of the path.
    QList<VTRLPaneDescriptionPtr> paneDescriptionsForPath(const QString& path) const;
    // The last resolved description of the path; null when none.
    VTRLPaneDescriptionPtr paneDescriptionForPath(const QString& path) const;
    VTRLPaneDescriptionPtr descriptionWithIdentifier(const QString& identifier,
                                                     const VTRLPaneDescriptionsContainer& container) const;

    // A bar click is refused for no description, while a slide runs, for the shown pane,
    // and when the shown pane says it cannot be closed.
    bool paneSelectionViewControllerShouldSelectPaneWithDescription(
        VTRLPaneSelectionViewController* controller, const VTRLPaneDescriptionPtr& description) override;
    void paneSelectionViewControllerDidSelectPaneWithDescription(
        VTRLPaneSelectionViewController* controller, const VTRLPaneDescriptionPtr& description) override;

private:
    // The end of a slide, reached from a queued call: the leaving pane removed and destroyed.
    void animationDidEnd(quint64 slide);
    // Ends a running slide at once: the new pane in place, the leaving one destroyed.
    void finishRunningSlide();
    // Ends a running fade at once: the pane fully shown, without the effect.
    void finishRunningFade();
    void slide(QWidget* incoming, QWidget* leaving, QWidget* container);
    void fadeIn(QWidget* view);
    void destroyPreviousPane();

    VTRLPaneDescriptionFactory m_paneDescriptionFactory;
    QPointer<VTRLPaneSelectionViewController> m_paneSelectionViewController;
    std::unique_ptr<VTRLPaneController> m_activePaneController;
    std::unique_ptr<VTRLPaneController> m_prevPaneController;
    QPointer<QAbstractAnimation> m_slideAnimation;
    QPointer<QAbstractAnimation> m_fadeAnimation;
    QPointer<QWidget> m_slideTarget;
    QPointer<QWidget> m_fadeTarget;
    quint64 m_slideCount = 0;
    quint64 m_fadeCount = 0;
};
