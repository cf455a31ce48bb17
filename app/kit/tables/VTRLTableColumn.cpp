/*
 * Keeps a column's width, resizing mask and visibility, and pushes them to one section of a
 * header. The setters for these store the value first and then call apply(), which does nothing
 * until attach() has given a header and an existing section.
 */
#include "app/kit/tables/VTRLTableColumn.h"

#include <QHeaderView>

#include <algorithm>

VTRLTableColumn::VTRLTableColumn(const QString& identifier, QObject* parent)
    : QObject(parent), m_identifier(identifier), m_headerCell(std::make_unique<VTRLTableHeaderCell>())
{}

VTRLTableColumn::~VTRLTableColumn() = default;

void VTRLTableColumn::setTitle(const QString& title)
{
    m_headerCell->setStringValue(title);
    if (m_header)
        m_header->viewport()->update();
}

void VTRLTableColumn::setHeaderCell(std::unique_ptr<VTRLTableHeaderCell> cell)
{
    if (cell)
        m_headerCell = std::move(cell);
}

int VTRLTableColumn::width() const
{
    if (m_header && m_section >= 0 && m_section < m_header->count())
        return m_header->sectionSize(m_section);
    return m_width;
}

void VTRLTableColumn::setWidth(int width)
{
    // The upper bound is never below the lower one, as std::clamp requires: with a minimum of 200
    // and a maximum of 150 the width becomes 200.
    m_width = std::clamp(width, m_minWidth, std::max(m_minWidth, m_maxWidth));
    apply();
}

void VTRLTableColumn::setMinWidth(int width)
{
    m_minWidth = std::max(width, 0);
    setWidth(this->width());
}

void VTRLTableColumn::setMaxWidth(int width)
{
    m_maxWidth = std::max(width, 0);
    setWidth(this->width());
}

void VTRLTableColumn::setResizingMask(ResizingOptions mask)
{
    // Reads back a width the user may have dragged to, since apply() resizes the section to
    // m_width.
    m_width = width();
    m_resizingMask = mask;
    apply();
}

void VTRLTableColumn::setHidden(bool hidden)
{
    m_width = width();
    m_hidden = hidden;
    apply();
}

void VTRLTableColumn::attach(QHeaderView* header, int section)
{
    m_header = header;
    m_section = section;
    apply();
}

void VTRLTableColumn::apply()
{
    // The header pointer turns null when the header is destroyed, and a section number can lie
    // beyond the header's present count.
    if (!m_header || m_section < 0 || m_section >= m_header->count())
        return;
    m_header->setSectionResizeMode(m_section, m_resizingMask & UserResizingMask ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    m_header->resizeSection(m_section, m_width);
    m_header->setSectionHidden(m_section, m_hidden);
}
