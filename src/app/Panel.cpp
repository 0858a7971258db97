/*
 * Gives the window its panel and position texts by calling the functions of the same names in
 * Texts and turning their std::string results, read as UTF-8, into QString, so the wording itself
 * is decided there.
 */
#include "Panel.h"

#include "Texts.h"

QString ByteToBits(std::uint8_t b)
{
    return QString::fromStdString(Texts::ByteToBits(b));
}

QString HexByte(std::uint8_t b)
{
    return QString::fromStdString(Texts::HexByte(b));
}

QString SplitBits(std::uint8_t b)
{
    return QString::fromStdString(Texts::SplitBits(b));
}

QString PositionText(std::uint32_t x, std::uint32_t y)
{
    return QString::fromStdString(Texts::PositionText(x, y));
}

std::array<QString, 12> PanelTexts(const TWaypointRecord &rec)
{
    const std::array<std::string, 12> texts = Texts::PanelTexts(rec);
    std::array<QString, 12> shown;
    // Order is kept: shown[0] comes from texts[0], shown[11] from texts[11].
    for (std::size_t i = 0; i < texts.size(); ++i)
        shown[i] = QString::fromStdString(texts[i]);
    return shown;
}

QString SegmentText(std::uint32_t x, std::uint32_t y, const TWaypointRecord &rec)
{
    return QString::fromStdString(Texts::SegmentText(x, y, rec));
}
