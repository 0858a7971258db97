/*
 * Reads option values of the form X,Y: a pattern must match the whole text before the digits are
 * converted, so signs, blanks and stray text are settled first. A value that does not fit gives
 * nullopt, and SegmentUsageText words the complaint for one of the two forms.
 */
#include "OptionValues.h"

#include <QRegularExpression>

std::optional<TSegmentPos> ParseSegmentPos(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okX = false, okY = false;
    const uint x = match.captured(1).toUInt(&okX);
    const uint y = match.captured(2).toUInt(&okY);
    if (!okX || !okY)
        return std::nullopt; // beyond 32 bits: no level is that large
    return TSegmentPos{x, y};
}

QString SegmentUsageText(const QString &value)
{
    return QStringLiteral("--segment takes X,Y, two whole numbers such as 3,4; \"%1\" is not that.")
        .arg(value);
}

std::optional<std::pair<std::int64_t, std::int64_t>> ParseCentre(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okX = false, okY = false;
    // toInt bounds both numbers to 32 bits although the pair holds 64: 2147483648,0 matches the
    // form and is still refused.
    const int x = match.captured(1).toInt(&okX);
    const int y = match.captured(2).toInt(&okY);
    if (!okX || !okY)
        return std::nullopt; // beyond 32 bits: no level is that large
    return std::pair<std::int64_t, std::int64_t>{x, y};
}
