#include "core/search/VTRLBasePathSearchController.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "tests/support/WaitUntil.h"

#include "platform/proc/Latch.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using platform::Operation;

// A controller whose hook keeps the operations the test names from being cancelled.
class KeepingController : public VTRLBasePathSearchController
{
public:
    using VTRLBasePathSearchController::VTRLBasePathSearchController;
    std::atomic<const Operation*> kept{nullptr};
    bool shouldCancelOperation(const std::shared_ptr<Operation>& operation) const override
    {
        return operation.get() != kept.load();
    }
};

std::shared_ptr<VTRLPathSearchOperationQueue> serialQueue()
{
    auto queue = std::make_shared<VTRLPathSearchOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    return queue;
}

// Work that runs until cancelled, then hands a step to the main thread and waits for it,
// as a search does that reports back while it stops.
struct StoppingWork
{
    platform::Latch started;
    platform::Latch mayEnd; // opened by the test when it lets it end
    std::atomic<bool> servedByMain{false};
    std::atomic<bool> ended{false};
    std::shared_ptr<Operation> operation;

    StoppingWork()
    {
        operation = std::make_shared<platform::BlockOperation>([this] {
            started.open();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!operation->isCancelled() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            platform::MainQueue::sync([this] { servedByMain = true; });
            mayEnd.wait();
            ended = true;
        });
    }
};

} // namespace

TEST(BasePathSearchController, CancellingWaitsForTheRunningOperationOnlyWhenAsked)
{
    const auto queue = serialQueue();
    VTRLBasePathSearchController controller(queue, nullptr);

    // Without waiting: back at once, the operation still ends its work.
    StoppingWork first;
    first.mayEnd.open();
    controller.startOperation(first.operation);
    first.started.wait();
    StoppingWork unblocked; // waits behind the first; a cancel finishes it unrun
    controller.startOperation(unblocked.operation);
    controller.cancelAllOperations(false);
    EXPECT_TRUE(first.operation->isCancelled());
    EXPECT_TRUE(unblocked.operation->isCancelled());
    EXPECT_TRUE(controller.operations().empty());
    first.operation->waitUntilFinished();
    EXPECT_TRUE(first.ended);

    // With waiting: the running operation needs the main thread while the main thread
    // waits for it, and both get through.
    StoppingWork second;
    second.mayEnd.open();
    controller.startOperation(second.operation);
    second.started.wait();
    controller.cancelAllOperations(true);
    EXPECT_TRUE(second.servedByMain);
    EXPECT_TRUE(second.ended);
    EXPECT_TRUE(second.operation->isFinished());
    EXPECT_FALSE(unblocked.started.isOpen());
}

TEST(BasePathSearchController, OperationsTheHookKeepsAreForgottenAndFinishedOnesLeave)
{
    const auto queue = serialQueue();
    KeepingController controller(queue, nullptr);

    // A finished operation leaves the record at once.
    auto quick = std::make_shared<platform::BlockOperation>([] {});
    controller.startOperation(quick);
    quick->waitUntilFinished();
    EXPECT_TRUE(controller.operations().empty());

    platform::Latch started, release;
    auto kept = std::make_shared<platform::BlockOperation>([&] {
        started.open();
        release.wait();
    });
    auto other = std::make_shared<platform::BlockOperation>([] {});
    controller.kept = kept.get();
    controller.startOperation(kept);
    controller.startOperation(other);
    started.wait();
    EXPECT_EQ(controller.operations(), (std::vector<std::shared_ptr<Operation>>{kept, other}));

    controller.cancelAllOperations(false);
    EXPECT_FALSE(kept->isCancelled());
    EXPECT_TRUE(other->isCancelled());
    EXPECT_TRUE(controller.operations().empty());

    // Forgotten: a later cancel, even one the hook would allow and that waits, neither
    // reaches it nor waits for it.
    controller.kept = nullptr;
    controller.cancelAllOperations(true);
    EXPECT_FALSE(kept->isCancelled());
    EXPECT_FALSE(kept->isFinished());

    release.open();
    queue->waitUntilAllOperationsAreFinished();
}
