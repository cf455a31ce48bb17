/*
 * Builds the cell view for rows drawn with a path cell. The view holds a single text field,
 * stretched over the whole row at each layout, whose cell draws the row's object.
 */
#include "app/panes/uninstall/UninstallPaneRows.h"

#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLPathTableCellView.h"

namespace {

// The path cell takes the whole row; its own layout places the icon and the lines.
class PathRowCellView : public VTRLPathTableCellView
{
public:
    void layoutElements(const QRectF& bounds) override
    {
        if (VTRLCellViewElement* field = elementWithIdentifier(QLatin1String(UninstallPaneRows::kPathField)))
            field->setFrame(bounds);
    }
};

} // namespace

std::unique_ptr<VTRLTableCellView> UninstallPaneRows::makePathCellView(int supplementInfo)
{
    auto view = std::make_unique<PathRowCellView>();
    VTRLCellViewElement* field = view->addTextField(QLatin1String(kPathField));
    auto cell = std::make_unique<VTRLPathCell>();
    cell->setSupplementInfo(supplementInfo);
    // The supplement is set before this because the local pointer is empty once the cell has moved
    // into the field.
    field->setTextCell(std::move(cell));
    field->bindValue(QStringLiteral("self"));
    return view;
}
