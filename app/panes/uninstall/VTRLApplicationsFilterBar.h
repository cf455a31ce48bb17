#pragma once

#include "app/kit/views/VTRLView.h"

#include <QRect>

class QComboBox;
class QLineEdit;

// The bar under the Applications pane's list: the filter pop-up, the sort pop-up and the
// search field. The field keeps its right edge and takes the room right of the pop-ups,
// at most kMaximumSearchFieldWidth of it.
class VTRLApplicationsFilterBar : public VTRLView
{
    Q_OBJECT

public:
    static constexpr int kSearchFieldGap = 20;
    static constexpr int kMaximumSearchFieldWidth = 200;
    // Where the controls start in the bar as built: the filter pop-up at kMargin, the
    // sort pop-up kMargin right of it, the field ending kMargin before the right edge.
    static constexpr int kMargin = 8;
    // The pop-ups' widths as built; their lists show the whole titles.
    static constexpr int kFilterPopUpWidth = 110;
    static constexpr int kSortingPopUpWidth = 80;

    explicit VTRLApplicationsFilterBar(QWidget* parent = nullptr);
    ~VTRLApplicationsFilterBar() override;

    // The search field's frame for the frames of the three controls: from the pop-ups'
    // right edge plus the gap to its own right edge, at most the maximum wide (then
    // right-aligned); its y and height kept.
    static QRect searchFieldFrame(const QRect& searchField, const QRect& filterPopUp,
                                  const QRect& sortingPopUp);

    QLineEdit* searchField() const { return m_searchField; }
    QComboBox* filterPopUp() const { return m_filterPopUp; }
    QComboBox* sortingPopUp() const { return m_sortingPopUp; }

    // Places the controls as built for the bar's width, then the field by the rule above.
    void layoutSubviews() override;

private:
    QLineEdit* m_searchField;
    QComboBox* m_filterPopUp;
    QComboBox* m_sortingPopUp;
};
