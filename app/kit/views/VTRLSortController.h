#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QComboBox;
class QWidget;
class VTRLButton;
class VTRLButtonBarButton;
class VTRLPopover;
class VTRLTextField;

// How a list pane's table is sorted: a popover with a pop-up of sort keys and an
// "ascending" check box, opened from a bar button. The choice becomes sort descriptors for
// the pane's array controller and is remembered in the user defaults under the pane's
// autosave name as {"key", "ascending"}.
//
// A QObject, not a widget: update() and update(sender) keep their meaning. The popover
// and its content belong to the controller.
class VTRLSortController : public QObject
{
    Q_OBJECT

public:
    static QString nibName() { return QStringLiteral("SortView"); }

    explicit VTRLSortController(QObject* parent = nullptr);
    ~VTRLSortController() override;

    // The array controller that is sorted; held weakly.
    VTRLArrayController* controller() const { return m_controller; }
    void setController(VTRLArrayController* controller) { m_controller = controller; }
    // The user-defaults key of the choice; empty: the choice is neither read nor stored.
    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString& name) { m_autosaveName = name; }
    // Sort key path → localization key of its label.
    QMap<QString, QString> options() const { return m_options; }
    void setOptions(const QMap<QString, QString>& options) { m_options = options; }
    // The keys whose objects without a value come after all others in either direction
    // (VTRLSortDescriptor::withMissingValuesLast); none at first.
    QStringList missingValuesLastKeys() const { return m_missingValuesLastKeys; }
    void setMissingValuesLastKeys(const QStringList& keys) { m_missingValuesLastKeys = keys; }

    // A new bar button (the caller's) with the sort icon that opens the popover.
    VTRLButtonBarButton* buttonBarButton();

    // Fills the popover from the options (labels sorted by title), then load(). The
    // array controller is not sorted again.
    void update();
    // The stored choice into the controls: its key when one of the items has it (else the
    // selection stays) and its direction; without one, "localizedFilename", ascending.
    void load();
    // Stores the choice under the autosave name, unless it is empty.
    void save();
    QString sortKey() const;
    bool ascending() const;
    // The chosen key in the chosen direction (missing values last when it is one of
    // missingValuesLastKeys()); any key but the file name is followed by the file name,
    // ascending.
    QList<VTRLSortDescriptor> sortDescriptors() const;
    // Opens the popover against the sender's top edge (below it when there is no room
    // above).
    void sort(QWidget* sender);
    // A control changed: the array controller gets the sort descriptors, then save().
    void update(QObject* sender);

    // A stored choice, when the value is a dictionary with a text "key" and a boolean
    // "ascending"; anything else counts as none.
    static std::optional<std::pair<QString, bool>> storedChoice(const QVariant& value);

    VTRLPopover* popover() const { return m_popover; }
    QWidget* view() const { return m_view; }
    VTRLTextField* label() const { return m_label; }
    QComboBox* keyPopupButton() const { return m_keyPopupButton; }
    VTRLButton* ascendingCheckBox() const { return m_ascendingCheckBox; }

private:
    void buildView();

    QPointer<VTRLArrayController> m_controller;
    QString m_autosaveName;
    QMap<QString, QString> m_options;
    QStringList m_missingValuesLastKeys;
    VTRLPopover* m_popover = nullptr; // owned; holds the view
    QWidget* m_view = nullptr;
    VTRLTextField* m_label = nullptr;
    QComboBox* m_keyPopupButton = nullptr;
    VTRLButton* m_ascendingCheckBox = nullptr;
};
