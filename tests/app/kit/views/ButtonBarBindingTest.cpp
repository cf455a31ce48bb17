// A bar button enabling itself from bound values.
#include "tests/app/kit/bindings/KitTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the queued validations that are due now.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QVariant objectVariant(QObject* object)
{
    return QVariant::fromValue(object);
}

} // namespace

TEST(ButtonBarBinding, BindingsDecideTheEnabledState)
{
    struct Case
    {
        const char* name;
        bool running;
        QStringList keyPaths;
        int objects; // how many times the object is given
        bool enabled;
        qsizetype bindings;
    };
    const Case cases[] = {
        {"true value", true, {"isRunning"}, 1, true, 1},
        {"false value", false, {"isRunning"}, 1, false, 1},
        {"negated false value", false, {"!isRunning"}, 1, true, 1},
        {"negated true value", true, {"!isRunning"}, 1, false, 1},
        {"lengths differ: unbound", false, {"isRunning"}, 2, true, 0},
        {"empty arrays: unbound", false, {}, 0, true, 0},
        {"empty key path skipped", false, {""}, 1, true, 0},
        {"same pair twice observed once", true, {"isRunning", "isRunning"}, 2, true, 1},
        {"a key nobody has is nil, so false", true, {"noSuchKey"}, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningThing thing;
        thing.setRunning(c.running);
        VTRLButtonBarButton button;
        QVariantList objects;
        for (int i = 0; i < c.objects; ++i)
            objects.append(objectVariant(&thing));
        button.validateWithObjects(objects, c.keyPaths);
        EXPECT_EQ(button.isEnabled(), c.enabled) << "validated at once";
        EXPECT_EQ(button.bindingCount(), c.bindings);
        settle();
        EXPECT_EQ(button.isEnabled(), c.enabled);
    }
}

TEST(ButtonBarBinding, ChangesValidateLaterNeverInsideTheNotifyingCall)
{
    RunningThing thing;
    VTRLButtonBarButton button;
    button.validateWithObjects({objectVariant(&thing)}, {QStringLiteral("isRunning")});
    settle();
    ASSERT_FALSE(button.isEnabled());

    thing.setRunning(true);
    EXPECT_FALSE(button.isEnabled()) << "not inside the emitting call";
    EXPECT_TRUE(waitUntil([&] { return button.isEnabled(); }));

    // A change on a worker thread arrives on the button's thread, later.
    QThread* worker = QThread::create([&] { thing.setRunning(false); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !button.isEnabled(); }));
}

TEST(ButtonBarBinding, RemovedButtonsAndGoneObjects)
{
    // After the bar drops its buttons, formerly bound changes reach nothing.
    for (bool removeAll : {true, false}) {
        SCOPED_TRACE(removeAll ? "removeAllButtons" : "setButtons with nothing");
        RunningThing thing;
        VTRLButtonBar bar;
        auto* button = new VTRLButtonBarButton;
        QPointer<VTRLButtonBarButton> watched(button);
        button->validateWithObjects({objectVariant(&thing)}, {QStringLiteral("isRunning")});
        bar.addButton(button);
        if (removeAll)
            bar.removeAllButtons();
        else
            bar.setButtons({});
        EXPECT_TRUE(watched.isNull());
        // Nothing is left listening to the object (a leftover would reach a freed button).
        thing.setRunning(true);
        settle();
    }

    // Cleaning keeps the button but ends its bindings and enables it.
    RunningThing thing;
    VTRLButtonBarButton button;
    button.validateWithObjects({objectVariant(&thing)}, {QStringLiteral("isRunning")});
    ASSERT_FALSE(button.isEnabled());
    button.clean();
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.bindingCount(), 0);

    // A bound object that goes away reads as an invalid value: the button disables, nothing crashes.
    auto* running = new RunningThing;
    running->setRunning(true);
    button.validateWithObjects({objectVariant(running)}, {QStringLiteral("isRunning")});
    settle();
    ASSERT_TRUE(button.isEnabled());
    delete running;
    EXPECT_TRUE(waitUntil([&] { return !button.isEnabled(); }));
    button.validate();
    EXPECT_FALSE(button.isEnabled());
}
