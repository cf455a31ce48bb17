#pragma once

#include "app/kit/cells/VTRLTextCell.h"

#include <QWidget>

#include <memory>

// A text that cannot be edited, drawn through its cell (replaceable): it sizes itself
// from the cell, and a wrapping text grows in height with less width.
class VTRLTextField : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLTextField(const QString& text = QString(), QWidget* parent = nullptr);
    explicit VTRLTextField(std::unique_ptr<VTRLTextCell> cell, QWidget* parent = nullptr);
    ~VTRLTextField() override;

    VTRLTextCell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<VTRLTextCell> cell);

    QString stringValue() const { return m_cell->stringValue(); }
    void setStringValue(const QString& text);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<VTRLTextCell> m_cell;
};
