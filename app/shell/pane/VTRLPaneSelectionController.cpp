/*
 * Switches between top-level panes, keeping at most two alive: the shown one and, during a slide,
 * the one leaving. Bar clicks, pane paths and the first pane queued by the constructor all end in
 * showPaneForDescription, which first ends any running animation, then moves the shown pane to the
 * leaving slot and builds the new one. Animations report their end through queued calls carrying a
 * running number, so a late call from an earlier animation is ignored. The leaving slot also marks
 * that a slide is running, and bar clicks are refused until it is empty.
 */
#include "app/shell/pane/VTRLPaneSelectionController.h"

#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/PanePaths.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneController.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

VTRLPaneSelectionController::VTRLPaneSelectionController(
    VTRLPaneSelectionViewController* paneSelectionViewController, QObject* parent)
    : QObject(parent), m_paneSelectionViewController(paneSelectionViewController)
{
    if (m_paneSelectionViewController) {
        m_paneSelectionViewController->setParent(this);
        m_paneSelectionViewController->setPaneDescriptions(
            m_paneDescriptionFactory.topLevelPaneDescriptions());
        // Set after the panes are handed over, so nothing the bar might report while taking them
        // reaches this object during construction.
        m_paneSelectionViewController->setDelegate(this);
    }
    const QList<VTRLPaneDescriptionPtr> bar = m_paneSelectionViewController
                                                  ? m_paneSelectionViewController->paneDescriptions()
                                                  : QList<VTRLPaneDescriptionPtr>();
    const VTRLPaneDescriptionPtr first = bar.isEmpty() ? nullptr : bar.first();
    // Queued so that the constructor has returned before a pane is built; with this as context,
    // the call is dropped if the object dies first. An empty bar gives a null description, which
    // builds no pane.
    QMetaObject::invokeMethod(
        this, [this, first] { showPaneForDescription(first); }, Qt::QueuedConnection);
}

VTRLPaneSelectionController::~VTRLPaneSelectionController()
{
    // The animations go before the panes because they write to the panes' views. Either pointer
    // may already be null, which delete accepts.
    delete m_slideAnimation.data();
    delete m_fadeAnimation.data();
    m_prevPaneController.reset();
    m_activePaneController.reset();
    if (m_paneSelectionViewController)
        m_paneSelectionViewController->setDelegate(nullptr);
}

void VTRLPaneSelectionController::showPaneForDescription(const VTRLPaneDescriptionPtr& description,
                                                         const QVariant& item)
{
    if (m_activePaneController) {
        const VTRLPaneDescriptionPtr shown = m_activePaneController->paneDescription();
        const bool same = shown && shown->isEqual(description);
        if (same && item.isValid() && m_activePaneController->respondsToUpdateItem()) {
            m_activePaneController->updateItem(item);
            return;
        }
        // The shown pane stays as it is, even when an item was given that it cannot take.
        if (same)
            return;
        // Called while the pane is still the active one and its view is in place. A pane already
        // sliding out had this call when its own slide began, so it isn't told twice.
        m_activePaneController->willBeClosed();
    }

    // The pane leaving now takes the place of one still sliding out.
    finishRunningSlide();
    // Removes the opacity effect, so a first pane replaced during its fade slides out fully
    // opaque.
    finishRunningFade();
    // The leaving slot is empty by now, and the move leaves the active one null. It stays null
    // when the description is null or has no controller class.
    m_prevPaneController = std::move(m_activePaneController);

    QWidget* container = nullptr;
    if (VTRLMainAppController* main = VTRLMainAppController::mainAppController())
        container = main->contentContainer();
    if (const VTRLPaneControllerClass* paneClass =
            description ? description->paneControllerClass() : nullptr) {
        if (item.isValid() && paneClass->instancesRespondToInitWithItem())
            m_activePaneController = paneClass->initWithContainer(container, description, item);
        else
            m_activePaneController = paneClass->initWithContainer(container, description);
    }

    QWidget* incoming = m_activePaneController ? m_activePaneController->view() : nullptr;
    QWidget* leaving = m_prevPaneController ? m_prevPaneController->view() : nullptr;
    // Two panes slide, a lone new one fades in, and a lone leaving one is removed at once without
    // animation.
    if (m_prevPaneController && m_activePaneController)
        slide(incoming, leaving, container);
    else if (m_activePaneController)
        fadeIn(incoming);
    else if (m_prevPaneController)
        destroyPreviousPane();
}

void VTRLPaneSelectionController::slide(QWidget* incoming, QWidget* leaving, QWidget* container)
{
    // Without a container, the leaving pane's geometry serves as the area to slide across.
    const QRect bounds = container
                             ? container->rect()
                             : (leaving ? leaving->geometry() : (incoming ? incoming->geometry() : QRect()));
    // For an area of 800 by 600 at the origin, the new pane starts at y -600 and the leaving one
    // ends at y 600. Both travel 600 with the same duration and easing, so their edges stay
    // together.
    const QRect above = bounds.translated(0, -bounds.height());
    const QRect below = bounds.translated(0, bounds.height());
    auto* group = new QParallelAnimationGroup(this);
    group->setObjectName(QStringLiteral("paneSlide"));
    if (incoming) {
        incoming->setGeometry(above);
        auto* in = new QPropertyAnimation(incoming, "geometry", group);
        in->setStartValue(above);
        in->setEndValue(bounds);
        in->setDuration(kSlideDuration);
        in->setEasingCurve(QEasingCurve::InQuad);
        group->addAnimation(in);
    }
    if (leaving) {
        auto* out = new QPropertyAnimation(leaving, "geometry", group);
        out->setStartValue(bounds);
        out->setEndValue(below);
        out->setDuration(kSlideDuration);
        out->setEasingCurve(QEasingCurve::InQuad);
        group->addAnimation(out);
    }
    m_slideAnimation = group;
    m_slideTarget = incoming;
    // Captured by the finished handler. If slide 1 ends and slide 2 starts before the queued call
    // runs, the count is 2 and the call for 1 does nothing.
    const quint64 slide = ++m_slideCount;
    // The leaving pane goes from a queued call, never inside the animation's own signal.
    connect(group, &QAbstractAnimation::finished, this, [this, slide] {
        QMetaObject::invokeMethod(
            this, [this, slide] { animationDidEnd(slide); }, Qt::QueuedConnection);
    });
    group->start();
}

void VTRLPaneSelectionController::fadeIn(QWidget* view)
{
    if (!view)
        return;
    // The view owns the effect, and finishRunningFade deletes it by setting a null one.
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setObjectName(QStringLiteral("paneFade"));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kSlideDuration);
    fade->setEasingCurve(QEasingCurve::InQuad);
    m_fadeAnimation = fade;
    m_fadeTarget = view;
    const quint64 fadeNumber = ++m_fadeCount;
    connect(fade, &QAbstractAnimation::finished, this, [this, fadeNumber] {
        // Queued because finishRunningFade deletes the effect being animated, which must not
        // happen inside the animation's signal.
        QMetaObject::invokeMethod(
            this,
            [this, fadeNumber] {
                if (fadeNumber == m_fadeCount)
                    finishRunningFade();
            },
            Qt::QueuedConnection);
    });
    fade->start();
}

void VTRLPaneSelectionController::finishRunningFade()
{
    if (m_fadeAnimation) {
        QAbstractAnimation* fade = m_fadeAnimation;
        m_fadeAnimation = nullptr;
        fade->stop();
        fade->deleteLater();
    }
    // Also how an interrupted fade reaches full opacity, since stop() leaves the value where it
    // was.
    if (m_fadeTarget)
        m_fadeTarget->setGraphicsEffect(nullptr);
    m_fadeTarget = nullptr;
}

void VTRLPaneSelectionController::finishRunningSlide()
{
    if (m_slideAnimation) {
        QAbstractAnimation* slide = m_slideAnimation;
        m_slideAnimation = nullptr;
        slide->stop();
        slide->deleteLater();
    }
    // stop() leaves the new pane partway down, so it is put at its final place by hand.
    if (m_slideTarget && m_slideTarget->parentWidget())
        m_slideTarget->setGeometry(m_slideTarget->parentWidget()->rect());
    m_slideTarget = nullptr;
    destroyPreviousPane();
}

void VTRLPaneSelectionController::animationDidEnd(quint64 slide)
{
    // The number rules out an older slide; the null check rules out the latest one when
    // finishRunningSlide has already ended it, as that leaves the count unchanged.
    if (slide != m_slideCount || !m_slideAnimation)
        return;
    m_slideAnimation->deleteLater();
    m_slideAnimation = nullptr;
    m_slideTarget = nullptr;
    destroyPreviousPane();
}

void VTRLPaneSelectionController::destroyPreviousPane()
{
    if (!m_prevPaneController)
        return;
    // The view leaves the container while its controller still exists; emptying the slot then lets
    // bar clicks through again.
    m_prevPaneController->removeViewFromContainer();
    m_prevPaneController.reset();
}

void VTRLPaneSelectionController::selectPaneForPath(const QString& path, const QVariant& item)
{
    const QList<VTRLPaneDescriptionPtr> found = paneDescriptionsForPath(path);
    if (found.isEmpty())
        return;
    if (m_paneSelectionViewController)
        m_paneSelectionViewController->setSelection(found.first());
    // Only the first and last descriptions matter here: of three resolved components, the middle
    // one is never opened by itself. The item goes both to the top-level pane and to the selection
    // inside it.
    showPaneForDescription(found.first(), item);
    // The active pane is now the one for the first description, or null if that has no controller
    // class.
    if (found.size() > 1 && m_activePaneController)
        m_activePaneController->selectPaneWithDescription(found.last(), item);
}

QList<VTRLPaneDescriptionPtr> VTRLPaneSelectionController::paneDescriptionsForPath(const QString& path) const
{
    return PanePaths::paneDescriptionsForPath(path, m_paneDescriptionFactory);
}

VTRLPaneDescriptionPtr VTRLPaneSelectionController::paneDescriptionForPath(const QString& path) const
{
    const QList<VTRLPaneDescriptionPtr> found = paneDescriptionsForPath(path);
    return found.isEmpty() ? nullptr : found.last();
}

VTRLPaneDescriptionPtr
VTRLPaneSelectionController::descriptionWithIdentifier(const QString& identifier,
                                                       const VTRLPaneDescriptionsContainer& container) const
{
    return PanePaths::descriptionWithIdentifier(identifier, container);
}

bool VTRLPaneSelectionController::paneSelectionViewControllerShouldSelectPaneWithDescription(
    VTRLPaneSelectionViewController*, const VTRLPaneDescriptionPtr& description)
{
    if (!description)
        return false;
    // Applies to bar clicks only: selectPaneForPath calls showPaneForDescription directly, which
    // cuts a running slide short and doesn't ask canBeClosed.
    if (m_prevPaneController)
        return false;
    if (m_activePaneController) {
        const VTRLPaneDescriptionPtr shown = m_activePaneController->paneDescription();
        if (shown && shown->isEqual(description))
            return false;
        // A pane that doesn't implement canBeClosed can always be left.
        if (m_activePaneController->respondsToCanBeClosed())
            return m_activePaneController->canBeClosed();
    }
    return true;
}

void VTRLPaneSelectionController::paneSelectionViewControllerDidSelectPaneWithDescription(
    VTRLPaneSelectionViewController*, const VTRLPaneDescriptionPtr& description)
{
    showPaneForDescription(description);
}
