#include "Tips.h"

#include "Views.h"

#include <QRect>
#include <QStringList>

namespace Views {

namespace {

bool Inside(const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    return x < store.SegmentCount && y < store.SegmentCount;
}

QString OutsideTheLevel()
{
    return QStringLiteral("Outside the level");
}

/* The base's records of (x, y) where it holds them: the segment changed since. */
const TChangeBase::TRecords *Was(const TChangeBase *base, std::uint32_t x, std::uint32_t y)
{
    return base ? base->Held(x, y) : nullptr;
}

QString CellText(const TMapStore &store, std::uint32_t x, std::uint32_t y, int c, int r,
                 const TChangeBase *base)
{
    const bool set = SegmentBit(store.Segments[y][x], unsigned(r), unsigned(c));
    QString text = QStringLiteral("Segment %1, %2, cell %3, %4 (level cell %5, %6): %7")
                       .arg(x)
                       .arg(y)
                       .arg(c)
                       .arg(r)
                       .arg(64 * std::uint64_t(x) + unsigned(c))
                       .arg(64 * std::uint64_t(y) + unsigned(r))
                       .arg(set ? QStringLiteral("set") : QStringLiteral("clear"));
    if (const TChangeBase::TRecords *was = Was(base, x, y))
        if (SegmentBit(was->Bits, unsigned(r), unsigned(c)) != set)
            text += set ? QStringLiteral(", was clear") : QStringLiteral(", was set");
    return text;
}

} // namespace

QString TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    if (!QRect(0, 0, TileSide, TileSide).contains(pixel))
        return QString();
    if (!Inside(store, x, y))
        return OutsideTheLevel();
    return CellText(store, x, y, pixel.x(), TileSide - 1 - pixel.y(), base);
}

QString ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    if (!QRect(0, 0, ZoomSide, ZoomSide).contains(pixel))
        return QString();
    if (!Inside(store, x, y))
        return OutsideTheLevel();
    // The line above a block and the one right of it belong to the block's cell.
    const int c = pixel.x() / CellPitch, r = (ZoomSide - pixel.y()) / CellPitch;
    QString text = CellText(store, x, y, c, r, base);

    // Every waypoint on the cell, where the view draws it; only the last drawn shows there.
    QStringList here;
    const TWaypointRecord &rec = store.WaypointSegments[y][x];
    for (int k = 0; k < 4; ++k)
        if (rec.WP[k].Present() && rec.WP[k].CellColumn() == c && rec.WP[k].CellRow() == r)
            here.append(QString::number(k + 1));
    if (here.size() == 1)
        text += QStringLiteral("\nWaypoint ") + here[0];
    else if (here.size() > 1)
        text += QStringLiteral("\nWaypoints ") + here.join(QStringLiteral(", "));
    return text;
}

QString InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    if (!QRect(0, 0, InfoSide, InfoSide).contains(pixel))
        return QString();
    if (!Inside(store, x, y))
        return OutsideTheLevel();
    const int c = pixel.x() / CellPitch, r = (InfoSide - pixel.y()) / CellPitch;
    const unsigned value = store.InfoSegments[y][x][InfoCells * r + c] & 3u;
    QString text = QStringLiteral("Segment %1, %2, info cell %3, %4: %5")
                       .arg(x)
                       .arg(y)
                       .arg(c)
                       .arg(r)
                       .arg(QLatin1String(LegendTexts[value]));
    if (const TChangeBase::TRecords *was = Was(base, x, y)) {
        const unsigned old = was->Info[InfoCells * r + c] & 3u;
        if (old != value)
            text += QStringLiteral(", was ") + QLatin1String(LegendTexts[old]);
    }
    return text;
}

} // namespace Views
