#pragma once

#include "app/kit/cells/VTRLPathTableCellView.h"

#include <QColor>

// The row of an application that is no longer installed in the Applications pane's list:
// its icon and its name, in a grey that tells whether its leftovers were searched.
class VTRLRelicApplicationTableCellView : public VTRLPathTableCellView
{
public:
    static constexpr qreal kIconX = 4.0;
    static constexpr qreal kIconSide = 32.0;
    static constexpr qreal kTextX = 44.0;
    static constexpr qreal kRightMargin = 4.0;
    static constexpr double kFontPoints = 14.0;

    // The colour of the row's texts: white on a selected row; grey 0.5 when the
    // application's related files were searched and none of them is its own bundle; else
    // grey 0.25.
    static QColor textColorFor(const QVariant& application, bool rowSelected);

    VTRLRelicApplicationTableCellView();
    ~VTRLRelicApplicationTableCellView() override;

    VTRLCellViewElement* textField() const { return m_textField; }
    VTRLCellViewElement* imageView() const { return m_imageView; }

    // The text field's left edge, the width its text needs on one line, and the margin
    // right of the field.
    double requiredWidth() const;
    void setBackgroundStyle(BackgroundStyle style) override;
    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_imageView;
    VTRLCellViewElement* m_textField;
};
