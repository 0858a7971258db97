#pragma once

#include "Level.h"
#include "MapStore.h"

#include <cstdint>
#include <string>
#include <vector>

/*
 * The viewer's window drawn for `render --segment`: a module of its own (corvane-render),
 * which corvane-cli loads only for that, so that the command line itself needs no Qt
 * Widgets. The window's controls are drawn by Qt's style, which only Widgets has; the
 * module shows the window offscreen and hands back its picture as PNG bytes.
 */

/** What the module is asked, and where it answers. */
struct TRenderWindowCall {
    /** RenderWindowCallVersion of the program that calls: a module of another build of it
     *  says so instead of reading the rest. */
    int Version;
    int *Argc;
    char **Argv;
    /** The level, moved into the window's store; its files, for the window to name. */
    TMapStore *Level;
    const TLevelPaths *Paths;
    /** The base to show the changes since, or nullptr. */
    const TMapStore *Base;
    std::uint32_t X, Y;
    /** Called once the platform has started, for the messages held meanwhile. */
    void (*PlatformStarted)();
    /** The answer: the picture as PNG, or why there is none. */
    std::vector<std::uint8_t> *Png;
    std::string *Error;
};

inline constexpr int RenderWindowCallVersion = 1;
inline constexpr const char *RenderWindowSymbol = "CorvaneRenderWindow";
inline constexpr const char *RenderWindowModule = "corvane-render.so";

/** The module's entry: 0 when Png holds the picture, 1 with Error otherwise. */
using TRenderWindow = int (*)(TRenderWindowCall *call);
