#pragma once

#include "Level.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

/* The values of options that the viewer and corvane-cli both take, read the same way. */

/** "X,Y": two whole numbers from 0 up, blanks allowed around each. */
std::optional<TSegmentPos> ParseSegmentPos(const QString &text);

/** The usage error for a --segment value that ParseSegmentPos does not take. */
QString SegmentUsageText(const QString &value);

/** "X,Y": two whole numbers, either of them negative, blanks allowed around each. */
std::optional<std::pair<std::int64_t, std::int64_t>> ParseCentre(const QString &text);
