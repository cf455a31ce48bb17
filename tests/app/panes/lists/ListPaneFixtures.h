#pragma once

#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"

#include "app/panes/lists/VTRLListPaneTemplate.h"

#include "core/search/VTRLBasePathSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ListPaneFixtures {

// build/Testing/Temporary/lists, made when missing.
QString reviewFolder();

// Opens every gate of the gated searches made since the last call (a test that failed
// half-way leaves none shut for the searches' end to wait on).
void openAllGates();
// Notes a gate that openAllGates() opens.
void noteGate(std::function<void()> open);

// A member's search whose run waits, on the serial queue, until the test opens the gate;
// the gate starts open. Runs are counted when they begin and when they end.
template <class Search> class GatedSearch : public Search
{
public:
    using Search::Search;

    // The shared search of that class, made as this one.
    static GatedSearch* install()
    {
        auto* search = dynamic_cast<GatedSearch*>(
            VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
                typeid(Search), VTRLBasePathSearchController::factoryOf<GatedSearch>()));
        if (search)
            noteGate([search] { search->open(); });
        return search;
    }

    void search() override
    {
        ++started;
        {
            std::unique_lock lock(m_mutex);
            m_open.wait(lock, [this] { return m_isOpen; });
        }
        Search::search();
        ++ended;
    }
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results) override
    {
        noted << int(results.size());
        Search::notePathsWereDeleted(results);
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_isOpen = false;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_isOpen = true;
        }
        m_open.notify_all();
    }

    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    // The sizes of the lists the panes reported deleted (main thread).
    QList<int> noted;

private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_isOpen = true;
};

// The main window (its pane tree and switcher), the pane classes registered as the
// application registers them, the test seams (dialogs, a recording batch delete,
// statistics, the workspace), user defaults of a test domain and a container of 800 × 500
// for panes made directly. The searches are the real ones over the fixture tree, made anew
// for each fixture.
struct ListPaneFixture
{
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    std::unique_ptr<VTRLPaneController> paneHolder;

    // User defaults in a domain of the test's own: test processes share the defaults' folder.
    explicit ListPaneFixture(const QString& defaultsDomain);
    ~ListPaneFixture();

    VTRLPaneDescriptionPtr description(const QString& path) const;
    // The pane of the path made in the container, as the group pane makes its members, or
    // (with a valid item) as the item router makes it for that item.
    VTRLListPaneTemplate* open(const QString& path, const QVariant& item = QVariant());
    // willBeClosed, then the pane goes.
    void close();
    VTRLListPaneTemplate* pane() const;

    // Waits until the search has run and stopped, and its reports have reached the pane.
    static bool waitForSearch(VTRLPathSearchController* search);
    // The listed objects' localized names, in the list's order.
    QStringList listedNames() const;
    // Selects the listed objects of those names.
    void select(const QStringList& names) const;
    qint64 counter(const QString& key) const { return seams.stats().counterForStatsKey(key); }
};

} // namespace ListPaneFixtures
