#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>

class VTRLTabView;
class VTRLTextField;

// The directory selection's sheet (top-down): white, covering the pane, with the title,
// the explanation, the tabs and the selected tab's content under each other. Presses and
// releases of either button go no further, so the pane under the sheet never sees them.
class VTRLDirectoriesSelectionBackground : public VTRLView
{
    Q_OBJECT

public:
    static constexpr int kMargin = 20;

    // The frames of the parts in a sheet of the width, given the title's and the
    // explanation's heights and the tab view's size, and the sheet's height.
    struct Layout
    {
        QRect title;
        QRect label;
        QRect tabView;
        QRect container;
    };
    static Layout layoutFor(const QSize& size, int titleHeight, int labelHeight, const QSize& tabViewSize);

    explicit VTRLDirectoriesSelectionBackground(QWidget* parent = nullptr);
    ~VTRLDirectoriesSelectionBackground() override;

    void setParts(VTRLTextField* titleLabel, VTRLTextField* label, VTRLTabView* tabView, QWidget* container);
    QWidget* container() const { return m_container; }

    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<VTRLTextField> m_titleLabel;
    QPointer<VTRLTextField> m_label;
    QPointer<VTRLTabView> m_tabView;
    QPointer<QWidget> m_container;
};
