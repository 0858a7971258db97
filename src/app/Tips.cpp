/*
 * Unpacks each tooltip's pixel into plain x and y coordinates for the matching function in Texts,
 * then converts the text from UTF-8 to QString; base is passed on as it is, null included, which
 * is its default.
 */
#include "Tips.h"

#include "Texts.h"

namespace Views {

QString TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    return QString::fromStdString(Texts::TileTip(store, x, y, pixel.x(), pixel.y(), base));
}

QString ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    return QString::fromStdString(Texts::ZoomTip(store, x, y, pixel.x(), pixel.y(), base));
}

QString InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base)
{
    return QString::fromStdString(Texts::InfoTip(store, x, y, pixel.x(), pixel.y(), base));
}

} // namespace Views
