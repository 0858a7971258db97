/*
 * Checks the readers of a level's binary files byte by byte: headers, segment, info and waypoint
 * records, and the bit arithmetic behind them. A typical test builds the bytes in memory with the
 * Append and header helpers, writes them through PutFile into a shared temporary folder, opens
 * them as a TMapFile and reads them back in file order. The readers advance one file position, so
 * a second record or a final Remaining() shows whether the one before took exactly its own bytes.
 * The unpacking and bit lookups are tested on plain arrays, with no file between.
 */
#include "TestSupport.h"

#include <QtTest>

/* The record readers and the arithmetic of the formats, each against bytes built here. */
class TestSegUtils : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot ending in _data first, then the slot of the same name once per row, so
    // the column names and types there must match the QFETCH lines here.
    void countFromExponent_data();
    void countFromExponent();
    void segmentBitCorners_data();
    void segmentBitCorners();
    void unpackE4();
    void unpackEveryByteEverywhere();
    void unpackSingleCell();
    void readSegmentTags_data();
    void readSegmentTags();
    void readInfoSegmentTags_data();
    void readInfoSegmentTags();
    void shortReadsKeepTheTarget_data();
    void shortReadsKeepTheTarget();
    void waypointRecordLayout();
    void headerFields();
    void readAcrossBufferBoundary();

private:
    // Shared by the tests, which use different file names in it; the rows of one test write the
    // same name again. The folder is removed with the test object.
    QTemporaryDir Dir;
};

void TestSegUtils::countFromExponent_data()
{
    QTest::addColumn<int>("e");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("count");
    // s = (e + 5) & 31; size = (2 << s) mod 2^32; count = size >> 6
    QTest::newRow("0") << 0 << 64u << 1u;
    QTest::newRow("3") << 3 << 512u << 8u;
    QTest::newRow("25") << 25 << 0x80000000u << 0x2000000u;
    // s = (26 + 5) & 31 = 31, and 2 << 31 is 2^32, which leaves 0 in 32 bits: an exponent can thus
    // give an empty map.
    QTest::newRow("26 (s = 31, size wraps to 0)") << 26 << 0u << 0u;
    QTest::newRow("27 (s = 0)") << 27 << 2u << 0u;
    QTest::newRow("31 (s = 4)") << 31 << 32u << 0u;
    QTest::newRow("32 as 0") << 32 << 64u << 1u;
    QTest::newRow("35 as 3") << 35 << 512u << 8u;
    QTest::newRow("-1 (s = 4)") << -1 << 32u << 0u;
    QTest::newRow("-5 (s = 0)") << -5 << 2u << 0u;
    QTest::newRow("-6 (s = 31)") << -6 << 0u << 0u;
    // The low five bits of INT32_MIN are all 0, so it acts as e = 0: s = 5, size 64, count 1.
    QTest::newRow("INT32_MIN") << int(INT32_MIN) << 64u << 1u;
}

void TestSegUtils::countFromExponent()
{
    QFETCH(int, e);
    QFETCH(quint32, size);
    QFETCH(quint32, count);
    QCOMPARE(CountFromExponent(e), count);

    // The same through the header reader, as a file would carry it.
    const std::string path = PutFile(Dir, QStringLiteral("h.raw"), MapHeader(e, 0));
    TMapFile file(path);
    QCOMPARE(ReadMapHeader(file).Size, size);
}

void TestSegUtils::segmentBitCorners_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("byteIndex");
    QTest::addColumn<int>("bit");
    QTest::newRow("0,0") << 0 << 0 << 0 << 0;
    QTest::newRow("0,63") << 0 << 63 << 7 << 7;
    QTest::newRow("63,0") << 63 << 0 << 504 << 0;
    QTest::newRow("63,63") << 63 << 63 << 511 << 7;
    // Rows take 8 bytes, lowest bit first: 8 * 5 + 13 / 8 = 41, and 13 % 8 = 5.
    QTest::newRow("5,13") << 5 << 13 << 41 << 5;
}

void TestSegUtils::segmentBitCorners()
{
    QFETCH(int, r);
    QFETCH(int, c);
    QFETCH(int, byteIndex);
    QFETCH(int, bit);
    TSegmentBits bits{};
    bits[byteIndex] = std::uint8_t(1u << bit);
    // All 4096 cells are asked, so the one set bit must show at (r, c) and nowhere else.
    for (unsigned rr = 0; rr < 64; ++rr)
        for (unsigned cc = 0; cc < 64; ++cc)
            QCOMPARE(SegmentBit(bits, rr, cc), int(rr) == r && int(cc) == c);
}

void TestSegUtils::unpackE4()
{
    std::uint8_t packed[256];
    // 0xE4 is 11 10 01 00 in binary; taken from the low pair up, it gives the cells 0, 1, 2, 3.
    std::fill(std::begin(packed), std::end(packed), 0xE4);
    TInfoCells cells{};
    UnpackInfoSegment(packed, cells);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(int(cells[i]), i % 4);
}

/* Every byte value at every place of the record, against the rule cell by cell. */
void TestSegUtils::unpackEveryByteEverywhere()
{
    // Seven passes, shift 0 to 222. In each, the 256 places hold each byte value once, the sum
    // wrapping at 256.
    for (int shift = 0; shift < 256; shift += 37) {
        std::uint8_t packed[256];
        for (int i = 0; i < 256; ++i)
            packed[i] = std::uint8_t(i + shift);
        TInfoCells cells{};
        UnpackInfoSegment(packed, cells);
        // Cell (2, 7) lies in packed byte 8 * 2 + 7 / 4 = 17, shifted down by 2 * (7 % 4) = 6
        // bits.
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                QCOMPARE(int(cells[32 * r + c]), (packed[8 * r + c / 4] >> (2 * (c % 4))) & 3);
    }
}

void TestSegUtils::unpackSingleCell()
{
    // Cell (31, 0) is byte 992 of the cells and the low bits of packed byte 248;
    // cell (0, 31) is byte 31 of the cells and the top bits of packed byte 7.
    std::uint8_t packed[256] = {};
    packed[248] = 0x02;
    packed[7] = 0xC0;
    TInfoCells cells{};
    UnpackInfoSegment(packed, cells);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(int(cells[i]), i == 992 ? 2 : i == 31 ? 3 : 0);
}

void TestSegUtils::readSegmentTags_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("expectedFill"); // -1: the payload
    QTest::newRow("0") << 0 << 0x00;
    QTest::newRow("1") << 1 << 0xFF;
    QTest::newRow("2") << 2 << -1;
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("INT32_MIN") << int(INT32_MIN) << -1;
    // A reader that looked at the tag's low byte alone would take this for tag 0 and fill with
    // zeros.
    QTest::newRow("256 (low byte 0)") << 256 << -1;
}

void TestSegUtils::readSegmentTags()
{
    QFETCH(int, tag);
    QFETCH(int, expectedFill);
    TSegmentBits payload;
    for (int i = 0; i < 512; ++i)
        payload[i] = std::uint8_t(i * 7 + 3);
    TBytes bytes;
    AppendSegmentRecord(bytes, tag, payload);
    AppendSegmentRecord(bytes, 1); // proves the reader stopped exactly after the record
    TMapFile file(PutFile(Dir, QStringLiteral("seg.raw"), bytes));

    TSegmentBits bits;
    // 0x5A is neither fill value, so a byte the reader failed to write stands out.
    bits.fill(0x5A);
    ReadSegment(file, bits);
    if (expectedFill < 0)
        QVERIFY(bits == payload);
    else
        QVERIFY(std::all_of(bits.begin(), bits.end(), [&](auto b) { return b == expectedFill; }));

    // The second record has tag 1: 0xFF here, and nothing left over, means the first read ended on
    // the record's boundary.
    ReadSegment(file, bits);
    QCOMPARE(int(bits[0]), 0xFF);
    QCOMPARE(file.Remaining(), 0u);
}

void TestSegUtils::readInfoSegmentTags_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("expectedFill"); // -1: the unpacked payload
    QTest::newRow("0") << 0 << 0;
    // An info cell is two bits wide, so all ones is 3.
    QTest::newRow("1 gives 3, not 0xFF") << 1 << 3;
    QTest::newRow("2") << 2 << -1;
    QTest::newRow("-1") << -1 << -1;
}

void TestSegUtils::readInfoSegmentTags()
{
    QFETCH(int, tag);
    QFETCH(int, expectedFill);
    TInfoCells cells;
    // Runs of three against four cells to a byte: the pattern repeats every 12 cells, so
    // neighbouring rows of 32 differ and a misplaced row shows.
    for (int i = 0; i < 1024; ++i)
        cells[i] = std::uint8_t((i / 3) % 4);
    TBytes bytes;
    AppendInfoRecord(bytes, tag, cells);
    AppendInfoRecord(bytes, 0);
    TMapFile file(PutFile(Dir, QStringLiteral("info.raw"), bytes));

    TInfoCells out;
    out.fill(0x77);
    ReadInfoSegment(file, out);
    if (expectedFill < 0)
        QVERIFY(out == cells);
    else
        QVERIFY(std::all_of(out.begin(), out.end(), [&](auto v) { return v == expectedFill; }));
    // The last cell held 3 after tag 1 and (1023 / 3) % 4 = 1 after a payload, so 0 shows this
    // record filled the cells to the end.
    ReadInfoSegment(file, out);
    QCOMPARE(int(out[1023]), 0);
    QCOMPARE(file.Remaining(), 0u);
}

void TestSegUtils::shortReadsKeepTheTarget_data()
{
    QTest::addColumn<int>("kind"); // 0 segment, 1 info, 2 waypoint record
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message");
    const QString seg = QStringLiteral("Error reading file");
    const QString info = QStringLiteral("Error reading info file");
    const QString wp = QStringLiteral("Error reading waypoint file");
    QTest::newRow("segment tag cut") << 0 << 0 << 3 << seg;
    QTest::newRow("segment payload cut") << 0 << 2 << 4 + 511 << seg;
    QTest::newRow("segment payload missing") << 0 << -1 << 4 << seg;
    QTest::newRow("info tag cut") << 1 << 1 << 2 << info;
    QTest::newRow("info payload cut") << 1 << 2 << 4 + 255 << info;
    QTest::newRow("waypoint record cut") << 2 << 0 << 15 << wp;
    QTest::newRow("nothing at all") << 2 << 0 << 0 << wp;
}

void TestSegUtils::shortReadsKeepTheTarget()
{
    QFETCH(int, kind);
    QFETCH(int, tag);
    QFETCH(int, length);
    QFETCH(QString, message);
    TBytes bytes;
    if (kind == 0)
        AppendSegmentRecord(bytes, tag, TSegmentBits{});
    else if (kind == 1)
        AppendInfoRecord(bytes, tag, TInfoCells{});
    else
        AppendWaypointRecord(bytes, TWaypointRecord{});
    // Keeps the first length bytes. A tag takes 4, a segment's payload 512, an info payload 256
    // and a waypoint record 16, so most rows end one or two bytes short.
    bytes.resize(length);
    TMapFile file(PutFile(Dir, QStringLiteral("short.raw"), bytes));

    TSegmentBits bits;
    bits.fill(0x5A);
    TInfoCells cells;
    cells.fill(0x5A);
    TWaypointRecord rec;
    std::memset(&rec, 0x5A, sizeof rec);
    QCOMPARE(ErrorOf([&] {
                 if (kind == 0)
                     ReadSegment(file, bits);
                 else if (kind == 1)
                     ReadInfoSegment(file, cells);
                 else
                     ReadWaypointRecord(file, rec);
             }),
             message);
    // A record is stored only once it has been read whole.
    QVERIFY(std::all_of(bits.begin(), bits.end(), [](auto b) { return b == 0x5A; }));
    QVERIFY(std::all_of(cells.begin(), cells.end(), [](auto b) { return b == 0x5A; }));
    // Used is byte 12 of the record, within the 15 present in the cut row, so a partial copy would
    // have overwritten it.
    QCOMPARE(int(rec.Used), 0x5A);
}

void TestSegUtils::waypointRecordLayout()
{
    TBytes bytes = WaypointHeader(-7, 12345);
    // Each byte is 0x10 plus its offset in the record, so an expected value names its place:
    // WP[2].Column is 0x18, offset 8.
    for (int i = 0; i < 16; ++i)
        bytes.push_back(std::uint8_t(0x10 + i));
    TMapFile file(PutFile(Dir, QStringLiteral("wp.raw"), bytes));
    QCOMPARE(ReadWaypointHeader(file), -7);
    TWaypointRecord rec{};
    ReadWaypointRecord(file, rec);
    QCOMPARE(int(rec.U1), 0x10);
    QCOMPARE(int(rec.U2), 0x11);
    QCOMPARE(int(rec.R1), 0x12);
    QCOMPARE(int(rec.R2), 0x13);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(int(rec.WP[k].Column), 0x14 + 2 * k);
        QCOMPARE(int(rec.WP[k].Row), 0x15 + 2 * k);
    }
    QCOMPARE(int(rec.Used), 0x1C);
    QCOMPARE(int(rec.Extra[0]), 0x1D);
    QCOMPARE(int(rec.Extra[2]), 0x1F);
}

void TestSegUtils::headerFields()
{
    // Little-endian whatever the host; bytes outside e and kind are never looked at.
    TBytes bytes = MapHeader(0, 0, 0xEE);
    bytes[0] = 0x03;
    bytes[16] = 0x00;
    bytes[17] = 0x01; // kind 256: an info map, though its low byte is 0
    TMapFile file(PutFile(Dir, QStringLiteral("hdr.raw"), bytes));
    const TMapHeader header = ReadMapHeader(file);
    // e = 3 gives size 512, and 512 >> 6 = 8. With its bytes taken in the opposite order, e would
    // have five low zero bits and give 1.
    QCOMPARE(header.Size >> 6, 8u);
    QCOMPARE(header.Kind, 256);
}

void TestSegUtils::readAcrossBufferBoundary()
{
    // More records than one read buffer holds, mixing small and large reads.
    TBytes bytes;
    const int records = 5000;
    for (int i = 0; i < records; ++i) {
        TSegmentBits bits;
        bits.fill(std::uint8_t(i));
        // Tag 2 + i is never 0 or 1, so these records carry their payload; every third has tag 0
        // and must read as zeros whatever fill it was given.
        AppendSegmentRecord(bytes, i % 3 == 0 ? 0 : 2 + i, bits);
    }
    TMapFile file(PutFile(Dir, QStringLiteral("many.raw"), bytes));
    for (int i = 0; i < records; ++i) {
        TSegmentBits bits;
        ReadSegment(file, bits);
        // The probed byte moves with i, and the fill is i mod 256: record 257 must hold 1. A byte
        // lost or read twice would shift all the records after it.
        QCOMPARE(int(bits[i % 512]), i % 3 == 0 ? 0 : int(std::uint8_t(i)));
    }
    QCOMPARE(file.Remaining(), 0u);
}

QTEST_GUILESS_MAIN(TestSegUtils)
#include "tst_segutils.moc"
