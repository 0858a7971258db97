/*
 * Checks, character by character, the texts made from a single byte, from a position and from a
 * whole 16-byte waypoint record. Qt Test fills a table from the slot with the _data suffix and
 * then runs its namesake once for each row. The record rows start as raw bytes copied over the
 * struct, so they pin down its memory layout along with the wording.
 */
#include "Panel.h"

#include <QtTest>

#include <cstring>

/* The waypoint panel's texts for whole records. */
class TestPanel : public QObject {
    Q_OBJECT

private slots:
    void byteForms_data();
    void byteForms();
    void recordTexts_data();
    void recordTexts();
    void positionText();
};

void TestPanel::byteForms_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("split");
    QTest::addColumn<QString>("hex");
    QTest::newRow("0x00") << 0x00 << "00000000"
                          << "0000 0000"
                          << "00";
    QTest::newRow("0xA5") << 0xA5 << "10100101"
                          << "1010 0101"
                          << "A5";
    // A single low bit shows the direction: the highest bit is written first, so the 1 comes last.
    // 0xA5 and 0xFF read the same backwards and could not tell.
    QTest::newRow("0x01, bit 0 last") << 0x01 << "00000001"
                                      << "0000 0001"
                                      << "01";
    QTest::newRow("0xC5, top bits shown") << 0xC5 << "11000101"
                                          << "1100 0101"
                                          << "C5";
    // Leading zeros must stay: 15 gives 0F, not F, and still fills eight bit places.
    QTest::newRow("0x0F") << 0x0F << "00001111"
                          << "0000 1111"
                          << "0F";
    QTest::newRow("0xFF") << 0xFF << "11111111"
                          << "1111 1111"
                          << "FF";
}

void TestPanel::byteForms()
{
    QFETCH(int, byte);
    QFETCH(QString, bits);
    QFETCH(QString, split);
    QFETCH(QString, hex);
    QCOMPARE(ByteToBits(std::uint8_t(byte)), bits);
    QCOMPARE(SplitBits(std::uint8_t(byte)), split);
    QCOMPARE(HexByte(std::uint8_t(byte)), hex);
}

void TestPanel::recordTexts_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("zero record") << QByteArray(16, '\0')
                                 << QStringList{"U1: 0000 0000",
                                                "U2: 0000 0000",
                                                "R1: 0000 0000",
                                                "R2: 0000 0000",
                                                "WP1: 00, 00",
                                                "WP2: 00, 00",
                                                "WP3: 00, 00",
                                                "WP4: 00, 00",
                                                "Used: 0000 0000",
                                                "00",
                                                "00",
                                                "00"};
    // The bytes run in the order of the texts: a5 01 c5 fe singly, four waypoint pairs from 01 02
    // to 0a 0b, 80 for Used, then three more. Moving a field in the struct breaks this row, while
    // the zero record would still pass.
    QTest::newRow("every field different")
        << QByteArray::fromHex("a501c5fe0102404003c50a0b80ff7f10")
        << QStringList{"U1: 1010 0101",
                       "U2: 0000 0001",
                       "R1: 1100 0101",
                       "R2: 1111 1110",
                       "WP1: 01, 02",
                       "WP2: 40, 40",
                       "WP3: 03, C5",
                       "WP4: 0A, 0B",
                       "Used: 1000 0000",
                       "FF",
                       "7F",
                       "10"};
}

void TestPanel::recordTexts()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, texts);
    TWaypointRecord rec;
    // The size check has to come first: QCOMPARE leaves the test on a mismatch, so the copy below
    // cannot read past a short row.
    QCOMPARE(record.size(), qsizetype(sizeof rec));
    std::memcpy(&rec, record.constData(), sizeof rec);
    const std::array<QString, 12> actual = PanelTexts(rec);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(actual[i], texts[i]);
}

void TestPanel::positionText()
{
    QCOMPARE(PositionText(12, 0), QStringLiteral("12, 0"));
    QCOMPARE(PositionText(0, 0), QStringLiteral("0, 0"));
    // The largest unsigned 32-bit value; taken as signed it would print as -1.
    QCOMPARE(PositionText(4294967295u, 7), QStringLiteral("4294967295, 7"));
}

QTEST_GUILESS_MAIN(TestPanel)
#include "tst_panel.moc"
