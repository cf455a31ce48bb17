#pragma once

#include "app/shell/VTRLContentContainer.h"
#include "app/shell/VTRLMainAppController.h"
#include "app/shell/VTRLMainSplitView.h"
#include "app/shell/VTRLMainWindow.h"
#include "app/shell/VTRLNibLoadingViewController.h"
#include "app/shell/VTRLPaneController.h"
#include "app/shell/VTRLPaneSelectionButton.h"
#include "app/shell/VTRLPaneSelectionController.h"
#include "app/shell/VTRLPaneSelectionView.h"
#include "app/shell/VTRLPaneSelectionViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

// What the shell's tests share: a main window made directly (as the application's builder
// makes it), recording pane classes, and the folder of pictures for review.
namespace ShellFixtures {

// build/Testing/Temporary/shell, made when missing.
QString reviewFolder();

// The main window with its split view, the two containers, a main controller that is the
// shared instance and holds the outlets, the bar on the bar container and the pane
// switcher; the client area 1024 × 768, shown. The first pane is queued, not yet shown.
// The main bundle is the application's while it exists. Everything goes at the end.
class TestMainWindow
{
public:
    TestMainWindow();
    ~TestMainWindow();
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;

    QPointer<VTRLMainWindow> window;
    QPointer<VTRLMainSplitView> splitView;
    QPointer<QWidget> paneSelectionContainer;
    QPointer<VTRLContentContainer> contentContainer;
    QPointer<VTRLMainAppController> controller;
    QPointer<VTRLPaneSelectionController> switcher;
    QPointer<VTRLPaneSelectionViewController> bar;

    QList<VTRLPaneSelectionButton*> buttons() const;
    // The buttons' states in bar order.
    QList<int> buttonStates() const;
    // The pane views now in the content container.
    QList<QWidget*> paneViews() const;
};

// What the recording panes did, in order: "made <id>", "made <id> with <item>",
// "willBeClosed <id>", "updateItem <id> <item>", "select <id> <member id> <item>",
// "destroyed <id>". Items print as their URL's path.
QStringList& paneLog();

// A pane that records what happens to it; its view is a plain widget named by the nib.
class RecordingPane : public VTRLNibLoadingViewController, public VTRLPaneController
{
public:
    RecordingPane(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~RecordingPane() override;

    QString nibName() const override { return QStringLiteral("RecordingPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_description; }
    void willBeClosed() override;
    QObject* asObject() override { return this; }

protected:
    QWidget* buildView() override;
    QString id() const;

private:
    VTRLPaneDescriptionPtr m_description;
};

// Takes another item while shown.
class UpdatingPane : public RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    bool respondsToUpdateItem() const override { return true; }
    void updateItem(const QVariant& item) override;
};

// Can be opened on an item.
class ItemPane : public RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    ItemPane(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item);
};

// Says it cannot be closed.
class StubbornPane : public RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    bool respondsToCanBeClosed() const override { return true; }
    bool canBeClosed() override { return false; }
};

// Holds members of its own: records the member it is asked to show.
class GroupPane : public RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    void selectPaneWithDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item) override;
};

// How an item prints in the log.
QString itemText(const QVariant& item);

} // namespace ShellFixtures
