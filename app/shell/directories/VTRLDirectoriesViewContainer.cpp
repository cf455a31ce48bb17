/*
 * Stacks a tile grid and a button and centres the button. Each setter lays out at once, so the two
 * may arrive in either order, and a missing one is left out.
 */
#include "app/shell/directories/VTRLDirectoriesViewContainer.h"

#include "app/shell/directories/VTRLDirectoriesView.h"

#include <QAbstractButton>

#include <cmath>

VTRLDirectoriesViewContainer::VTRLDirectoriesViewContainer(QWidget* parent) : VTRLView(parent) {}

VTRLDirectoriesViewContainer::~VTRLDirectoriesViewContainer() = default;

void VTRLDirectoriesViewContainer::setDirectoriesView(VTRLDirectoriesView* view)
{
    m_directoriesView = view;
    layoutSubviews();
}

void VTRLDirectoriesViewContainer::setStartButton(QAbstractButton* button)
{
    m_startButton = button;
    layoutSubviews();
}

void VTRLDirectoriesViewContainer::layoutSubviews()
{
    int gridHeight = 0;
    if (m_directoriesView) {
        // The grid spans the width first, so that its rows are counted for that width.
        m_directoriesView->setFrame(QRect(0, 0, width(), m_directoriesView->height()));
        // Rounded up, so that a fractional height does not cut the last row.
        gridHeight = int(std::ceil(m_directoriesView->requiredHeight()));
        m_directoriesView->setFrame(QRect(0, 0, width(), gridHeight));
    }
    if (m_startButton) {
        const QSize size = m_startButton->size();
        // A width of 301 and a button 80 wide give 110.5, rounded to 111.
        const int x = int(std::round(width() / 2.0 - size.width() / 2.0));
        m_startButton->setGeometry(x, gridHeight + kButtonGap, size.width(), size.height());
    }
}
