/*
 * Puts find queries to a small square level and compares the segments they select with the same
 * condition written as a C++ lambda. Each matching query takes two routes, a search of the
 * finished store and a collector fed row by row, and both must give the same list in the same
 * order. Refused queries are checked to the letter, message and position together. The remaining
 * tests cover which quantities a query names, the flags behind the changed quantity and the way
 * messages spell out awkward bytes. Tests that need the level build it afresh, so no state passes
 * between them.
 */
#include "FixtureWriter.h"
#include "Query.h"
#include "ShownText.h"

#include <QtTest>

#include <functional>

/* The find query language against a level whose every figure is known by construction. */
namespace {

// The side of the level: N * N makes 16 segments, numbered 0 to 15. Where writes this 4 out as a
// digit, so the two have to change together.
constexpr std::uint32_t N = 4;

/* What CountedLevel holds, and which of its segments count as changed here. */
struct TKnown : TCountedSegment {
    bool Changed() const { return I % 5 == 0; }
};

TMapStore KnownStore()
{
    return StoreOf(CountedLevel());
}

// One flag per segment, row after row from y = 0, so the flag of x,y stands at y * N + x. Segment
// 2,1 has flag 6, for example.
std::vector<std::uint8_t> KnownChanged()
{
    std::vector<std::uint8_t> changed(N * N);
    for (std::uint32_t i = 0; i < N * N; ++i)
        changed[i] = TKnown{{i % N, i / N, i}}.Changed() ? 1 : 0;
    return changed;
}

/* The segments where holds is true, in reading order, as "x,y" words. */
QString Where(const std::function<bool(const TKnown &)> &holds)
{
    QStringList found;
    // The top row, with the highest y, comes first. The test happens before the decrement, so y
    // runs 3, 2, 1, 0 in the body and the unsigned counter ends the loop without a wrapped value
    // being used. For x = 2 the result is "2,3 2,2 2,1 2,0".
    for (std::uint32_t y = N; y-- > 0;)
        for (std::uint32_t x = 0; x < N; ++x)
            if (holds(TKnown{{x, y, 4 * y + x}}))
                found << QStringLiteral("%1,%2").arg(x).arg(y);
    return found.join(QLatin1Char(' '));
}

// Keeps the order in which the segments were found and uses the same word form as Where, so
// comparing the two strings checks the order as well as the selection. No match gives an empty
// string on both sides.
QString Text(const std::vector<TSegmentPos> &found)
{
    QStringList words;
    for (const TSegmentPos at : found)
        words << QStringLiteral("%1,%2").arg(at.X).arg(at.Y);
    return words.join(QLatin1Char(' '));
}

} // namespace

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void matchesWhatTheLevelHolds_data();
    void matchesWhatTheLevelHolds();
    void namesEachQuantityOnceInOrder();
    void namesQuantitiesOnEitherSide();
    void refusesWhatIsNotAQuery_data();
    void refusesWhatIsNotAQuery();
    void changedFlagsFromAComparison();
    void messagesSpellOutWhatATerminalWouldNotShow_data();
    void messagesSpellOutWhatATerminalWouldNotShow();
};

// The expected text is worked out here, while the table is being filled, so a row stores only two
// strings. The lambdas parenthesise fully wherever C++ would bind differently from the query
// language.
void TestQuery::matchesWhatTheLevelHolds_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    using K = const TKnown &;
    // Each quantity.
    QTest::newRow("x") << "x = 2" << Where([](K k) { return k.X == 2; });
    QTest::newRow("y") << "y = 0" << Where([](K k) { return k.Y == 0; });
    QTest::newRow("set") << "set = 4096" << Where([](K k) { return k.Set() == 4096; });
    QTest::newRow("set none") << "set = 0" << Where([](K k) { return k.Set() == 0; });
    QTest::newRow("info0") << "info0 < 700" << Where([](K k) { return k.Info(0) < 700; });
    QTest::newRow("info1") << "info1 = 128" << Where([](K k) { return k.Info(1) == 128; });
    QTest::newRow("info2") << "info2 > 0" << Where([](K k) { return k.Info(2) > 0; });
    QTest::newRow("info3") << "info3 >= 160" << Where([](K k) { return k.Info(3) >= 160; });
    // w is captured by value, and comparing with 0 selects the segments that lack the waypoint;
    // the bare rows further down cover the opposite case for wp1, wp3 and wp4.
    for (int w = 1; w <= 4; ++w)
        QTest::addRow("wp%d", w) << QStringLiteral("wp%1 = 0").arg(w)
                                 << Where([w](K k) { return !k.Wp(w); });
    QTest::newRow("u1") << "u1 <= 3" << Where([](K k) { return k.U1() <= 3; });
    QTest::newRow("u2") << "u2 = 250" << Where([](K k) { return k.U2() == 250; });
    QTest::newRow("r1") << "r1 = 0x30" << Where([](K k) { return k.R1() == 0x30; });
    // Expects no match at all, which means that r2 is 7 in every segment of the level.
    QTest::newRow("r2") << "r2 != 7" << QString();
    QTest::newRow("used") << "used = 0x11" << Where([](K k) { return k.Used() == 0x11; });
    QTest::newRow("changed") << "changed = 1" << Where([](K k) { return k.Changed(); });
    // Each operator, at and around one value.
    QTest::newRow("=") << "u1 = 5" << Where([](K k) { return k.U1() == 5; });
    QTest::newRow("!=") << "u1 != 5" << Where([](K k) { return k.U1() != 5; });
    QTest::newRow("<") << "u1 < 5" << Where([](K k) { return k.U1() < 5; });
    QTest::newRow("<=") << "u1 <= 5" << Where([](K k) { return k.U1() <= 5; });
    QTest::newRow(">") << "u1 > 5" << Where([](K k) { return k.U1() > 5; });
    QTest::newRow(">=") << "u1 >= 5" << Where([](K k) { return k.U1() >= 5; });
    // Masks.
    QTest::newRow("mask") << "used & 0x80 != 0"
                          << Where([](K k) { return (k.Used() & 0x80) != 0; });
    // The mask keeps the low two bits, so u1 values such as 1, 5 and 9 all match.
    QTest::newRow("mask equal") << "u1 & 3 = 1" << Where([](K k) { return (k.U1() & 3) == 1; });
    // Masks may be decimal: 48 is 0x30, so an r1 of 0x30 gives 48, which passes the test against
    // 32.
    QTest::newRow("mask decimal") << "r1&48>=32" << Where([](K k) { return (k.R1() & 48) >= 32; });
    // Precedence: not over and over or; parentheses over all.
    QTest::newRow("and over or") << "x = 0 or x = 1 and y = 3"
                                 << Where([](K k) { return k.X == 0 || (k.X == 1 && k.Y == 3); });
    QTest::newRow("parentheses") << "(x = 0 or x = 1) and y = 3"
                                 << Where([](K k) { return (k.X == 0 || k.X == 1) && k.Y == 3; });
    // Here not covers x = 0 alone, leaving 1,1, 2,1 and 3,1. Over the parentheses in the next row
    // it excludes only 0,1 and leaves fifteen segments.
    QTest::newRow("not over and") << "not x = 0 and y = 1"
                                  << Where([](K k) { return k.X != 0 && k.Y == 1; });
    QTest::newRow("not of parentheses")
        << "not (x = 0 and y = 1)" << Where([](K k) { return !(k.X == 0 && k.Y == 1); });
    QTest::newRow("not not") << "not not wp1 = 1" << Where([](K k) { return k.Wp(1); });
    QTest::newRow("border") << "(x < 1 or x > 2) and set > 0"
                            << Where([](K k) { return (k.X < 1 || k.X > 2) && k.Set() > 0; });
    QTest::newRow("nested") << "((u1 > 2) and ((u1 < 6)))"
                            << Where([](K k) { return k.U1() > 2 && k.U1() < 6; });
    // Spelling: spaces free, any case.
    QTest::newRow("no spaces") << "x=1 and(y>=2)or(x<1)"
                               << Where([](K k) { return (k.X == 1 && k.Y >= 2) || k.X < 1; });
    QTest::newRow("case") << "SET > 0 AND Not Wp2 = 1"
                          << Where([](K k) { return k.Set() > 0 && !k.Wp(2); });
    QTest::newRow("tabs and newlines")
        << "\tx = 3\n or\r\ny = 3 " << Where([](K k) { return k.X == 3 || k.Y == 3; });
    QTest::newRow("hex capitals") << "used = 0XFF" << Where([](K k) { return k.Used() == 0xFF; });
    // The largest number a query accepts, 2 to the power of 32 less one. One more is refused, as
    // the "too large" row of the refusals shows.
    QTest::newRow("largest number") << "set < 4294967295" << Where([](K) { return true; });
    // As people type it from memory: C's operators for the words, with the words' binding.
    QTest::newRow("double equals") << "u1 == 5" << Where([](K k) { return k.U1() == 5; });
    QTest::newRow("&&") << "x = 0 && y = 1" << Where([](K k) { return k.X == 0 && k.Y == 1; });
    QTest::newRow("||") << "x = 0 || y = 3" << Where([](K k) { return k.X == 0 || k.Y == 3; });
    QTest::newRow("&& over ||") << "x = 0 || x = 1 && y = 3"
                                << Where([](K k) { return k.X == 0 || (k.X == 1 && k.Y == 3); });
    // The ! takes the whole comparison, just as not does, but stops before &&. The result is again
    // 1,1, 2,1 and 3,1.
    QTest::newRow("! over a comparison")
        << "!x = 0 && y = 1" << Where([](K k) { return k.X != 0 && k.Y == 1; });
    QTest::newRow("! of parentheses")
        << "!(x = 0 || y = 1)" << Where([](K k) { return !(k.X == 0 || k.Y == 1); });
    // Symbols and words share one set of levels: && and the word and bind equally, both tighter
    // than ||. The ! covers y<1, which turns it into y >= 1.
    QTest::newRow("! and the words mixed")
        << "x=1&&(y>=2)||!y<1 and not X == 2"
        << Where([](K k) { return (k.X == 1 && k.Y >= 2) || (k.Y >= 1 && k.X != 2); });
    // The two characters must be read as one operator even with no space around them. Written
    // apart, as "x ! = 0", they are refused.
    QTest::newRow("!= is not ! then =") << "x!=0" << Where([](K k) { return k.X != 0; });
    // A quantity alone is one other than 0, wherever a term may stand.
    QTest::newRow("bare") << "wp1" << Where([](K k) { return k.Wp(1); });
    QTest::newRow("bare count") << "info2" << Where([](K k) { return k.Info(2) != 0; });
    QTest::newRow("bare position") << "X" << Where([](K k) { return k.X != 0; });
    QTest::newRow("not bare") << "not changed" << Where([](K k) { return !k.Changed(); });
    QTest::newRow("! bare") << "!changed" << Where([](K k) { return !k.Changed(); });
    QTest::newRow("!! bare") << "!!wp3" << Where([](K k) { return k.Wp(3); });
    // A bare name can end at a keyword, with no operator after it. The grouping is (wp1 and not
    // wp2) or changed.
    QTest::newRow("bare among and, or")
        << "wp1 and not wp2 or changed"
        << Where([](K k) { return (k.Wp(1) && !k.Wp(2)) || k.Changed(); });
    QTest::newRow("bare in parentheses")
        << "(wp3) && (set)" << Where([](K k) { return k.Wp(3) && k.Set() != 0; });
    QTest::newRow("bare before a comparison")
        << "wp4 || u1 < 2" << Where([](K k) { return k.Wp(4) || k.U1() < 2; });
    // A quantity on either side: the two figures of the one segment compared.
    QTest::newRow("two counts") << "info1 > info0"
                                << Where([](K k) { return k.Info(1) > k.Info(0); });
    // Selects the diagonal 3,3 2,2 1,1 0,0, a result that no comparison with one fixed number
    // could give.
    QTest::newRow("name for number") << "x = y" << Where([](K k) { return k.X == k.Y; });
    QTest::newRow("two positions, <=") << "x <= y" << Where([](K k) { return k.X <= k.Y; });
    QTest::newRow("two waypoints") << "wp1 == wp2" << Where([](K k) { return k.Wp(1) == k.Wp(2); });
    // A mask belongs to the quantity just before it, so only info3 is masked here and u1 is
    // compared whole.
    QTest::newRow("a byte and a count")
        << "u1 >= info3 & 0x30" << Where([](K k) { return k.U1() >= (k.Info(3) & 0x30); });
    QTest::newRow("mask against a quantity")
        << "set & 0xFF = used" << Where([](K k) { return (k.Set() & 0xFF) == k.Used(); });
    QTest::newRow("masks on both sides")
        << "u2 & 7 > u1 & 7" << Where([](K k) { return (k.U2() & 7) > (k.U1() & 7); });
    // Both figures have to be exactly 0 or 1 for this to agree with the lambda, which compares two
    // bools.
    QTest::newRow("changed against a waypoint")
        << "changed != wp1" << Where([](K k) { return k.Changed() != k.Wp(1); });
    // The sides keep their written order: 5 > u1 means u1 < 5. Swapping them without turning the
    // operator round would select the wrong segments.
    QTest::newRow("number first") << "5 > u1" << Where([](K k) { return 5 > k.U1(); });
    QTest::newRow("number first, <=") << "0x30 <= r1" << Where([](K k) { return 0x30 <= k.R1(); });
    QTest::newRow("number first, masked")
        << "1 = u1 & 3" << Where([](K k) { return (k.U1() & 3) == 1; });
}

void TestQuery::matchesWhatTheLevelHolds()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    const TMapStore store = KnownStore();
    const std::vector<std::uint8_t> changed = KnownChanged();
    const TQuery parsed(query.toStdString());
    // First route: the whole store is there before the search starts. The flags are passed as a
    // bare pointer, so changed has to outlive the calls that use it.
    QCOMPARE(Text(FindSegments(store, parsed, changed.data())), expected);
    // The same from the figures taken as a load reads the rows, file after file.
    TFigureCollector collector(parsed, store);
    for (std::uint32_t y = 0; y < N; ++y)
        collector.Row(y, store.Segments[y]);
    // All rows of one array are handed over before the next array starts. What a segment
    // contributes from the three arrays is therefore complete only after the last loop, and
    // Matches is asked after that.
    for (std::uint32_t y = 0; y < N; ++y)
        collector.Row(y, store.WaypointSegments[y]);
    for (std::uint32_t y = 0; y < N; ++y)
        collector.Row(y, store.InfoSegments[y]);
    QCOMPARE(Text(collector.Matches(changed.data())), expected);
}

void TestQuery::namesEachQuantityOnceInOrder()
{
    // set stands both outside and inside the parentheses but must be listed once, at the place of
    // its first mention.
    const TQuery query("set > 0 and (wp2 = 0 or set < 9) and info3 & 1 = 0 and used != 0");
    QCOMPARE(query.Named(),
             (std::vector<TQuantity>{TQuantity::Set, TQuantity::Wp2, TQuantity::Info3,
                                     TQuantity::Used}));
    QVERIFY(query.Names(TQuantity::Info3));
    QVERIFY(!query.Names(TQuantity::Info2));
    // The figures of one segment are those it holds.
    const TMapStore store = KnownStore();
    // The null pointer stands where the changed flags would go; this query does not name changed.
    const TFigures figures = SegmentFigures(store, {2, 1}, query, nullptr);
    // The third value must fit the first two: 4 * 1 + 2 is 6.
    const TKnown known{{2, 1, 6}};
    QCOMPARE(figures[std::size_t(TQuantity::Set)], known.Set());
    QCOMPARE(figures[std::size_t(TQuantity::Info3)], known.Info(3));
    QCOMPARE(figures[std::size_t(TQuantity::Wp2)], 1u);
    QCOMPARE(figures[std::size_t(TQuantity::Used)], known.Used());
}

void TestQuery::namesQuantitiesOnEitherSide()
{
    // The order is that of the text and not of the numbers in the names: info1 comes before info0,
    // although info0 appears on the right of a comparison whose left side is already listed. The !
    // before wp4 does not hide the name.
    const TQuery query("3 < info1 and info1 > info0 or used = set & 0xFF or !wp4");
    QCOMPARE(query.Named(),
             (std::vector<TQuantity>{TQuantity::Info1, TQuantity::Info0, TQuantity::Used,
                                     TQuantity::Set, TQuantity::Wp4}));
    // A quantity named only on the right is taken from the level all the same.
    const TMapStore store = KnownStore();
    const TFigures figures = SegmentFigures(store, {3, 3}, query, nullptr);
    const TKnown known{{3, 3, 15}};
    QCOMPARE(figures[std::size_t(TQuantity::Set)], known.Set());
    QCOMPARE(figures[std::size_t(TQuantity::Info0)], known.Info(0));
}

// Positions count from 1. Where the query ends too early, the position is one past its last
// character: "set >" has five characters and is refused at 6, and three spaces are refused at 4.
void TestQuery::refusesWhatIsNotAQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    // Every message about an unknown name ends with this list, so a new quantity has to be added
    // here at the same place as in the message.
    const QString names =
        QStringLiteral("x, y, set, info0, info1, info2, info3, wp1, wp2, wp3, "
                       "wp4, u1, u2, r1, r2, used, changed, blocked, apart, unreached");
    // The q in the raw string marks is needed because some messages contain a closing parenthesis
    // followed by a quote, which would end a plain raw string too soon.
    QTest::newRow("empty") << ""
                           << R"q(at 1: expected a name, "not" or "(")q";
    QTest::newRow("spaces only") << "   "
                                 << R"q(at 4: expected a name, "not" or "(")q";
    QTest::newRow("number missing") << "set >"
                                    << R"q(at 6: expected a number after ">")q";
    QTest::newRow("number missing inside") << "(set > ) or x = 1"
                                           << R"q(at 8: expected a number after ">")q";
    // A name alone would be a valid condition, but with a number after it the missing piece is
    // taken to be the operator. After a complete comparison, as in "x = 1 y = 2", the message asks
    // for "and" or "or" instead.
    QTest::newRow("operator missing")
        << "set 5"
        << R"q(at 5: expected one of =, !=, <, <=, >, >= after "set")q";
    QTest::newRow("lone !") << "set ! 5"
                            << R"q(at 5: expected one of =, !=, <, <=, >, >= after "set")q";
    QTest::newRow("mask number missing") << "used & = 1"
                                         << R"q(at 8: expected a number after "&")q";
    // The rule that a bare quantity means "other than 0" does not extend to a masked one: "used"
    // is a query, "used & 0x80" is not.
    QTest::newRow("operator after mask")
        << "used & 0x80"
        << "at 12: expected one of =, !=, <, <=, >, >= after the mask";
    QTest::newRow("unknown name") << "sets > 0"
                                  << "at 1: unknown name \"sets\"; the names are " + names;
    QTest::newRow("unknown later") << "x = 1 and wp5 = 0"
                                   << "at 11: unknown name \"wp5\"; the names are " + names;
    QTest::newRow("keyword as name") << "and = 1"
                                     << R"q(at 1: expected a name, "not" or "(")q";
    QTest::newRow("dangling and") << "x = 1 and"
                                  << R"q(at 10: expected a name, "not" or "(")q";
    QTest::newRow("two terms") << "x = 1 y = 2"
                               << R"q(at 7: expected "and", "or" or the end of the query)q";
    QTest::newRow("stray )") << "x = 1)"
                             << R"q(at 6: expected "and", "or" or the end of the query)q";
    // The inner parenthesis is closed at 17, so the message points back to the outer one at 1,
    // while its own position is the end of the text, 18.
    QTest::newRow("unclosed (") << "(x = 1 or (y = 2)"
                                << R"q(at 18: expected ")" to close the "(" at 1)q";
    QTest::newRow("empty ()") << "()"
                              << R"q(at 2: expected a name, "not" or "(")q";
    // The whole word is quoted, not just the part after the last good digit.
    QTest::newRow("bad digits")
        << "set = 12ab"
        << "at 7: \"12ab\" is not a number: numbers are decimal, such as 12, "
           "or hexadecimal, such as 0x80";
    QTest::newRow("bare 0x") << "set = 0x"
                             << "at 7: \"0x\" is not a number: numbers are decimal, such as 12, or "
                                "hexadecimal, such as 0x80";
    QTest::newRow("negative") << "set > -1"
                              << "at 7: \"-\" has no meaning in a query; the operators are = != < "
                                 "<= > >= & and the words not, and, or";
    // 4294967296 is one above the limit. The next row gives the same value in hexadecimal, and the
    // message repeats the spelling that was typed.
    QTest::newRow("too large") << "set < 4294967296"
                               << "at 7: 4294967296 is too large: numbers go up to 4294967295";
    QTest::newRow("too large hex") << "u1 = 0x100000000"
                                   << "at 6: 0x100000000 is too large: numbers go up to 4294967295";
    QTest::newRow("character") << "x = 1 ; y = 2"
                               << "at 7: \";\" has no meaning in a query; the operators are = != < "
                                  "<= > >= & and the words not, and, or";
    // The sign takes three bytes in UTF-8, yet the message has to quote it as one character and
    // not stop after its first byte.
    QTest::newRow("a character of several bytes")
        << QString::fromUtf8("x \u2264 2")
        << QString::fromUtf8("at 3: \"\u2264\" has no meaning in a query; the operators are = != "
                             "< <= > >= & and the words not, and, or");
    // What a terminal would act on is spelt out, so that the message stays one line and
    // cannot move the cursor or recolour the terminal.
    QTest::newRow("an escape") << "x = 1 \x1b[31m"
                               << "at 7: \"\\x1B\" has no meaning in a query; the operators are "
                                  "= != < <= > >= & and the words not, and, or";
    // The line feed counts as a space but still takes up a position: the term fills 1 to 5, the
    // line feed is 6 and the refused byte is 7.
    QTest::newRow("a line feed after a term") << "x = 1\n\x07"
                                              << "at 7: \"\\x07\" has no meaning in a query; the "
                                                 "operators are = != < <= > >= & and the words "
                                                 "not, and, or";
    // U+009B is a control character although its two bytes form valid UTF-8, so both bytes are
    // spelt out.
    QTest::newRow("a control character of several bytes")
        << QString::fromUtf8("x = 1 \u009b")
        << "at 7: \"\\xC2\\x9B\" has no meaning in a query; the operators are = != < <= > >= & "
           "and the words not, and, or";
    // Only the first 40 characters of the name are quoted, followed by an ellipsis, so a very long
    // word cannot swamp the message.
    QTest::newRow("a long name, cut short") << QString(100, QLatin1Char('q')) + " = 1"
                                            << "at 1: unknown name \""
            + QString(40, QLatin1Char('q')) + QChar(0x2026) + "\"; the names are " + names;
    QTest::newRow("keyword for number") << "x = not"
                                        << R"q(at 5: expected a number after "=")q";
    QTest::newRow("right side missing") << "info1 >"
                                        << R"q(at 8: expected a number after ">")q";
    QTest::newRow("right side missing before )") << "(info1 > ) || x"
                                                 << R"q(at 10: expected a number after ">")q";
    QTest::newRow("left side missing") << "== 3"
                                       << R"q(at 1: expected a name, "not" or "(")q";
    // The first two signs are read together as "==", which leaves the third at position 5, where a
    // value should stand.
    QTest::newRow("three equals") << "x === 1"
                                  << R"q(at 5: expected a number after "==")q";
    QTest::newRow("! then =") << "x ! = 0"
                              << R"q(at 3: expected one of =, !=, <, <=, >, >= after "x")q";
    QTest::newRow("! alone") << "!"
                             << R"q(at 2: expected a name, "not" or "(")q";
    QTest::newRow("dangling &&") << "wp1 &&"
                                 << R"q(at 7: expected a name, "not" or "(")q";
    QTest::newRow("dangling ||") << "wp1 ||"
                                 << R"q(at 7: expected a name, "not" or "(")q";
    QTest::newRow("lone |") << "wp1 | wp2"
                            << R"q(at 5: a lone "|" has no meaning in a query; "||" is "or")q";
    // The && at 13 is read as one operator and not as a second mask, so the complaint is still
    // about the missing comparison.
    QTest::newRow("a mask alone, then &&")
        << "used & 0x80 && x"
        << "at 13: expected one of =, !=, <, <=, >, >= after the mask";
    QTest::newRow("two names") << "wp1 wp2"
                               << R"q(at 5: expected one of =, !=, <, <=, >, >= after "wp1")q";
    QTest::newRow("unknown name on the right")
        << "x < wp5"
        << "at 5: unknown name \"wp5\"; the names are " + names;
    QTest::newRow("mask number missing on the right") << "x = used &"
                                                      << R"q(at 11: expected a number after "&")q";
    // A number alone is no condition; the short form is for quantities only.
    QTest::newRow("a number alone") << "5"
                                    << R"q(at 2: expected one of =, !=, <, <=, >, >= after "5")q";
    QTest::newRow("two numbers")
        << "3 = 4"
        << R"q(at 5: expected a name after "=": two numbers make no condition)q";
    QTest::newRow("number first, bad digits")
        << "1z < x"
        << "at 1: \"1z\" is not a number: numbers are decimal, such as 12, or "
           "hexadecimal, such as 0x80";
    // Parenthesis number 201 is the first beyond the limit and stands at position 201, so the
    // refusal comes there and the rest of the text does not matter.
    QTest::newRow("too deep")
        << QString(201, QLatin1Char('(')) + "x = 1" + QString(201, QLatin1Char(')'))
        << "at 201: the query nests \"not\" and parentheses more than 200 deep";
    // Each "not " takes four characters, so 200 of them fill positions 1 to 800 and the next one
    // begins at 801. Both kinds of nesting are held to the same limit of 200.
    QTest::newRow("too many nots")
        << QString("not ").repeated(300) + "x = 1"
        << "at 801: the query nests \"not\" and parentheses more than 200 deep";
}

void TestQuery::refusesWhatIsNotAQuery()
{
    QFETCH(QString, query);
    QFETCH(QString, message);
    try {
        const TQuery parsed(query.toStdString());
        // Reached only if the constructor accepted the query; a refusal leaves by the exception.
        QFAIL("parsed");
    } catch (const EQueryError &e) {
        QCOMPARE(QString::fromStdString(e.what()), message);
        // The position is also carried as a number and has to agree with the text. The colon is
        // part of the prefix, so a Position of 1 cannot pass for "at 18: ".
        QVERIFY(message.startsWith(QStringLiteral("at %1: ").arg(e.Position)));
    }
}

void TestQuery::changedFlagsFromAComparison()
{
    std::vector<TSegmentChange> changes(2);
    // Only the positions are set, and 3,0 is given before 1,2. The result still lists 1,2 first,
    // since the order comes from the search, top row first, and not from the list of changes.
    changes[0].At = {3, 0};
    changes[1].At = {1, 2};
    const std::vector<std::uint8_t> flags = ChangedFlags(N, changes);
    const TMapStore store = KnownStore();
    QCOMPARE(Text(FindSegments(store, TQuery("changed = 1"), flags.data())),
             QStringLiteral("1,2 3,0"));
    // The other side of the same flags: 16 segments less the 2 changed ones leave 14.
    QCOMPARE(FindSegments(store, TQuery("changed = 0"), flags.data()).size(), std::size_t(14));
}

void TestQuery::messagesSpellOutWhatATerminalWouldNotShow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("set > 0") << QByteArray("set > 0");
    // The length is given because a plain literal would end at the zero byte. This byte has a
    // short form of its own, \0 instead of \x00.
    QTest::newRow("NUL") << QByteArray("5\0", 2) << QByteArray("5\\0");
    // The spelling uses two capital hexadecimal digits. Even ordinary white space is spelt out,
    // apart from the space itself, which keeps the message on one line.
    QTest::newRow("line feed, tab, carriage return")
        << QByteArray("a\nb\tc\r") << QByteArray("a\\x0Ab\\x09c\\x0D");
    // Only the escape byte is replaced. The [2J after it is printable and stays as it is, since it
    // does nothing without the escape.
    QTest::newRow("escape and delete") << QByteArray("\x1b[2J\x7f") << QByteArray("\\x1B[2J\\x7F");
    // Characters of two, three and four bytes pass through unchanged.
    QTest::newRow("UTF-8 kept") << QByteArray("\xc3\xa9 \xe2\x89\xa4 \xf0\x9f\x99\x82")
                                << QByteArray("\xc3\xa9 \xe2\x89\xa4 \xf0\x9f\x99\x82");
    QTest::newRow("a C1 control in UTF-8") << QByteArray("\xc2\x9b") << QByteArray("\\xC2\\x9B");
    QTest::newRow("a byte that is not UTF-8") << QByteArray("a\xff") << QByteArray("a\\xFF");
    // E2 announces three bytes but only two follow in all, so each is shown as a lone byte.
    QTest::newRow("a sequence cut short") << QByteArray("\xe2\x89") << QByteArray("\\xE2\\x89");
    // C0 AF would decode to 2F, a plain slash, which UTF-8 must write in one byte; the longer form
    // counts as invalid.
    QTest::newRow("an overlong form") << QByteArray("\xc0\xaf") << QByteArray("\\xC0\\xAF");
    // These bytes would decode to U+D800, half of a UTF-16 pair, which UTF-8 does not allow.
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\\xED\\xA0\\x80");
}

/* The one way a message shows bytes it was given: the table reader's and the query's. */
void TestQuery::messagesSpellOutWhatATerminalWouldNotShow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, shown);
    // The conversion to std::string goes by length, so the row with a zero byte reaches ShownBytes
    // whole.
    QCOMPARE(QByteArray::fromStdString(ShownBytes(bytes.toStdString())), shown);
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
