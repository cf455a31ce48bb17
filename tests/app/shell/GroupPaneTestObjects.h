#pragma once

#include "app/shell/model/VTRLPaneDescriptionGroup.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

// Members for group panes in tests: each records what it is told in one shared log
// ("made relics", "made relics with <item>", "update relics <item>", "closed relics").
class RecordedMember : public VTRLNibLoadingViewController, public VTRLPaneController
{
    Q_OBJECT

public:
    static QStringList& log();
    // The members alive now.
    static int liveCount();

    RecordedMember(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~RecordedMember() override;

    QString nibName() const override { return QStringLiteral("RecordedMember"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_description; }
    void willBeClosed() override;
    QObject* asObject() override { return this; }

protected:
    RecordedMember(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item);
    QWidget* buildView() override;

    VTRLPaneDescriptionPtr m_description;
};

// A member that can be opened on an item and takes later items through updateItem; the
// item it shows is its property "item".
class ItemMember : public RecordedMember
{
    Q_OBJECT
    Q_PROPERTY(QVariant item READ item)

public:
    ItemMember(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ItemMember(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item);

    bool respondsToUpdateItem() const override { return true; }
    void updateItem(const QVariant& item) override;
    QVariant item() const { return m_item; }

private:
    QVariant m_item;
};

namespace GroupPaneFixtures {

// The application's bundle (its icons) as the main bundle while it lives.
class AppBundleScope
{
public:
    AppBundleScope();
    ~AppBundleScope();
    AppBundleScope(const AppBundleScope&) = delete;
    AppBundleScope& operator=(const AppBundleScope&) = delete;
};

// Registers ItemMember as "FirstMember" and "SecondMember", RecordedMember as
// "ThirdMember", "FourthMember" and "OtherMember", and clears the log.
void registerMemberClasses();
void unregisterMemberClasses();

VTRLPaneDescriptionPtr member(const QString& identifier, const QString& title, const QString& className,
                              const QString& icon = QStringLiteral("RelicsPane.svg"));
VTRLPaneDescriptionGroupPtr group(const QString& identifier, const QString& title,
                                  const QList<VTRLPaneDescriptionPtr>& members,
                                  const QString& className = QString());

} // namespace GroupPaneFixtures
