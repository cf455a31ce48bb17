// The service's record of its callers' uids, on a private bus: one question per caller
// however many calls wait for it, bounds on what waits, and a caller forgotten when it goes.
#include "daemon/VTRLCallerUids.h"

#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Verdict = VTRLCallerUids::Verdict;
using Answer = std::pair<Verdict, uid_t>;

class CallerUidsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        uids.start();
        uids.setOnGone([this](const QString& caller) { gone.append(caller); });
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("caller")); }

    VTRLCallerUids::Answer recorder()
    {
        return [this](Verdict verdict, uid_t uid) { answers.emplace_back(verdict, uid); };
    }

    PrivateBus bus{PrivateBus::Rules::Open};
    VTRLCallerUids uids{QDBusConnection::connectToBus(bus.address(), QStringLiteral("service"))};
    std::vector<Answer> answers;
    QStringList gone;
};

} // namespace

TEST_F(CallerUidsTest, ACallersUidIsAskedOnceAndForgottenWhenTheCallerGoes)
{
    QDBusConnection caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("caller"));
    const QString name = caller.baseService();
    ASSERT_FALSE(name.isEmpty());

    // Calls that come while the bus is asked wait for its one answer, up to their bound.
    const int calls = VTRLCallerUids::kMaxCallsWaitingPerCaller + 4;
    for (int i = 0; i < calls; ++i)
        uids.ask(name, recorder());
    EXPECT_EQ(uids.openQuestions(), 1);
    ASSERT_EQ(answers.size(), 4u);
    for (const Answer& answer : answers)
        EXPECT_EQ(answer.first, Verdict::TooMany);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == std::size_t(calls); }));
    for (std::size_t i = 4; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], Answer(Verdict::Known, ::getuid())) << i;

    // Known from then on: answered at once, without a question.
    uids.ask(name, recorder());
    ASSERT_EQ(answers.size(), std::size_t(calls) + 1);
    EXPECT_EQ(answers.back(), Answer(Verdict::Known, ::getuid()));
    EXPECT_EQ(uids.openQuestions(), 0);
    EXPECT_TRUE(uids.takeFirstRefusal(name));
    EXPECT_FALSE(uids.takeFirstRefusal(name));

    // Its going forgets it.
    caller = QDBusConnection(QStringLiteral("gone"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    EXPECT_TRUE(waitUntil([&] { return uids.knownCount() == 0; }));
    EXPECT_EQ(gone, QStringList{name});
    EXPECT_EQ(uids.known(name), std::nullopt);
}

TEST_F(CallerUidsTest, OnlySoManyCallersAreAskedAboutAtOnceAndAnUnknownOneIsGone)
{
    // Names nobody holds: the bus cannot tell their uids.
    for (int i = 0; i < VTRLCallerUids::kMaxOpenQuestions; ++i)
        uids.ask(QStringLiteral(":1.%1").arg(900000 + i), recorder());
    EXPECT_EQ(uids.openQuestions(), VTRLCallerUids::kMaxOpenQuestions);
    EXPECT_TRUE(answers.empty());
    uids.ask(QStringLiteral(":1.999999"), recorder());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().first, Verdict::Busy);

    ASSERT_TRUE(waitUntil([&] { return uids.openQuestions() == 0; }));
    ASSERT_EQ(answers.size(), std::size_t(VTRLCallerUids::kMaxOpenQuestions) + 1);
    for (std::size_t i = 1; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].first, Verdict::Gone) << i;
    EXPECT_EQ(uids.knownCount(), 0);
    EXPECT_TRUE(gone.isEmpty());
}
