#pragma once

#include "Cli.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/*
 * The viewer's window for render --segment. Its controls are drawn by Qt's style, which
 * only Qt Widgets has, and corvane-cli links Qt Core alone: so the viewer program beside
 * this one (Corvane --render-png) draws the window and writes its picture to a pipe. A
 * viewer that is missing, damaged, of another build or killed is reported, never shared.
 */

/** The program's file name, beside corvane-cli in the install and in the build. */
inline constexpr const char *ViewerProgram = "Corvane";

/** The most a window's picture may take, and the longest the viewer may take to draw it. */
inline constexpr std::size_t ViewerPictureLimit = std::size_t(64) << 20;
inline constexpr int ViewerTimeLimit = 60000; // milliseconds

/**
 * The PNG of the viewer's window at the request's segment of its level (its changes since
 * the request's base where one is given); none, with one line that says why (naming the
 * viewer's path), where the viewer did not give one.
 */
std::optional<std::vector<std::uint8_t>> ViewerPicture(const TCliRequest &request, QString &why);

/** Whether bytes are one whole PNG: the signature, then chunks whose lengths and check sums
 *  hold, from IHDR to IEND and nothing after it. */
bool IsWholePng(const std::vector<std::uint8_t> &bytes);
