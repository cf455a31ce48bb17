#pragma once

#include "app/shell/bar/VTRLPaneSelectionView.h"
#include "app/shell/bar/VTRLPaneSelectionViewDelegate.h"
#include "app/shell/model/VTRLPaneDescription.h"
#include "app/shell/window/VTRLViewController.h"

#include <QList>
#include <QObject>
#include <QPointer>

class VTRLPaneSelectionViewControllerDelegate;

// The controller of the pane-selection bar: owns the bar view, keeps the selection, and
// hands the bar's questions about clicks on to its delegate (the pane switcher).
class VTRLPaneSelectionViewController : public QObject,
                                        public VTRLViewController,
                                        public VTRLPaneSelectionViewDelegate
{
    Q_OBJECT

public:
    // Makes the bar view (no frame yet) with the controller as its delegate; no selection.
    explicit VTRLPaneSelectionViewController(QObject* parent = nullptr);
    ~VTRLPaneSelectionViewController() override;

    // Puts the bar into the container, where it keeps filling it, and lays it out once
    // more on the next pass of the event loop.
    void initWithContainer(QWidget* container);

    QWidget* view() const override;
    VTRLPaneSelectionView* paneSelectionView() const { return m_view; }
    void addViewToContainer(QWidget* container) override;
    void removeViewFromContainer() override;

    VTRLPaneSelectionViewControllerDelegate* delegate() const { return m_delegate; }
    // Not owned; the delegate outlives the controller.
    void setDelegate(VTRLPaneSelectionViewControllerDelegate* delegate) { m_delegate = delegate; }

    VTRLPaneDescriptionPtr selection() const { return m_selection; }
    void setSelection(const VTRLPaneDescriptionPtr& selection);

    QList<VTRLPaneDescriptionPtr> paneDescriptions() const;
    void setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions);

    bool paneSelectionViewShouldSelectPaneWithDescription(VTRLPaneSelectionView* view,
                                                          const VTRLPaneDescriptionPtr& description) override;
    void paneSelectionViewDidSelectPaneWithDescription(VTRLPaneSelectionView* view,
                                                       const VTRLPaneDescriptionPtr& description) override;

private:
    VTRLPaneSelectionViewControllerDelegate* m_delegate = nullptr;
    QPointer<VTRLPaneSelectionView> m_view;
    VTRLPaneDescriptionPtr m_selection;
};
