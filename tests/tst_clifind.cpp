/*
 * Runs the built program as a child process and compares its output, error text and exit status
 * with figures worked out beforehand. initTestCase writes three level folders into one temporary
 * directory, and the later tests read them. A function ending in _data fills a table of rows, and
 * Qt Test calls its partner once for each row, where QFETCH takes the columns by name. Each run
 * goes through Cli, which passes that directory to the child, so rows name a folder simply as
 * level or base. The last test checks a premise that some rows of the one before it depend on.
 */
#include "FixtureWriter.h"
#include "TestSupport.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <unistd.h>

/*
 * corvane-cli find on a level whose figures are known by construction (the language itself
 * is tested in tst_query): what it prints for a match and for none, as text and as JSON
 * Lines, and its exit statuses, which are grep's.
 */
class TestCliFind : public QObject {
    Q_OBJECT

private slots:
    // Qt Test knows this slot by its name and calls it once, before the first test; if it fails,
    // the tests are not run.
    void initTestCase();
    void listsTheMatches_data();
    void listsTheMatches();
    void refusals_data();
    void refusals();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void theLargeOutputIsLarge();

private:
    /* Runs find; stdoutFile, where given, is its standard output, and setUp runs in the
     * child just before the program starts. */
    TRun Cli(QStringList arguments, const QString &stdoutFile = QString(),
             const std::function<void()> &setUp = {});
    // An absolute path, for writing from the test's own process; it creates nothing.
    QString Folder(const QString &name) const { return Dir.filePath(name); }

    // Removed from the disk with all it holds when the test object is destroyed.
    QTemporaryDir Dir;
};

namespace {

/* The base differs from the level in segments (1, 2) and (3, 0) only. */
constexpr std::size_t ChangedInBase[] = {2 * 4 + 1, 0 * 4 + 3};

// A failed QVERIFY returns from this helper only, not from its caller: the failure is recorded,
// the level is not written, and initTestCase goes on.
void Write(const QString &folder, const TLevel &level)
{
    QVERIFY(QDir().mkpath(folder));
    WriteLevel(QFile::encodeName(folder).toStdString(), level);
}

/* A JSON Lines table of every segment's set cells, as "set >= 0" gives it. */
QByteArray SetTable()
{
    QByteArray table;
    // The test comes before the decrement, so y takes 3, 2, 1, 0 and the unsigned counter never
    // wraps inside the body. That puts the top row first, the order in which find lists its
    // matches.
    for (std::uint32_t y = 4; y-- > 0;)
        for (std::uint32_t x = 0; x < 4; ++x)
            table += QStringLiteral("{\"segment\":[%1,%2],\"set\":%3}\n")
                         .arg(x)
                         .arg(y)
                         .arg(TCountedSegment{x, y, 4 * y + x}.Set())
                         .toUtf8();
    // A count is never below 0, so all 16 segments match.
    return table + "{\"summary\":true,\"matches\":16,\"segments\":16}\n";
}

} // namespace

void TestCliFind::initTestCase()
{
    QVERIFY(Dir.isValid());
    const TLevel level = CountedLevel();
    TLevel base = level;
    // An index is 4 * y + x, so 9 is segment (1, 2) and 3 is segment (3, 0). The XOR flips the bit
    // whichever way it stood, so both segments are sure to differ from the level's.
    for (const std::size_t i : ChangedInBase)
        base.Segments[i][100] ^= 0x10;
    Write(Folder(QStringLiteral("level")), level);
    Write(Folder(QStringLiteral("base")), base);
    // Exponent 3 gives 8 segments a side, 64 in all. It serves twice: as a base whose size does
    // not fit the level, and as the source of an output too long for one buffer.
    Write(Folder(QStringLiteral("larger")), EmptyLevel(3));
}

// The list is taken by value, so putting the subcommand in front leaves the caller's row as it
// was.
TRun TestCliFind::Cli(QStringList arguments, const QString &stdoutFile,
                      const std::function<void()> &setUp)
{
    arguments.prepend(QStringLiteral("find"));
    return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), arguments, Dir.path(), WithoutDisplay(),
                    stdoutFile, setUp);
}

// The status follows the matches, not the format: 0 with at least one match and 1 with none, even
// though the summary line is printed in both cases.
void TestCliFind::listsTheMatches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("status");
    QTest::newRow("one") << QStringList{"level", "set = 4096"}
                         << QByteArray("segment 3, 3\n1 of 16 segments match\n") << 0;
    QTest::newRow("none") << QStringList{"level", "set > 4096"}
                          << QByteArray("0 of 16 segments match\n") << 1;
    // Reading order: the top row first, each left to right.
    QTest::newRow("reading order")
        << QStringList{"level", "wp1 = 1 and (y = 0 or y = 3)"}
        << QByteArray("segment 1, 3\nsegment 3, 3\nsegment 1, 0\nsegment 3, 0\n"
                      "4 of 16 segments match\n")
        << 0;
    // A JSON line carries the quantities in the order the query first names them, and one named
    // twice, as u1 is here, appears once.
    QTest::newRow("json, the quantities named")
        << QStringList{"--json", "level", "u1 >= 14 and r2 = 7 and u1 > 0"}
        << QByteArray("{\"segment\":[2,3],\"u1\":14,\"r2\":7}\n"
                      "{\"segment\":[3,3],\"u1\":15,\"r2\":7}\n"
                      "{\"summary\":true,\"matches\":2,\"segments\":16}\n")
        << 0;
    // The option may also stand after the level and the query.
    QTest::newRow("json, a table of every segment")
        << QStringList{"level", "set >= 0", "--json"} << SetTable() << 0;
    QTest::newRow("json, none") << QStringList{"--json", "level", "used & 0x100 != 0"}
                                << QByteArray("{\"summary\":true,\"matches\":0,\"segments\":16}\n")
                                << 1;
    // The two segments are those whose bit initTestCase flipped in the base.
    QTest::newRow("changed") << QStringList{"level", "changed = 1", "--compare", "base"}
                             << QByteArray("segment 1, 2\nsegment 3, 0\n2 of 16 segments match\n")
                             << 0;
    QTest::newRow("changed, json")
        << QStringList{"--compare=base", "--json", "level", "changed != 0 and x > 2"}
        << QByteArray("{\"segment\":[3,0],\"changed\":1,\"x\":3}\n"
                      "{\"summary\":true,\"matches\":1,\"segments\":16}\n")
        << 0;
    // The level serves as its own base, so no segment can differ and the status is 1.
    QTest::newRow("no change against itself")
        << QStringList{"level", "changed = 1", "--compare", "level"}
        << QByteArray("0 of 16 segments match\n") << 1;
    // The query as people type it from memory means what it means in words.
    QTest::newRow("reading order, typed with && || ==")
        << QStringList{"level", "wp1 && (y == 0 || y == 3)"}
        << QByteArray("segment 1, 3\nsegment 3, 3\nsegment 1, 0\nsegment 3, 0\n"
                      "4 of 16 segments match\n")
        << 0;
    // x == y leaves the diagonal, where u1 is 0, 5, 10 and 15; the negated 9 >= u1 then keeps 10
    // and 15. Segment (3, 3) comes first because its row is higher.
    QTest::newRow("json, a quantity on each side")
        << QStringList{"--json", "level", "x == y && !(9 >= u1)"}
        << QByteArray("{\"segment\":[3,3],\"x\":3,\"y\":3,\"u1\":15}\n"
                      "{\"segment\":[2,2],\"x\":2,\"y\":2,\"u1\":10}\n"
                      "{\"summary\":true,\"matches\":2,\"segments\":16}\n")
        << 0;
    // A bare name holds where its value is not 0. Of the changed segments (1, 2) and (3, 0), only
    // the second has x above 2.
    QTest::newRow("changed alone") << QStringList{"level", "changed && x > 2", "--compare", "base"}
                                   << QByteArray("segment 3, 0\n1 of 16 segments match\n") << 0;
    // With the three files named by options there is no folder argument, so the query is the only
    // positional one.
    QTest::newRow("file by file") << QStringList{"--segment-map",
                                                 "level/Infantry1Level0Map.raw",
                                                 "--waypoints",
                                                 "level/Infantry.raw",
                                                 "--info-map",
                                                 "level/InfantryInfo.raw",
                                                 "info1 = 192 and info2 = 0"}
                                  << QByteArray("segment 3, 0\n1 of 16 segments match\n") << 0;
}

// The error text is compared first, so when a run fails the report shows the program's own message
// and not just a missing output.
void TestCliFind::listsTheMatches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(int, status);
    const TRun run = Cli(arguments);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Status, status);
}

void TestCliFind::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("err"); // the whole of it, or where it ends with "…", its start
    // Positions count from 1. The query has 5 characters, so the number missing at its end is
    // reported at 6.
    QTest::newRow("malformed query")
        << QStringList{"level", "set >"}
        << QByteArray("corvane-cli: query \"set >\": at 6: expected a number after \">\"\n");
    QTest::newRow("a comparison with no right side")
        << QStringList{"level", "info1 > info0 && info1 >"}
        << QByteArray("corvane-cli: query \"info1 > info0 && info1 >\": at 25: expected a "
                      "number after \">\"\n");
    QTest::newRow("unknown name")
        << QStringList{"level", "sets > 0"}
        << QByteArray("corvane-cli: query \"sets > 0\": at 1: unknown name \"sets\"; the names are "
                      "x, y, set, info0, info1, info2, info3, wp1, wp2, wp3, wp4, u1, u2, r1, r2, "
                      "used, changed, blocked, apart, unreached\n");
    // The position counts the characters as typed, not as printed: the escape is the 7th, although
    // the line feed before it takes four characters in the message. Control characters are spelt
    // out, so they cannot act on the terminal.
    QTest::newRow("a line feed and an escape")
        << QStringList{"level", "x\n< 2 \x1b[31m"}
        << QByteArray("corvane-cli: query \"x\\x0A< 2 \\x1B[31m\": at 7: \"\\x1B\" has no meaning "
                      "in a query; the operators are = != < <= > >= & and the words not, and, "
                      "or\n");
    QTest::newRow("changed without a base")
        << QStringList{"level", "changed = 1"}
        << QByteArray("corvane-cli: the query names changed, which needs a base: give "
                      "--compare BASE.\n");
    // What follows the blank line is not compared, so its wording can change without touching this
    // row.
    QTest::newRow("no query") << QStringList{"level"}
                              << QByteArray("corvane-cli: find takes LEVEL QUERY: a level's "
                                            "folder and a query such as \"set > 0\".\n\n…");
    QTest::newRow("two levels") << QStringList{"level", "base", "x = 0"}
                                << QByteArray("corvane-cli: find takes LEVEL QUERY…");
    QTest::newRow("two bases")
        << QStringList{"level", "x = 0", "--compare", "base", "--compare", "base"}
        << QByteArray("corvane-cli: --compare takes one base; it was given 2 times.\n\n…");
    QTest::newRow("level does not load") << QStringList{"missing", "x = 0"}
                                         << QByteArray("corvane-cli: missing: No such file or "
                                                       "directory\n");
    QTest::newRow("base does not load")
        << QStringList{"level", "x = 0", "--compare", "missing"}
        << QByteArray("corvane-cli: base missing: No such file or directory\n");
    QTest::newRow("base of another size")
        << QStringList{"level", "changed = 1", "--compare", "larger"}
        << QByteArray("corvane-cli: Different in size: the base is 8 \u00d7 8 segments, the "
                      "level 4 \u00d7 4 segments; changed needs the same size.\n");
}

// A refusal prints nothing on standard output, so a reader of a pipe does not take part of a
// result for the whole.
void TestCliFind::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, err);
    const TRun run = Cli(arguments);
    QCOMPARE(run.Status, 2);
    QCOMPARE(run.Out, QByteArray());
    // qstrlen counts bytes, and the mark takes three of them in UTF-8, so chopping one character
    // would leave a broken tail that matches nothing.
    if (err.endsWith("…"))
        QVERIFY2(run.Err.startsWith(err.chopped(int(qstrlen("…")))), run.Err.constData());
    else
        QCOMPARE(run.Err, err);
}

// Lets a table column hold a function. It specialises a Qt template, so it has to stand outside
// the unnamed namespace and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

/* A query whose JSON Lines name every quantity it can: near 10 KB for the larger level's
 * 64 segments, more than the standard library holds before it writes. */
const QString EveryQuantity = QStringLiteral(
    "x >= 0 and y >= 0 and set >= 0 and info0 >= 0 and info1 >= 0 and info2 >= 0 and info3 >= 0 "
    "and wp1 >= 0 and wp2 >= 0 and wp3 >= 0 and wp4 >= 0 and u1 >= 0 and u2 >= 0 and r1 >= 0 "
    "and r2 >= 0 and used >= 0");

} // namespace

// The small output fits in the buffer, so its error can surface only when the buffer is flushed at
// the end; the large one already fails while lines are being written. An empty setUp means nothing
// is done in the child beforehand.
void TestCliFind::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<std::function<void()>>("setUp");
    QTest::addColumn<int>("error");
    const QStringList small{QStringLiteral("level"), QStringLiteral("set >= 0")};
    const QStringList large{QStringLiteral("--json"), QStringLiteral("larger"), EveryQuantity};
    const std::function<void()> closed = [] { ::close(STDOUT_FILENO); };
    // With the read end closed before the program starts, the first write fails. SIGPIPE would
    // kill the program at that point; an ignored signal stays ignored across exec, so the write
    // returns EPIPE instead. Should the pipe not open, the child leaves with 99, which the test
    // cannot mistake for the expected 2.
    const std::function<void()> pipeWithoutReader = [] {
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(99);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        ::signal(SIGPIPE, SIG_IGN);
    };
    // A Linux device that accepts being opened and fails each write with ENOSPC.
    const QString full = QStringLiteral("/dev/full");
    QTest::newRow("a full disk") << small << full << std::function<void()>() << ENOSPC;
    QTest::newRow("a full disk, past what is held")
        << large << full << std::function<void()>() << ENOSPC;
    QTest::newRow("closed") << small << QString() << closed << EBADF;
    QTest::newRow("closed, past what is held") << large << QString() << closed << EBADF;
    QTest::newRow("a pipe nobody reads, SIGPIPE ignored, past what is held")
        << large << QString() << pipeWithoutReader << EPIPE;
}

/* The reason is the first the system gave, however much was written before it. */
void TestCliFind::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdoutFile);
    QFETCH(std::function<void()>, setUp);
    QFETCH(int, error);
    const TRun run = Cli(arguments, stdoutFile, setUp);
    QCOMPARE(run.Status, 2); // trouble, never "none matches"
    // The wording comes from the C library for the row's error number, so it is not fixed here. A
    // later failure, such as one on closing, must not replace that number.
    QCOMPARE(QString::fromUtf8(run.Err),
             QStringLiteral("corvane-cli: cannot write the output to standard output: %1\n")
                 .arg(QString::fromUtf8(std::strerror(error))));
}

/* The large output really is past what the standard library holds. */
void TestCliFind::theLargeOutputIsLarge()
{
    // If the output shrank below the buffer, the rows named "past what is held" would still pass
    // but would test the same path as the small ones.
    const TRun run = Cli({QStringLiteral("--json"), QStringLiteral("larger"), EveryQuantity});
    QCOMPARE(run.Status, 0);
    QVERIFY2(run.Out.size() > BUFSIZ, QByteArray::number(run.Out.size()).constData());
}

// The class is declared in this source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestCliFind)
#include "tst_clifind.moc"
