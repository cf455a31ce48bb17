#pragma once

#include "app/kit/views/VTRLPopover.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include <QDateTime>
#include <QString>

class QLineEdit;
class VTRLButton;
class VTRLOldFilesFilterViewControllerDelegate;
class VTRLTextField;

// What the old files pane looks for: files at least so many days old and so many megabytes
// large, of the chosen kinds, kept in the user defaults and turned into the metadata query's
// text. Its view is the content of the pane's filter popover; a change is stored at once and
// told to the delegate once, when the popover closes.
//
// The fields take whole numbers only, ages up to kMaximumAge days and sizes up to
// kMaximumSize megabytes (so that the size in bytes fits 64 bits); any other keystroke is
// refused and the field keeps its text. Main thread only.
class VTRLOldFilesFilterViewController : public VTRLNibLoadingViewController,
                                         public VTRLPopover::ContentViewController
{
    Q_OBJECT

public:
    static constexpr char kMinAgeKey[] = "OldFilesFilterMinAge";
    static constexpr char kMinSizeKey[] = "OldFilesFilterMinSize";
    static constexpr char kTypesKey[] = "OldFilesFilterTypes";
    static constexpr qint64 kDefaultMinAge = 30;   // days
    static constexpr qint64 kDefaultMinSize = 100; // megabytes
    static constexpr qint64 kMaximumAge = 100000;
    static constexpr qint64 kMaximumSize = (qint64(1) << 43) - 1;

    // The kinds of file, as bits of the stored mask; none and all of them both mean every kind.
    enum Kind : unsigned
    {
        Audio = 1,
        Video = 2,
        Image = 4,
        Text = 8,
        Other = 16,
        AllKinds = 31,
    };

    VTRLOldFilesFilterViewController();
    ~VTRLOldFilesFilterViewController() override;

    QString nibName() const override { return QStringLiteral("OldFilesFilterView"); }

    VTRLOldFilesFilterViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTRLOldFilesFilterViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The settings; a stored value that is not a number counts as absent, and one outside a
    // field's range is taken at the nearest end of it.
    static qint64 minAge();
    static qint64 minSize();
    // The stored mask (only its five bits).
    static unsigned typeIdentifiers();
    // The mask of the boxes that are on.
    unsigned selectedTypeIdentifiers() const;

    // The query for the settings, with the age counted back from now.
    QString queryString(const QDateTime& now) const;
    // Clauses, joined with " && ": the size (only when minSize > 0), the age (only when
    // minAge > 0; now less minAge days, written in UTC) and the kinds.
    static QString queryString(qint64 minAge, qint64 minSize, unsigned mask, const QDateTime& now);

    // ---- Actions: each stores at once and marks the filter changed.
    void changeMinAge(QObject* sender);
    void changeMinSize(QObject* sender);
    void changeTypes(QObject* sender);
    bool changed() const { return m_changed; }

    // ---- The popover
    // Forgets earlier changes.
    void viewWillAppear() override;
    // Tells the delegate when something changed since the popover appeared.
    void viewWillDisappear() override;

    // ---- Outlets
    VTRLTextField* ageLabel() const { return m_ageLabel; }
    QLineEdit* ageTextField() const { return m_ageTextField; }
    VTRLTextField* sizeLabel() const { return m_sizeLabel; }
    QLineEdit* sizeTextField() const { return m_sizeTextField; }
    VTRLTextField* typesLabel() const { return m_typesLabel; }
    VTRLButton* audioCheckBox() const { return m_audioCheckBox; }
    VTRLButton* videoCheckBox() const { return m_videoCheckBox; }
    VTRLButton* textCheckBox() const { return m_textCheckBox; }
    VTRLButton* imageCheckBox() const { return m_imageCheckBox; }
    VTRLButton* otherCheckBox() const { return m_otherCheckBox; }

protected:
    QWidget* buildView() override;

private:
    // Texts, tool tips and the stored values into the controls.
    void awakeFromNib();

    VTRLOldFilesFilterViewControllerDelegate* m_delegate = nullptr;
    VTRLTextField* m_ageLabel = nullptr;
    QLineEdit* m_ageTextField = nullptr;
    VTRLTextField* m_sizeLabel = nullptr;
    QLineEdit* m_sizeTextField = nullptr;
    VTRLTextField* m_typesLabel = nullptr;
    VTRLButton* m_audioCheckBox = nullptr;
    VTRLButton* m_videoCheckBox = nullptr;
    VTRLButton* m_textCheckBox = nullptr;
    VTRLButton* m_imageCheckBox = nullptr;
    VTRLButton* m_otherCheckBox = nullptr;
    bool m_changed = false;
};
