#pragma once

#include "ChangeBase.h"
#include "MapStore.h"

#include <QPoint>
#include <QString>

#include <cstdint>

/*
 * What the cell under a pixel of a view holds, as its tooltip says it. (x, y) is the
 * segment the view shows; a position outside the level (a neighbour past the edge, where
 * x or y has gone below 0 and wrapped) says so. Every pixel of a view belongs to a cell,
 * the lines between blocks to a neighbouring one. An empty text for a pixel off the view.
 */
namespace Views {

/** The legend's text of each info value, as the window shows it beside the info view. */
inline constexpr const char *LegendTexts[4] = {"00 = Red", "01 = Green", "10 = Blue", "11 = White"};

/* With a base, while the changes are shown, a changed cell also says what it was:
 * ", was clear", ", was set", or an info cell's ", was 01 = Green". */
QString TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);
QString ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);
QString InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);

} // namespace Views
