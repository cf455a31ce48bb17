/*
 * Runs a clean-up pane in two stages: a welcome view, then a document with three tickable kinds of
 * files to delete together and four rows that open other panes in an overlay. Seven searches
 * report here as to their delegate; their results go into array controllers, whose changes refresh
 * the size labels. The set of searches still counting decides between provisional and final
 * figures and holds back deletion. The views must be built before build() fills and connects them,
 * and the pane must leave the searches before it goes.
 */
#include "app/panes/diskspace/VTRLAutoCleanUpPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLFilesizeFormatter.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"
#include "app/kit/drawing/KitImages.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/diskspace/VTRLAutoCleanUpPaneSplitter.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/overlay/VTRLBlurredOverlayView.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"
#include "app/svg/SVGData.h"

#include "core/search/VTRLAppDataSearchController.h"
#include "core/search/VTRLBasePathSearchController.h"
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"
#include "core/search/VTRLTemporaryFilesSearchController.h"
#include "core/search/VTRLTrashFilesSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The clean-up view's document: a column of this width, its parts at these places (Qt
// coordinates), centred in the scroll view.
constexpr int kDocumentWidth = 600;
constexpr int kRowHeight = 26;
constexpr int kSizeWidth = 170;
constexpr int kPaneButtonSide = 30;
constexpr int kFilesLabelTop = 24;
constexpr int kKindsTop = 110;
constexpr int kKindsGap = 34;
// Has to clear the total line, which buildCleanUpDocument() places from 216 to 234.
constexpr int kDeleteTop = 254;
constexpr int kSplitterTop = 314;
constexpr int kSplitterHeight = 8;
constexpr int kDriveSpaceTitleTop = 340;
constexpr int kDriveSpaceDescriptionTop = 376;
// One line: the label grows to its text when it is set.
constexpr int kDriveSpaceDescriptionHeight = 18;
constexpr int kPanesTop = 406;
constexpr int kPanesGap = 38;
// Four pane rows end at 406 + 3 * 38 + 30 = 550, which leaves 10 below them. A further row needs a
// taller document, since the scroll view does not resize it.
constexpr int kDocumentHeight = 560;
constexpr double kTitlePoints = 24;
constexpr double kTextPoints = 13;

using KitStrings::text;

QColor white(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// The parent owns the label. It starts without text; build() sets the words, and the size labels
// get theirs as the searches report.
VTRLTextField* makeLabel(QWidget* parent, const QString& name, double points, const QColor& color,
                         const QRect& frame, bool bold = false)
{
    auto* label = new VTRLTextField(QString(), parent);
    label->setObjectName(name);
    label->cell()->setFont(KitStyle::font(QLatin1String(bold ? "Helvetica Bold" : "Helvetica"), points));
    label->cell()->setTextColor(color);
    label->setGeometry(frame);
    return label;
}

// A kind's check box, which spins in place of its box while the kind's search first runs.
class KindCheckBoxCell : public VTRLProgressIndicatingButtonCell
{
public:
    // Starts ticked, so a kind takes part in the deletion unless the user or a completed search
    // without results unticks it.
    KindCheckBoxCell()
    {
        setButtonType(ButtonType::Switch);
        setAlignment(Qt::AlignLeft);
        setState(kOnState);
        setFont(KitStyle::font(QStringLiteral("Helvetica"), kTextPoints));
    }

    // The places of a plain check box, not of an icon.
    QRectF titleRectForBounds(const QRectF& bounds) const override
    {
        return VTRLButtonCell::titleRectForBounds(bounds);
    }
    QRectF imageRectForBounds(const QRectF& bounds) const override
    {
        return VTRLButtonCell::imageRectForBounds(bounds);
    }

    // The spinner class draws just while the search counts. At other times the call goes past it
    // to the plain button cell, which draws the check box and its tick.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override
    {
        if (indicatesProgress())
            VTRLProgressIndicatingButtonCell::drawWithFrame(painter, frame, context);
        else
            VTRLButtonCell::drawWithFrame(painter, frame, context);
    }

protected:
    void drawImage(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override
    {
        VTRLButtonCell::drawImage(painter, frame, context);
    }
};

VTRLButton* makeKindButton(QWidget* parent, const QString& name, int top)
{
    auto* button = new VTRLButton(std::make_unique<KindCheckBoxCell>(), parent);
    button->setObjectName(name);
    // 600 - 170 - 10 = 420 wide, which leaves a gap of 10 before the size label that starts at
    // 430.
    button->setGeometry(0, top, kDocumentWidth - kSizeWidth - 10, kRowHeight);
    return button;
}

VTRLButton* makePaneButton(QWidget* parent, const QString& name, int top)
{
    auto cell = std::make_unique<VTRLProgressIndicatingButtonCell>();
    cell->setSvgData(SVGData::svgNamed(QStringLiteral("RoundedMagnifierIcon.svg")));
    cell->setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
    auto* button = new VTRLButton(std::move(cell), parent);
    button->setObjectName(name);
    button->setGeometry(kDocumentWidth - kPaneButtonSide, top, kPaneButtonSide, kPaneButtonSide);
    return button;
}

// Answers null for a missing button or one with another kind of cell, so callers have to test the
// result.
VTRLProgressIndicatingButtonCell* spinnerOf(VTRLButton* button)
{
    return button ? dynamic_cast<VTRLProgressIndicatingButtonCell*>(button->cell()) : nullptr;
}

// Whatever is not plainly off counts as ticked.
bool isOn(const VTRLButton* button)
{
    return button && button->state() != VTRLButtonCell::kOffState;
}

// Adds up the "filesize" key over the objects; a value that cannot be read as a number counts as
// 0.
quint64 sumOfFilesizes(const QVariantList& objects)
{
    return KeyValueCoding::valueForKeyPath(QVariant(objects), QStringLiteral("@sum.filesize")).toULongLong();
}

QVariantList variantsOf(const VTRLObjectSet<VTRLModelObject>& results)
{
    QVariantList objects;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results))
        objects << VTRLModelObject::variant(result);
    return objects;
}

QString sizeText(quint64 bytes)
{
    return VTRLFilesizeFormatter::stringForObjectValue(QVariant::fromValue(bytes)).value_or(QString());
}

// A size still being counted: never a figure that reads as final, least of all "Zero bytes".
QString countingText(quint64 bytesSoFar)
{
    if (bytesSoFar == 0)
        return text("_CLEAN_UP_PANE_COUNTING_LABEL_");
    return KitStrings::localizedFormat(QStringLiteral("_CLEAN_UP_PANE_COUNTED_SO_FAR_FORMAT_"),
                                       {sizeText(bytesSoFar)});
}

// The label grows downwards to hold its text; its superview grows as much, and the
// siblings below the label's top edge move down as much.
void growToText(VTRLTextField* label)
{
    // Measured at the label's present width with a height too large to limit it, so that word
    // wrapping alone decides the height.
    const QSizeF needed =
        KitStyle::boundingSize(label->stringValue(), label->cell()->font(), QSizeF(label->width(), 10000),
                               KitStyle::LineBreakMode::WordWrap);
    // The difference can be negative, and then everything shrinks and moves up. A label 18 high
    // whose text needs 50.2 becomes 51, so the difference is 33: a parent 560 high becomes 593 and
    // a row at 406 moves to 439.
    const int delta = int(std::ceil(needed.height())) - label->height();
    if (delta == 0)
        return;
    const int top = label->y();
    label->resize(label->width(), label->height() + delta);
    QWidget* superview = label->parentWidget();
    if (!superview)
        return;
    superview->resize(superview->width(), superview->height() + delta);
    for (QObject* child : superview->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        // Strictly below the label's top: a sibling that starts at the same height stays where it
        // is.
        if (sibling && sibling != label && sibling->y() > top)
            sibling->move(sibling->x(), sibling->y() + delta);
    }
}

// Inside the overlay the four panes delete outright: each that moves its files to the Trash
// has the property "moveFilesToTrash", which the overlay turns off.
void deleteOutright(VTRLPaneController* pane)
{
    // The property is looked up before it is set, because setProperty() on an undeclared name
    // would quietly add a dynamic property to the object. A pane without it is left as it is.
    QObject* object = pane ? pane->asObject() : nullptr;
    if (object && object->metaObject()->indexOfProperty("moveFilesToTrash") >= 0)
        object->setProperty("moveFilesToTrash", false);
}

} // namespace

// Passes an invalid item, which makes the pane open on its welcome view.
VTRLAutoCleanUpPaneController::VTRLAutoCleanUpPaneController(QWidget* container,
                                                             const VTRLPaneDescriptionPtr& description)
    : VTRLAutoCleanUpPaneController(container, description, QVariant())
{}

VTRLAutoCleanUpPaneController::VTRLAutoCleanUpPaneController(QWidget* container,
                                                             const VTRLPaneDescriptionPtr& description,
                                                             const QVariant& item)
    : m_paneDescription(description),
      m_temporaryFilesSearch(VTRLBasePathSearchController::controller<VTRLTemporaryFilesSearchController>()),
      m_logFilesSearch(VTRLBasePathSearchController::controller<VTRLLogFilesSearchController>()),
      m_trashFilesSearch(VTRLBasePathSearchController::controller<VTRLTrashFilesSearchController>()),
      m_appDataSearch(VTRLBasePathSearchController::controller<VTRLAppDataSearchController>()),
      m_languagesSearch(VTRLBasePathSearchController::controller<VTRLLanguagesSearchController>()),
      m_mobileDeviceFirmwareSearch(
          VTRLBasePathSearchController::controller<VTRLMobileDeviceFirmwareSearchController>()),
      m_mobileDeviceBackupsSearch(
          VTRLBasePathSearchController::controller<VTRLMobileDeviceBackupsSearchController>())
{
    // build() writes into the labels, lists and scroll view that buildView() makes, so the view
    // has to exist before it runs. Of the item just its validity is used: a valid one skips the
    // welcome view, whatever it holds.
    initWithContainer(container);
    build(item.isValid());
}

VTRLAutoCleanUpPaneController::~VTRLAutoCleanUpPaneController()
{
    // The animation goes first, while the views it moves or fades still exist.
    if (m_animation)
        delete m_animation.data();
    // Does nothing when willBeClosed() has already left the searches. Otherwise this keeps them
    // from reporting to a deleted pane.
    leaveSearches();
    // An overlay still open at this point has not gone through overlayDidClose(), so its pane is
    // told here that it closes before it is released.
    if (m_overlayPane) {
        m_overlayPane->willBeClosed();
        m_overlayPane.reset();
    }
    // Panes waiting for the delayed release in overlayDidClose() are released now, as that timer
    // is bound to this object and will not fire after it.
    m_closingPanes.clear();
    // The views before the pane's view that may hold them.
    m_descriptionView.reset();
    m_cleanUpView.reset();
}

// ---- The views ----------------------------------------------------------------------------------

QWidget* VTRLAutoCleanUpPaneController::buildView()
{
    auto* view = new QWidget;
    view->resize(800, 500);
    // The pane's view has no layout. The filter is what makes the shown view follow its size.
    view->installEventFilter(this);

    const auto list = [this](const char* name) {
        auto* controller = new VTRLArrayController(this);
        controller->setObjectName(QLatin1String(name));
        return controller;
    };
    m_temporaryFilesController = list("temporaryFilesController");
    m_logFilesController = list("logFilesController");
    m_trashFilesController = list("trashFilesController");
    m_appDataController = list("appDataController");
    m_languagePacksController = list("languagePacksController");
    m_mobileDeviceBackupsController = list("mobileDeviceBackupsController");
    m_mobileDeviceFirmwareController = list("mobileDeviceFirmwareController");

    // Made without a parent and not shown yet; it enters the pane's view in displayView(), or in
    // build() when the pane opens with an item.
    m_cleanUpView = std::make_unique<QScrollArea>();
    m_cleanUpView->setObjectName(QStringLiteral("cleanUpView"));
    m_cleanUpView->setFrameShape(QFrame::NoFrame);
    m_cleanUpView->setAlignment(Qt::AlignCenter);
    // The document keeps its own size: centred while the pane is larger, scrolled when it is
    // smaller. growToText() relies on this when it makes the document taller.
    m_cleanUpView->setWidgetResizable(false);
    QPalette palette = m_cleanUpView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_cleanUpView->setPalette(palette);
    m_cleanUpView->viewport()->setPalette(palette);
    m_cleanUpView->viewport()->setAutoFillBackground(true);
    m_cleanUpView->setWidget(buildCleanUpDocument());
    return view;
}

QWidget* VTRLAutoCleanUpPaneController::buildCleanUpDocument()
{
    auto* document = new QWidget;
    document->setObjectName(QStringLiteral("cleanUpDocument"));
    document->resize(kDocumentWidth, kDocumentHeight);

    m_filesLabel = makeLabel(document, QStringLiteral("filesLabel"), kTitlePoints, KitStyle::textGreyColor(),
                             QRect(0, kFilesLabelTop, kDocumentWidth, 32));
    // From 24 + 38 = 62 to 102, so the description ends 8 above the first check box at 110.
    m_filesDescriptionLabel =
        makeLabel(document, QStringLiteral("filesDescriptionLabel"), kTextPoints,
                  KitStyle::secondaryGreyColor(), QRect(0, kFilesLabelTop + 38, kDocumentWidth, 40));
    m_filesDescriptionLabel->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);

    // Placed relative to a row: 18 high inside 26, with 4 above and 4 below. For the row at 144
    // the translated label lies at 148, and its right edge is the column's.
    const QRect sizeFrame(kDocumentWidth - kSizeWidth, 4, kSizeWidth, 18);
    const auto sizeLabel = [&](const char* name, int top) {
        VTRLTextField* label = makeLabel(document, QLatin1String(name), kTextPoints,
                                         white(kCheckedLabelWhite), sizeFrame.translated(0, top));
        label->cell()->setAlignment(Qt::AlignRight);
        return label;
    };
    m_trashButton = makeKindButton(document, QStringLiteral("trashButton"), kKindsTop);
    m_trashSizeLabel = sizeLabel("trashSizeLabel", kKindsTop);
    m_logFilesButton = makeKindButton(document, QStringLiteral("logFilesButton"), kKindsTop + kKindsGap);
    m_logFilesSizeLabel = sizeLabel("logFilesSizeLabel", kKindsTop + kKindsGap);
    m_temporaryFilesButton =
        makeKindButton(document, QStringLiteral("temporaryFilesButton"), kKindsTop + 2 * kKindsGap);
    m_temporaryFilesSizeLabel = sizeLabel("temporaryFilesSizeLabel", kKindsTop + 2 * kKindsGap);

    // Follows the rhythm of the three kinds as a fourth line: 110 + 3 * 34 + 4 = 216. The extra 4
    // is the same offset the size labels have within their rows.
    const int totalTop = kKindsTop + 3 * kKindsGap + 4;
    m_totalLabel = makeLabel(document, QStringLiteral("totalLabel"), kTextPoints, KitStyle::textGreyColor(),
                             QRect(0, totalTop, kDocumentWidth - kSizeWidth - 10, 18), true);
    m_totalSizeLabel =
        makeLabel(document, QStringLiteral("totalSizeLabel"), kTextPoints, KitStyle::textGreyColor(),
                  QRect(kDocumentWidth - kSizeWidth, totalTop, kSizeWidth, 18), true);
    m_totalSizeLabel->cell()->setAlignment(Qt::AlignRight);

    auto deleteCell = std::make_unique<VTRLLightButtonCell>();
    deleteCell->setAlternateStyle(true);
    deleteCell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), 16));
    m_deleteButton = new VTRLButton(std::move(deleteCell), document);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    // At the left edge for now: build() centres the button once its title gives it a width.
    m_deleteButton->move(0, kDeleteTop);

    m_splitter = new VTRLAutoCleanUpPaneSplitter(document);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setGeometry(0, kSplitterTop, kDocumentWidth, kSplitterHeight);

    m_driveSpaceTitleLabel =
        makeLabel(document, QStringLiteral("driveSpaceTitleLabel"), kTitlePoints, KitStyle::textGreyColor(),
                  QRect(0, kDriveSpaceTitleTop, kDocumentWidth, 32));
    m_driveSpaceDescriptionLabel = makeLabel(
        document, QStringLiteral("driveSpaceDescriptionLabel"), kTextPoints, KitStyle::secondaryGreyColor(),
        QRect(0, kDriveSpaceDescriptionTop, kDocumentWidth, kDriveSpaceDescriptionHeight));
    m_driveSpaceDescriptionLabel->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);

    // Makes one row and stores its label and button through the references, so the members are set
    // by this call. The label is 18 high beside a button of 30, and (30 - 18) / 2 = 6 centres it
    // on the button.
    const auto paneRow = [&](const char* labelName, const char* buttonName, int top, VTRLTextField*& label,
                             VTRLButton*& button) {
        label = makeLabel(document, QLatin1String(labelName), kTextPoints, KitStyle::textGreyColor(),
                          QRect(0, top + 6, kDocumentWidth - kPaneButtonSide - 10, 18));
        button = makePaneButton(document, QLatin1String(buttonName), top);
    };
    paneRow("containersLabel", "containersButton", kPanesTop, m_containersLabel, m_containersButton);
    paneRow("languagePacksLabel", "languagePacksButton", kPanesTop + kPanesGap, m_languagePacksLabel,
            m_languagePacksButton);
    paneRow("mobileDeviceBackupsLabel", "mobileDeviceBackupsButton", kPanesTop + 2 * kPanesGap,
            m_mobileDeviceBackupsLabel, m_mobileDeviceBackupsButton);
    paneRow("mobileDeviceFirmwareLabel", "mobileDeviceFirmwareButton", kPanesTop + 3 * kPanesGap,
            m_mobileDeviceFirmwareLabel, m_mobileDeviceFirmwareButton);

    QPalette palette = document->palette();
    palette.setColor(QPalette::Window, Qt::white);
    document->setPalette(palette);
    document->setAutoFillBackground(true);
    return document;
}

void VTRLAutoCleanUpPaneController::build(bool withItem)
{
    // Without a host there is no factory: the check boxes keep no titles, the four descriptions
    // stay null, and showPane() then ignores clicks on their buttons.
    VTRLPaneHost* host = VTRLPaneHost::installed();
    const VTRLPaneDescriptionFactory* factory = host ? host->paneDescriptionFactory() : nullptr;
    const auto titleOf = [](const VTRLPaneDescriptionPtr& description) {
        return description ? description->title() : QString();
    };

    // The welcome view.
    m_descriptionView = std::make_unique<VTRLPaneWelcomeView>(
        text("_CLEAN_UP_PANE_WELCOME_LABEL_"), text("_CLEAN_UP_PANE_DESCRIPTION_"),
        KitImages::imageNamed(QStringLiteral("Vacuum"), kWelcomeImageSize),
        text("_CLEAN_UP_PANE_START_BUTTON_LABEL_"));
    m_descriptionView->setObjectName(QStringLiteral("descriptionView"));
    connect(m_descriptionView->button(), &QAbstractButton::clicked, this, [this] { startCleanUp(); });

    // The texts of the files half and its Delete button, at its own size and centred.
    m_filesLabel->setStringValue(text("_CLEAN_UP_PANE_FILES_LABEL_"));
    m_filesDescriptionLabel->setStringValue(text("_CLEAN_UP_PANE_FILES_DESCRIPTION_"));
    if (factory) {
        m_temporaryFilesButton->cell()->setTitle(titleOf(factory->temporaryFilesPaneDescription()));
        m_logFilesButton->cell()->setTitle(titleOf(factory->logFilesPaneDescription()));
        m_trashButton->cell()->setTitle(titleOf(factory->trashPaneDescription()));
    }
    m_totalLabel->setStringValue(text("_CLEAN_UP_PANE_TOTAL_LABEL_"));
    m_deleteButton->cell()->setTitle(text("_DELETE_"));
    // The cell's size depends on its title and font, so it is measured after both are set and
    // rounded up to avoid cutting the title.
    const QSizeF deleteSize = m_deleteButton->cell()->cellSize();
    m_deleteButton->resize(int(std::ceil(deleteSize.width())), int(std::ceil(deleteSize.height())));
    if (QWidget* superview = m_deleteButton->parentWidget())
        m_deleteButton->move(int(std::lround((superview->width() - m_deleteButton->width()) / 2.0)),
                             m_deleteButton->y());

    // The drive-space half: its description as tall as its text, and the four panes.
    m_driveSpaceTitleLabel->setStringValue(text("_CLEAN_UP_PANE_DRIVE_SPACE_LABEL_"));
    m_driveSpaceDescriptionLabel->setStringValue(text("_CLEAN_UP_PANE_DRIVE_SPACE_DESCRIPTION_"));
    // Must follow the setting of the text it measures. It moves the four pane rows below and
    // leaves what lies above the description in place.
    growToText(m_driveSpaceDescriptionLabel);
    if (factory) {
        m_containersDescription = factory->containersPaneDescription();
        m_localizationsDescription = factory->localizationsPaneDescription();
        m_mobileDeviceBackupsDescription = factory->mobileDeviceBackupsPaneDescription();
        m_mobileDeviceFirmwareDescription = factory->mobileDeviceFirmwarePaneDescription();
    }
    m_containersLabel->setStringValue(titleOf(m_containersDescription));
    m_languagePacksLabel->setStringValue(titleOf(m_localizationsDescription));
    m_mobileDeviceBackupsLabel->setStringValue(titleOf(m_mobileDeviceBackupsDescription));
    m_mobileDeviceFirmwareLabel->setStringValue(titleOf(m_mobileDeviceFirmwareDescription));

    for (VTRLButton* kind : {m_temporaryFilesButton, m_logFilesButton, m_trashButton})
        connect(kind, &QAbstractButton::clicked, this, [this] { toggle(); });
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { deleteFiles(); });
    connect(m_containersButton, &QAbstractButton::clicked, this,
            [this] { showAppDataPane(m_containersButton); });
    connect(m_languagePacksButton, &QAbstractButton::clicked, this,
            [this] { showLanguagepPacksPane(m_languagePacksButton); });
    connect(m_mobileDeviceBackupsButton, &QAbstractButton::clicked, this,
            [this] { showMobileDeviceBackupsPane(m_mobileDeviceBackupsButton); });
    connect(m_mobileDeviceFirmwareButton, &QAbstractButton::clicked, this,
            [this] { showMobileDeviceFirmwarePane(m_mobileDeviceFirmwareButton); });

    // The seven searches, each with its list and its button.
    const struct
    {
        // The one table that ties a search to where its results go and to the button that spins
        // for it: a check box for the three kinds, a magnifier button for the four panes.
        VTRLPathSearchController* search;
        VTRLArrayController* list;
        VTRLButton* button;
    } members[] = {
        {m_temporaryFilesSearch, m_temporaryFilesController, m_temporaryFilesButton},
        {m_logFilesSearch, m_logFilesController, m_logFilesButton},
        {m_trashFilesSearch, m_trashFilesController, m_trashButton},
        {m_appDataSearch, m_appDataController, m_containersButton},
        {m_languagesSearch, m_languagePacksController, m_languagePacksButton},
        {m_mobileDeviceFirmwareSearch, m_mobileDeviceFirmwareController, m_mobileDeviceFirmwareButton},
        {m_mobileDeviceBackupsSearch, m_mobileDeviceBackupsController, m_mobileDeviceBackupsButton},
    };
    for (const auto& member : members) {
        // A missing search still takes its place in the list as null, which is why the loops over
        // m_searchControllers test each entry. The two maps hold existing searches only.
        m_searchControllers << member.search;
        if (!member.search)
            continue;
        m_arrayControllers.insert(member.search, member.list);
        m_progressIndicatingButtons.insert(member.search, member.button);
        // Joined before the results are read further down, so nothing found in between is lost.
        // The price is that a result may arrive both ways, which m_readAtOpening sorts out.
        member.search->addDelegate(this);
    }
    // Records that there are delegates to remove, so leaveSearches() does its work once.
    m_searchDelegate = true;

    // The kinds' size labels show the sums of their lists.
    for (const Kind& kind : kinds()) {
        if (!kind.search)
            continue;
        // The list may outlive its search, so the connection holds a guarded pointer and not a
        // plain one.
        const QPointer<VTRLPathSearchController> search = kind.search;
        // Connected before the lists are filled: setCounting() below writes a figure while the
        // list is still empty, and the change of content then brings the right one.
        connect(m_arrayControllers.value(kind.search), &VTRLArrayController::arrangedObjectsChanged, this,
                [this, search] {
                    if (search)
                        showSizeOf(search);
                });
    }

    for (const auto& member : members) {
        if (!member.search)
            continue;
        // Results a search holds from an earlier run show at once; a search that has run to
        // its end shows no spinner, one whose count an earlier pane left unfinished counts on.
        setCounting(member.search, !member.search->didCompleteRun());
        updateButtonOf(member.search);
        // The same rule as in pathSearchControllerDidStop(), for a search that ended before this
        // pane opened and so may not report again. An unfinished search keeps its tick, since it
        // may still find something.
        if (isKind(member.search) && member.search->didCompleteRun() && member.search->results().empty())
            member.button->setState(VTRLButtonCell::kOffState);
        // One snapshot serves both the record and the list, so the two cannot differ.
        const VTRLObjectSet<VTRLModelObject> results = member.search->results();
        // Noted by address, so that the first later report of the same object is recognised and
        // not added twice. A double entry would raise the kind's own size label but not the total,
        // which is summed from the search's results.
        for (const VTRLModelObjectPtr& result : results)
            m_readAtOpening[member.search].insert(result.get());
        member.list->setContent(variantsOf(results));
    }

    updateDeleteButton();
    if (withItem) {
        // Straight to the clean-up view, under the App Data overlay.
        m_cleanUpView->setParent(view());
        m_cleanUpView->setGeometry(view()->rect());
        m_cleanUpView->show();
        // Set by hand because this way in goes past displayView(); the resize filter and later
        // calls of displayView() depend on it.
        m_shownView = m_cleanUpView.get();
        updateTotalSizeField();
        // On the usual way in animationDidEnd() starts the searches. No slide runs here, so they
        // are started directly.
        startSearch();
        showAppDataPane(nullptr);
        return;
    }
    // This first view fades in. The searches stay idle until the user starts the clean-up and the
    // slide has ended.
    displayView(m_descriptionView.get());
    updateTotalSizeField();
}

bool VTRLAutoCleanUpPaneController::eventFilter(QObject* watched, QEvent* event)
{
    // During a slide the animation sets the geometry, and a resize would fight with it;
    // animationDidEnd() fits the view to the bounds at the end.
    if (watched == view() && event->type() == QEvent::Resize && m_shownView && !isAnimating())
        m_shownView->setGeometry(view()->rect());
    // Passed on to the base, so the view still handles its own resize.
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

bool VTRLAutoCleanUpPaneController::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// Brings a view into the pane in one of two ways: the first view fades in where it stands, a later
// one pushes the present view out to the left. Just the push ends in animationDidEnd(), and with
// it in the start of the searches.
void VTRLAutoCleanUpPaneController::displayView(QWidget* shown)
{
    QWidget* paneView = view();
    if (!paneView || !shown)
        return;
    const QRect bounds = paneView->rect();
    // A fade still running ends where it was going.
    if (isAnimating())
        m_animation->setCurrentTime(m_animation->totalDuration());

    if (!m_shownView) {
        shown->setParent(paneView);
        shown->setGeometry(bounds);
        auto* effect = new QGraphicsOpacityEffect(shown);
        // Transparent before it is shown, so the view does not flash at full strength ahead of the
        // fade.
        effect->setOpacity(0);
        shown->setGraphicsEffect(effect);
        shown->show();
        m_shownView = shown;
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(kAnimationDurationMs);
        fade->setEasingCurve(QEasingCurve::InQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect goes once the animation that drives it has ended.
        connect(fade, &QAbstractAnimation::finished, shown, [shown = QPointer<QWidget>(shown)] {
            QTimer::singleShot(0, shown, [shown] {
                if (shown)
                    shown->setGraphicsEffect(nullptr);
            });
        });
        m_animation = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }

    QWidget* leaving = m_shownView;
    shown->setParent(paneView);
    shown->setGeometry(bounds.translated(bounds.width(), 0));
    shown->show();
    // Names the new view as soon as the slide starts, since animationDidEnd() reads it to learn
    // which view stays.
    m_shownView = shown;
    auto* slide = new QParallelAnimationGroup(this);
    const auto move = [slide](QWidget* widget, const QRect& from, const QRect& to) {
        auto* animation = new QPropertyAnimation(widget, "geometry", slide);
        animation->setDuration(kAnimationDurationMs);
        animation->setEasingCurve(QEasingCurve::InQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        slide->addAnimation(animation);
    };
    // In a pane 800 wide the new view travels from x 800 to 0 while the old one goes from 0 to
    // -800, at the same pace, so their edges stay together.
    move(shown, bounds.translated(bounds.width(), 0), bounds);
    move(leaving, bounds, bounds.translated(-bounds.width(), 0));
    connect(slide, &QAbstractAnimation::finished, this, [this] { animationDidEnd(); });
    m_animation = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void VTRLAutoCleanUpPaneController::animationDidEnd()
{
    // The slide's end value was worked out at its start; the pane may have changed size since.
    if (m_shownView && view())
        m_shownView->setGeometry(view()->rect());
    // Undoes the disabling in startCleanUp(), so the button works if the view is shown again.
    m_descriptionView->button()->setEnabled(true);
    if (m_shownView != m_descriptionView.get()) {
        // Taken out of the pane but not deleted, as m_descriptionView still owns it.
        m_descriptionView->hide();
        m_descriptionView->setParent(nullptr);
    }
    startSearch();
}

// ---- The searches -------------------------------------------------------------------------------

QList<VTRLPathSearchController*> VTRLAutoCleanUpPaneController::searchControllers() const
{
    // In the order of the table in build(), with null where a search is missing or has since been
    // deleted; callers have to test each entry.
    QList<VTRLPathSearchController*> searches;
    for (const QPointer<VTRLPathSearchController>& search : m_searchControllers)
        searches << search.data();
    return searches;
}

// Answers null for a search this pane does not follow.
VTRLArrayController* VTRLAutoCleanUpPaneController::arrayControllerOf(VTRLPathSearchController* search) const
{
    return m_arrayControllers.value(search);
}

VTRLButton* VTRLAutoCleanUpPaneController::progressIndicatingButtonOf(VTRLPathSearchController* search) const
{
    return m_progressIndicatingButtons.value(search);
}

// Put together anew at each call, from the top row to the bottom one. deleteFiles() collects in
// this order, so an object that two kinds hold is taken with the upper one.
QList<VTRLAutoCleanUpPaneController::Kind> VTRLAutoCleanUpPaneController::kinds() const
{
    return {{m_trashFilesSearch, m_trashButton, m_trashSizeLabel},
            {m_logFilesSearch, m_logFilesButton, m_logFilesSizeLabel},
            {m_temporaryFilesSearch, m_temporaryFilesButton, m_temporaryFilesSizeLabel}};
}

bool VTRLAutoCleanUpPaneController::isKind(VTRLPathSearchController* search) const
{
    return search &&
           (search == m_trashFilesSearch || search == m_logFilesSearch || search == m_temporaryFilesSearch);
}

void VTRLAutoCleanUpPaneController::startSearch()
{
    for (const QPointer<VTRLPathSearchController>& search : m_searchControllers)
        if (search)
            search->startSearch();
}

void VTRLAutoCleanUpPaneController::stopSearch()
{
    for (const QPointer<VTRLPathSearchController>& search : m_searchControllers)
        if (search)
            search->stopSearch(false);
}

// Called from willBeClosed() and again from the destructor; the flag makes the second call do
// nothing.
void VTRLAutoCleanUpPaneController::leaveSearches()
{
    if (!m_searchDelegate)
        return;
    for (const QPointer<VTRLPathSearchController>& search : m_searchControllers)
        if (search)
            search->removeDelegate(this);
    m_searchDelegate = false;
}

void VTRLAutoCleanUpPaneController::willBeClosed()
{
    // Left before they are stopped, so that the reports of stopping do not reach a pane that is
    // closing.
    leaveSearches();
    stopSearch();
}

void VTRLAutoCleanUpPaneController::updateButtonOf(VTRLPathSearchController* search)
{
    // A check box or magnifier can be pressed only while its search has results. A null search has
    // no entry in the map, so it is not dereferenced.
    if (VTRLButton* button = m_progressIndicatingButtons.value(search))
        button->setEnabled(!search->results().empty());
}

void VTRLAutoCleanUpPaneController::setCounting(VTRLPathSearchController* search, bool counting)
{
    if (!search)
        return;
    // The set changes before anything is redrawn, because showSizeOf() and updateTotalSizeField()
    // read it to choose between a provisional and a final figure. The Delete button is not updated
    // here: callers see to that.
    if (counting)
        m_counting.insert(search);
    else
        m_counting.remove(search);
    if (VTRLProgressIndicatingButtonCell* spinner = spinnerOf(m_progressIndicatingButtons.value(search)))
        spinner->setIndicatesProgress(counting);
    // The four pane searches have a spinner but no size label and no share in the total.
    if (isKind(search)) {
        showSizeOf(search);
        updateTotalSizeField();
    }
}

bool VTRLAutoCleanUpPaneController::isCounting(VTRLPathSearchController* search) const
{
    return search && m_counting.contains(search);
}

void VTRLAutoCleanUpPaneController::showSizeOf(VTRLPathSearchController* search)
{
    const VTRLArrayController* list = m_arrayControllers.value(search);
    for (const Kind& kind : kinds()) {
        if (kind.search != search || !list)
            continue;
        // Sums the list the pane keeps, not the search's own results, so the label follows the
        // list's changes. While counting, a sum of 0 shows the counting text and a larger one is
        // marked as the amount so far.
        const quint64 sum = sumOfFilesizes(list->arrangedObjects());
        kind.sizeLabel->setStringValue(isCounting(search) ? countingText(sum) : sizeText(sum));
    }
}

void VTRLAutoCleanUpPaneController::pathSearchControllerWillStart(VTRLPathSearchController* controller)
{
    // A search that has already run to its end can start again without a spinner, and its figure
    // then stays final.
    if (m_progressIndicatingButtons.contains(controller) && !controller->didCompleteRun())
        setCounting(controller, true);
}

void VTRLAutoCleanUpPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                                     const VTRLModelObjectPtr& result)
{
    // A search without a list is none of this pane's, and its report is ignored. For the others a
    // result noted at opening is struck off the record and not added; a second report of the same
    // object would be added.
    VTRLArrayController* list = m_arrayControllers.value(controller);
    if (!list)
        return;
    // Results read at opening may come again through reports queued before.
    if (!m_readAtOpening[controller].remove(result.get()))
        list->addObject(VTRLModelObject::variant(result));
    // The total is summed from the search's results and not from the list, so it needs its own
    // update. The kind's size label follows the list's change signal.
    if (isKind(controller))
        updateTotalSizeField();
    updateButtonOf(controller);
}

void VTRLAutoCleanUpPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                                        const VTRLModelObjectPtr& result)
{
    VTRLArrayController* list = m_arrayControllers.value(controller);
    if (!list)
        return;
    // Forgotten here as well: otherwise the same object found again later, or a new one at the
    // same address, would be taken for a repeat and left out.
    m_readAtOpening[controller].remove(result.get());
    list->removeObject(VTRLModelObject::variant(result));
    updateButtonOf(controller);
    // Items a search withdraws by itself (the Trash emptied elsewhere) leave the total too.
    if (isKind(controller))
        updateTotalSizeField();
}

void VTRLAutoCleanUpPaneController::pathSearchControllerDidStop(VTRLPathSearchController* controller)
{
    if (!m_progressIndicatingButtons.contains(controller))
        return;
    // Unticked for having nothing only when it was counted whole, before the figures show.
    if (isKind(controller) && controller->didCompleteRun() && controller->results().empty())
        m_progressIndicatingButtons.value(controller)->setState(VTRLButtonCell::kOffState);
    // Comes after the unticking, since for a kind this recomputes the total and the label colours
    // from the ticks.
    setCounting(controller, false);
    // Needs this search already out of the counting set. With the Trash and the logs done and the
    // temporary files still running, the button stays disabled until that last search stops.
    updateDeleteButton();
}

// ---- State --------------------------------------------------------------------------------------

void VTRLAutoCleanUpPaneController::updateTotalSizeField()
{
    quint64 total = 0;
    bool counting = false;
    for (const Kind& kind : kinds()) {
        const bool checked = isOn(kind.button);
        // An unticked kind adds nothing and does not make the total provisional. With 2 GB of
        // finished, ticked Trash and unticked logs still counting, the total reads as a final 2
        // GB.
        if (checked && kind.search) {
            total += sumOfFilesizes(variantsOf(kind.search->results()));
            counting = counting || isCounting(kind.search);
        }
        // Set for unticked kinds too, so a size that is not part of the total is drawn in the
        // other grey.
        kind.sizeLabel->cell()->setTextColor(white(checked ? kCheckedLabelWhite : kUncheckedLabelWhite));
    }
    m_totalSize = total;
    m_totalSizeLabel->setStringValue(counting ? countingText(total) : sizeText(total));
}

// Allows deletion when none of the three kinds is counting, ticked or not, at least one has
// results and at least one is ticked. Results and ticks are gathered separately and may belong to
// different kinds; deleteFiles() returns when the ticked ones hold nothing.
void VTRLAutoCleanUpPaneController::updateDeleteButton()
{
    bool counting = false;
    bool results = false;
    bool ticked = false;
    for (const Kind& kind : kinds()) {
        if (kind.search) {
            counting = counting || isCounting(kind.search);
            results = results || !kind.search->results().empty();
        }
        ticked = ticked || isOn(kind.button);
    }
    m_deleteButton->setEnabled(!counting && results && ticked);
}

// ---- Actions ------------------------------------------------------------------------------------

void VTRLAutoCleanUpPaneController::startCleanUp()
{
    // Keeps a second click from starting another slide while this one runs; animationDidEnd()
    // enables the button again.
    m_descriptionView->button()->setEnabled(false);
    displayView(m_cleanUpView.get());
}

void VTRLAutoCleanUpPaneController::toggle()
{
    bool ticked = false;
    for (const Kind& kind : kinds())
        ticked = ticked || isOn(kind.button);
    m_deleteButton->setEnabled(ticked);
    // A changed tick alters the sum, whether it is provisional, and the grey of that kind's size.
    updateTotalSizeField();
}

void VTRLAutoCleanUpPaneController::deleteFiles()
{
    // Holds what has been taken so far: insert() reports whether the object is new, so one found
    // by two searches is handed over for deletion once.
    VTRLObjectSet<VTRLModelObject> chosen;
    QVariantList items;
    for (const Kind& kind : kinds()) {
        if (!kind.search || !isOn(kind.button))
            continue;
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(kind.search->results()))
            if (chosen.insert(result).second)
                items << VTRLModelObject::variant(result);
    }
    // With nothing ticked or nothing found, no question is asked and no use is counted.
    if (items.isEmpty())
        return;
    // Counted before the question: a cancelled deletion counts as well.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey((m_paneDescription ? m_paneDescription->identifier() : QString()) +
                                           QLatin1String(kDeleteCountSuffix));
    VTRLPathOperationController* batchDelete = VTRLPaneHost::installedPathOperationController();
    if (!batchDelete)
        return;
    // The callback carries guarded pointers to the searches apart from the pane, so they learn of
    // the deletion even when the pane was closed in the meantime.
    const QList<QPointer<VTRLPathSearchController>> searches = {
        m_trashFilesSearch.data(), m_logFilesSearch.data(), m_temporaryFilesSearch.data()};
    const QPointer<VTRLAutoCleanUpPaneController> pane(this);
    batchDelete->performDeleteOperation(
        VTRLPathOperationController::kDeleteOperation, items, [pane, searches](const QVariantMap& result) {
            const QVariantList deleted =
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
            const QList<VTRLModelObjectPtr> gone = VTRLPathOperationController::deletedObjects(deleted);
            // The searches are told before the pane, because deletionDidComplete() reads their
            // results to untick kinds and to sum what is left. Each is given the whole list of
            // deleted objects, not just its own share.
            for (const QPointer<VTRLPathSearchController>& search : searches)
                if (search && !gone.isEmpty())
                    search->notePathsWereDeleted(gone);
            if (pane)
                pane->deletionDidComplete(deleted);
        });
}

void VTRLAutoCleanUpPaneController::deletionDidComplete(const QVariantList& deleted)
{
    // A kind that still has results, for instance because some files could not be deleted, keeps
    // its tick and can be tried again.
    for (const Kind& kind : kinds())
        if (kind.search && kind.search->results().empty())
            kind.button->setState(VTRLButtonCell::kOffState);
    updateDeleteButton();
    updateTotalSizeField();
    // With nothing deleted there is no amount to announce, though ticks, button and total have
    // been brought up to date above.
    if (deleted.isEmpty())
        return;
    // Told once the lists show what is left.
    const quint64 freed = sumOfFilesizes(deleted);
    // The amount is worked out beforehand and carried as a number, so the delayed message needs
    // none of the deleted objects. With this as context, the message is dropped if the pane is
    // deleted first.
    QTimer::singleShot(0, this, [freed] {
        const auto dialog = VTRLMessageDialog::dialog();
        dialog->setButtons(VTRLMessageDialog::kConfirmButton);
        dialog->setTitle(text("_CLEAN_UP_PANE_SAVED_MESSAGE_TITLE_"));
        dialog->setMessage(
            KitStrings::localizedFormat(QStringLiteral("_CLEAN_UP_PANE_SAVED_MESSAGE_LABEL_"),
                                        {VTRLLanguageAuxiliaries::localizedSizeString(freed)}));
        dialog->setConfirmButtonTitle(text("_CLOSE_"));
        dialog->beginModalForWindow(nullptr);
    });
}

// ---- The overlay --------------------------------------------------------------------------------

void VTRLAutoCleanUpPaneController::showAppDataPane(QWidget* sender)
{
    // Also called from build() with no sender, in which case the overlay gets an empty source
    // rectangle and there is no button to disable.
    showPane(m_containersDescription, sender);
}

void VTRLAutoCleanUpPaneController::showMobileDeviceBackupsPane(QWidget* sender)
{
    showPane(m_mobileDeviceBackupsDescription, sender);
}

void VTRLAutoCleanUpPaneController::showMobileDeviceFirmwarePane(QWidget* sender)
{
    showPane(m_mobileDeviceFirmwareDescription, sender);
}

void VTRLAutoCleanUpPaneController::showLanguagepPacksPane(QWidget* sender)
{
    showPane(m_localizationsDescription, sender);
}

void VTRLAutoCleanUpPaneController::showPane(const VTRLPaneDescriptionPtr& description, QWidget* sender)
{
    // One overlay at a time: the shown pane's view is in it.
    if (m_overlayPane || !description || !view())
        return;
    const VTRLPaneControllerClass* paneClass = description->paneControllerClass();
    if (!paneClass)
        return;
    // Made without a container, as its view goes into the overlay. From here the pane is owned
    // locally, and each early return releases it.
    std::unique_ptr<VTRLPaneController> pane = paneClass->initWithContainer(nullptr, description);
    if (!pane)
        return;
    // Before the pane is shown, so the user cannot delete anything in it under the other setting.
    deleteOutright(pane.get());
    // The sender's frame in the coordinates of the pane's view, with scrolling taken into account
    // by mapTo(). This needs the sender to lie inside that view, which holds for the buttons of
    // the clean-up document once it is displayed.
    const QRectF source =
        sender ? QRectF(QRect(sender->mapTo(view(), QPoint(0, 0)), sender->size())) : QRectF();
    showPaneControllerInOverlayView(std::move(pane), source, qobject_cast<VTRLButton*>(sender));
}

// Takes over the pane and keeps it in m_overlayPane while the overlay is open. That member is also
// the lock that stops showPane() from opening a second one, until overlayDidClose() empties it.
void VTRLAutoCleanUpPaneController::showPaneControllerInOverlayView(std::unique_ptr<VTRLPaneController> pane,
                                                                    const QRectF& sourceRect,
                                                                    VTRLButton* button)
{
    QWidget* shown = pane ? pane->view() : nullptr;
    if (!shown) {
        // A pane that has no view cannot be shown; it is told to close before it is released on
        // return.
        if (pane)
            pane->willBeClosed();
        return;
    }
    const QPointer<VTRLButton> opener(button);
    // The button that opened the overlay stays disabled until overlayDidClose() enables it again.
    if (button)
        button->setEnabled(false);
    // Read before the move, after which the local pointer is empty.
    const VTRLPaneDescriptionPtr description = pane->paneDescription();
    m_overlayPane = std::move(pane);
    // The closing callback may run after this pane is gone, so it holds guarded pointers to the
    // pane and to the button.
    const QPointer<VTRLAutoCleanUpPaneController> self(this);
    VTRLBlurredOverlayView::showView(
        shown, view(), sourceRect, description ? description->title() : QString(),
        description ? description->paneDescription() : QString(), [self, opener] {
            if (self)
                self->overlayDidClose(opener);
        });
}

void VTRLAutoCleanUpPaneController::overlayDidClose(const QPointer<VTRLButton>& opener)
{
    if (m_overlayPane) {
        // Told at once that it closes, although its release waits. The move empties m_overlayPane,
        // so another overlay can be opened before the old pane is gone.
        m_overlayPane->willBeClosed();
        // Released from a later turn: the overlay's closing is still under way.
        m_closingPanes.push_back(std::move(m_overlayPane));
        QTimer::singleShot(0, this, [this] { m_closingPanes.clear(); });
    }
    // Deletions made in the overlay may have emptied a search, so the four pane buttons are set
    // anew from the results that remain.
    for (VTRLPathSearchController* search :
         {static_cast<VTRLPathSearchController*>(m_mobileDeviceBackupsSearch),
          static_cast<VTRLPathSearchController*>(m_mobileDeviceFirmwareSearch),
          static_cast<VTRLPathSearchController*>(m_appDataSearch),
          static_cast<VTRLPathSearchController*>(m_languagesSearch)})
        if (search)
            updateButtonOf(search);
    if (opener)
        opener->setEnabled(true);
}
