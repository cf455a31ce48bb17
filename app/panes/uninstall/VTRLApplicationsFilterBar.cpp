/*
 * Builds the three controls of the bar and places them by hand whenever the bar is laid out. The
 * pop-ups get fixed places from the left, and the field then takes what is left of the width
 * through the static frame rule, which reads no state of the bar.
 */
#include "app/panes/uninstall/VTRLApplicationsFilterBar.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

VTRLApplicationsFilterBar::VTRLApplicationsFilterBar(QWidget* parent)
    : VTRLView(parent), m_searchField(new QLineEdit(this)), m_filterPopUp(new QComboBox(this)),
      m_sortingPopUp(new QComboBox(this))
{
    setObjectName(QStringLiteral("optionsView"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_filterPopUp->setObjectName(QStringLiteral("filterPopUp"));
    m_sortingPopUp->setObjectName(QStringLiteral("sortingPopUp"));
}

VTRLApplicationsFilterBar::~VTRLApplicationsFilterBar() = default;

QRect VTRLApplicationsFilterBar::searchFieldFrame(const QRect& searchField, const QRect& filterPopUp,
                                                  const QRect& sortingPopUp)
{
    // Right edges as x + width (QRect::right() is one less).
    const int fieldRight = searchField.x() + searchField.width();
    const int popUpsRight =
        std::max(filterPopUp.x() + filterPopUp.width(), sortingPopUp.x() + sortingPopUp.width());
    // With the pop-ups ending at 206, x is 226. A field ending at 392 gets a width of 166; one
    // ending at 592 would get 366, so it is cut to 200 and starts at 392.
    int x = popUpsRight + kSearchFieldGap;
    int width = fieldRight - x;
    if (width > kMaximumSearchFieldWidth) {
        width = kMaximumSearchFieldWidth;
        x = fieldRight - kMaximumSearchFieldWidth;
    }
    return QRect(x, searchField.y(), width, searchField.height());
}

void VTRLApplicationsFilterBar::layoutSubviews()
{
    const auto centred = [this](QWidget* control, int x, int width) {
        const int height = control->sizeHint().height();
        return QRect(x, (this->height() - height) / 2, width, height);
    };
    const QRect filter = centred(m_filterPopUp, kMargin, kFilterPopUpWidth);
    const QRect sorting = centred(m_sortingPopUp, filter.x() + filter.width() + kMargin, kSortingPopUpWidth);
    const int fieldRight = width() - kMargin;
    // Only the right edge, y and height of this frame count; searchFieldFrame() works out x and
    // width anew.
    const QRect field = centred(m_searchField, 0, fieldRight);
    m_filterPopUp->setGeometry(filter);
    m_sortingPopUp->setGeometry(sorting);
    const QRect placed = searchFieldFrame(field, filter, sorting);
    m_searchField->setGeometry(placed);
    // Too narrow a bar leaves no room for the field.
    m_searchField->setVisible(placed.width() > 0);
}
