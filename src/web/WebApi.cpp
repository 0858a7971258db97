/*
 * The page's way into the core and the drawing: plain C functions the page's script calls.
 * The level is read from the browser's in-memory file system, where the page puts the
 * files the user chose or dropped; the pictures are drawn into buffers the script copies
 * to its canvases, as the window copies its images to the screen.
 */
#include "Level.h"
#include "MapStore.h"
#include "OverviewPicture.h"
#include "Texts.h"
#include "Views.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

namespace {

/* The level on view: the page has one window, and this is its store. */
TMapStore Store;
bool Loaded = false;
std::uint32_t X = 0, Y = 0;

/* The views in the order of their pictures: the nine tiles as Views::TileOffsets lists
 * them, then the zoom views and the info view. */
constexpr int ViewCount = 13;
constexpr int ZoomView = 9, ZoomUpView = 10, ZoomRightView = 11, InfoView = 12;

int SideOf(int view)
{
    return view < ZoomView ? Views::TileSide : view < InfoView ? Views::ZoomSide : Views::InfoSide;
}

/* Drawn as a canvas takes them: the bytes R, G, B, A. */
std::array<TPicture, ViewCount> Pictures;
TPicture Overview;

std::string Message;
std::array<std::string, 13> ShownTexts; // the twelve panel texts, then the position
std::string Answer; // the last text handed out

bool MakePictures()
{
    for (int view = 0; view < ViewCount; ++view)
        if (Pictures[std::size_t(view)].Empty()) {
            Pictures[std::size_t(view)] = TPicture(SideOf(view), SideOf(view));
            if (Pictures[std::size_t(view)].Empty())
                return false;
        }
    return true;
}

/* The segment view `view` shows while (X, Y) is on view; past an edge it wraps round. */
void SegmentOf(int view, std::uint32_t &x, std::uint32_t &y)
{
    int dx = 0, dy = 0;
    if (view < ZoomView) {
        dx = Views::TileOffsets[view].Dx;
        dy = Views::TileOffsets[view].Dy;
    } else if (view == ZoomUpView) {
        dy = 1;
    } else if (view == ZoomRightView) {
        dx = 1;
    }
    x = X + std::uint32_t(dx);
    y = Y + std::uint32_t(dy);
}

const char *Hand(std::string text)
{
    Answer = std::move(text);
    return Answer.c_str();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void cv_clear();

/**
 * Reads the level from three paths of the in-memory file system, in the prompts' order,
 * as every way into the viewer does. 1 when it is loaded; 0 when not, with the error box's
 * text in cv_message. The store is cleared first, as Load maps clears it.
 */
EMSCRIPTEN_KEEPALIVE int cv_load(const char *segmentMap, const char *waypoints, const char *infoMap)
{
    cv_clear();
    try {
        LoadLevel(Store, {segmentMap, waypoints, infoMap});
        Loaded = true;
        X = Y = 0;
        return 1;
    } catch (const std::bad_alloc &) {
        Message = "Not enough memory to load a level of " + LevelSizeText(Store.SegmentCount);
    } catch (const std::exception &e) {
        Message = e.what();
    }
    Store.Clear();
    Message = Texts::ErrorBoxText(Message);
    return 0;
}

/** Empties the store, as Load maps does before its first prompt. */
EMSCRIPTEN_KEEPALIVE void cv_clear()
{
    Loaded = false;
    Store.Clear();
    Overview = {};
}

EMSCRIPTEN_KEEPALIVE const char *cv_message()
{
    return Message.c_str();
}

/** Segments a side of the level on view; 0 before a load completes. */
EMSCRIPTEN_KEEPALIVE std::uint32_t cv_count()
{
    return Loaded ? Store.SegmentCount : 0;
}

/** Draws every view and text of segment (x, y); 0 where there is nothing to show it from. */
EMSCRIPTEN_KEEPALIVE int cv_show(std::uint32_t x, std::uint32_t y)
{
    if (!Loaded || x >= Store.SegmentCount || y >= Store.SegmentCount || !MakePictures())
        return 0;
    X = x;
    Y = y;
    Views::TPositionImages images{};
    for (int view = 0; view < ZoomView; ++view)
        images.Tiles[std::size_t(view)] = Pictures[std::size_t(view)].Pixels();
    images.Zoom = Pictures[ZoomView].Pixels();
    images.ZoomUp = Pictures[ZoomUpView].Pixels();
    images.ZoomRight = Pictures[ZoomRightView].Pixels();
    images.Info = Pictures[InfoView].Pixels();
    Views::DrawPosition(images, Store, x, y);
    const std::array<std::string, 12> panel = Texts::PanelTexts(Store.WaypointSegments[y][x]);
    for (std::size_t i = 0; i < panel.size(); ++i)
        ShownTexts[i] = panel[i];
    ShownTexts[12] = Texts::PositionText(x, y);
    return 1;
}

/** The canvas bytes of a view as last shown, side × side × 4. */
EMSCRIPTEN_KEEPALIVE const std::uint8_t *cv_view_bytes(int view)
{
    if (view < 0 || view >= ViewCount || Pictures[std::size_t(view)].Empty())
        return nullptr;
    return reinterpret_cast<const std::uint8_t *>(Pictures[std::size_t(view)].Pixels().Data);
}

EMSCRIPTEN_KEEPALIVE int cv_view_side(int view)
{
    return view < 0 || view >= ViewCount ? 0 : SideOf(view);
}

/** Label1 to Label12 (0 to 11) and the position label (12) as last shown. */
EMSCRIPTEN_KEEPALIVE const char *cv_text(int i)
{
    return i < 0 || i >= int(ShownTexts.size()) ? "" : ShownTexts[std::size_t(i)].c_str();
}

/** The tooltip of pixel (px, py) of a view; empty off the view or before a load. */
EMSCRIPTEN_KEEPALIVE const char *cv_tip(int view, int px, int py)
{
    if (!Loaded || view < 0 || view >= ViewCount)
        return "";
    std::uint32_t x = 0, y = 0;
    SegmentOf(view, x, y);
    if (view < ZoomView)
        return Hand(Texts::TileTip(Store, x, y, px, py));
    if (view < InfoView)
        return Hand(Texts::ZoomTip(Store, x, y, px, py));
    return Hand(Texts::InfoTip(Store, x, y, px, py));
}

/** The segment on view as text to copy. */
EMSCRIPTEN_KEEPALIVE const char *cv_segment_text()
{
    if (!Loaded)
        return "";
    return Hand(Texts::SegmentText(X, Y, Store.WaypointSegments[Y][X]));
}

/** The overview picture as canvas bytes, side × side × 4; null where it cannot be made. */
EMSCRIPTEN_KEEPALIVE const std::uint8_t *cv_overview()
{
    Overview = {};
    if (!Loaded)
        return nullptr;
    TPicture picture = Views::OverviewPicture(Store);
    if (picture.Empty())
        return nullptr;
    Overview = std::move(picture);
    return reinterpret_cast<const std::uint8_t *>(Overview.Pixels().Data);
}

EMSCRIPTEN_KEEPALIVE int cv_overview_side()
{
    return Overview.Width();
}

} // extern "C"
