#include "Panel.h"

QString ByteToBits(std::uint8_t b)
{
    QString bits(8, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i)
        if (b & (0x80u >> i))
            bits[i] = QLatin1Char('1');
    return bits;
}

QString HexByte(std::uint8_t b)
{
    return QStringLiteral("%1").arg(unsigned(b), 2, 16, QLatin1Char('0')).toUpper();
}

QString SplitBits(std::uint8_t b)
{
    const QString bits = ByteToBits(b);
    return bits.left(4) + QLatin1Char(' ') + bits.mid(4);
}

QString PositionText(std::uint32_t x, std::uint32_t y)
{
    return QString::number(x) + QStringLiteral(", ") + QString::number(y);
}

std::array<QString, 12> PanelTexts(const TWaypointRecord &rec)
{
    std::array<QString, 12> texts;
    texts[0] = QStringLiteral("U1: ") + SplitBits(rec.U1);
    texts[1] = QStringLiteral("U2: ") + SplitBits(rec.U2);
    texts[2] = QStringLiteral("R1: ") + SplitBits(rec.R1);
    texts[3] = QStringLiteral("R2: ") + SplitBits(rec.R2);
    for (int k = 0; k < 4; ++k)
        texts[4 + k] = QStringLiteral("WP%1: ").arg(k + 1) + HexByte(rec.WP[k].Column)
            + QStringLiteral(", ") + HexByte(rec.WP[k].Row);
    texts[8] = QStringLiteral("Used: ") + SplitBits(rec.Used);
    for (int i = 0; i < 3; ++i)
        texts[9 + i] = HexByte(rec.Extra[i]);
    return texts;
}

QString SegmentText(std::uint32_t x, std::uint32_t y, const TWaypointRecord &rec)
{
    QString text = QStringLiteral("Segment ") + PositionText(x, y) + QLatin1Char('\n');
    for (const QString &line : PanelTexts(rec))
        text += line + QLatin1Char('\n');
    return text;
}
