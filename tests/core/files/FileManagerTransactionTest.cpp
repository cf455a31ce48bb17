/*
 * Tests how error records steer later steps of a file operation. The first tests use transactions
 * and error records on their own: a transaction's options and the codes recorded in it decide
 * whether work may proceed and whether a password may be asked for. The others go through the
 * shared manager, which keeps open transactions on a stack, adds an error to each open one and
 * closes the innermost first.
 */
#include "core/files/VTRLFileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class FileManagerTransactions : public testing::Test
{
protected:
    // Destroying the manager beforehand as well means that each test starts with no open
    // transaction, even if earlier code in the same program used the shared instance.
    void SetUp() override { VTRLFileManager::destroy(); }
    void TearDown() override { VTRLFileManager::destroy(); }
    VTRLFileManager* fm() { return VTRLFileManager::sharedInstance(); }
};

} // namespace

TEST(FileManagerTransaction, RulesForProceedingAndAsking)
{
    // For each option: the answers before any failure, after a failure recorded with
    // code 0 (an ordinary failure, which changes nothing), and after a cancellation.
    const struct
    {
        int options;
        int recorded; // code of the record added first; 1 = none
        bool proceeds;
        int proceedCode;
        bool asks;
        int askCode;
    } cases[] = {
        {1, 1, true, 0, true, 0},      {1, 0, true, 0, true, 0},    {1, -2, true, 0, false, -2},
        {1, -1, true, 0, false, -1},   {2, 1, true, 0, true, 0},    {2, -2, true, 0, true, 0},
        {3, 1, true, 0, true, 0},      {3, 0, true, 0, true, 0},    {3, -2, false, -2, false, -2},
        {3, -1, false, -1, false, -1}, {7, -2, true, 0, false, -2}, // unknown options behave like 1
    };
    for (const auto& c : cases) {
        VTRLFileManagerTransaction transaction(c.options);
        if (c.recorded != 1)
            transaction.addError(VTRLFileManagerError("failed", c.recorded, "/x"));
        int code = 0;
        EXPECT_EQ(transaction.shouldProceed(&code), c.proceeds) << c.options << "/" << c.recorded;
        EXPECT_EQ(code, c.proceedCode) << c.options << "/" << c.recorded;
        // Reset so that a code left by `shouldProceed`, such as -2 with options 3, cannot pass for
        // the answer of `shouldAuthorize`.
        code = 0;
        EXPECT_EQ(transaction.shouldAuthorize(&code), c.asks) << c.options << "/" << c.recorded;
        EXPECT_EQ(code, c.askCode) << c.options << "/" << c.recorded;
        // The value 1 means that no deciding code was recorded, so an ordinary failure with code 0
        // also reads back as 1.
        EXPECT_EQ(transaction.firstErrorCode(), c.recorded == 0 ? 1 : c.recorded);
    }

    // The latest record with -1 or -2 decides; later ordinary failures do not reset it.
    VTRLFileManagerTransaction transaction(3);
    for (int code : {-2, 0, -1, 0})
        transaction.addError(VTRLFileManagerError("failed", code, "/x"));
    EXPECT_EQ(transaction.firstErrorCode(), -1);
    EXPECT_EQ(transaction.errors().size(), 4);
    EXPECT_EQ(VTRLFileManagerTransaction().authorizationOptions(), 1);
}

TEST(FileManagerTransaction, ErrorRecordsCarryTheReasonOfTheirCode)
{
    const struct
    {
        int code;
        bool hasReason;
    } cases[] = {{-2, true}, {-1, true}, {0, true}, {1, false}, {5, false}};
    for (const auto& c : cases) {
        const auto error = VTRLFileManagerError::errorWithDescriptionString("text", c.code, "/f");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description(), "text");
        EXPECT_EQ(error.file(), "/f");
        EXPECT_EQ(!error.reason().isEmpty(), c.hasReason) << c.code;
    }
    // The two codes -2 and -1 must stay distinguishable in the text too, not just by number.
    EXPECT_NE(VTRLFileManagerError("", -2, "").reason(), VTRLFileManagerError("", -1, "").reason());
    EXPECT_EQ(VTRLFileManagerError().code(), 1);
}

TEST_F(FileManagerTransactions, NestedTransactionsRecordInEveryOpenOne)
{
    EXPECT_EQ(fm()->currentTransaction(), nullptr);
    // The returned handle is kept because the last check still reads its errors after the
    // transaction has been closed.
    const auto outer = fm()->beginTransactionWithAuthorizationOptions(1);
    fm()->addTransactionError(VTRLFileManagerError("first", 0, "/a"));
    const auto inner = fm()->beginTransactionWithAuthorizationOptions(3);
    EXPECT_EQ(fm()->currentTransaction(), inner);
    // Both transactions are open now, so outer holds two records while inner, opened after the
    // first error, holds one.
    fm()->addTransactionError(VTRLFileManagerError("second", -2, "/b"));

    EXPECT_EQ(outer->errors().size(), 2);
    ASSERT_EQ(inner->errors().size(), 1);
    EXPECT_EQ(inner->errors()[0].description(), "second");
    EXPECT_EQ(outer->firstErrorCode(), -2);
    EXPECT_EQ(inner->firstErrorCode(), -2);

    // The innermost transaction decides whether to ask: options 3 after a cancellation.
    EXPECT_EQ(fm()->authorize(), -2);
    fm()->endTransaction();
    EXPECT_EQ(fm()->currentTransaction(), outer);
    fm()->endTransaction();
    EXPECT_EQ(fm()->currentTransaction(), nullptr);

    // Outside transactions nothing is recorded anywhere.
    fm()->addTransactionError(VTRLFileManagerError("lost", 0, "/c"));
    EXPECT_EQ(outer->errors().size(), 2);
}

TEST_F(FileManagerTransactions, TheStackIsSafeFromSeveralThreads)
{
    // Threads open, record into and close transactions at once; each sees a consistent
    // stack (a race here corrupts the vector and trips the sanitizer).
    std::atomic<int> seen{0};
    // Nothing has called `fm()` since SetUp destroyed the manager, so the threads also compete to
    // create the shared instance.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, &seen] {
            for (int i = 0; i < 2000; ++i) {
                const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1 + i % 3);
                fm()->addTransactionError(VTRLFileManagerError("x", i % 2 ? 0 : -1, "/x"));
                // Between its own begin and end a thread has one transaction open, so the stack
                // cannot be empty here, though the innermost may belong to another thread. That
                // makes the expected count exactly 4 * 2000 = 8000.
                if (fm()->currentTransaction())
                    ++seen;
                fm()->endTransaction();
            }
        });
    }
    // The counts are final only after every join, and destroying a `std::thread` that is still
    // joinable would terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(seen.load(), 8000);
    EXPECT_EQ(fm()->currentTransaction(), nullptr);
    EXPECT_FALSE(fm()->hasAuthorization());
}
