/*
 * Lets tests drive a path search by hand and check what it reports. A test gives the search a
 * script, which search() runs as the body of a run, and the base controller tells the delegate
 * what happened. The delegate turns each call into a line of text that tests compare, count or
 * wait for. Script and stop hook share one mutex, the recorded messages have another, so tests may
 * set and read them while a run is under way.
 */
#include "tests/core/search/SearchTestKit.h"

#include "tests/support/WaitUntil.h"

#include "platform/proc/MainQueue.h"

#include <algorithm>

#include <QUrl>

VTRLModelObjectPtr pathResult(const QString& path)
{
    auto result = std::make_shared<VTRLPath>();
    result->setURL(QUrl::fromLocalFile(path));
    return result;
}

QString resultText(const VTRLModelObjectPtr& result)
{
    // The cast also gives null for a null result, so that reads "?" too.
    const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
    return path ? path->url().toLocalFile() : QStringLiteral("?");
}

// ---- ScriptedSearch ----

void ScriptedSearch::setScript(Script script)
{
    const std::lock_guard lock(m_scriptLock);
    m_script = std::move(script);
}

ScriptedSearch::Script ScriptedSearch::adding(const QStringList& paths)
{
    // The list is captured by value because the script runs after this call has returned.
    return [paths](ScriptedSearch& search) {
        for (const QString& path : paths)
            search.addResult(pathResult(path));
    };
}

ScriptedSearch::Script ScriptedSearch::holding(const HeldRun& run)
{
    // The copied HeldRun shares its latches with the test's own, so opening release there ends the
    // wait here.
    return [run](ScriptedSearch&) {
        run.started->open();
        run.release->wait();
    };
}

void ScriptedSearch::search()
{
    // Counted before the script runs, so a run still held by its script is already included in
    // runs().
    ++m_runs;
    Script script;
    {
        const std::lock_guard lock(m_scriptLock);
        // The script is copied out and called without the lock; otherwise a held run would block
        // setScript() and stopSearch(), and a script calling setScript() would deadlock.
        script = m_script;
    }
    if (script)
        script(*this);
}

void ScriptedSearch::setStopHook(std::function<void()> hook)
{
    const std::lock_guard lock(m_scriptLock);
    m_stopHook = std::move(hook);
}

void ScriptedSearch::stopSearch(bool wait)
{
    std::function<void()> hook;
    {
        const std::lock_guard lock(m_scriptLock);
        hook = m_stopHook;
    }
    // Called unlocked for the same reason, on the thread that asked for the stop.
    if (hook)
        hook();
    VTRLPathSearchController::stopSearch(wait);
}

VTRLModelObjectPtr ScriptedSearch::prepareResult(const VTRLModelObjectPtr& result)
{
    return m_publishesCopies ? result->copy() : result;
}

// ---- RecordingDelegate ----

void RecordingDelegate::record(const QString& text, const VTRLModelObjectPtr& object)
{
    // Taken on the calling thread, as the flag describes where the message was delivered.
    const bool main = platform::MainQueue::isMainThread();
    const std::lock_guard lock(m_lock);
    m_messages.push_back({text, object, main});
    if (m_sink)
        m_sink->append(text);
}

void RecordingDelegate::pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                                         const VTRLModelObjectPtr& result)
{
    record("add " + resultText(result), result);
}

void RecordingDelegate::pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                                            const VTRLModelObjectPtr& result)
{
    record("remove " + resultText(result), result);
}

void RecordingDelegate::pathSearchControllerDidUpdateResult(VTRLPathSearchController*,
                                                            const VTRLModelObjectPtr& result)
{
    record("update " + resultText(result), result);
}

void RecordingDelegate::pathSearchControllerWillStart(VTRLPathSearchController*)
{
    record("willStart");
}

void RecordingDelegate::pathSearchControllerDidStop(VTRLPathSearchController*)
{
    record("stop");
}

QStringList RecordingDelegate::log() const
{
    const std::lock_guard lock(m_lock);
    QStringList texts;
    for (const Message& message : m_messages)
        texts.append(message.text);
    return texts;
}

std::vector<RecordingDelegate::Message> RecordingDelegate::messages() const
{
    const std::lock_guard lock(m_lock);
    return m_messages;
}

int RecordingDelegate::count(const QString& word) const
{
    const std::lock_guard lock(m_lock);
    return int(std::count_if(m_messages.begin(), m_messages.end(), [&word](const Message& message) {
        // The added space makes this match whole words: after "willStart", "add /a", "add /b",
        // "stop", the count for "add" is 2 and for "will" 0.
        return message.text == word || message.text.startsWith(word + u' ');
    }));
}

bool RecordingDelegate::allOnMainThread() const
{
    const std::lock_guard lock(m_lock);
    // An empty log gives true, so a test should also check that messages came.
    return std::all_of(m_messages.begin(), m_messages.end(),
                       [](const Message& message) { return message.onMainThread; });
}

void RecordingDelegate::clear()
{
    const std::lock_guard lock(m_lock);
    // The sink keeps its lines.
    m_messages.clear();
}

// ---- Runs ----

QStringList publishedPaths(const VTRLPathSearchController& search)
{
    QStringList paths;
    for (const VTRLModelObjectPtr& result : search.results())
        paths.append(resultText(result));
    // Sorting makes comparisons independent of the order of results; duplicates stay.
    paths.sort();
    return paths;
}

bool runUntilStopped(VTRLPathSearchController& search, RecordingDelegate& delegate)
{
    // Stops from earlier runs must not end the wait: with one already logged, it takes a second.
    const int before = delegate.count(QStringLiteral("stop"));
    // Added before the start so that "willStart" is heard too; it stays added afterwards.
    search.addDelegate(&delegate);
    search.startSearch();
    return waitUntil([&] { return delegate.count(QStringLiteral("stop")) > before; });
}
