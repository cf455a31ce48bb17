/*
 * Lets the user set a minimum age, a minimum size and the kinds of file to look for, and turns
 * them into a metadata query string. An accepted edit goes straight to the user defaults, and the
 * query is built from the defaults, not from the widgets. Edits also set m_changed, which is
 * cleared when the view appears; on disappearing, the delegate is told once if it was set. Numbers
 * are checked twice, by a validator while typing and by clamping when read back, so a stored value
 * out of range does not reach the query.
 */
#include "app/panes/lists/VTRLOldFilesFilterViewController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/lists/VTRLOldFilesFilterViewControllerDelegate.h"

#include "core/support/VTRLMetadataQuery.h"

#include "platform/plist/UserDefaults.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

constexpr char kSizeAttribute[] = "kMDItemFSSize";
constexpr char kCreationDateAttribute[] = "kMDItemFSCreationDate";
constexpr char kTypeTreeAttribute[] = "kMDItemContentTypeTree";
// Typed as 64 bits so that days times 86400 is computed in 64 bits as well.
constexpr qint64 kSecondsPerDay = 60 * 60 * 24;

// The documents that count as text, in the order the query names them.
constexpr const char* kTextTypes[] = {"com.apple.rtfd", "com.apple.iwork.pages.pages",
                                      "org.openxmlformats.wordprocessingml.document", "public.text"};
// What "other" is none of, in the order the query names them.
constexpr const char* kNamedTypes[] = {"com.apple.rtfd",
                                       "com.apple.iwork.pages.pages",
                                       "org.openxmlformats.wordprocessingml.document",
                                       "public.text",
                                       "public.audio",
                                       "public.image",
                                       "public.movie"};

using KitStrings::text;

// Whole numbers from 0 to the maximum; anything else is refused as it is typed. An empty
// field is let through while the user types, and is not stored.
class WholeNumberValidator : public QValidator
{
public:
    WholeNumberValidator(qint64 maximum, QObject* parent) : QValidator(parent), m_maximum(maximum) {}

    // Intermediate for an empty field makes hasAcceptableInput() false, and the change handlers
    // rely on that to keep the last stored number.
    State validate(QString& input, int& position) const override
    {
        Q_UNUSED(position)
        if (input.isEmpty())
            return Intermediate;
        // Tested before the conversion because toLongLong() would also take a sign or surrounding
        // spaces, such as "+5".
        if (!std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return Invalid;
        bool ok = false;
        const qint64 value = input.toLongLong(&ok);
        // A string of digits too long for 64 bits leaves ok false and is refused like a number
        // above the maximum.
        return ok && value <= m_maximum ? Acceptable : Invalid;
    }

private:
    qint64 m_maximum;
};

QLineEdit* numberField(qint64 maximum, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    // A line edit does not take ownership of its validator, so the field is made its parent and
    // deletes it.
    field->setValidator(new WholeNumberValidator(maximum, field));
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(110);
    return field;
}

VTRLButton* checkBox(QWidget* parent)
{
    auto cell = std::make_unique<VTRLButtonCell>();
    cell->setButtonType(VTRLButtonCell::ButtonType::Switch);
    cell->setAlignment(Qt::AlignLeft);
    return new VTRLButton(std::move(cell), parent);
}

// The stored number, within 0 and the maximum; the fallback when none or not a number is stored.
qint64 storedNumber(const char* key, qint64 fallback, qint64 maximum)
{
    const QVariant value = platform::UserDefaults::standard().value(QLatin1String(key));
    if (!KeyValueCoding::isNumber(value))
        return fallback;
    // A fraction is cut off, so 2.9 reads as 2. The negated test also sends NaN to 0, and
    // comparing with the maximum before the cast avoids converting a double that 64 bits cannot
    // hold.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!(number > 0))
            return 0;
        return number >= double(maximum) ? maximum : qint64(number);
    }
    // Compared as unsigned: a value above the signed range would turn negative in toLongLong() and
    // be clamped to 0 instead of the maximum.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong ||
        value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::UShort)
        return qint64(std::min<quint64>(value.toULongLong(), quint64(maximum)));
    return std::clamp<qint64>(value.toLongLong(), 0, maximum);
}

// One comparison against the type tree, for example kMDItemContentTypeTree == 'public.audio'.
QString typeClause(const char* comparison, const char* identifier)
{
    return QStringLiteral("%1 %2 '%3'")
        .arg(QLatin1String(kTypeTreeAttribute), QLatin1String(comparison), QLatin1String(identifier));
}

} // namespace

VTRLOldFilesFilterViewController::VTRLOldFilesFilterViewController()
{
    initWithContainer(nullptr);
}

VTRLOldFilesFilterViewController::~VTRLOldFilesFilterViewController() = default;

QWidget* VTRLOldFilesFilterViewController::buildView()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    m_ageLabel = new VTRLTextField(QString(), view);
    m_ageTextField = numberField(kMaximumAge, view);
    m_sizeLabel = new VTRLTextField(QString(), view);
    m_sizeTextField = numberField(kMaximumSize, view);
    m_typesLabel = new VTRLTextField(QString(), view);
    m_audioCheckBox = checkBox(view);
    m_videoCheckBox = checkBox(view);
    m_imageCheckBox = checkBox(view);
    m_textCheckBox = checkBox(view);
    m_otherCheckBox = checkBox(view);
    grid->addWidget(m_ageLabel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_ageTextField, 0, 1, Qt::AlignRight);
    grid->addWidget(m_sizeLabel, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_sizeTextField, 1, 1, Qt::AlignRight);
    grid->addWidget(m_typesLabel, 2, 0, 1, 2, Qt::AlignLeft);
    // Rows 0 to 2 hold the two fields and the heading, so the five boxes take rows 3 to 7.
    int row = 3;
    for (VTRLButton* box :
         {m_audioCheckBox, m_videoCheckBox, m_imageCheckBox, m_textCheckBox, m_otherCheckBox})
        grid->addWidget(box, row++, 0, 1, 2, Qt::AlignLeft);

    // Only the user's edits store: filling the fields does not.
    connect(m_ageTextField, &QLineEdit::textEdited, this, [this] { changeMinAge(m_ageTextField); });
    connect(m_sizeTextField, &QLineEdit::textEdited, this, [this] { changeMinSize(m_sizeTextField); });
    for (VTRLButton* box :
         {m_audioCheckBox, m_videoCheckBox, m_imageCheckBox, m_textCheckBox, m_otherCheckBox})
        connect(box, &QAbstractButton::clicked, this, [this, box] { changeTypes(box); });
    // Runs last because it dereferences every label, field and box made above.
    awakeFromNib();
    return view;
}

// Fills in the localized texts and shows the stored filter. Values are shown as clamped on
// reading; the defaults themselves are not rewritten here.
void VTRLOldFilesFilterViewController::awakeFromNib()
{
    m_changed = false;
    m_sizeLabel->setStringValue(text("_OLD_FILES_PANE_MINIMUM_FILESIZE_LABEL_"));
    m_sizeTextField->setToolTip(text("_OLD_FILES_PANE_MINIMUM_FILESIZE_TEXT_FIELD_TOOLTIP_"));
    m_ageLabel->setStringValue(text("_OLD_FILES_PANE_MINIMUM_AGE_LABEL_"));
    m_ageTextField->setToolTip(text("_OLD_FILES_PANE_MINIMUM_AGE_TEXT_FIELD_TOOLTIP_"));
    m_typesLabel->setStringValue(text("_OLD_FILES_PANE_FILE_TYPES_LABEL_"));
    const struct
    {
        VTRLButton* box;
        const char* title;
        const char* toolTip;
        unsigned bit;
    } boxes[] = {
        {m_audioCheckBox, "_OLD_FILES_PANE_AUDIO_CHECKBOX_LABEL_", "_OLD_FILES_PANE_AUDIO_CHECKBOX_TOOLTIP_",
         Audio},
        {m_videoCheckBox, "_OLD_FILES_PANE_VIDEO_CHECKBOX_LABEL_", "_OLD_FILES_PANE_VIDEO_CHECKBOX_TOOLTIP_",
         Video},
        {m_imageCheckBox, "_OLD_FILES_PANE_IMAGE_CHECKBOX_LABEL_", "_OLD_FILES_PANE_IMAGE_CHECKBOX_TOOLTIP_",
         Image},
        {m_textCheckBox, "_OLD_FILES_PANE_TEXT_CHECKBOX_LABEL_", "_OLD_FILES_PANE_TEXT_CHECKBOX_TOOLTIP_",
         Text},
        {m_otherCheckBox, "_OLD_FILES_PANE_OTHER_CHECKBOX_LABEL_", "_OLD_FILES_PANE_OTHER_CHECKBOX_TOOLTIP_",
         Other},
    };
    const unsigned mask = typeIdentifiers();
    for (const auto& b : boxes) {
        b.box->cell()->setTitle(text(b.title));
        b.box->setToolTip(text(b.toolTip));
        b.box->setState((mask & b.bit) ? 1 : 0);
        b.box->updateGeometry();
    }
    m_ageTextField->setText(QString::number(minAge()));
    m_sizeTextField->setText(QString::number(minSize()));
}

qint64 VTRLOldFilesFilterViewController::minAge()
{
    return storedNumber(kMinAgeKey, kDefaultMinAge, kMaximumAge);
}

qint64 VTRLOldFilesFilterViewController::minSize()
{
    return storedNumber(kMinSizeKey, kDefaultMinSize, kMaximumSize);
}

// With nothing stored this is 0, which shows every box unticked and which queryString() treats as
// no restriction by kind.
unsigned VTRLOldFilesFilterViewController::typeIdentifiers()
{
    return unsigned(storedNumber(kTypesKey, 0, AllKinds)) & AllKinds;
}

unsigned VTRLOldFilesFilterViewController::selectedTypeIdentifiers() const
{
    unsigned mask = 0;
    const std::pair<VTRLButton*, unsigned> boxes[] = {
        {m_audioCheckBox, Audio}, {m_videoCheckBox, Video}, {m_imageCheckBox, Image},
        {m_textCheckBox, Text},   {m_otherCheckBox, Other},
    };
    for (const auto& [box, bit] : boxes)
        if (box && box->state() == 1)
            mask |= bit;
    return mask;
}

// Uses the stored values, so a field the user has emptied still counts with the last number
// accepted in it.
QString VTRLOldFilesFilterViewController::queryString(const QDateTime& now) const
{
    return queryString(minAge(), minSize(), typeIdentifiers(), now);
}

// Joins the clauses for size, age and kind with "&&". A minimum of 0 adds no clause, while the
// kind clause is always present, so the result is never empty. A minSize of 100 becomes 100 << 20,
// that is 104857600 bytes.
QString VTRLOldFilesFilterViewController::queryString(qint64 minAge, qint64 minSize, unsigned mask,
                                                      const QDateTime& now)
{
    QStringList clauses;
    if (minSize > 0) {
        // Megabytes to bytes; the size's range keeps the shift inside 64 bits.
        const quint64 bytes = quint64(std::min(minSize, kMaximumSize)) << 20;
        clauses << VTRLMetadataQuery::rangePredicate(QLatin1String(kSizeAttribute),
                                                     QVariant::fromValue(bytes));
    }
    // A minimum age becomes a latest creation date: 30 days before noon UTC on 31 March is noon
    // UTC on 1 March.
    if (minAge > 0) {
        const QDateTime date = now.toUTC().addSecs(-std::min(minAge, kMaximumAge) * kSecondsPerDay);
        clauses << VTRLMetadataQuery::rangePredicate(QLatin1String(kCreationDateAttribute), QVariant(),
                                                     QVariant(date));
    }
    // Stray bits are dropped first, since they would defeat both comparisons below.
    mask &= AllKinds;
    // No box ticked and all boxes ticked mean the same: any file whose type tree holds
    // public.data.
    if (mask == 0 || mask == AllKinds) {
        clauses << QStringLiteral("(%1)").arg(typeClause("==", "public.data"));
        return clauses.join(QStringLiteral(" && "));
    }
    QStringList alternatives;
    if (mask & Audio)
        alternatives << typeClause("==", "public.audio");
    if (mask & Image)
        alternatives << typeClause("==", "public.image");
    if (mask & Text)
        for (const char* type : kTextTypes)
            alternatives << typeClause("==", type);
    if (mask & Video)
        alternatives << typeClause("==", "public.movie");
    // Other is an alternative beside the ticked kinds, so Audio with Other matches audio files and
    // files of none of the named types.
    if (mask & Other) {
        // A type tree holds "!=" only when none of its members is the type: none of the seven.
        QStringList none;
        for (const char* type : kNamedTypes)
            none << typeClause("!=", type);
        alternatives << QStringLiteral("(%1)").arg(none.join(QStringLiteral(" && ")));
    }
    // The parentheses are needed because "&&" binds tighter than "||". Without them, size && audio
    // || image would accept images of any size.
    clauses << QStringLiteral("(%1)").arg(alternatives.join(QStringLiteral(" || ")));
    return clauses.join(QStringLiteral(" && "));
}

// Text the validator does not accept leaves both the stored age and the flag alone. The flag
// records that an edit was stored, not that the number differs: going from 30 to 31 and back still
// counts as a change.
void VTRLOldFilesFilterViewController::changeMinAge(QObject* sender)
{
    const auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || !field->hasAcceptableInput())
        return;
    platform::UserDefaults::standard().setValue(QLatin1String(kMinAgeKey), field->text().toLongLong());
    m_changed = true;
}

void VTRLOldFilesFilterViewController::changeMinSize(QObject* sender)
{
    const auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || !field->hasAcceptableInput())
        return;
    platform::UserDefaults::standard().setValue(QLatin1String(kMinSizeKey), field->text().toLongLong());
    m_changed = true;
}

// Whichever box was clicked, the whole mask is read again from the five boxes and replaces the
// stored one.
void VTRLOldFilesFilterViewController::changeTypes(QObject* sender)
{
    Q_UNUSED(sender)
    platform::UserDefaults::standard().setValue(QLatin1String(kTypesKey), qint64(selectedTypeIdentifiers()));
    m_changed = true;
}

// Starts a new round of editing, so only edits made from here on are reported.
void VTRLOldFilesFilterViewController::viewWillAppear()
{
    m_changed = false;
}

// Edits gathered while the view was up reach the delegate as a single call, which spares it one
// per keystroke.
void VTRLOldFilesFilterViewController::viewWillDisappear()
{
    if (!m_changed)
        return;
    // Cleared before the call, so that if the delegate makes the view disappear again, the same
    // change is not reported twice. It is cleared without a delegate too.
    m_changed = false;
    if (m_delegate)
        m_delegate->oldFilesFilterViewControllerFilterDidChange(this);
}
