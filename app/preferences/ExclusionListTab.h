#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QBoxLayout;
class QLabel;
class QObject;
class QPushButton;
class QWidget;
class VTRLArrayController;
class VTRLTableColumn;
class VTRLTableView;

// What the list tabs of the exclusions pane (folders, applications) build alike: the
// tab's view with its explanatory label, the container below it, a table of one column
// whose rows show their "localizedFilename" sorted by it, several rows selectable, and
// the + and − buttons. Each tab lays out its own row of buttons.
namespace ExclusionListTab {

struct Names
{
    const char* view;
    const char* table;
    const char* column; // also the column's identifier
    const char* addButton;
    const char* removeButton;
};

struct Parts
{
    VTRLArrayController* rows;
    QWidget* view; // owned by the caller
    QLabel* label;
    QWidget* container;
    VTRLTableView* table;
    VTRLTableColumn* column;
    QPushButton* addButton;
    QPushButton* removeButton;
};

// The rows' controller belongs to `owner`; the table's delegate is `delegate` (a
// VTRLTableViewDelegate); everything else hangs below the new view.
Parts build(QObject* owner, QObject* delegate, const Names& names,
            std::function<QString(const QVariant& row)> toolTip);

// Lays the table out over the tab's row of buttons, in the container.
void layOut(const Parts& parts, QBoxLayout* buttons);

// Fits the label to its text (set it first), then places the label and the container in the
// tab's view as the nib does and sizes the view.
void fitToLabel(const Parts& parts);

} // namespace ExclusionListTab
