/*
 * Holds the filter choices of the duplicates list, shows them as a size field and five check
 * boxes, and turns them into a predicate. A user's edit goes through changeMinSize() or
 * changeTypes() into the two stored values, then to the delegate, which can fetch a new predicate
 * with filter(). The stored values, not the widgets, are what filter() reads, so it works before
 * the view exists. reset() sets values and widgets together and reports once.
 */
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewControllerDelegate.h"

#include "core/model/VTRLModelObject.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <memory>

namespace {

constexpr char kTagProperty[] = "tag";

using KitStrings::text;

// The four document types; with audio, image and movie the seven that "other" excludes.
const QSet<QString>& documentTypes()
{
    static const QSet<QString> types{
        QStringLiteral("com.apple.rtfd"), QStringLiteral("com.apple.iwork.pages.pages"),
        QStringLiteral("org.openxmlformats.wordprocessingml.document"), QStringLiteral("public.text")};
    return types;
}

const QSet<QString>& namedTypes()
{
    // Built once, on first use, from the document types, so a type added there is also excluded
    // from "other".
    static const QSet<QString> types = [] {
        QSet<QString> all = documentTypes();
        all << QStringLiteral("public.audio") << QStringLiteral("public.image")
            << QStringLiteral("public.movie");
        return all;
    }();
    return types;
}

std::shared_ptr<VTRLDuplicatesGroup> groupOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLDuplicatesGroup>(VTRLModelObject::fromVariant(object));
}

QCheckBox* checkBox(QWidget* parent, const char* name, int tag)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    // The tag is the box's Kind bit, which changeTypes() reads back from the property.
    box->setProperty(kTagProperty, tag);
    return box;
}

} // namespace

VTRLDuplicatesGroupsFilterViewController::VTRLDuplicatesGroupsFilterViewController(QObject* parent)
    : QObject(parent)
{}

// The view belongs to the popover that took it.
VTRLDuplicatesGroupsFilterViewController::~VTRLDuplicatesGroupsFilterViewController() = default;

QWidget* VTRLDuplicatesGroupsFilterViewController::popoverContentView()
{
    if (!m_view) {
        // The order matters: awakeFromNib() uses the labels and boxes without null checks, so
        // buildView() must have made them.
        m_view = buildView();
        awakeFromNib();
    }
    return m_view;
}

QWidget* VTRLDuplicatesGroupsFilterViewController::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QGridLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sizeLabel = new QLabel(view);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeTextField = new QLineEdit(view);
    m_sizeTextField->setObjectName(QStringLiteral("sizeTextField"));
    // Whole megabytes, no more digits than the largest minimum has.
    m_sizeTextField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,13}")), m_sizeTextField));
    m_sizeTextField->setAlignment(Qt::AlignRight);
    m_typesLabel = new QLabel(view);
    m_typesLabel->setObjectName(QStringLiteral("typesLabel"));
    m_audioCheckBox = checkBox(view, "audioCheckBox", Audio);
    m_videoCheckBox = checkBox(view, "videoCheckBox", Video);
    m_imageCheckBox = checkBox(view, "imageCheckBox", Image);
    m_textCheckBox = checkBox(view, "textCheckBox", Text);
    m_otherCheckBox = checkBox(view, "otherCheckBox", Other);
    layout->addWidget(m_sizeLabel, 0, 0);
    layout->addWidget(m_sizeTextField, 0, 1);
    layout->addWidget(m_typesLabel, 1, 0, Qt::AlignTop);
    // The first box shares row 1 with the types label; the five boxes fill rows 1 to 5 of the
    // second column.
    int row = 1;
    for (QCheckBox* box :
         {m_audioCheckBox, m_videoCheckBox, m_imageCheckBox, m_textCheckBox, m_otherCheckBox}) {
        layout->addWidget(box, row++, 1);
        // clicked is not emitted by setChecked(), so reset() can switch all five boxes without
        // five reports to the delegate.
        connect(box, &QCheckBox::clicked, this, [this] { changeTypes(); });
    }
    // The size counts when editing ends, not at each key; setText() does not emit this signal, so
    // writing a corrected number back causes no second call.
    connect(m_sizeTextField, &QLineEdit::editingFinished, this, [this] { changeMinSize(); });
    return view;
}

void VTRLDuplicatesGroupsFilterViewController::awakeFromNib()
{
    m_sizeLabel->setText(text("_OLD_FILES_PANE_MINIMUM_FILESIZE_LABEL_"));
    m_sizeTextField->setToolTip(text("_OLD_FILES_PANE_MINIMUM_FILESIZE_TEXT_FIELD_TOOLTIP_"));
    m_typesLabel->setText(text("_OLD_FILES_PANE_FILE_TYPES_LABEL_"));
    const struct
    {
        QCheckBox* box;
        const char* title;
        const char* toolTip;
    } boxes[] = {
        {m_audioCheckBox, "_OLD_FILES_PANE_AUDIO_CHECKBOX_LABEL_", "_OLD_FILES_PANE_AUDIO_CHECKBOX_TOOLTIP_"},
        {m_videoCheckBox, "_OLD_FILES_PANE_VIDEO_CHECKBOX_LABEL_", "_OLD_FILES_PANE_VIDEO_CHECKBOX_TOOLTIP_"},
        {m_otherCheckBox, "_OLD_FILES_PANE_OTHER_CHECKBOX_LABEL_", "_OLD_FILES_PANE_OTHER_CHECKBOX_TOOLTIP_"},
        {m_imageCheckBox, "_OLD_FILES_PANE_IMAGE_CHECKBOX_LABEL_", "_OLD_FILES_PANE_IMAGE_CHECKBOX_TOOLTIP_"},
        {m_textCheckBox, "_OLD_FILES_PANE_TEXT_CHECKBOX_LABEL_", "_OLD_FILES_PANE_TEXT_CHECKBOX_TOOLTIP_"},
    };
    for (const auto& entry : boxes) {
        entry.box->setText(text(entry.title));
        entry.box->setToolTip(text(entry.toolTip));
    }
    // New boxes are off and the field is empty. This brings them in line with the defaults, and
    // tells the delegate while the popover's view is still being made.
    reset();
}

void VTRLDuplicatesGroupsFilterViewController::changeMinSize()
{
    if (!m_sizeTextField)
        return;
    bool ok = false;
    const quint64 value = m_sizeTextField->text().toULongLong(&ok);
    // Thirteen digits can still exceed the limit: 9000000000000 becomes 8796093022207. Text that
    // is no number counts as 0.
    m_minSize = ok ? std::min(value, kMaximumMinSize) : 0;
    // The field is rewritten only when its number was not taken as typed, so "007" stays as it is
    // and means 7.
    if (!ok || value != m_minSize)
        m_sizeTextField->setText(QString::number(m_minSize));
    tellDelegate();
}

void VTRLDuplicatesGroupsFilterViewController::changeTypes()
{
    // The mask is rebuilt from nothing, so a box switched off loses its bit. Audio and documents
    // on give 1 | 8 = 9; all boxes off give 0, which filters like all on.
    m_typeIdentifiers = 0;
    for (QCheckBox* box :
         {m_audioCheckBox, m_videoCheckBox, m_imageCheckBox, m_textCheckBox, m_otherCheckBox})
        if (box && box->isChecked())
            m_typeIdentifiers |= box->property(kTagProperty).toInt();
    tellDelegate();
}

void VTRLDuplicatesGroupsFilterViewController::reset()
{
    m_minSize = 0;
    if (m_sizeTextField)
        m_sizeTextField->setText(QStringLiteral("0"));
    m_typeIdentifiers = AllKinds;
    // The boxes are null until the view is made; the values above are reset either way.
    for (QCheckBox* box :
         {m_audioCheckBox, m_videoCheckBox, m_imageCheckBox, m_textCheckBox, m_otherCheckBox})
        if (box)
            box->setChecked(true);
    tellDelegate();
}

void VTRLDuplicatesGroupsFilterViewController::tellDelegate()
{
    // The cast goes from QObject across to the delegate interface. It gives null when no delegate
    // is set, when it was destroyed, or when it does not implement the interface, and then nobody
    // is told.
    if (auto* delegate = dynamic_cast<VTRLDuplicatesGroupsFilterViewControllerDelegate*>(m_delegate.data()))
        delegate->duplicatesGroupsFilterViewControllerFilterDidChange(this);
}

VTRLDuplicatesGroupsFilterViewController::Predicate VTRLDuplicatesGroupsFilterViewController::filter() const
{
    // The predicate holds copies of the choices. A later change does not reach it, so whoever uses
    // it must fetch a new one.
    return filter(m_minSize, m_typeIdentifiers);
}

VTRLDuplicatesGroupsFilterViewController::Predicate
VTRLDuplicatesGroupsFilterViewController::filter(quint64 minSize, int kinds)
{
    // The limit is applied before the shift, so no bits are lost at the top. A minimum of 5 gives
    // 5 * 1048576 = 5242880 bytes.
    const quint64 minimumBytes = std::min(minSize, kMaximumMinSize) << 20;
    QSet<QString> chosen;
    if (kinds & Audio)
        chosen << QStringLiteral("public.audio");
    if (kinds & Image)
        chosen << QStringLiteral("public.image");
    if (kinds & Text)
        chosen.unite(documentTypes());
    if (kinds & Video)
        chosen << QStringLiteral("public.movie");
    // No kind is treated as every kind, so clearing all the boxes does not empty the list.
    const bool everyKind = kinds == 0 || kinds == AllKinds;
    const bool other = (kinds & Other) != 0;
    return [minimumBytes, chosen, everyKind, other](const QVariant& object) {
        const auto group = groupOf(object);
        if (!group)
            return false;
        // A group of exactly the minimum stays. An unknown size counts as 0, so any minimum above
        // 0 drops it.
        if (minimumBytes != 0 && group->filesize().value_or(0) < minimumBytes)
            return false;
        if (everyKind)
            return group->matchesUTI(QStringLiteral("public.data"));
        // "Other" is defined by exclusion. For audio and other (17) an audio group passes the
        // first test, a group matching none of the seven named types passes the second, and one
        // that matches only the movie type fails both.
        return group->matchesUTIs(chosen) || (other && !group->matchesUTIs(namedTypes()));
    };
}
