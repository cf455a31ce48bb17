#pragma once

#include "app/kit/cells/VTRLTableHeaderCell.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QHeaderView;

// One column of a table or outline: its identifier, its title drawn by its header cell,
// and its width within the minimum and the maximum. A column added to a table becomes one
// section of the table's header, which keeps the width from then on.
class VTRLTableColumn : public QObject
{
    Q_OBJECT

public:
    // How the column may change its width: not at all, by the user dragging its edge, or
    // also with the table (the last such column takes up the table's spare width).
    enum ResizingMask
    {
        NoResizing = 0,
        AutoresizingMask = 1,
        UserResizingMask = 2,
    };
    Q_DECLARE_FLAGS(ResizingOptions, ResizingMask)

    static constexpr int kDefaultWidth = 100;
    static constexpr int kDefaultMinWidth = 10;
    static constexpr int kDefaultMaxWidth = 1000000;

    explicit VTRLTableColumn(const QString& identifier, QObject* parent = nullptr);
    ~VTRLTableColumn() override;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    // The title, kept by the header cell.
    QString title() const { return m_headerCell->stringValue(); }
    void setTitle(const QString& title);
    VTRLTableHeaderCell* headerCell() const { return m_headerCell.get(); }
    // The column takes the cell (a table gives every column a new VTRLTableHeaderCell).
    void setHeaderCell(std::unique_ptr<VTRLTableHeaderCell> cell);

    // The width: the header section's once the column belongs to a table.
    int width() const;
    // Clamped to the minimum and maximum.
    void setWidth(int width);
    int minWidth() const { return m_minWidth; }
    void setMinWidth(int width);
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int width);
    ResizingOptions resizingMask() const { return m_resizingMask; }
    void setResizingMask(ResizingOptions mask);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // The header and the section the column shows in; a table sets them.
    void attach(QHeaderView* header, int section);
    int section() const { return m_section; }

private:
    void apply();

    QString m_identifier;
    std::unique_ptr<VTRLTableHeaderCell> m_headerCell;
    int m_width = kDefaultWidth;
    int m_minWidth = kDefaultMinWidth;
    int m_maxWidth = kDefaultMaxWidth;
    ResizingOptions m_resizingMask = ResizingOptions(AutoresizingMask | UserResizingMask);
    bool m_hidden = false;
    QPointer<QHeaderView> m_header;
    int m_section = -1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VTRLTableColumn::ResizingOptions)
