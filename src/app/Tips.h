#pragma once

#include "ChangeBase.h"
#include "MapStore.h"

#include <QPoint>
#include <QString>

#include <cstdint>

/* The views' tooltips as the window shows them; the texts are made without Qt. */
namespace Views {

QString TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);
QString ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);
QString InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, QPoint pixel,
                const TChangeBase *base = nullptr);

} // namespace Views
