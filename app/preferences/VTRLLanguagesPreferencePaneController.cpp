/*
 * Lists languages in a table with a check box for each, and lets the user mark, unmark or reset
 * the preferred ones. The marks live in the languages search controller, not here: the boxes read
 * and write them there, and its change signal repaints the table. The widgets are built once in
 * the constructor, while update() sets the texts, binds the rows and connects the signal.
 * willbeRemoved() undoes the binding and the connection, so the two calls belong in pairs around
 * each showing.
 */
#include "app/preferences/VTRLLanguagesPreferencePaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "core/search/VTRLLanguagesSearchController.h"

#include <QHeaderView>

namespace {

// The nib's frames, y-down in the tab's view.
constexpr QSize kViewSize(560, 340);
constexpr QRect kDescriptionLabelFrame(17, 8, 526, 36);
constexpr QRect kTableFrame(17, 50, 526, 240);
constexpr int kButtonsTop = 298;
constexpr int kButtonGap = 8;
constexpr int kMarkedColumnWidth = 28;
constexpr int kLanguageColumnWidth = 320;
constexpr int kRowHeight = 22;

QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

// A row is a map. One without a "languageCode" entry, or a value that is not a map, gives an empty
// string.
QString codeOf(const QVariant& row)
{
    return row.toMap().value(QStringLiteral("languageCode")).toString();
}

} // namespace

VTRLLanguagesPreferencePaneController::VTRLLanguagesPreferencePaneController(QObject* parent)
    : VTRLExclusionTabController(parent)
{
    // Built at once because view() and update() rely on the widgets being there; update() does not
    // check for them.
    buildView();
}

VTRLLanguagesPreferencePaneController::~VTRLLanguagesPreferencePaneController()
{
    // Cut first, so that no mark change reaches the table while the view is being deleted.
    disconnect(m_marksConnection);
    delete m_view.data();
}

VTRLLanguagesSearchController* VTRLLanguagesPreferencePaneController::languagesSearch()
{
    return VTRLPathSearchController::controller<VTRLLanguagesSearchController>();
}

void VTRLLanguagesPreferencePaneController::buildView()
{
    // As a child of this object it is destroyed by the QObject destructor, after the destructor's
    // body has deleted the view, so the table never outlives the rows' source.
    m_preferedLanguagesController = new VTRLArrayController(this);
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("languagesView"));
    m_view->resize(kViewSize);
    m_descriptionLabel = new QLabel(m_view);
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_descriptionLabel->setGeometry(kDescriptionLabelFrame);

    m_languagesTable = new VTRLTableView(m_view);
    m_languagesTable->setObjectName(QStringLiteral("languagesTable"));
    m_languagesTable->setGeometry(kTableFrame);
    m_languagesTable->setRowHeight(kRowHeight);
    m_markedTableColumn = new VTRLTableColumn(QLatin1String(kMarkedColumn));
    m_languageTableColumn = new VTRLTableColumn(QLatin1String(kLanguageColumn));
    m_languageCodeTableColumn = new VTRLTableColumn(QLatin1String(kLanguageCodeColumn));
    for (VTRLTableColumn* column : {m_markedTableColumn, m_languageTableColumn, m_languageCodeTableColumn})
        m_languagesTable->addTableColumn(column);
    // Each pair ties a column's identifier to the key its value has in the row, so the language
    // column shows the row's "name".
    auto* model =
        new VTRLArrayControllerModel(m_preferedLanguagesController,
                                     {{QLatin1String(kMarkedColumn), QLatin1String(kMarkedColumn)},
                                      {QLatin1String(kLanguageColumn), QStringLiteral("name")},
                                      {QLatin1String(kLanguageCodeColumn), QStringLiteral("languageCode")}},
                                     m_languagesTable);
    m_languagesTable->setModel(model);
    // This has to follow setModel(), which gives the table a new selection model; one taken
    // earlier would no longer be the table's.
    model->setSelectionModel(m_languagesTable->selectionModel());
    m_languagesTable->setDelegate(this);
    if (QHeaderView* header = m_languagesTable->header()) {
        // Sections 0 and 1 follow the order in which the columns were added. The last column
        // stretches over the rest, about 526 - 28 - 320 = 178, less the table's own edges and
        // scroll bar.
        header->resizeSection(0, kMarkedColumnWidth);
        header->resizeSection(1, kLanguageColumnWidth);
        header->setStretchLastSection(true);
    }

    m_deselectAllButton = new QPushButton(m_view);
    m_deselectAllButton->setObjectName(QStringLiteral("deselectAllButton"));
    m_resetButton = new QPushButton(m_view);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    connect(m_resetButton, &QPushButton::clicked, this, &VTRLLanguagesPreferencePaneController::reset);
    connect(m_deselectAllButton, &QPushButton::clicked, this,
            &VTRLLanguagesPreferencePaneController::deselectAll);
}

void VTRLLanguagesPreferencePaneController::update()
{
    m_descriptionLabel->setText(text("_LANGUAGES_PREFERENCE_PANE_PREFERED_LANGUAGES_DESCRIPTION"));
    VTRLLanguagesSearchController* search = languagesSearch();
    // Set before the content is bound, so the order by name, ascending and regardless of case, is
    // already in place when the rows arrive.
    m_preferedLanguagesController->setSortDescriptors({VTRLSortDescriptor(
        QStringLiteral("name"), true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});
    // The key is looked up by its text, so it must keep the search's spelling; the compiler would
    // not notice a mismatch.
    m_preferedLanguagesController->bindContent(QVariant::fromValue<QObject*>(search),
                                               QStringLiteral("preferedLanguages"));
    // A mark changed here or elsewhere shows at once: the boxes read the search's marks.
    disconnect(m_marksConnection);
    // The old connection is dropped first, so a second update() without a removal between does not
    // leave two. A repaint is enough, because a mark changes no row.
    m_marksConnection = connect(search, &VTRLLanguagesSearchController::languageMarkChanged, this, [this] {
        if (m_languagesTable)
            m_languagesTable->viewport()->update();
    });
    m_languageTableColumn->setTitle(text("_LANGUAGES_PREFERENCE_PANE_LANGUAGE_LABEL_"));
    m_languageCodeTableColumn->setTitle(text("_LANGUAGES_PREFERENCE_PANE_LANGUAGE_CODE_LABEL_"));

    m_deselectAllButton->setText(text("_UNMARK_ALL_"));
    m_deselectAllButton->setToolTip(text("_TOOLTIP_UNMARK_ALL_"));
    m_deselectAllButton->adjustSize();
    m_resetButton->setText(text("_RESET_"));
    m_resetButton->setToolTip(text("_TOOLTIP_RESET_"));
    m_resetButton->adjustSize();
    // The reset button's right edge on its parent's; the other button beside it.
    const int parentWidth = m_resetButton->parentWidget()->rect().width();
    // Both buttons were sized to their texts above, and this one goes first because the other is
    // placed from its x. With a parent 560 wide and buttons of 80 and 100, they land at 480 and
    // 480 - 8 - 100 = 372.
    m_resetButton->move(parentWidth - m_resetButton->width(), kButtonsTop);
    m_deselectAllButton->move(m_resetButton->x() - kButtonGap - m_deselectAllButton->width(), kButtonsTop);
}

void VTRLLanguagesPreferencePaneController::willbeRemoved()
{
    m_preferedLanguagesController->unbindContent();
    disconnect(m_marksConnection);
}

void VTRLLanguagesPreferencePaneController::reset()
{
    // The table is not refreshed from here; the repaint depends on the search's
    // languageMarkChanged signal. The same holds for deselectAll().
    languagesSearch()->resetPreferedLanguages();
}

void VTRLLanguagesPreferencePaneController::deselectAll()
{
    languagesSearch()->unmarkAllPreferedLanguages();
}

bool VTRLLanguagesPreferencePaneController::tableViewShouldSelectRow(VTRLTableView*, int)
{
    // Rows cannot be selected; a language is marked through its check box alone.
    return false;
}

std::unique_ptr<VTRLTableCellView>
VTRLLanguagesPreferencePaneController::tableViewViewForTableColumnRow(VTRLTableView*, VTRLTableColumn* column,
                                                                      int)
{
    // The other columns get no view of their own; their text comes from the model's key mapping.
    if (!column || column->identifier() != QLatin1String(kMarkedColumn))
        return nullptr;
    auto view = std::make_unique<VTRLTableCellView>();
    auto box = std::make_unique<VTRLCheckBoxCell>(QString());
    box->setButtonType(VTRLButtonCell::ButtonType::Switch);
    VTRLCellViewElement* element = view->addButton(QStringLiteral("checkBox"), std::move(box));
    // Centred in its cell: 5 + 18 + 5 = 28 is the column's width, and 2 + 18 + 2 = 22 the row
    // height.
    element->setFrame(QRectF(5, 2, 18, 18));
    // The search holds the marks: the box shows its mark and a click stores the new one.
    element->bindState(
        [](const QVariant& row) { return languagesSearch()->isPreferedLanguage(codeOf(row)); },
        [](const QVariant& row, bool on) { languagesSearch()->setLanguageMarked(codeOf(row), on); });
    return view;
}
