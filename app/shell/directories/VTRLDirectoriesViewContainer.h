#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>

#include <QAbstractButton>
class VTRLDirectoriesView;

// The default tab's content (top-down): the tile grid at the top, as high as its rows,
// and the Start button 20 below it, centred.
class VTRLDirectoriesViewContainer : public VTRLView
{
    Q_OBJECT

public:
    static constexpr int kButtonGap = 20;

    explicit VTRLDirectoriesViewContainer(QWidget* parent = nullptr);
    ~VTRLDirectoriesViewContainer() override;

    VTRLDirectoriesView* directoriesView() const { return m_directoriesView; }
    void setDirectoriesView(VTRLDirectoriesView* view);
    QAbstractButton* startButton() const { return m_startButton; }
    void setStartButton(QAbstractButton* button);

    void layoutSubviews() override;

private:
    QPointer<VTRLDirectoriesView> m_directoriesView;
    QPointer<QAbstractButton> m_startButton;
};
