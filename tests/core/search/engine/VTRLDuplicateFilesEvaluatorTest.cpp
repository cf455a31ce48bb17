// The evaluator's own work, counted on items whose fingerprints are given: what it costs must
// not grow with the number of items that share a size, and an item whose fingerprint cannot
// be computed is asked for it once. Then what it keeps of plain files met by a walk.
#include "core/search/engine/VTRLDuplicateFilesEvaluator.h"
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLFileInfo.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fingerprint answers for an item by its number; nullopt for one that cannot be read.
struct Fingerprints
{
    std::function<std::optional<QString>(int)> preliminary;
    std::function<std::optional<QString>(int)> full;
};

struct Counts
{
    quint64 identifier = 0;
    quint64 preliminary = 0;
    quint64 full = 0;
    quint64 compared = 0;

    quint64 total() const { return identifier + preliminary + full + compared; }
};

// An item of one size with the given hashes, counting what is asked of it. Items with the
// same full hash hold the same contents.
class CountedInfo : public VTRLPathInfo
{
public:
    CountedInfo(int number, const Fingerprints& fingerprints, Counts& counts,
                std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
        : VTRLPathInfo(QStringLiteral("/items/%1").arg(number), std::move(context)), m_number(number),
          m_fingerprints(fingerprints), m_counts(counts)
    {}

    std::optional<QString> identifier() override
    {
        ++m_counts.identifier;
        return QStringLiteral("4096");
    }
    std::optional<QString> preliminaryMD5Hash() override
    {
        ++m_counts.preliminary;
        return m_fingerprints.preliminary(m_number);
    }
    std::optional<QString> MD5Hash() override
    {
        ++m_counts.full;
        return m_fingerprints.full(m_number);
    }
    bool hasSameContentsAs(const VTRLPathInfo& other) const override
    {
        ++m_counts.compared;
        const auto* counted = dynamic_cast<const CountedInfo*>(&other);
        return counted && m_fingerprints.full(m_number) == counted->m_fingerprints.full(counted->m_number);
    }

private:
    int m_number;
    const Fingerprints& m_fingerprints;
    Counts& m_counts;
};

struct Evaluation
{
    Counts counts;
    quint64 mappings = 0;
    // Each group's member paths, in the order the groups were made.
    std::vector<QList<QUrl>> groups;
};

Evaluation evaluate(int items, const Fingerprints& fingerprints)
{
    Evaluation run;
    auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
    VTRLDuplicateFilesEvaluator evaluator(context);
    QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
    for (int i = 0; i < items; ++i)
        made += evaluator.evaluateInfo(std::make_shared<CountedInfo>(i, fingerprints, run.counts, context));
    run.mappings = evaluator.mappingsTried();
    // Members that join a group made earlier reach it on the main thread.
    serveWhatIsQueued();
    for (const auto& group : made) {
        QList<QUrl> urls;
        for (const auto& member : group->duplicates())
            urls.append(member->url());
        run.groups.push_back(urls);
    }
    // The context's lists hold the infos, which hold the context.
    for (auto which : {VTRLPathInfo::Fingerprint::Identifier, VTRLPathInfo::Fingerprint::PreliminaryMD5Hash,
                       VTRLPathInfo::Fingerprint::MD5Hash})
        context->stageMap(which).clear();
    return run;
}

QString hashOf(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

} // namespace

TEST(VTRLDuplicateFilesEvaluator, WorkPerItemStaysTheSameHoweverManyShareASize)
{
    const struct
    {
        const char* name;
        Fingerprints fingerprints;
    } cases[] = {
        {"all alike in their first bytes, in pairs of copies",
         {[](int) { return hashOf(0); }, [](int n) { return hashOf(n / 2); }}},
        {"all alike in their first bytes, none a copy", {[](int) { return hashOf(0); }, hashOf}},
        {"all different in their first bytes", {hashOf, hashOf}},
        {"all copies of one", {[](int) { return hashOf(0); }, [](int) { return hashOf(0); }}},
        {"every tenth unreadable at the first bytes",
         {[](int n) { return n % 10 == 3 ? std::nullopt : std::optional(hashOf(0)); }, hashOf}},
        {"every tenth unreadable to its end",
         {[](int) { return hashOf(0); },
          [](int n) { return n % 10 == 3 ? std::nullopt : std::optional(hashOf(n / 2)); }}},
    };
    for (const auto& c : cases) {
        const Evaluation small = evaluate(1000, c.fingerprints);
        const Evaluation large = evaluate(2000, c.fingerprints);
        EXPECT_LE(double(large.mappings), 2.1 * double(small.mappings))
            << c.name << ": " << small.mappings << " then " << large.mappings << " offers to the stage maps";
        EXPECT_LE(double(large.counts.total()), 2.1 * double(small.counts.total()))
            << c.name << ": " << small.counts.total() << " then " << large.counts.total()
            << " fingerprints and comparisons";
    }
}

TEST(VTRLDuplicateFilesEvaluator, AFingerprintThatCannotBeComputedIsAskedForOnce)
{
    constexpr int kItems = 50;
    const struct
    {
        const char* name;
        Fingerprints fingerprints;
        quint64 Counts::*asked;
    } cases[] = {
        {"the first bytes of the first item",
         {[](int n) { return n == 0 ? std::nullopt : std::optional(hashOf(0)); }, hashOf},
         &Counts::preliminary},
        {"the first bytes of a later item",
         {[](int n) { return n == 7 ? std::nullopt : std::optional(hashOf(0)); }, hashOf},
         &Counts::preliminary},
        {"the whole of the first item",
         {[](int) { return hashOf(0); },
          [](int n) { return n == 0 ? std::nullopt : std::optional(hashOf(n)); }},
         &Counts::full},
        {"the whole of a later item",
         {[](int) { return hashOf(0); },
          [](int n) { return n == 7 ? std::nullopt : std::optional(hashOf(n)); }},
         &Counts::full},
    };
    for (const auto& c : cases) {
        // One failing item among items that all reach the stage where it fails.
        const Evaluation run = evaluate(kItems, c.fingerprints);
        EXPECT_EQ(run.counts.*c.asked, quint64(kItems)) << c.name << ": every item asked once";
    }
}

TEST(VTRLDuplicateFilesEvaluator, GroupsAreMadeWhenTheSecondMemberArrivesWithTheFounderFirst)
{
    // Items 0..5: 0, 2 and 5 are copies; 1 and 4 are copies; 3 cannot be read to its end.
    const Fingerprints fingerprints{[](int) { return hashOf(0); },
                                    [](int n) -> std::optional<QString> {
                                        if (n == 3)
                                            return std::nullopt;
                                        return hashOf(n == 1 || n == 4 ? 1 : 0);
                                    }};
    const Evaluation run = evaluate(6, fingerprints);
    auto url = [](int n) { return QUrl::fromLocalFile(QStringLiteral("/items/%1").arg(n)); };
    ASSERT_EQ(run.groups.size(), 2u);
    // A group lists its members by path, whatever the order they joined in.
    EXPECT_EQ(run.groups[0], (QList<QUrl>{url(0), url(2), url(5)}));
    EXPECT_EQ(run.groups[1], (QList<QUrl>{url(1), url(4)}));
}

TEST(VTRLDuplicateFilesEvaluator, AFileGetsAnInfoOnlyOnceAnotherSharesItsSizeAndFirstBytes)
{
    FixtureTree fx;
    const QByteArray copy(200, 'b');
    QByteArray otherStart = copy;
    otherStart[0] = 'z';
    QByteArray otherEnd = copy;
    otherEnd[199] = 'x';
    // In the order the walk meets them; what the context holds after each.
    const struct
    {
        const char* name;
        QByteArray bytes;
        size_t loneSizes;    // paths waiting for a second file of their size
        size_t lonePrefixes; // paths waiting for a second file of their size and first bytes
        size_t founders;     // contents of the prefixes that two files share
    } files[] = {
        {"only of its size", QByteArray(10, 'a'), 1, 0, 0},
        {"first copy \u00e4", copy, 2, 0, 0},
        {"another alone", QByteArray(30, 'c'), 3, 0, 0},
        {"second copy", copy, 2, 0, 1},
        {"same size, other first bytes", otherStart, 2, 1, 1},
        {"same size and first bytes, other end", otherEnd, 2, 1, 2},
    };
    auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
    VTRLDuplicateFilesEvaluator evaluator(context);
    QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
    QStringList paths;
    for (const auto& file : files) {
        const QByteArray path =
            fx.writeFile(fx.base() + "/" + QString::fromUtf8(file.name), file.bytes).toUtf8();
        paths.append(QString::fromUtf8(path));
        made += evaluator.evaluateFileWithPath(std::string_view(path.constData(), size_t(path.size())),
                                               quint64(file.bytes.size()));
        size_t founders = 0;
        for (const auto& [prefix, contents] : context->prefixContents())
            founders += contents.contents.size();
        EXPECT_EQ(context->loneSizes().size(), file.loneSizes) << file.name;
        EXPECT_EQ(context->lonePrefixes().size(), file.lonePrefixes) << file.name;
        EXPECT_EQ(founders, file.founders) << file.name;
    }
    serveWhatIsQueued();
    ASSERT_EQ(made.size(), 1);
    QList<QUrl> members;
    for (const auto& member : made.front()->duplicates())
        members.append(member->url());
    EXPECT_EQ(members, (QList<QUrl>{QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[3])}))
        << "the waiting path comes back whole, not-ASCII letters included";
    context->hashMap().clear();
}

TEST(VTRLDuplicateFilesEvaluator, FilesGivenByInfoAndByPathMeetInOneSizeStage)
{
    FixtureTree fx;
    const QString a = fx.writeFile(fx.base() + "/a", "same bytes");
    const QString b = fx.writeFile(fx.base() + "/b", "same bytes");
    for (const bool infoFirst : {true, false}) {
        auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
        VTRLDuplicateFilesEvaluator evaluator(context);
        const QByteArray byPath = (infoFirst ? b : a).toUtf8();
        const auto evaluatePath = [&] {
            return evaluator.evaluateFileWithPath(std::string_view(byPath.constData(), size_t(byPath.size())),
                                                  10);
        };
        const auto evaluateInfo = [&] {
            return evaluator.evaluateInfo(std::make_shared<VTRLFileInfo>(infoFirst ? a : b, context));
        };
        QList<std::shared_ptr<VTRLDuplicatesGroup>> made = infoFirst ? evaluateInfo() : evaluatePath();
        made += infoFirst ? evaluatePath() : evaluateInfo();
        EXPECT_EQ(made.size(), 1) << (infoFirst ? "info first" : "path first");
        context->hashMap().clear();
    }
}

TEST(VTRLDuplicateFilesEvaluator, FilesOfOneSizeAndPrefixGroupByTheirWholeContents)
{
    constexpr qsizetype kSize = 3 * VTRLFileInfo::kCompareBlockBytes + 10;
    // All alike in the first 64 bytes; `variant` changes one byte in the middle block.
    const auto bytesOf = [](int variant) {
        QByteArray bytes(kSize, 'p');
        if (variant > 0)
            bytes[VTRLFileInfo::kCompareBlockBytes + variant] = 'v';
        return bytes;
    };
    // More different contents than are compared one by one, then copies of the first and
    // the last of them.
    const int many = int(VTRLDuplicateFilesEvaluator::kMostContentsCompared) + 3;
    struct File
    {
        QString name;
        QByteArray bytes;
        std::optional<quint64> statedSize = {}; // the size the walk took, when not the real one
    };
    struct Case
    {
        const char* name;
        std::vector<File> files;           // in walk order
        std::vector<QStringList> expected; // each group's member names, in the order groups were made
    };
    std::vector<File> manyContents;
    for (int i = 0; i < many; ++i)
        manyContents.push_back({QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')), bytesOf(i)});
    std::vector<File> manyThenCopies = manyContents;
    manyThenCopies.push_back({"copy-of-v00", bytesOf(0)});
    manyThenCopies.push_back({QStringLiteral("copy-of-v%1").arg(many - 1), bytesOf(many - 1)});
    manyThenCopies.push_back({"another-copy-of-v00", bytesOf(0)});
    std::vector<File> copyFirst{{"a", bytesOf(0)}, {"b", bytesOf(0)}};
    copyFirst.insert(copyFirst.end(), manyContents.begin() + 1, manyContents.end());
    copyFirst.push_back({"c", bytesOf(0)});
    const std::vector<Case> cases{
        {"alike at both ends, different in the middle", {{"a", bytesOf(0)}, {"b", bytesOf(1)}}, {}},
        {"a copy, a file alike at both ends, another copy",
         {{"a", bytesOf(0)}, {"b", bytesOf(1)}, {"c", bytesOf(0)}, {"d", bytesOf(0)}},
         {{"a", "c", "d"}}},
        {"a file that grew since the walk took its size",
         {{"a", bytesOf(0)}, {"grown", bytesOf(0) + "more", quint64(kSize)}, {"b", bytesOf(0)}},
         {{"a", "b"}}},
        {"a founder that grew since the walk took its size",
         {{"grown", bytesOf(0) + "more", quint64(kSize)}, {"a", bytesOf(0)}, {"b", bytesOf(0)}},
         {{"a", "b"}}},
        {"a file that shrank since the walk took its size",
         {{"a", bytesOf(0)}, {"shrunk", bytesOf(0).left(kSize - 1), quint64(kSize)}},
         {}},
        {"more different contents than are compared one by one",
         manyThenCopies,
         {{"v00", "copy-of-v00", "another-copy-of-v00"},
          {QStringLiteral("v%1").arg(many - 1), QStringLiteral("copy-of-v%1").arg(many - 1)}}},
        {"a group made before its prefix turned to hashing grows after it", copyFirst, {{"a", "b", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree fx;
        auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
        VTRLDuplicateFilesEvaluator evaluator(context);
        QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
        for (const File& file : c.files) {
            const QByteArray path = QFile::encodeName(fx.writeFile(fx.base() + "/" + file.name, file.bytes));
            made += evaluator.evaluateFileWithPath(std::string_view(path.constData(), size_t(path.size())),
                                                   file.statedSize.value_or(quint64(file.bytes.size())));
        }
        serveWhatIsQueued();
        std::vector<QStringList> groups;
        for (const auto& group : made) {
            QStringList names;
            for (const auto& member : group->duplicates())
                names.append(member->url().fileName());
            names.sort();
            groups.push_back(names);
        }
        std::vector<QStringList> expected = c.expected;
        for (QStringList& names : expected)
            names.sort();
        EXPECT_EQ(groups, expected);
        context->hashMap().clear();
    }
}

TEST(VTRLDuplicateFilesSearchContext, StoredPathsReadBackAsGiven)
{
    // Folders come back after others (a walk returns to a folder after its subfolders),
    // a file may sit at the root, have no folder at all, or lie in a folder longer than a
    // block of the store.
    const std::string deep = "/" + std::string(300 * 1024, 'd');
    const std::vector<std::string> paths = {
        "/home/anna/Pictures/a.jpg",
        "/home/anna/Pictures/2024/b.jpg",
        "/home/anna/Pictures/c.jpg",
        "/home/anna/Pictures/2024/d.jpg",
        "/e",
        "f",
        "/home/anna/Pictures/", // no name
        deep + "/g",
        "/home/anna/Pictures/h.jpg",
    };
    VTRLDuplicateFilesSearchContext context;
    std::vector<VTRLDuplicateFilesSearchContext::StoredPath> stored;
    for (const std::string& path : paths)
        stored.push_back(context.storePath(path));
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(context.storedPath(stored[i]), paths[i]) << i;
}

TEST(VTRLDuplicateFilesSearchContext, LonePrefixesAreFoundOnceWhateverWasTakenAroundThem)
{
    // Prefixes that share their hash (the same size and first digest bytes) crowd into
    // neighbouring slots; taking one must leave the others reachable, across the table's
    // growth and its wrap-around.
    using Context = VTRLDuplicateFilesSearchContext;
    Context context;
    std::vector<Context::FilePrefix> prefixes;
    std::vector<Context::StoredPath> paths;
    for (int i = 0; i < 6000; ++i) {
        Context::FilePrefix prefix;
        prefix.size = quint64(i % 7 == 0 ? 4096 : i);
        prefix.digest[0] = static_cast<unsigned char>(i % 7 == 0 ? 1 : i);
        prefix.digest[7] = static_cast<unsigned char>(i);
        prefix.digest[6] = static_cast<unsigned char>(i >> 8);
        prefixes.push_back(prefix);
        paths.push_back(context.storePath("/f/" + std::to_string(i)));
        ASSERT_EQ(context.lonePrefixes().take(prefix), nullptr) << i;
        context.keepLonePrefix(prefix, paths.back());
    }
    EXPECT_EQ(context.lonePrefixes().size(), prefixes.size());
    std::vector<size_t> order(prefixes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 2654435761u) % order.size(); // a fixed shuffle (6000 and the factor are coprime)
    for (size_t n = 0; n < order.size() / 2; ++n) {
        const size_t i = order[n];
        EXPECT_EQ(context.lonePrefixes().take(prefixes[i]), paths[i]) << i;
        EXPECT_EQ(context.lonePrefixes().take(prefixes[i]), nullptr) << "taken once: " << i;
    }
    for (size_t n = order.size() / 2; n < order.size(); ++n)
        EXPECT_EQ(context.lonePrefixes().take(prefixes[order[n]]), paths[order[n]]) << order[n];
    EXPECT_EQ(context.lonePrefixes().size(), 0u);
}
