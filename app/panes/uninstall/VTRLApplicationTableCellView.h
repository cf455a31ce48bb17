#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

class VTRLAppIconImageView;

// The row of one application in the Applications pane's list (the nib
// "ApplicationTableCellView", identifier "applicationTableCellView"): the application's
// icon, its title (name and version) and a second line (last use and size), each bound
// to the row's application.
class VTRLApplicationTableCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kRowHeight = 44.0;
    static constexpr qreal kIconSide = 32.0;
    static constexpr qreal kIconX = 8.0;
    static constexpr qreal kLabelX = 48.0;
    static constexpr qreal kRightMargin = 8.0;
    static constexpr double kTitlePoints = 14.0;
    static constexpr double kInfoPoints = 11.0;

    VTRLApplicationTableCellView();
    ~VTRLApplicationTableCellView() override;

    VTRLCellViewElement* displayNameLabel() const { return m_displayNameLabel; }
    VTRLCellViewElement* infoLabel() const { return m_infoLabel; }
    VTRLAppIconImageView* iconView() const { return m_iconView; }

    // The width the row needs to show its texts whole: the labels' left margin, the
    // widest of their texts, and the margin right of the labels.
    double requiredWidth();
    // White on a selected row; otherwise grey 0.5 for an application whose related files
    // were searched and do not hold the application itself, else grey 0.25.
    void setBackgroundStyle(BackgroundStyle style) override;
    void layoutElements(const QRectF& bounds) override;

    // The colour of the texts of a row that is not selected, for that application.
    static QColor textColorForApplication(const QVariant& application);

private:
    VTRLAppIconImageView* m_iconView;
    VTRLCellViewElement* m_displayNameLabel;
    VTRLCellViewElement* m_infoLabel;
};
