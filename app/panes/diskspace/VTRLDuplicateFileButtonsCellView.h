#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

// The last column of a file row: Reveal (shows the file in the file manager) and Quick
// Look, drawn in white 0.25, shown while the pointer is over the row and hidden when it
// leaves, when the window loses the focus and when the table scrolls. Always 30 high;
// its tool tip describes the row's file.
class VTRLDuplicateFileButtonsCellView : public VTRLTableCellView
{
public:
    static constexpr char kIdentifier[] = "DuplicateFileButtonsTableCellView";
    static constexpr qreal kHeight = 30;
    static constexpr qreal kButtonSide = 18;

    VTRLDuplicateFileButtonsCellView();

    VTRLCellViewElement* revealButton() const { return m_revealButton; }
    VTRLCellViewElement* quickLookButton() const { return m_quickLookButton; }
    void showButtons();
    void hideButtons();
    bool buttonsShown() const;

    // Keeps the origin and the width, and the height of 30.
    void setFrame(const QRectF& frame) override;
    void layoutElements(const QRectF& bounds) override;
    QString toolTip() const override;

    void mouseEntered(const QPointF& point) override;
    void mouseMoved(const QPointF& point) override;
    void mouseExited() override;
    void viewBoundsDidChange() override;
    void windowDidResignKey() override;

private:
    VTRLCellViewElement* m_revealButton = nullptr;
    VTRLCellViewElement* m_quickLookButton = nullptr;
};
