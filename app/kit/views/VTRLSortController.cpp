/*
 * Lets the user pick a sort key and a direction in a popover and turns the pick into sort
 * descriptors for an array controller. The controls themselves hold the current choice: sortKey()
 * and ascending() read them, and sortDescriptors() and save() build on those two. The update()
 * without a sender fills the key list and calls load(), so the options and the autosave name must
 * be set before it. A user's change runs the other way, through update(sender), which passes on
 * the descriptors and then saves.
 */
#include "app/kit/views/VTRLSortController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "platform/plist/UserDefaults.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

const QString kFilenameKey = QStringLiteral("localizedFilename");
// The entry names of the stored dictionary. Under other names storedChoice() would no longer
// recognise choices that are already saved.
const QString kKeyEntry = QStringLiteral("key");
const QString kAscendingEntry = QStringLiteral("ascending");

} // namespace

VTRLSortController::VTRLSortController(QObject* parent) : QObject(parent)
{
    buildView();
}

VTRLSortController::~VTRLSortController()
{
    // The popover is made without a parent, so nothing else deletes it.
    delete m_popover;
}

void VTRLSortController::buildView()
{
    m_popover = new VTRLPopover;
    m_view = new QWidget;
    m_view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_label = new VTRLTextField(QString(), m_view);
    m_keyPopupButton = new QComboBox(m_view);
    m_keyPopupButton->setMinimumWidth(160);
    auto checkBoxCell = std::make_unique<VTRLButtonCell>();
    checkBoxCell->setButtonType(VTRLButtonCell::ButtonType::Switch);
    checkBoxCell->setAlignment(Qt::AlignLeft);
    m_ascendingCheckBox = new VTRLButton(std::move(checkBoxCell), m_view);
    layout->addWidget(m_label);
    layout->addWidget(m_keyPopupButton);
    layout->addWidget(m_ascendingCheckBox);
    // Only the user's changes sort: filling and loading the controls does not.
    connect(m_keyPopupButton, &QComboBox::activated, this, [this] { update(m_keyPopupButton); });
    connect(m_ascendingCheckBox, &QAbstractButton::clicked, this, [this] { update(m_ascendingCheckBox); });
    m_popover->setContentView(m_view);
}

VTRLButtonBarButton* VTRLSortController::buttonBarButton()
{
    auto* button = new VTRLButtonBarButton;
    button->barCell()->setSvgData(SVGData::svgNamed(QStringLiteral("SortIcon.svg")));
    button->cell()->setTitle(KitStrings::localizedString(QStringLiteral("_SORT_VIEW_SORT_LABEL_")));
    button->setButtonAlignment(1);
    // With the controller as context, the connection ends when either the controller or the button
    // is destroyed, so the captured pointers are not used after that.
    connect(button, &QAbstractButton::clicked, this, [this, button] { sort(button); });
    return button;
}

void VTRLSortController::update()
{
    m_label->setStringValue(KitStrings::localizedString(QStringLiteral("_SORT_VIEW_LABEL_")));
    m_ascendingCheckBox->cell()->setTitle(
        KitStrings::localizedString(QStringLiteral("_SORT_VIEW_ASCENDING_LABEL_")));
    QList<std::pair<QString, QString>> items;
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
        items.append({KitStrings::localizedString(it.value()), it.key()});
    // The map yields the options ordered by key path, and the stable sort keeps that order between
    // options whose titles compare equal.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return StringAdditions::localizedCaseInsensitiveCompare(a.first, b.first) < 0;
    });
    // Clearing loses the selection, and the first item added becomes the current one. That item
    // stays selected when load() finds no matching key.
    m_keyPopupButton->clear();
    for (const auto& [title, keyPath] : items)
        m_keyPopupButton->addItem(title, keyPath);
    // The texts changed the controls' sizes: the popover fits them again.
    m_label->updateGeometry();
    m_ascendingCheckBox->updateGeometry();
    m_view->layout()->invalidate();
    m_view->layout()->activate();
    m_popover->layout()->invalidate();
    m_popover->layout()->activate();
    m_popover->adjustSize();
    load();
}

std::optional<std::pair<QString, bool>> VTRLSortController::storedChoice(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant key = map.value(kKeyEntry);
    const QVariant ascending = map.value(kAscendingEntry);
    // The types are compared exactly because QVariant converts freely: a number 1 under
    // "ascending" would otherwise pass as true. A missing entry is an invalid variant and fails
    // here too.
    if (key.metaType() != QMetaType::fromType<QString>() ||
        ascending.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return std::make_pair(key.toString(), ascending.toBool());
}

void VTRLSortController::load()
{
    std::optional<std::pair<QString, bool>> choice;
    if (!m_autosaveName.isEmpty())
        choice = storedChoice(platform::UserDefaults::standard().value(m_autosaveName));
    if (choice) {
        // Looks for the key path stored with each item, not its title. An unknown key gives -1,
        // which must not reach setCurrentIndex(): it would deselect everything and leave sortKey()
        // empty.
        const int index = m_keyPopupButton->findData(choice->first);
        if (index >= 0)
            m_keyPopupButton->setCurrentIndex(index);
        m_ascendingCheckBox->setState(choice->second ? VTRLButtonCell::kOnState : VTRLButtonCell::kOffState);
    } else {
        m_ascendingCheckBox->setState(VTRLButtonCell::kOnState);
        const int index = m_keyPopupButton->findData(kFilenameKey);
        if (index >= 0)
            m_keyPopupButton->setCurrentIndex(index);
    }
    m_ascendingCheckBox->update();
}

void VTRLSortController::save()
{
    if (m_autosaveName.isEmpty())
        return;
    platform::UserDefaults::standard().setValue(
        m_autosaveName, QVariantMap{{kKeyEntry, sortKey()}, {kAscendingEntry, ascending()}});
}

QString VTRLSortController::sortKey() const
{
    return m_keyPopupButton->currentData().toString();
}

bool VTRLSortController::ascending() const
{
    return m_ascendingCheckBox->state() == VTRLButtonCell::kOnState;
}

// The name breaks ties and stays ascending whatever the chosen direction: a key "size"
// (descending) gives size descending, then localizedFilename ascending. The name as chosen key
// stands alone, since a second descriptor on it could never decide anything.
QList<VTRLSortDescriptor> VTRLSortController::sortDescriptors() const
{
    const QString key = sortKey();
    const bool up = ascending();
    if (key == kFilenameKey)
        return {VTRLSortDescriptor(key, up, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)};
    VTRLSortDescriptor chosen(key, up);
    if (m_missingValuesLastKeys.contains(key))
        chosen = chosen.withMissingValuesLast();
    return {chosen,
            VTRLSortDescriptor(kFilenameKey, true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)};
}

void VTRLSortController::sort(QWidget* sender)
{
    if (!sender)
        return;
    m_popover->showRelativeToRect(sender->rect(), sender, VTRLPopover::Edge::MinY);
}

// The sender is not used; the parameter sets this overload apart from the one that refills the
// controls. The choice is saved even when no array controller is set or it has been destroyed.
void VTRLSortController::update(QObject*)
{
    if (m_controller)
        m_controller->setSortDescriptors(sortDescriptors());
    save();
}
