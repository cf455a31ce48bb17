#pragma once

#include "core/model/VTRLPath.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include "platform/proc/Latch.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A path result with the URL of the path.
VTRLModelObjectPtr pathResult(const QString& path);
// The path of a result ("?" for anything but a path).
QString resultText(const VTRLModelObjectPtr& result);

// A run that a test holds: the run opens `started` and waits until the test opens
// `release` (or the search is cancelled through cancel()).
struct HeldRun
{
    std::shared_ptr<platform::Latch> started = std::make_shared<platform::Latch>();
    std::shared_ptr<platform::Latch> release = std::make_shared<platform::Latch>();
};

// A search whose run is a script the test gives it. It counts its runs, and its publish
// rule and prepared form can be replaced.
class ScriptedSearch : public VTRLPathSearchController
{
public:
    using Script = std::function<void(ScriptedSearch&)>;
    using VTRLPathSearchController::VTRLPathSearchController;

    // The script of the next runs (empty: a run adds nothing).
    void setScript(Script script);
    // A script that adds the paths in order.
    static Script adding(const QStringList& paths);
    // A script that opens run.started, then waits for run.release.
    static Script holding(const HeldRun& run);

    // Published results are copies of the raw ones (equal, but other objects).
    void setPublishesCopies(bool copies) { m_publishesCopies = copies; }

    // Called as the search is stopped, before the base stops it (a search ends a long run
    // through a flag of its own there).
    void setStopHook(std::function<void()> hook);

    int runs() const { return m_runs.load(); }
    void search() override;
    using VTRLPathSearchController::stopSearch;
    void stopSearch(bool wait) override;
    VTRLModelObjectPtr prepareResult(const VTRLModelObjectPtr& result) override;

private:
    mutable std::mutex m_scriptLock;
    Script m_script;
    std::function<void()> m_stopHook;
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_publishesCopies{false};
};

// A second search class, for the table of prepared controllers.
class OtherScriptedSearch : public ScriptedSearch
{
public:
    using ScriptedSearch::ScriptedSearch;
};

// Writes down what a search tells it: "willStart", "add /x", "remove /x", "update /x",
// "stop", each with the object and whether it came on the main thread.
class RecordingDelegate : public VTRLPathSearchControllerDelegate
{
public:
    struct Message
    {
        QString text;
        VTRLModelObjectPtr object;
        bool onMainThread = false;
    };

    // Messages also go to `sink` when one is given (it outlives the delegate).
    explicit RecordingDelegate(std::shared_ptr<QStringList> sink = {}) : m_sink(std::move(sink)) {}

    void pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidUpdateResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerWillStart(VTRLPathSearchController*) override;
    void pathSearchControllerDidStop(VTRLPathSearchController*) override;

    QStringList log() const;
    std::vector<Message> messages() const;
    // How many messages start with the word ("stop", "add" ...).
    int count(const QString& word) const;
    bool allOnMainThread() const;
    void clear();

private:
    void record(const QString& text, const VTRLModelObjectPtr& object = {});

    mutable std::mutex m_lock;
    std::vector<Message> m_messages;
    std::shared_ptr<QStringList> m_sink;
};

// The local paths of the search's published results, sorted.
QStringList publishedPaths(const VTRLPathSearchController& search);
// Makes the delegate one of the search's, starts the search and serves events until the
// delegate heard it stop; false on time-out.
bool runUntilStopped(VTRLPathSearchController& search, RecordingDelegate& delegate);
