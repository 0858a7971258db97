#pragma once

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

QString TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel);
QString ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel);
QString InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel);

} // namespace Views
