/*
 * The page's way into the core and the drawing: plain C functions the page's script calls.
 * The level is read from the browser's in-memory file system, where the page puts the
 * files the user chose or dropped; the pictures are drawn, in a canvas's byte order, into
 * buffers the script hands to its canvases, as the window hands its images to the screen.
 */
#include "About.h"
#include "ActionTable.h"
#include "Changes.h"
#include "Compare.h"
#include "Level.h"
#include "MapPicture.h"
#include "MapStore.h"
#include "Reach.h"
#include "ReachText.h"
#include "Session.h"
#include "ShownText.h"
#include "Texts.h"
#include "Views.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

/* The level on view: the page has one window, and this is its store. */
TMapStore Store;
/* Opening, reloading and comparing, as the window does them; its Changes are what changed
 * since the level was opened, or from the level chosen to compare with. */
TSession Session(Store);
const TChanges &Changes = Session.Changes();
std::uint32_t X = 0, Y = 0;

/* The work towards the reach of the level on view while it is being worked out, let go as
 * any step of the session is about to write the store, which the work reads. The reach
 * itself is the session's, which a find that names it reads too. */
std::unique_ptr<TReachSteps> Reaching;
[[maybe_unused]] const bool ReachFollowsStore =
    (Session.BeforeStoreChanges([] { Reaching.reset(); }), true);

const TReach *LevelReach()
{
    return Session.OnView() ? Session.Reach().get() : nullptr;
}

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
/* The map's view as last drawn, and what it counts for its zoomed-out scales: made again
 * the first time the map is drawn after each load and reload. */
TPicture Map;
Views::TMapCounts MapCounts;
bool MapCountsStale = true;

/* The map's layers as cv_map's bits name them, with what the session has to draw: the
 * segment on view, the changes while they are shown, the find's matches unless hidden. */
constexpr int InfoLayer = 1, WaypointsLayer = 2, GridLayer = 4, FoundHidden = 8, ReachLayer = 16;
/* For the status line only: F8 waits for the reach, and the rules it is worked out by. */
constexpr int ReachAwaited = 32, ReachOpenSet = 64, ReachDiagonal = 128;

Views::TMapLayers MapLayers(int layers)
{
    Views::TMapLayers drawn;
    drawn.Info = (layers & InfoLayer) != 0;
    drawn.Waypoints = (layers & WaypointsLayer) != 0;
    drawn.Grid = (layers & GridLayer) != 0;
    drawn.Current = TSegmentPos{X, Y};
    // As the window has them: no changes to draw are no layer of changes.
    if (Changes.Shown && !Changes.List().empty()) {
        drawn.Base = &Changes.Base();
        drawn.Changed = &Changes.List();
    }
    if (!(layers & FoundHidden) && !Session.Finding().Matches().empty())
        drawn.Found = &Session.Finding().Matches();
    if ((layers & ReachLayer) && LevelReach() && LevelReach()->Cells)
        drawn.Reach = LevelReach();
    return drawn;
}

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
    Views::TOffset offset{0, 0}; // the info view's
    if (view < ZoomView)
        offset = Views::TileOffsets[view];
    else if (view < InfoView)
        offset = Views::ZoomOffsets[view - ZoomView];
    x = X + std::uint32_t(offset.Dx);
    y = Y + std::uint32_t(offset.Dy);
}

const char *Hand(std::string text)
{
    Answer = std::move(text);
    return Answer.c_str();
}

/* Runs a load of the level's files (the session finds the query again after it); false
 * with the error box's text in Message. */
template <class F>
bool Reading(F &&read)
{
    try {
        read();
        return true;
    } catch (const std::bad_alloc &) {
        // The grids say which level did not fit; anything else the browser would not give
        // is said plainly, and the page lives on.
        Message = "Not enough memory";
    } catch (const std::exception &e) {
        Message = e.what();
    }
    Message = Texts::ErrorBoxText(Message);
    return false;
}

} // namespace

extern "C" {

/**
 * Reads the level from three paths of the in-memory file system, in the prompts' order,
 * as every way into the viewer does. 1 when it is loaded; 0 when not, with the error box's
 * text in cv_message. The store is cleared first, as Load maps clears it.
 */
EMSCRIPTEN_KEEPALIVE int cv_load(const char *segmentMap, const char *waypoints, const char *infoMap)
{
    MapCountsStale = true;
    if (!Reading([&] { Session.Open({segmentMap, waypoints, infoMap}); })) {
        Store.Clear();
        return 0;
    }
    X = Y = 0;
    return 1;
}

/**
 * Reads the level on view again from three paths, keeping the base: the changes listed
 * are all changes since the level was opened. 1 when read; 0 when not, with the message,
 * and the level on view stays. After a cancelled or failed load, the level last loaded is
 * read again against the base that load kept. What could not be kept is in cv_restarted.
 */
EMSCRIPTEN_KEEPALIVE int cv_reload(const char *segmentMap, const char *waypoints,
                                   const char *infoMap)
{
    if (!Session.LastLevel())
        return 0;
    const bool onView = Session.OnView();
    MapCountsStale = true; // a failed reload may have put records back as they were
    if (!Reading([&] { Session.Reload({segmentMap, waypoints, infoMap}); })) {
        if (!onView)
            Store.Clear();
        return 0;
    }
    if (!onView || X >= Store.SegmentCount || Y >= Store.SegmentCount)
        X = Y = 0;
    return 1;
}

/** Another level, read from three paths, becomes the base; 0 with the message where it
 *  cannot be read or compared. */
EMSCRIPTEN_KEEPALIVE int cv_compare_with(const char *segmentMap, const char *waypoints,
                                         const char *infoMap)
{
    if (!Session.OnView())
        return 0;
    return Reading([&] { Session.CompareWith({segmentMap, waypoints, infoMap}); });
}

/** Shows the changes in their colours (1) or not (0); B held shows the base (1) instead of
 *  the level. */
EMSCRIPTEN_KEEPALIVE void cv_set_changes_shown(int shown)
{
    Session.ShowChanges(shown != 0);
}

EMSCRIPTEN_KEEPALIVE int cv_changes_shown()
{
    return Changes.Shown;
}

EMSCRIPTEN_KEEPALIVE void cv_set_base_shown(int shown)
{
    Session.ShowBase(shown != 0);
}

/** The changed segment after (or before) the one on view, round the end, as y × n + x;
 *  −1 while nothing has changed. */
EMSCRIPTEN_KEEPALIVE int cv_next_change(int forward)
{
    if (!Session.OnView())
        return -1;
    const std::optional<TSegmentPos> next = Changes.Next({X, Y}, forward != 0);
    return next ? int(next->Y * Store.SegmentCount + next->X) : -1;
}

/** The changes' first line, as the Changes window shows it. */
EMSCRIPTEN_KEEPALIVE const char *cv_changes_summary()
{
    return Hand(SummaryText(Changes.Current()));
}

EMSCRIPTEN_KEEPALIVE int cv_change_count()
{
    return Session.OnView() ? int(Changes.List().size()) : 0;
}

/** Row i of the Changes window: X, Y, set, cleared, info, waypoints, tab-separated. */
EMSCRIPTEN_KEEPALIVE const char *cv_change(int i)
{
    if (i < 0 || i >= cv_change_count())
        return "";
    const TSegmentChange &change = Changes.List()[std::size_t(i)];
    return Hand(std::to_string(change.At.X) + '\t' + std::to_string(change.At.Y) + '\t'
                + std::to_string(change.Added) + '\t' + std::to_string(change.Removed) + '\t'
                + std::to_string(change.Info) + '\t' + MovedWaypointsText(change.Waypoints));
}

/** Empties the store, as Load maps does before its first prompt. The base outlives the
 *  level, so that F5 after a cancelled or failed load brings back the changes too; a load
 *  that completes starts afresh. */
EMSCRIPTEN_KEEPALIVE void cv_clear()
{
    Session.Empty();
    MapCountsStale = true;
}

/** Makes text the find's query and finds its matches in the level on view: "" where it
 *  reads, else what is wrong with it ("at 6: expected a number after \">\""), the last
 *  query and its matches kept. */
EMSCRIPTEN_KEEPALIVE const char *cv_find(const char *text)
{
    try {
        Session.Find(text);
    } catch (const EQueryError &e) {
        return Hand(e.what());
    }
    return Hand({});
}

/** 1 while the find has a query. */
EMSCRIPTEN_KEEPALIVE int cv_find_has_query()
{
    return Session.Finding().HasQuery();
}

/** "12 of 4,096 segments match"; "" while there is no query or no level. */
EMSCRIPTEN_KEEPALIVE const char *cv_find_count()
{
    return Hand(Session.Finding().CountText());
}

EMSCRIPTEN_KEEPALIVE int cv_match_count()
{
    return Session.OnView() ? int(Session.Finding().Matches().size()) : 0;
}

/** The Find window's columns: X, Y and the other quantities the query names, tab-separated. */
EMSCRIPTEN_KEEPALIVE const char *cv_match_columns()
{
    std::string columns = "X\tY";
    if (const TQuery *query = Session.Finding().Query())
        for (const TQuantity quantity : query->Named())
            if (quantity != TQuantity::X && quantity != TQuantity::Y)
                columns += std::string("\t") + QuantityName(quantity);
    return Hand(columns);
}

/** Row i of the Find window, as its columns name them, tab-separated. */
EMSCRIPTEN_KEEPALIVE const char *cv_match(int i)
{
    if (i < 0 || i >= cv_match_count())
        return "";
    const TSegmentPos at = Session.Finding().Matches()[std::size_t(i)];
    const TFigures figures = Session.Finding().Figures(Store, at);
    std::string row = std::to_string(at.X) + '\t' + std::to_string(at.Y);
    for (const TQuantity quantity : Session.Finding().Query()->Named())
        if (quantity != TQuantity::X && quantity != TQuantity::Y)
            row += '\t' + GroupedNumber(figures[std::size_t(quantity)]); // as the window has them
    return Hand(row);
}

/** The match after (or before) the segment on view, round the end, as y × n + x; −1 while
 *  nothing matches. */
EMSCRIPTEN_KEEPALIVE int cv_next_match(int forward)
{
    if (!Session.OnView())
        return -1;
    const std::optional<TSegmentPos> next = Session.Finding().Next({X, Y}, forward != 0);
    return next ? int(next->Y * Store.SegmentCount + next->X) : -1;
}

/**
 * Starts working out the reach of the level on view with set cells open (openSet 1) or
 * clear ones, and four moves or eight (diagonal 1), with its cells' classes for the map
 * (cells 1), letting go of the last: cv_reach_step takes it on. 1 when started; 0 with no
 * level on view, or with the message where memory runs short.
 */
EMSCRIPTEN_KEEPALIVE int cv_reach_start(int openSet, int diagonal, int cells)
{
    Reaching.reset();
    if (!Session.OnView())
        return 0;
    try {
        // By new rules, a find that names the reach is found again by them.
        Session.SetReachRules({openSet != 0, diagonal != 0});
        if (LevelReach() && (LevelReach()->Cells || !cells))
            return 1; // known already: cv_reach_step says so
        Reaching = std::make_unique<TReachSteps>(Store, Session.ReachRules(), cells != 0);
    } catch (const std::bad_alloc &) {
        Message = ReachShortOfMemoryText(Store.SegmentCount);
        return 0;
    }
    return 1;
}

/**
 * Works on the reach for about ms milliseconds, so that the page answers its events in
 * between: how far it is, 0 to 999, or 1000 once the reach is known; −1 where no work is
 * under way (none started, or the level changed since); −2 where memory ran short, which
 * the message says.
 */
EMSCRIPTEN_KEEPALIVE int cv_reach_step(double ms)
{
    if (!Reaching)
        return LevelReach() ? 1000 : -1;
    const double until = emscripten_get_now() + ms;
    try {
        do {
            if (Reaching->Step(256)) {
                Session.ReachWorkedOut(std::make_shared<const TReach>(Reaching->Take()));
                Reaching.reset();
                return 1000;
            }
        } while (emscripten_get_now() < until);
    } catch (const std::bad_alloc &) {
        Reaching.reset();
        Message = ReachShortOfMemoryText(Store.SegmentCount);
        return -2;
    }
    return std::min(999, int(Reaching->Progress() * 1000));
}

/** 1 while the reach of the level on view is being worked out. */
EMSCRIPTEN_KEEPALIVE int cv_reach_working()
{
    return Reaching ? 1 : 0;
}

/** 1 while the reach of the level on view is known; 2 where with its cells' classes. */
EMSCRIPTEN_KEEPALIVE int cv_reach_known()
{
    return LevelReach() ? (LevelReach()->Cells ? 2 : 1) : 0;
}

/** The Reach window's line: "5 waypoints: 3 in the main region of …"; "" while unknown. */
EMSCRIPTEN_KEEPALIVE const char *cv_reach_summary()
{
    return Hand(cv_reach_known() ? ReachSummaryText(*LevelReach()) : std::string());
}

/** The rules other than the default as every place that shows a reach names them: "set cells
 *  open, diagonal moves"; "" for the default. */
EMSCRIPTEN_KEEPALIVE const char *cv_reach_rules(int openSet, int diagonal)
{
    return Hand(ReachRulesText({openSet != 0, diagonal != 0}));
}

/** The blocked and apart waypoints the reach found; 0 while it is unknown. */
EMSCRIPTEN_KEEPALIVE int cv_reach_problem_count()
{
    return cv_reach_known() ? int(std::min<std::size_t>(LevelReach()->Problems.size(), INT32_MAX))
                            : 0;
}

/** Row i of the Reach window: the problem ("blocked" or "apart"), X, Y, K, the cell's x and
 *  y, and an apart waypoint's region's cells and waypoints (empty for a blocked one),
 *  tab-separated. */
EMSCRIPTEN_KEEPALIVE const char *cv_reach_problem(int i)
{
    if (i < 0 || i >= cv_reach_problem_count())
        return "";
    const TReachProblem &p = LevelReach()->Problems[std::size_t(i)];
    std::string row = std::string(p.Blocked ? "blocked" : "apart") + '\t'
        + std::to_string(p.Segment.X) + '\t' + std::to_string(p.Segment.Y) + '\t'
        + std::to_string(p.K) + '\t' + std::to_string(p.CellX) + '\t' + std::to_string(p.CellY)
        + '\t';
    if (!p.Blocked)
        row += GroupedNumber(p.Region.Cells) + '\t' + GroupedNumber(p.Region.Waypoints);
    else
        row += '\t';
    return Hand(row);
}

/** Whether F8 would do anything: the reach is unknown, or holds a blocked or apart
 *  waypoint. */
EMSCRIPTEN_KEEPALIVE int cv_reach_problems()
{
    return Session.OnView() && (!LevelReach() || LevelReach()->Fails()) ? 1 : 0;
}

/** The segment holding a blocked or apart waypoint after (or before) the one on view,
 *  round the end, as y × n + x; −1 where there is none or the reach is unknown. */
EMSCRIPTEN_KEEPALIVE int cv_next_problem(int forward)
{
    if (!cv_reach_known())
        return -1;
    const std::optional<TSegmentPos> next =
        NextInReadingOrder(LevelReach()->Problems, {X, Y}, forward != 0,
                           [](const TReachProblem &p) { return p.Segment; });
    return next ? int(next->Y * Store.SegmentCount + next->X) : -1;
}

/** Why the changes started again from the level at the last reload, or "". */
EMSCRIPTEN_KEEPALIVE const char *cv_restarted()
{
    return Changes.Restarted.c_str();
}

/** About Corvane's text in the page. */
EMSCRIPTEN_KEEPALIVE const char *cv_about()
{
    return Hand(AboutHead()
                + "\nIn this browser: the level's files are read here and never "
                  "leave this computer.");
}

EMSCRIPTEN_KEEPALIVE int cv_action_count()
{
    return int(ActionTable().size());
}

/**
 * Entry i of the table of actions the window's keys, menu and Keys window are made from,
 * tab-separated: keys, how they reach the page ("no-key", "shortcut", "controls"), words,
 * menu text, group, command, when it does anything ("always", "level-on-view",
 * "level-to-reload", "something-changed", "something-found", "reach-problems") and what its
 * item's check shows ("overview-shown", "changes-shown" or nothing). A missing text is empty.
 */
EMSCRIPTEN_KEEPALIVE const char *cv_action(int i)
{
    if (i < 0 || i >= cv_action_count())
        return "";
    const TActionEntry &entry = ActionTable()[std::size_t(i)];
    static constexpr const char *Reaches[] = {"no-key", "shortcut", "controls"};
    static constexpr const char *Whens[] = {"always",          "level-on-view",
                                            "level-to-reload", "something-changed",
                                            "something-found", "reach-problems"};
    static constexpr const char *Checks[] = {"", "overview-shown", "changes-shown"};
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    return Hand(text(entry.Keys) + '\t' + Reaches[entry.Reach] + '\t' + text(entry.Words) + '\t'
                + text(entry.MenuText) + '\t' + std::to_string(entry.Group) + '\t'
                + CommandName(entry.Command) + '\t' + Whens[entry.When] + '\t'
                + Checks[entry.Check]);
}

EMSCRIPTEN_KEEPALIVE const char *cv_message()
{
    return Message.c_str();
}

/** Segments a side of the level on view; 0 before a load completes. */
EMSCRIPTEN_KEEPALIVE std::uint32_t cv_count()
{
    return Session.OnView() ? Store.SegmentCount : 0;
}

/** Draws every view and text of segment (x, y); 0 where there is nothing to show it from. */
EMSCRIPTEN_KEEPALIVE int cv_show(std::uint32_t x, std::uint32_t y)
{
    if (!Session.OnView() || x >= Store.SegmentCount || y >= Store.SegmentCount || !MakePictures())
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
    const std::array<std::string, 12> panel =
        Texts::PanelTexts(Views::DrawShown(images, Store, Session.ShownChanges(), x, y));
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
    if (!Session.OnView() || view < 0 || view >= ViewCount)
        return "";
    std::uint32_t x = 0, y = 0;
    SegmentOf(view, x, y);
    if (view < ZoomView)
        return Hand(Texts::TileTip(Store, x, y, px, py, Changes.ShownBase()));
    if (view < InfoView)
        return Hand(Texts::ZoomTip(Store, x, y, px, py, Changes.ShownBase()));
    return Hand(Texts::InfoTip(Store, x, y, px, py, Changes.ShownBase()));
}

/** The segment on view as text to copy. */
EMSCRIPTEN_KEEPALIVE const char *cv_segment_text()
{
    if (!Session.OnView())
        return "";
    return Hand(Texts::SegmentText(X, Y, Store.WaypointSegments[Y][X]));
}

/** The map's smallest scale for the level on view, and the overview's, as exponents of 2. */
EMSCRIPTEN_KEEPALIVE int cv_map_smallest()
{
    return Views::MapSmallestExponentFor(Store.SegmentCount);
}

EMSCRIPTEN_KEEPALIVE int cv_map_overview()
{
    return Views::OverviewExponent(Store.SegmentCount);
}

/** The largest scale at which the whole level fits width × height. */
EMSCRIPTEN_KEEPALIVE int cv_map_fitting(int width, int height)
{
    return Views::FittingExponent(Store.SegmentCount, width, height);
}

/**
 * The map's view as canvas bytes, width × height × 4: scale 2^exponent, P's pixel (left,
 * top) at its top left (whole numbers, exact in a double); layers a bit each: 1 the info
 * map, 2 the waypoints, 4 the grid, 8 the find's marks hidden. The changes while they are
 * shown, the segment on view outlined. Null where it cannot be drawn.
 */
EMSCRIPTEN_KEEPALIVE const std::uint8_t *cv_map(int exponent, double left, double top, int width,
                                                int height, int layers)
{
    if (!Session.OnView() || width < 1 || height < 1 || width > 16384 || height > 16384)
        return nullptr;
    try {
        if (MapCountsStale) {
            MapCounts.Build(Store); // where memory runs out the map counts as it draws
            MapCountsStale = false;
        }
        if (Map.Width() != width || Map.Height() != height)
            Map = TPicture(width, height);
        if (Map.Empty())
            return nullptr;
        const Views::TMapLayers drawn = MapLayers(layers);
        const Views::TMapView view{exponent, std::int64_t(left), std::int64_t(top), width, height};
        Views::DrawMap(Map.Pixels(), Store, &MapCounts, view, drawn);
        return reinterpret_cast<const std::uint8_t *>(Map.Pixels().Data);
    } catch (const std::exception &) {
        return nullptr;
    }
}

/** The map's tooltip at view pixel (vx, vy) of the view cv_map drew with those layers. */
EMSCRIPTEN_KEEPALIVE const char *cv_map_tip(int exponent, double left, double top, int vx, int vy,
                                            int layers)
{
    if (!Session.OnView())
        return "";
    const Views::TMapView view{exponent, std::int64_t(left), std::int64_t(top), 1, 1};
    const Views::TMapCell cell = Views::MapCellAt(Store.SegmentCount, view, vx, vy);
    const std::int64_t cellsAPixel = exponent >= 0 ? 1 : std::int64_t(1) << -exponent;
    return Hand(Texts::MapTip(Store, cell.Column, cell.Row, cellsAPixel,
                              Changes.Shown ? &Changes.Base() : nullptr, MapLayers(layers).Reach));
}

/**
 * The map's status line, as the window's says it, for the view cv_map drew of width ×
 * height with those layers: the pointer at view pixel (vx, vy) where over is 1, none where
 * it is off the view. ReachAwaited says F8 waits for the reach, by the rules the other two
 * bits give.
 */
EMSCRIPTEN_KEEPALIVE const char *cv_map_status(int exponent, double left, double top, int width,
                                               int height, int layers, int over, int vx, int vy)
{
    if (!Session.OnView())
        return "";
    const Views::TMapView view{exponent, std::int64_t(left), std::int64_t(top), width, height};
    std::optional<Texts::TMapPointer> pointer;
    if (over)
        pointer = Texts::TMapPointer{vx, vy};
    const Views::TMapLayers drawn = MapLayers(layers);
    return Hand(Texts::MapStatus(Store.SegmentCount, view, pointer, drawn,
                                 (layers & FoundHidden) && !Session.Finding().Matches().empty(),
                                 (layers & (ReachLayer | ReachAwaited)) && !drawn.Reach,
                                 {(layers & ReachOpenSet) != 0, (layers & ReachDiagonal) != 0}));
}

EMSCRIPTEN_KEEPALIVE int cv_map_key_count()
{
    return int(MapKeyTable().size());
}

/** Row i of the map window's keys, as its Keys window lists them: keys, words,
 *  tab-separated. */
EMSCRIPTEN_KEEPALIVE const char *cv_map_key(int i)
{
    if (i < 0 || i >= cv_map_key_count())
        return "";
    const TMapKeyEntry &key = MapKeyTable()[std::size_t(i)];
    return Hand(std::string(key.Keys) + '\t' + key.Words);
}

} // extern "C"
