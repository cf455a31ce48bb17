#include "core/search/VTRLPathSearchControllerProxy.h"
#include "core/search/VTRLPathSearchControllerProxyDelegate.h"

#include "tests/core/search/SearchTestKit.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes down what the proxy hands over: the single-result messages as the recording
// delegate does, the batches as "adds /a /b" and "removes /a /b".
class BatchRecorder : public VTRLPathSearchControllerProxyDelegate
{
public:
    void pathSearchControllerDidAddResults(VTRLPathSearchController*,
                                           const QList<VTRLModelObjectPtr>& results) override
    {
        log.append("adds" + texts(results));
    }
    void pathSearchControllerDidRemoveResults(VTRLPathSearchController*,
                                              const QList<VTRLModelObjectPtr>& results) override
    {
        log.append("removes" + texts(results));
    }
    void pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                          const VTRLModelObjectPtr& result) override
    {
        log.append("add " + resultText(result));
    }
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override
    {
        log.append("remove " + resultText(result));
    }
    void pathSearchControllerDidUpdateResult(VTRLPathSearchController*,
                                             const VTRLModelObjectPtr& result) override
    {
        log.append("update " + resultText(result));
    }
    void pathSearchControllerWillStart(VTRLPathSearchController*) override { log.append("willStart"); }
    void pathSearchControllerDidStop(VTRLPathSearchController*) override { log.append("stop"); }

    QStringList log;

private:
    static QString texts(const QList<VTRLModelObjectPtr>& results)
    {
        QString text;
        for (const VTRLModelObjectPtr& result : results)
            text += u' ' + resultText(result);
        return text;
    }
};

} // namespace

TEST(PathSearchControllerProxy, EachTickDeliversRemovalsThenAdditionsInBatches)
{
    // What the search told the proxy within one tick: "+/a" an addition, "-/a" a removal
    // (of the object added before under that name, else of a new one), "=/a" a new object
    // equal to the earlier one, added.
    struct Case
    {
        const char* name;
        QStringList told;
        QStringList delivered;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one addition: the single form", {"+/a"}, {"add /a"}},
        {"three removals and two additions",
         {"+/d", "-/a", "-/b", "+/e", "-/c"},
         {"removes /a /b /c", "adds /d /e"}},
        {"added and withdrawn in one tick: nothing", {"+/a", "-/a"}, {}},
        {"withdrawn, then an equal object added: both", {"-/a", "=/a"}, {"remove /a", "add /a"}},
        {"of two additions one withdrawn", {"+/a", "+/b", "-/a"}, {"add /b"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSearch search(nullptr, nullptr);
        BatchRecorder pane;
        VTRLPathSearchControllerProxy proxy(&search, &pane);
        QHash<QString, VTRLModelObjectPtr> objects;
        // Told straight from the test, with no events served, so that the proxy's own
        // timer cannot split the tick.
        for (const QString& step : test.told) {
            const QString path = step.mid(1);
            if (step.startsWith(u'+') || step.startsWith(u'=')) {
                objects[path] = pathResult(path);
                proxy.pathSearchControllerDidAddResult(&search, objects[path]);
            } else {
                const VTRLModelObjectPtr known = objects.value(path, pathResult(path));
                proxy.pathSearchControllerDidRemoveResult(&search, known);
            }
        }
        proxy.update();
        EXPECT_EQ(pane.log, test.delivered);
        // What was delivered is not delivered again.
        proxy.update();
        EXPECT_EQ(pane.log, test.delivered);
    }
}

TEST(PathSearchControllerProxy, StartStopAndUpdatesPassStraightThrough)
{
    ScriptedSearch search(nullptr, nullptr);
    BatchRecorder pane;
    VTRLPathSearchControllerProxy proxy(&search, &pane);
    const auto a = pathResult("/a");
    proxy.pathSearchControllerWillStart(&search);
    proxy.pathSearchControllerDidAddResult(&search, a);
    proxy.pathSearchControllerDidUpdateResult(&search, a);
    proxy.pathSearchControllerDidStop(&search);
    EXPECT_EQ(pane.log, QStringList({"willStart", "update /a", "stop"}));
    proxy.update();
    EXPECT_EQ(pane.log, QStringList({"willStart", "update /a", "stop", "add /a"}));
}

TEST(PathSearchControllerProxy, TheTimerDeliversWhatTheSearchPublishesUntilCleaned)
{
    ScriptedSearch search(nullptr, nullptr);
    BatchRecorder pane;
    auto proxy = std::make_unique<VTRLPathSearchControllerProxy>(&search, &pane);
    search.addResult(pathResult("/a"));
    search.addResult(pathResult("/b"));
    ASSERT_TRUE(waitUntil([&] { return pane.log.join(u'|').count("/") == 2; }));
    QStringList delivered;
    for (const QString& entry : pane.log)
        delivered += entry.split(u' ').mid(1);
    EXPECT_EQ(delivered, QStringList({"/a", "/b"}));

    // Cleaned: later results reach neither the proxy nor the pane.
    proxy->clean();
    const QStringList before = pane.log;
    search.addResult(pathResult("/c"));
    ASSERT_TRUE(serveWhatIsQueued());
    proxy->update();
    EXPECT_EQ(pane.log, before);

    // A proxy that goes without being cleaned leaves the search without a dangling delegate.
    auto second = std::make_unique<VTRLPathSearchControllerProxy>(&search, &pane);
    search.addResult(pathResult("/d"));
    second.reset();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(pane.log, before);
}
