#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QRectF>

// The row of one related file in the related-files outline: a check box bound to the
// file's "selected", its icon and name, the rating gauge, and a reveal and a delete button
// that show only while the pointer is over the row (they hide again when it leaves, when
// the outline scrolls and when the window loses the focus). The pane wires the buttons'
// actions and represented objects when it hands the row out. The row's tool tip is the
// file's path tool tip.
class VTRLRelatedFilesTableCellView : public VTRLTableCellView
{
public:
    // Where the row's parts sit in a row of the bounds (a row 33 high in the outline): the
    // box at x 4, the icon 24 × 24 after it, the buttons 18 × 18 and the gauge 20 × 20 at
    // the right, the name between; each centred vertically.
    struct Layout
    {
        QRectF checkBox;
        QRectF icon;
        QRectF name;
        QRectF ratingIndicator;
        QRectF revealButton;
        QRectF deleteButton;
    };
    // nameHeight: the height of one line of the name, centred like the rest.
    static Layout layoutForBounds(const QRectF& bounds, qreal nameHeight);

    VTRLRelatedFilesTableCellView();

    VTRLCellViewElement* deleteButton() const { return m_deleteButton; }
    VTRLCellViewElement* revealButton() const { return m_revealButton; }
    VTRLCellViewElement* checkBox() const { return m_checkBox; }
    VTRLCellViewElement* ratingIndicator() const { return m_ratingIndicator; }
    VTRLCellViewElement* iconView() const { return m_icon; }
    VTRLCellViewElement* nameField() const { return m_name; }
    // The rating the gauge shows, 0 to 1.
    double rating() const;
    void setRating(double rating);

    // The delete and reveal buttons at opacity 1, or 0.
    void showButtons();
    void hideButtons();
    bool buttonsShown() const;

    void layoutElements(const QRectF& bounds) override;
    QString toolTip() const override;

    void mouseEntered(const QPointF& point) override;
    void mouseMoved(const QPointF& point) override;
    void mouseExited() override;
    void viewBoundsDidChange() override;
    void windowDidResignKey() override;

private:
    VTRLCellViewElement* m_checkBox = nullptr;
    VTRLCellViewElement* m_icon = nullptr;
    VTRLCellViewElement* m_name = nullptr;
    VTRLCellViewElement* m_ratingIndicator = nullptr;
    VTRLCellViewElement* m_revealButton = nullptr;
    VTRLCellViewElement* m_deleteButton = nullptr;
};
