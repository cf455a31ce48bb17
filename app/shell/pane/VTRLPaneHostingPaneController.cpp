/*
 * Shows a group of panes as a list of fixed width beside the pane of the chosen member. The
 * constructor flattens the group into rows, which the table callbacks serve and which fix the
 * list's width. Choosing a member moves the list's selection, and the selection change then makes
 * the member's pane and slides it in while the previous one slides out. The leaving pane and the
 * slide are held until the slide ends, and no row may be chosen by then. Members at work get a
 * spinner in their row after a delay, tracked by pane identifier.
 */
#include "app/shell/pane/VTRLPaneHostingPaneController.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionGroup.h"
#include "app/shell/pane/VTRLPaneProgressTableCellView.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/pane/VTRLPaneTableCellView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHeaderView>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSplitterHandle>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These names tie the factories registered in the constructor to the cells asked for in
// tableViewViewForTableColumnRow(), so both ends must use the same one.
const QString kPaneCell = QStringLiteral("paneTableCellView");
const QString kProgressCell = QStringLiteral("paneProgressTableCellView");
const QString kGroupCell = QStringLiteral("paneGroupTableCellView");
const QString kTitleField = QStringLiteral("titleLabel");
constexpr double kSectionTitlePoints = 12.0;
constexpr qreal kSectionTitleX = 8.0;
// Wide enough that a title is measured on one line, without being cut.
constexpr qreal kNaturalWidthBound = 100000.0;

// Shared by every group pane. It is read when a timer is made, so a change leaves the timers
// already waiting as they are.
std::chrono::milliseconds g_progressIndicatorDelay = VTRLPaneHostingPaneController::kProgressIndicatorDelay;

// A section's title: one text field from 8 to 8 before the right edge. It needs no class
// of its own; the list places the field for the width it gives the cell.
std::unique_ptr<VTRLTableCellView> makeSectionTitleCell()
{
    auto view = std::make_unique<VTRLTableCellView>();
    VTRLCellViewElement* field = view->addTextField(kTitleField);
    VTRLTextCell* cell = field->textCell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kSectionTitlePoints));
    cell->setTextColor(KitStyle::secondaryGreyColor());
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    return view;
}

// Centres the title's line in the row and insets it by 8 on both sides: a cell 200 wide gets a
// field of 184 starting at 8. Under 16 the width stops at 0 rather than going negative.
void placeSectionTitle(VTRLTableCellView& view, const QString& title, qreal width, qreal height)
{
    VTRLCellViewElement* field = view.elementWithIdentifier(kTitleField);
    if (!field)
        return;
    field->textCell()->setStringValue(title);
    const qreal lineHeight =
        field->textCell()->cellSizeForBounds(QRectF(0, 0, kNaturalWidthBound, 10000)).height();
    field->setFrame(QRectF(kSectionTitleX, (height - lineHeight) / 2,
                           std::max<qreal>(0, width - 2 * kSectionTitleX), lineHeight));
}

} // namespace

std::chrono::milliseconds VTRLPaneHostingPaneController::progressIndicatorDelay()
{
    return g_progressIndicatorDelay;
}

void VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds delay)
{
    // Zero or a negative delay brings back the default.
    g_progressIndicatorDelay = delay.count() > 0 ? delay : kProgressIndicatorDelay;
}

VTRLPaneHostingPaneController::VTRLPaneHostingPaneController(QWidget* container,
                                                             const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description)
{
    initWithContainer(container);
    // The rows must stand before the reload and the width measurement below, which both read
    // m_items. They are built even when there is no list to show them.
    m_items = buildPaneDescriptions();
    if (!m_selectionView)
        return;
    m_selectionView->registerCellViewFactory(kPaneCell,
                                             [] { return std::make_unique<VTRLPaneTableCellView>(); });
    m_selectionView->registerCellViewFactory(
        kProgressCell, [] { return std::make_unique<VTRLPaneProgressTableCellView>(); });
    m_selectionView->registerCellViewFactory(kGroupCell, [] { return makeSectionTitleCell(); });
    m_selectionView->setDataSource(this);
    m_selectionView->setDelegate(this);
    m_selectionView->reloadData();

    // The list side is exactly as wide as its widest row needs; the divider stays there.
    m_splitterPosition = computeSplitterPosition();
    // Scroll bars here stand beside the rows rather than over them: the list side keeps
    // room for one, so that a long list does not cut its widest title.
    const int left =
        int(std::ceil(m_splitterPosition)) +
        m_selectionView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_selectionView);
    // Equal minimum and maximum widths pin the list side, so a resize of the window cannot change
    // it either.
    m_leftContainer->setMinimumWidth(left);
    m_leftContainer->setMaximumWidth(left);
    // With a list of 220, a handle of 1 and a splitter of 800, the pane side gets 579; a splitter
    // still narrower than the list gives it 0.
    m_splitView->setSizes({left, std::max(0, m_splitView->width() - left - m_splitView->handleWidth())});
    if (QHeaderView* header = m_selectionView->header())
        header->setStretchLastSection(true);
}

// The members are destroyed here without being sent willBeClosed(); they get that from this pane's
// own willBeClosed(), which therefore has to come first.
VTRLPaneHostingPaneController::~VTRLPaneHostingPaneController()
{
    // The members go before the views they live in; a slide must not outlive them.
    m_slide.reset();
    m_prevPaneController.reset();
    m_activePaneController.reset();
    // From here on the list cannot call back into a pane that is being destroyed.
    if (m_selectionView) {
        m_selectionView->setDelegate(nullptr);
        m_selectionView->setDataSource(nullptr);
    }
}

// Null when there is no main controller or switcher, when no pane is active, or when the active
// one is not a group pane.
VTRLPaneHostingPaneController* VTRLPaneHostingPaneController::activeGroupPane()
{
    VTRLMainAppController* main = VTRLMainAppController::mainAppController();
    if (!main || !main->paneSelectionController())
        return nullptr;
    VTRLPaneController* active = main->paneSelectionController()->activePaneController();
    return dynamic_cast<VTRLPaneHostingPaneController*>(active);
}

// Returns the splitter without a parent. It owns both containers through addWidget(), and the list
// belongs to the left one through the layout.
QWidget* VTRLPaneHostingPaneController::buildView()
{
    m_splitView = new VTRLSplitView(Qt::Horizontal);
    m_splitView->setChildrenCollapsible(false);
    m_leftContainer = new QWidget;
    m_leftContainer->setObjectName(QStringLiteral("leftContainer"));
    // Has no layout on purpose to rely on: the members' views are placed by setGeometry() and by
    // the slide, and a layout managing them would move them back.
    m_rightContainer = new QWidget;
    m_rightContainer->setObjectName(QStringLiteral("rightContainer"));
    m_splitView->addWidget(m_leftContainer);
    m_splitView->addWidget(m_rightContainer);
    // Only the pane side grows with the window; the divider cannot be dragged.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    // Handle 1 is the one between the two sides; QSplitter keeps handle 0 hidden.
    if (QSplitterHandle* handle = m_splitView->handle(1))
        handle->setEnabled(false);

    m_selectionView = new VTRLTableView;
    m_selectionView->setObjectName(QStringLiteral("selectionView"));
    m_selectionView->addTableColumn(new VTRLTableColumn(QStringLiteral("pane")));
    m_selectionView->setHeaderHidden(true);
    m_selectionView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_selectionView->setAutoFillBackground(true);
    QPalette palette = m_selectionView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_selectionView->setPalette(palette);
    auto* layout = new QVBoxLayout(m_leftContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_selectionView);
    return m_splitView;
}

// ---- Rows ------------------------------------------------------------------------------------

QList<QVariant> VTRLPaneHostingPaneController::buildPaneDescriptions() const
{
    // A member becomes a row holding its description, a section a row holding its title string,
    // followed by its members. A group of A, a section S with B and C, and D gives A, "S", B, C,
    // D. The kind of value is what later tells a member's row from a title. Only one level is
    // opened: a group inside a section is a row like any other.
    QList<QVariant> rows;
    const auto* group = dynamic_cast<const VTRLPaneDescriptionGroup*>(m_paneDescription.get());
    if (!group)
        return rows;
    for (const VTRLPaneDescriptionPtr& member : group->paneDescriptions()) {
        if (!member)
            continue;
        if (const auto* section = dynamic_cast<const VTRLPaneDescriptionGroup*>(member.get())) {
            rows.append(member->title());
            for (const VTRLPaneDescriptionPtr& inner : section->paneDescriptions()) {
                if (inner)
                    rows.append(QVariant::fromValue(inner));
            }
        } else {
            rows.append(QVariant::fromValue(member));
        }
    }
    return rows;
}

// The members in list order, with the section titles left out.
QList<VTRLPaneDescriptionPtr> VTRLPaneHostingPaneController::paneDescriptions() const
{
    QList<VTRLPaneDescriptionPtr> members;
    for (const QVariant& row : m_items) {
        if (VTRLPaneDescriptionPtr description = VTRLPaneTableCellView::descriptionOfValue(row))
            members.append(description);
    }
    return members;
}

double VTRLPaneHostingPaneController::computeSplitterPosition()
{
    // Each row needs its cell view's width plus what its title's one-line width exceeds
    // its text field by; the widest, in single precision, plus the spacing and 1.
    float widest = 0;
    const QList<VTRLTableColumn*> columns = m_selectionView->tableColumns();
    const qreal width = columns.isEmpty() ? VTRLTableColumn::kDefaultWidth : columns.first()->width();
    for (int row = 0; row < m_items.size(); ++row) {
        // The delegate method is called directly, so the cells measured are of the same kinds,
        // with the same titles, as those the list shows.
        std::unique_ptr<VTRLTableCellView> view =
            tableViewViewForTableColumnRow(m_selectionView, nullptr, row);
        if (!view)
            continue;
        view->setObjectValue(m_items[row]);
        view->setFrame(
            QRectF(0, 0, width, tableViewHeightOfRow(m_selectionView, row).value_or(kMemberRowHeight)));
        VTRLCellViewElement* field = view->elementWithIdentifier(kTitleField);
        if (!field)
            continue;
        const QRectF frame = field->frame();
        const qreal natural =
            field->textCell()->cellSizeForBounds(QRectF(0, 0, kNaturalWidthBound, frame.height())).width();
        // A cell 100 wide with a field of 60 and a title needing 90 asks for 130. A title needing
        // 40 asks for 80, so the result can also be narrower than the column is now.
        widest = std::max(widest, float(view->frame().width() + natural - frame.width()));
    }
    return double(widest) + kIntercellSpacingWidth + 1;
}

// ---- Choosing a member ---------------------------------------------------------------------------

void VTRLPaneHostingPaneController::selectPaneWithDescription(const VTRLPaneDescriptionPtr& description,
                                                              const QVariant& item)
{
    selectPaneWithDescription(description, item, true);
}

// Works in two passes. With updateSelection it only parks the item and moves the list's selection;
// tableViewSelectionDidChange() then calls again without it, and that pass opens the pane. This
// way a click and a call from code open a member along the same path.
void VTRLPaneHostingPaneController::selectPaneWithDescription(const VTRLPaneDescriptionPtr& description,
                                                              const QVariant& item, bool updateSelection)
{
    // The member already shown takes the new item in place, without being made again or sliding.
    // This needs a valid item and a pane that answers updateItem(); otherwise the steps below
    // apply.
    if (item.isValid() && m_activePaneController && m_activePaneController->paneDescription() &&
        m_activePaneController->paneDescription()->isEqual(description) &&
        m_activePaneController->respondsToUpdateItem()) {
        m_activePaneController->updateItem(item);
        return;
    }
    if (updateSelection) {
        // Parked before the selection moves, because tableViewSelectionDidChange() picks it up
        // from here.
        m_passedItem = item;
        int row = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            const VTRLPaneDescriptionPtr entry = VTRLPaneTableCellView::descriptionOfValue(m_items[i]);
            if (entry && entry->isEqual(description)) {
                row = i;
                break;
            }
        }
        // A member that is not listed, or whose row is selected already, opens nothing: the
        // item is dropped rather than handed to whichever member opens next.
        if (row < 0 || !m_selectionView) {
            m_passedItem = QVariant();
            return;
        }
        // Read before the selection moves; afterwards the row would count as selected in either
        // case.
        const bool alreadySelected = m_selectionView->selectedRowIndexes() == QList<int>{row};
        m_selectionView->selectRowIndexes({row}, false);
        m_selectionView->scrollRowToVisible(row);
        if (alreadySelected)
            m_passedItem = QVariant();
        return;
    }

    // A slide still running ends now, so that the member leaving in it is closed once and
    // does not outlive its view.
    finishSlide();
    // Nothing is there to slide out, so the first member simply appears. The same holds after a
    // member for which makeMember() returned null.
    if (!m_activePaneController) {
        m_activePaneController = makeMember(description, item);
        return;
    }
    // The leaving member stays alive until animationDidEnd(), since its view is still on screen.
    // While it is held, tableViewShouldSelectRow() refuses other rows.
    m_prevPaneController = std::move(m_activePaneController);
    m_activePaneController = makeMember(description, item);

    QWidget* previous = m_prevPaneController->view();
    QWidget* next = m_activePaneController ? m_activePaneController->view() : nullptr;
    const QRect frame = previous ? previous->geometry() : m_rightContainer->rect();
    m_slide = std::make_unique<QParallelAnimationGroup>();
    // Adds to m_slide, which therefore has to exist before the first call; the group takes
    // ownership of each animation. In a frame 500 wide at 0 the new view moves from -500 to 0 and
    // the old one from 0 to 500.
    const auto slide = [this](QWidget* view, const QRect& from, const QRect& to) {
        auto* animation = new QPropertyAnimation(view, "geometry");
        animation->setDuration(int(kSlideDuration.count()));
        animation->setEasingCurve(QEasingCurve::InQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        m_slide->addAnimation(animation);
    };
    if (next) {
        next->setGeometry(frame.translated(-frame.width(), 0));
        slide(next, frame.translated(-frame.width(), 0), frame);
    }
    if (previous)
        slide(previous, frame, frame.translated(frame.width(), 0));
    QParallelAnimationGroup* group = m_slide.get();
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        // The leaving member goes from a queued call, never inside the animation's signal;
        // a slide ended at once before then has already closed it.
        QMetaObject::invokeMethod(
            this,
            [this, group] {
                if (m_slide.get() == group)
                    animationDidEnd();
            },
            Qt::QueuedConnection);
    });
    group->start();
}

// Makes the pane in the right container. The item is passed only when it is valid and the class
// has a constructor for it; otherwise the pane opens without it. Null when there is no description
// or it names no class.
std::unique_ptr<VTRLPaneController>
VTRLPaneHostingPaneController::makeMember(const VTRLPaneDescriptionPtr& description,
                                          const QVariant& item) const
{
    const VTRLPaneControllerClass* paneClass = description ? description->paneControllerClass() : nullptr;
    if (!paneClass)
        return nullptr;
    if (item.isValid() && paneClass->instancesRespondToInitWithItem())
        return paneClass->initWithContainer(m_rightContainer, description, item);
    return paneClass->initWithContainer(m_rightContainer, description);
}

void VTRLPaneHostingPaneController::animationDidEnd()
{
    // The slide and the leaving member are moved into locals before that member is told, so a call
    // from there back into finishSlide() finds nothing left and cannot close it twice.
    std::unique_ptr<QParallelAnimationGroup> slide = std::move(m_slide);
    if (slide)
        slide->stop();
    std::unique_ptr<VTRLPaneController> previous = std::move(m_prevPaneController);
    if (previous) {
        // The pane stops its work first, then its view leaves the container; the pane itself is
        // deleted when this method returns.
        previous->willBeClosed();
        previous->removeViewFromContainer();
    }
    // A slide stopped early leaves the new view short of its place: halfway through the time, the
    // quadratic curve has moved a view 500 wide only from -500 to -375. Setting the container's
    // rectangle finishes the move.
    if (m_activePaneController) {
        if (QWidget* view = m_activePaneController->view())
            view->setGeometry(m_rightContainer->rect());
    }
}

void VTRLPaneHostingPaneController::finishSlide()
{
    if (m_slide || m_prevPaneController)
        animationDidEnd();
}

void VTRLPaneHostingPaneController::willBeClosed()
{
    // The timers go first, so that no spinner is started for a pane on its way out. Then a running
    // slide is ended, which closes the leaving member, and last the active one is told; it is
    // destroyed only with this pane.
    for (auto& [identifier, timer] : m_timers) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.clear();
    finishSlide();
    if (m_activePaneController)
        m_activePaneController->willBeClosed();
}

// ---- Table -----------------------------------------------------------------------------------

int VTRLPaneHostingPaneController::numberOfRowsInTableView(VTRLTableView*)
{
    return int(m_items.size());
}

// A member's description or a section's title string; an invalid value for a row out of range.
QVariant VTRLPaneHostingPaneController::tableViewObjectValueForTableColumnRow(VTRLTableView*,
                                                                              VTRLTableColumn*, int row)
{
    return row >= 0 && row < m_items.size() ? m_items[row] : QVariant();
}

std::unique_ptr<VTRLTableCellView>
VTRLPaneHostingPaneController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*, int row)
{
    if (!table || row < 0 || row >= m_items.size())
        return nullptr;
    const VTRLPaneDescriptionPtr member = VTRLPaneTableCellView::descriptionOfValue(m_items[row]);
    if (!member) {
        // A row without a description is a section title. Its field is placed here for the
        // column's present width, as the plain cell view has no layout of its own for it.
        std::unique_ptr<VTRLTableCellView> view = table->makeViewWithIdentifier(kGroupCell);
        if (view) {
            const qreal width = table->tableColumns().isEmpty() ? 0 : table->tableColumns()[0]->width();
            placeSectionTitle(*view, m_items[row].toString(), width, kTitleRowHeight);
        }
        return view;
    }
    // The spinner is a different kind of cell, so a change to m_identifiers shows only once the
    // row is reloaded.
    const bool busy = m_identifiers.contains(member->identifier());
    return table->makeViewWithIdentifier(busy ? kProgressCell : kPaneCell);
}

bool VTRLPaneHostingPaneController::tableViewShouldSelectRow(VTRLTableView*, int row)
{
    // Until the leaving member is gone no other row can be chosen; section titles never can.
    if (m_prevPaneController || m_slide)
        return false;
    return row >= 0 && row < m_items.size() &&
           VTRLPaneTableCellView::descriptionOfValue(m_items[row]) != nullptr;
}

void VTRLPaneHostingPaneController::tableViewSelectionDidChange(VTRLTableView* table)
{
    if (!table)
        return;
    const int row = table->selectedRow();
    if (row < 0 || row >= m_items.size())
        return;
    const VTRLPaneDescriptionPtr entry = VTRLPaneTableCellView::descriptionOfValue(m_items[row]);
    if (!entry)
        return;
    // Leaving a member ends its spinner, and also one whose delay is still running.
    if (m_activePaneController)
        hideProgressIndicatorForPaneWithDescription(m_activePaneController->paneDescription());
    // Taken and cleared before the pane opens, so the item serves this one selection and a later
    // click opens its member without it.
    const QVariant item = m_passedItem;
    m_passedItem = QVariant();
    // The selection has already moved, so this is the pass that opens the pane.
    selectPaneWithDescription(entry, item, false);
}

std::optional<int> VTRLPaneHostingPaneController::tableViewHeightOfRow(VTRLTableView*, int row)
{
    if (row < 0 || row >= m_items.size())
        return std::nullopt;
    return VTRLPaneTableCellView::descriptionOfValue(m_items[row]) ? kMemberRowHeight : kTitleRowHeight;
}

// ---- Row spinner -----------------------------------------------------------------------------

void VTRLPaneHostingPaneController::showProgressIndicatorForPaneWithDescription(
    const VTRLPaneDescriptionPtr& description)
{
    if (!description)
        return;
    const QString identifier = description->identifier();
    // A second request while the spinner shows or waits does not restart the delay: with a delay
    // of 200 ms, requests at 0 and 150 ms show it at 200 ms. Hiding it at 100 ms means it does not
    // appear at all.
    if (m_identifiers.contains(identifier) || m_timers.count(identifier))
        return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(progressIndicatorDelay());
    // Holds the identifier rather than the description, so a waiting timer does not keep the
    // description alive.
    connect(timer, &QTimer::timeout, this, [this, identifier] { showProgressIndicator(identifier); });
    m_timers.emplace(identifier, timer);
    timer->start();
}

void VTRLPaneHostingPaneController::showProgressIndicator(const QString& identifier)
{
    const auto it = m_timers.find(identifier);
    if (it == m_timers.end())
        return;
    // Not a plain delete, because this runs inside the timer's own timeout signal and the
    // identifier refers to the string held by that connection.
    it->second->deleteLater();
    m_timers.erase(it);
    // From waiting to showing: the identifier has just left m_timers, and it must be in
    // m_identifiers before the reload, which picks the cell by it.
    m_identifiers.insert(identifier);
    const QList<int> rows = rowsOfMember(identifier);
    if (m_selectionView && !rows.isEmpty())
        m_selectionView->reloadDataForRowIndexes({rows.first()}, {0});
}

void VTRLPaneHostingPaneController::hideProgressIndicatorForPaneWithDescription(
    const VTRLPaneDescriptionPtr& description)
{
    if (!description)
        return;
    const QString identifier = description->identifier();
    // Still waiting: the spinner is dropped before it was ever seen.
    if (const auto it = m_timers.find(identifier); it != m_timers.end()) {
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }
    // Removed before the reload, so that the rows come back with the plain cell. An identifier
    // that is not in the set changes nothing.
    m_identifiers.remove(identifier);
    const QList<int> rows = rowsOfMember(identifier);
    if (m_selectionView && !rows.isEmpty())
        m_selectionView->reloadDataForRowIndexes(rows, {0});
}

// May give several rows, as a pane can be listed both on its own and in a section; empty when it
// is not listed.
QList<int> VTRLPaneHostingPaneController::rowsOfMember(const QString& identifier) const
{
    QList<int> rows;
    for (int i = 0; i < m_items.size(); ++i) {
        const VTRLPaneDescriptionPtr entry = VTRLPaneTableCellView::descriptionOfValue(m_items[i]);
        if (entry && entry->identifier() == identifier)
            rows.append(i);
    }
    return rows;
}
