/*
 * Tests the notification centre inside one process: handlers are chosen by name and sender, and
 * run during post. The rest concerns removal, which has to hold when it comes from another
 * handler, from the end of a scope or from another thread while a delivery is under way.
 */
#include "platform/bus/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    int senderA = 0, senderB = 0;
    auto t1 = center.addObserver("Changed", &senderA, [&](const Notification& n) {
        ++a;
        EXPECT_EQ(n.userInfo.value("k").toInt(), 1);
    });
    // A null sender matches any sender, so this handler counts both posts of "Changed" and reaches
    // 2, while the one bound to senderA reaches 1.
    center.addObserver("Changed", nullptr, [&](const Notification&) { ++any; });
    center.addObserver("Other", &senderB, [&](const Notification&) { ++b; });
    center.post("Changed", &senderA, {{"k", 1}});
    center.post("Changed", &senderB, {{"k", 1}});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(b, 0);
    center.removeObserver(t1);
    center.post("Changed", &senderA, {{"k", 1}});
    EXPECT_EQ(a, 1);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    // Captured by reference, because the first handler is registered before the second token
    // exists.
    NotificationCenter::Token second = 0;
    int secondCalls = 0;
    // Handlers run in the order they were added, so the second is removed after the post began but
    // before its turn.
    center.addObserver("N", nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("N", nullptr, [&](const Notification&) { ++secondCalls; });
    center.post("N");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ObservationEndsWithItsScope)
{
    NotificationCenter center;
    int calls = 0;
    {
        NotificationObservation o(
            "N", nullptr, [&](const Notification&) { ++calls; }, center);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, NoHandlerRunsOnceItsRemovalReturned)
{
    NotificationCenter center;
    std::atomic<int> calls{0}, late{0};
    std::atomic<bool> removing{false}, removed{false}, stop{false};
    const auto token = center.addObserver("N", nullptr, [&](const Notification&) {
        ++calls;
        // A handler under way while the removal runs lingers: a removal that did not
        // wait for it would return meanwhile.
        for (int i = 0; i < 1000 && removing && !removed; ++i)
            std::this_thread::yield();
        if (removed)
            ++late;
    });
    std::thread poster([&] {
        while (!stop)
            center.post("N");
    });
    // Waits until deliveries are surely running, so that the removal competes with a live poster.
    while (calls < 20)
        std::this_thread::yield();
    removing = true;
    center.removeObserver(token);
    // Set only after removeObserver has returned; a handler that sees it true ran too late.
    removed = true;
    stop = true;
    poster.join();
    EXPECT_EQ(late, 0);
}
