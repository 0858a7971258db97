#include "FixtureWriter.h"
#include "Reach.h"
#include "Session.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>

namespace {
/* Where 0 or more, how many allocations succeed before one fails, once. */
std::atomic<long> AllocationsLeft{-1};
} // namespace

void *operator new(std::size_t size)
{
    const long left = AllocationsLeft.load();
    if (left == 0) {
        AllocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (left > 0)
        AllocationsLeft = left - 1;
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

/*
 * The steps of a session over a store: reloads in place after random edits and after
 * saves caught half written, of another size, and after Load maps emptied the store; after
 * each, the store and the changes are what a fresh load and a full comparison say.
 */
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void reloadsAgreeWithAFreshLoad_data();
    void reloadsAgreeWithAFreshLoad();
    void aFailedReloadChangesNothing();
    void aReloadOfAnotherSizeStartsAfresh();
    void aReloadShortOfMemoryChangesNothing_data();
    void aReloadShortOfMemoryChangesNothing();
    void theFindFollowsEveryStep_data();
    void theFindFollowsEveryStep();
    void oneReachByTheSessionsRules();
};

namespace {

struct TEditor {
    std::mt19937 Random;
    std::uint32_t Below(std::uint32_t n)
    {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(Random);
    }

    /* One to a few edits of every kind anywhere in the level, now and then the level as
     * it was opened again. */
    void Edit(TLevel &level, const TLevel &opened)
    {
        const std::uint32_t segments = level.Count * level.Count;
        for (std::uint32_t edits = 1 + Below(4); edits > 0; --edits) {
            const std::size_t i = Below(segments);
            switch (Below(5)) {
            case 0:
                level.Segments[i][Below(512)] ^= std::uint8_t(1u << Below(8));
                level.SegmentTags[i] = 2;
                break;
            case 1:
                level.Info[i][Below(1024)] = std::uint8_t(Below(4));
                level.InfoTags[i] = 2;
                break;
            case 2:
                level.Waypoints[i].WP[Below(4)] = {std::uint8_t(Below(256)),
                                                   std::uint8_t(Below(256))};
                break;
            case 3:
                level.Waypoints[i].Extra[Below(3)] ^= std::uint8_t(1 + Below(255));
                break;
            default:
                level.Segments[i] = opened.Segments[i]; // one segment back as it was
                level.SegmentTags[i] = opened.SegmentTags[i];
                break;
            }
        }
    }
};

/* What a fresh load of the files gives. */
TMapStore Loaded(const TLevelPaths &paths)
{
    TMapStore store;
    LoadLevel(store, paths);
    return store;
}

} // namespace

void TestSession::reloadsAgreeWithAFreshLoad_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<uint>("seed");
    QTest::newRow("2 x 2") << 1 << 7u;
    QTest::newRow("4 x 4") << 2 << 11u;
    QTest::newRow("8 x 8") << 3 << 19u;
}

void TestSession::reloadsAgreeWithAFreshLoad()
{
    QFETCH(int, exponent);
    QFETCH(uint, seed);
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    TLevel opened = MixedLevel(exponent, seed);
    const TLevelPaths paths = WriteLevel(folder, opened);
    const TMapStore base = Loaded(paths);

    TMapStore store;
    TSession session(store);
    session.Open(paths);
    TEditor editor{std::mt19937(seed)};
    TLevel level = opened;
    QTemporaryDir shown; // the level as the last reload read it
    const std::string shownFolder = QFile::encodeName(shown.path()).toStdString();
    const TLevelPaths shownPaths = WriteLevel(shownFolder, opened);
    for (int round = 0; round < 60; ++round) {
        editor.Edit(level, opened);
        WriteLevel(folder, level);
        if (editor.Below(4) == 0) { // a save caught half written: a file cut at any byte
            const TLevelFile file = TLevelFile(editor.Below(3));
            TBytes bytes = FileOf(file, level);
            bytes.resize(editor.Below(std::uint32_t(bytes.size())));
            WriteFile(PathOf(paths, file), bytes);
            const std::vector<TSegmentChange> listed = session.Changes().List();
            QVERIFY_THROWS_EXCEPTION(ELevelError, session.Reload());
            // Exactly as the last reload left it: the level as it was then, its changes.
            QVERIFY2(SameStore(store, Loaded(shownPaths)),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(session.Changes().List() == listed);
            WriteLevel(folder, level);
        }
        // A followed save, or F5; now and then a Load maps cancelled first, the files as
        // they were when it emptied the store.
        const bool emptied = editor.Below(6) == 0;
        if (emptied) {
            session.Reload();
            session.Empty();
            QVERIFY(!session.OnView());
        }
        const TSession::TReloaded reloaded = session.Reload();
        QVERIFY(reloaded.BaseKept);
        QVERIFY(session.OnView());
        const TMapStore fresh = Loaded(paths);
        const QString where = QStringLiteral("round %1%2")
                                  .arg(round)
                                  .arg(emptied ? QStringLiteral(", after Load maps") : QString());
        QVERIFY2(SameStore(store, fresh), qPrintable(where));
        QVERIFY2(session.Changes().List() == CompareLevels(base, fresh).Changes, qPrintable(where));
        QVERIFY(session.Changes().Restarted.empty());
        WriteLevel(shownFolder, level);
    }
}

/* A reload that fails at any point leaves the store exactly as it was. */
void TestSession::aFailedReloadChangesNothing()
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const TLevel opened = MixedLevel(2, 5);
    const TLevelPaths paths = WriteLevel(folder, opened);
    TMapStore store;
    TSession session(store);
    session.Open(paths);
    TEditor editor{std::mt19937(3)};
    TLevel level = opened;
    for (int i = 0; i < 12; ++i)
        editor.Edit(level, opened);
    for (const TLevelFile file :
         {TLevelFile::SegmentMap, TLevelFile::Waypoints, TLevelFile::InfoMap}) {
        const TBytes whole = FileOf(file, level);
        for (const std::size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
            WriteLevel(folder, level);
            WriteFile(PathOf(paths, file),
                      TBytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
            QVERIFY_THROWS_EXCEPTION(ELevelError, session.Reload());
            QVERIFY(SameStore(store, StoreOf(opened)));
            QVERIFY(session.Changes().List().empty());
        }
    }
    WriteLevel(folder, level);
    session.Reload();
    QVERIFY(SameStore(store, Loaded(paths)));
    QVERIFY(!session.Changes().List().empty());
}

void TestSession::aReloadOfAnotherSizeStartsAfresh()
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const TLevelPaths paths = WriteLevel(folder, MixedLevel(1, 2));
    TMapStore store;
    TSession session(store);
    session.Open(paths);
    const TLevel larger = MixedLevel(2, 2);
    WriteLevel(folder, larger);
    const TSession::TReloaded reloaded = session.Reload();
    QVERIFY(!reloaded.BaseKept);
    QVERIFY(reloaded.Resized);
    QCOMPARE(store.SegmentCount, 4u);
    QVERIFY(SameStore(store, Loaded(paths)));
    QVERIFY(session.Changes().List().empty());
    QCOMPARE(session.Changes().Restarted,
             std::string("The level is now 4 \u00d7 4 segments; the changes start again from it."));
}

void TestSession::aReloadShortOfMemoryChangesNothing_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::newRow("the first save since opening") << false;
    QTest::newRow("segments changed before") << true;
}

/* A save that rewrote every segment, reloaded where the memory runs short at each of the
 * reload's allocations in turn: the program's own words, and the level and its changes as
 * they were; then, with memory enough, the level as the files are. */
void TestSession::aReloadShortOfMemoryChangesNothing()
{
    QFETCH(bool, changedBefore);
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const TLevelPaths paths = WriteLevel(folder, MixedLevel(2, 5));
    const TMapStore base = Loaded(paths);
    TMapStore store;
    TSession session(store);
    session.Open(paths);
    if (changedBefore) {
        WriteLevel(folder, MixedLevel(2, 6));
        session.Reload();
    }
    const TMapStore onView = Loaded(paths);
    const std::vector<TSegmentChange> listed = session.Changes().List();
    WriteLevel(folder, MixedLevel(2, 7));
    int failures = 0;
    for (long allowed = 0;; ++allowed) {
        AllocationsLeft = allowed;
        try {
            session.Reload();
            AllocationsLeft = -1;
            break;
        } catch (const EMapError &e) {
            AllocationsLeft = -1;
            ++failures;
            QVERIFY2(std::string(e.what()).rfind("Not enough memory", 0) == 0, e.what());
            QVERIFY2(SameStore(store, onView), qPrintable(QStringLiteral("at %1").arg(allowed)));
            QVERIFY(session.Changes().List() == listed);
        } catch (const std::bad_alloc &) {
            AllocationsLeft = -1;
            QFAIL(qPrintable(QStringLiteral("a raw std::bad_alloc at allocation %1").arg(allowed)));
        }
    }
    QVERIFY(failures > 0);
    const TMapStore fresh = Loaded(paths);
    QVERIFY(SameStore(store, fresh));
    QVERIFY(session.Changes().List() == CompareLevels(base, fresh).Changes);
}

/* The find's matches are those of the level on view and its changes after every step that
 * changes either: no front end has to find them again. */
void TestSession::theFindFollowsEveryStep_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("changes and cells") << QStringLiteral("changed or set > 2000");
    // The reach is worked out again for each level the find looks at.
    QTest::newRow("the reach") << QStringLiteral("apart = 2 or blocked > 1 or unreached > 1700");
}

void TestSession::theFindFollowsEveryStep()
{
    QFETCH(QString, query);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const TLevelPaths paths = WriteLevel(folder, MixedLevel(2, 30));
    const TLevelPaths other = WriteLevel(folder + "/other", MixedLevel(2, 31));
    TMapStore store;
    TSession session(store);
    const std::string text = query.toStdString();
    session.Find(text);
    QVERIFY(session.Finding().Matches().empty()); // nothing on view yet
    auto expected = [&] {
        if (!session.OnView())
            return std::vector<TSegmentPos>{};
        const std::vector<std::uint8_t> changed =
            ChangedFlags(store.SegmentCount, session.Changes().List());
        const std::optional<TReach> reach = WorkOutReach(store, {});
        return FindSegments(store, TQuery(text), changed.data(), &*reach);
    };
    const std::function<void()> steps[] = {
        [&] { session.Open(paths); },
        [&] {
            TLevel edited = MixedLevel(2, 30);
            edited.Waypoints[3].R1 ^= 1;
            edited.Segments[5][7] ^= 0xFF;
            edited.SegmentTags[5] = 2;
            WriteLevel(folder, edited);
            session.Reload(); // in place
        },
        [&] { session.CompareWith(other); },
        [&] {
            WriteLevel(folder, MixedLevel(3, 32));
            QVERIFY(session.Reload().Resized); // of another size
        },
        [&] { session.Empty(); },
        [&] { session.Reload(); }, // back after Load maps
    };
    int step = 0;
    for (const auto &run : steps) {
        run();
        QVERIFY2(session.Finding().Matches() == expected(), qPrintable(QString::number(step)));
        ++step;
    }
    QVERIFY(!session.Finding().Matches().empty());
    // A query that does not parse leaves the last one and its matches.
    const std::vector<TSegmentPos> before = session.Finding().Matches();
    QVERIFY_THROWS_EXCEPTION(EQueryError, session.Find("set >"));
    QVERIFY(session.Finding().HasQuery());
    QVERIFY(session.Finding().Matches() == before);
    session.Find(" ");
    QVERIFY(!session.Finding().HasQuery());
    QVERIFY(session.Finding().Matches().empty());
}

/* The find's reach quantities, the Reach window, F8 and the map read one reach: the
 * session's, by its rules, whoever worked it out; a step that writes the store lets it go. */
void TestSession::oneReachByTheSessionsRules()
{
    QTemporaryDir dir;
    const TLevelPaths paths =
        WriteLevel(QFile::encodeName(dir.path()).toStdString(), MixedLevel(2, 30));
    TMapStore store;
    TSession session(store);
    unsigned told = 0;
    session.Observe([&](unsigned changed) { told |= changed; });
    session.Open(paths);
    QVERIFY(!session.Reach()); // nobody asked for it
    const std::string text = "blocked > 0 or apart > 0 or unreached > 100";
    session.Find(text);
    QVERIFY(session.Reach()); // the find's, kept for everyone
    QCOMPARE(session.Reach()->Options, TReachOptions{});
    const auto byRules = [&](TReachOptions rules) {
        const std::optional<TReach> reach = WorkOutReach(store, rules);
        return FindSegments(store, TQuery(text), nullptr, &*reach);
    };
    QVERIFY(session.Finding().Matches() == byRules({}));
    bool differs = false;
    for (const TReachOptions rules :
         {TReachOptions{true, false}, TReachOptions{false, true}, TReachOptions{true, true}}) {
        told = 0;
        session.SetReachRules(rules);
        QCOMPARE(told, unsigned(RulesChanged | ReachChanged | FindChanged));
        QCOMPARE(session.Reach()->Options, rules);
        QVERIFY(session.Finding().Matches() == byRules(rules));
        differs = differs || session.Finding().Matches() != byRules({});
    }
    QVERIFY(differs); // the level is one whose findings the rules change

    // A reach a front end worked out: by other rules it is let go; with its cells' classes
    // it replaces one without, never the other way round.
    const TReachOptions rules{true, true};
    const std::shared_ptr<const TReach> plain = session.Reach();
    session.ReachWorkedOut(std::make_shared<const TReach>(*WorkOutReach(store, {})));
    QCOMPARE(session.Reach(), plain);
    const auto withCells = std::make_shared<const TReach>(*WorkOutReach(store, rules, {}, true));
    told = 0;
    session.ReachWorkedOut(withCells);
    QCOMPARE(session.Reach(), withCells);
    QCOMPARE(told, unsigned(ReachChanged));
    session.ReachWorkedOut(std::make_shared<const TReach>(*WorkOutReach(store, rules)));
    QCOMPARE(session.Reach(), withCells);

    // A reload lets it go; the find takes one by the rules again, and nothing else does.
    told = 0;
    session.Reload();
    QVERIFY(told & ReachChanged);
    QVERIFY(session.Reach() && session.Reach() != withCells);
    QCOMPARE(session.Reach()->Options, rules);
    QVERIFY(session.Finding().Matches() == byRules(rules));
    session.Find("set > 0");
    session.Reload();
    QVERIFY(!session.Reach());
}

QTEST_APPLESS_MAIN(TestSession)
#include "tst_session.moc"
