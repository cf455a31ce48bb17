// Key paths over every kind of value, the truth of values, and watching key paths.
#include "tests/app/kit/bindings/KitTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"
#include "core/model/VTRLPath.h"
#include "core/volumes/VTRLVolume.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {

// A size of nullopt leaves the file size nil, which the sums must skip and not take for a number.
QVariant pathWithSize(std::optional<quint64> size)
{
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl::fromLocalFile("/tmp/p"));
    path->setFilesize(size);
    return VTRLModelObject::variant(path);
}

} // namespace

// One table covers the kinds of value a key path can pass through: controllers, plain QObjects,
// observables, model objects, dictionaries and lists.
TEST(KeyValueCoding, KeyPathsReachEveryKindOfValue)
{
    VTRLArrayController controller;
    controller.setContent({1, 2, 3});
    // Selects two of the three numbers. That gives the count of 2, and it also makes "selection"
    // nil, which stands for an object only when exactly one is selected.
    controller.setSelectionIndexes({0, 2});

    RunningThing running;
    running.setRunning(true);
    Holder holder;
    holder.setCount(21);
    // The variant holds a plain QObject pointer, so "isRunning" has to be found through the
    // object's own meta-object and not through the type stored in the variant.
    holder.setChild(QVariant::fromValue(static_cast<QObject*>(&running)));

    const QVariantList paths = {pathWithSize(100), pathWithSize(std::nullopt), pathWithSize(23)};
    const QVariantMap row = {{"name", "Row"}, {"nested", QVariantMap{{"depth", 2}}}};
    // The volume manager lists its volumes as pointers of their own class.
    auto volume = std::make_shared<VTRLVolume>();
    volume->setTotalBytes(1000);
    // A typed list, not a QVariantList, so the operators have to go through other containers too.
    // The same volume is in it twice and counts twice: 2 × 1000 = 2000.
    const QVariant volumes = QVariant::fromValue(QList<std::shared_ptr<VTRLVolume>>{volume, volume});

    struct Case
    {
        const char* name;
        QVariant object;
        QString keyPath;
        QVariant expected;
    };
    // Sums of whole numbers stay quint64, as in 100 + 23 = 123 with the nil size skipped, and an
    // empty list gives 0 and not nil. Reals make the sum a real: 1.5 + 2 = 3.5. A key mapped over
    // a list keeps a nil in the place of an element without the key, so the result lines up with
    // the list.
    const Case cases[] = {
        {"the count of the selected objects", QVariant::fromValue(&controller), "selectedObjects.@count",
         QVariant::fromValue(qint64(2))},
        {"a sum over sizes, nil ones skipped", paths, "@sum.filesize", QVariant::fromValue(quint64(123))},
        {"a sum of reals", QVariantList{1.5, 2, QVariant()}, "@sum", QVariant::fromValue(3.5)},
        {"a sum of nothing", QVariantList{}, "@sum.filesize", QVariant::fromValue(quint64(0))},
        {"a property of a QObject", QVariant::fromValue(&running), "isRunning", true},
        {"a computed key of an observable", QVariant::fromValue(&holder), "doubledCount", 42},
        {"through an observable to a QObject", QVariant::fromValue(&holder), "child.isRunning", true},
        {"a key mapped over a list",
         QVariantList{QVariantMap{{"a", 1}}, QVariantMap{{"a", 2}}, QVariantMap{}}, "a",
         QVariantList{1, 2, QVariant()}},
        {"a dictionary row's key", row, "name", "Row"},
        {"a nested dictionary", row, "nested.depth", 2},
        {"a model object's key", pathWithSize(7), "filesize", QVariant::fromValue(quint64(7))},
        {"a sum over a list of volumes", volumes, "@sum.totalBytes", QVariant::fromValue(quint64(2000))},
        {"the count of a typed list", volumes, "@count", QVariant::fromValue(qint64(2))},
        {"an unknown key is nil", QVariant::fromValue(&holder), "noSuchKey", QVariant()},
        {"a key of nil is nil", QVariant(), "a.b", QVariant()},
        {"a key of a plain value is nil", 12, "a", QVariant()},
        {"@count of a non-list is nil", row, "name.@count", QVariant()},
        {"the selection of several is nil", QVariant::fromValue(&controller), "selection", QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant value = KeyValueCoding::valueForKeyPath(c.object, c.keyPath);
        EXPECT_EQ(value, c.expected) << c.name;
        // QVariant compares numbers of different types by value, so an int 2 would equal a qint64
        // 2. The type is therefore checked on its own.
        EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.name;
    }
    EXPECT_EQ(holder.valueForKeyPath("child.isRunning"), QVariant(true));
}

// Fixes which values count as true when a binding needs a yes or no.
TEST(KeyValueCoding, TruthOfValues)
{
    struct Case
    {
        QVariant value;
        bool expected;
    };
    // Numbers are true unless zero: 0.25 would be lost if cut to a whole number, and 1 << 40 if
    // cut to 32 bits. Texts go by their start after leading spaces, so " 9 lives" is true while
    // "0" and "-1" are false, although the number -3 is true. Lists, dictionaries and model
    // objects are false even when they hold something.
    const Case cases[] = {
        {QVariant(), false},
        {true, true},
        {false, false},
        {0, false},
        {-3, true},
        {0.0, false},
        {0.25, true},
        {QVariant::fromValue(quint64(1) << 40), true},
        {QString(""), false},
        {QString("  yes"), true},
        {QString("Yellow"), true},
        {QString("true"), true},
        {QString("T"), true},
        {QString("no"), false},
        {QString("1"), true},
        {QString(" 9 lives"), true},
        {QString("0"), false},
        {QString("-1"), false},
        {QVariantList{1}, false},
        {QVariantMap{{"a", 1}}, false},
        {pathWithSize(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyValueCoding::boolValue(c.value), c.expected) << c.value.toString().toStdString();

    RunningThing running;
    const QVariant object = QVariant::fromValue(&running);
    // The leading "!" turns the value round after it is read, so a thing that is not running gives
    // true.
    EXPECT_TRUE(KeyValueCoding::boolValueForBinding(object, "!isRunning"));
    running.setRunning(true);
    EXPECT_FALSE(KeyValueCoding::boolValueForBinding(object, "!isRunning"));
    EXPECT_TRUE(KeyValueCoding::boolValueForBinding(object, "isRunning"));
}

TEST(KeyPathObserver, FollowsPropertiesComputedKeysAndModelObjects)
{
    // A negated binding watches its source.
    RunningThing running;
    // The observer drops the "!" from its key path and reports the bare value. That is why value()
    // is true below once the thing runs: negating is left to whoever reads the binding.
    VTRLKeyPathObserver negated(QVariant::fromValue(&running), "!isRunning");
    EXPECT_EQ(negated.keyPath(), "isRunning");
    QSignalSpy negatedSpy(&negated, &VTRLKeyPathObserver::changed);
    running.setRunning(true);
    EXPECT_EQ(negatedSpy.count(), 1);
    EXPECT_EQ(negated.value(), QVariant(true));

    // A computed key announced by hand.
    Holder holder;
    // The computed key has no property signal behind it, so the observer depends on
    // didChangeValueForKey. A count of 4 reads as 8.
    VTRLKeyPathObserver computed(QVariant::fromValue(&holder), "doubledCount");
    QSignalSpy computedSpy(&computed, &VTRLKeyPathObserver::changed);
    holder.setCount(4);
    EXPECT_EQ(computedSpy.count(), 1);
    EXPECT_EQ(computed.value(), QVariant(8));
    holder.didChangeValueForKey("otherKey");
    EXPECT_EQ(computedSpy.count(), 1) << "another key is not this path's change";

    // A model object's "selected", through its own observers.
    auto path = std::make_shared<VTRLPath>();
    VTRLKeyPathObserver selected(VTRLModelObject::variant(path), "selected");
    QSignalSpy selectedSpy(&selected, &VTRLKeyPathObserver::changed);
    path->setSelected(true);
    EXPECT_EQ(selectedSpy.count(), 1);
    EXPECT_EQ(selected.value(), QVariant(true));
    // A change of another key of the same model object must not reach this observer, so the count
    // stays at 1.
    path->setFilesize(3);
    EXPECT_EQ(selectedSpy.count(), 1);

    // A key of the elements of a list along the path.
    VTRLArrayController controller;
    auto first = std::make_shared<VTRLPath>();
    controller.setContent({VTRLModelObject::variant(first)});
    // The path maps "selected" over the list, so the observer has to watch the elements as well as
    // the controller. The value is a list with one entry for each element.
    VTRLKeyPathObserver elements(QVariant::fromValue(&controller), "arrangedObjects.selected");
    QSignalSpy elementsSpy(&elements, &VTRLKeyPathObserver::changed);
    first->setSelected(true);
    EXPECT_EQ(elementsSpy.count(), 1);
    EXPECT_EQ(elements.value(), QVariant(QVariantList{true}));
}

// Follows the signal count step by step while the middle object of the path is exchanged.
TEST(KeyPathObserver, ReplacingAnObjectInThePathSubscribesAgain)
{
    Holder holder;
    RunningThing first;
    RunningThing second;
    holder.setChild(QVariant::fromValue(static_cast<QObject*>(&first)));
    VTRLKeyPathObserver observer(QVariant::fromValue(&holder), "child.isRunning");
    QSignalSpy spy(&observer, &VTRLKeyPathObserver::changed);

    first.setRunning(true);
    EXPECT_EQ(spy.count(), 1);
    // The new child is not running, so the value falls from true to false without a signal from
    // either child.
    holder.setChild(QVariant::fromValue(static_cast<QObject*>(&second)));
    EXPECT_EQ(spy.count(), 2) << "the intermediate change is itself a change";
    EXPECT_EQ(observer.value(), QVariant(false));
    // The setter emits each time it is called, so an observer still subscribed to the old child
    // would be seen here as a third signal.
    first.setRunning(false);
    EXPECT_EQ(spy.count(), 2) << "the replaced object is no longer watched";
    second.setRunning(true);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(observer.value(), QVariant(true));
}

TEST(KeyPathObserver, ObjectsThatGoAwayEndTheirPartQuietly)
{
    // Made on the heap so that the test can delete it while the observer still watches it.
    auto* running = new RunningThing;
    Holder holder;
    holder.setChild(QVariant::fromValue(static_cast<QObject*>(running)));
    VTRLKeyPathObserver root(QVariant::fromValue(running), "isRunning");
    VTRLKeyPathObserver through(QVariant::fromValue(&holder), "doubledCount");
    QSignalSpy rootSpy(&root, &VTRLKeyPathObserver::changed);
    delete running;
    EXPECT_FALSE(root.value().isValid()) << "the root is held weakly";
    EXPECT_FALSE(root.root().isValid());
    // The end of the object is not announced as a change: the value just reads as nil from then
    // on.
    EXPECT_EQ(rootSpy.count(), 0);

    auto path = std::make_shared<VTRLPath>();
    auto observer = std::make_unique<VTRLKeyPathObserver>(VTRLModelObject::variant(path), "selected");
    std::weak_ptr<VTRLPath> weak = path;
    // Gives up the last strong reference. If the observer held one of its own, the weak pointer
    // would not expire.
    path.reset();
    EXPECT_TRUE(weak.expired()) << "the observer does not keep a model object alive";
    EXPECT_FALSE(observer->value().isValid());
    // The observer goes after its object here, so it has to end its subscription with the object
    // already gone.
    observer.reset();
}

// Takes the three ways a change can be announced, a computed key, a property's signal and a model
// object's observers, and makes each change on another thread.
TEST(KeyPathObserver, ChangesOnAWorkerArriveOnTheObserversThread)
{
    Holder holder;
    RunningThing running;
    auto path = std::make_shared<VTRLPath>();
    VTRLKeyPathObserver computed(QVariant::fromValue(&holder), "doubledCount");
    VTRLKeyPathObserver property(QVariant::fromValue(&running), "isRunning");
    VTRLKeyPathObserver model(VTRLModelObject::variant(path), "selected");

    QList<QThread*> threads;
    int calls = 0;
    for (VTRLKeyPathObserver* observer : {&computed, &property, &model}) {
        // Connected without a receiver object, so the function runs on whichever thread emits the
        // signal, and the recorded thread shows where the observer announced the change.
        QObject::connect(observer, &VTRLKeyPathObserver::changed, [&] {
            threads << QThread::currentThread();
            ++calls;
        });
    }
    std::thread worker([&] {
        holder.setCount(5);
        running.setRunning(true);
        path->setSelected(true);
    });
    // Joining first means that a call made directly on the worker would already be counted in the
    // check below.
    worker.join();
    EXPECT_EQ(calls, 0) << "nothing arrives before the event loop runs";
    // One call for each observer. The wait runs the event loop of this thread, which delivers the
    // queued changes.
    ASSERT_TRUE(waitUntil([&] { return calls == 3; }));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(computed.value(), QVariant(10));
}
