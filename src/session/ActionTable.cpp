/*
 * Holds the viewer's actions and the map window's gestures as two constant tables, and turns a
 * command into its script name. ActionTable and MapKeyTable hand out spans over the arrays, so a
 * reader walks the rows themselves, in the order written here. A row of Actions ties keys, wording
 * and menu item to a command, which CommandName maps to text. The functions share no changing
 * state and can be called in any order. A new command needs an enumerator, a row and a case in
 * CommandName.
 */
#include "ActionTable.h"

namespace {

using A = TActionEntry;

/* Groups of the menu. */
enum { Files, Finding, Changes, Reaching, Help };

// A row follows the field order of TActionEntry. Words and MenuText are both plain text, so
// swapping them still compiles. Rows the controls handle themselves have the command None; rows
// with NoKey have neither Keys nor Words. Rows with a menu text must keep their groups together,
// since the menu draws a line where the group changes: 2 of Files, 6 of Finding, 5 of Changes, 3
// of Reaching and 2 of Help make 18 items and four lines. A row without one may stand among
// another group, as "Space, Return" does.
const TActionEntry Actions[] = {
    {"Left, Right, Up, Down", A::Controls,
     "one segment that way with Load maps focused (Up is the row above); on a scroll bar, "
     "one step of the bar",
     nullptr, Finding, A::None, A::Always, A::NotCheckable},
    {"Page Up, Page Down", A::Controls, "on a scroll bar, four steps of the bar", nullptr, Finding,
     A::None, A::Always, A::NotCheckable},
    {"Home, End", A::Controls,
     "on a scroll bar, its ends: the first or last column, the top or bottom row", nullptr, Finding,
     A::None, A::Always, A::NotCheckable},
    {"Tab, Shift+Tab", A::Controls, "moves the focus between Load maps and the two scroll bars",
     nullptr, Finding, A::None, A::Always, A::NotCheckable},
    {"Space, Return", A::Controls, "with Load maps focused, presses it", nullptr, Files, A::None,
     A::Always, A::NotCheckable},
    {"Ctrl+Left", A::Shortcut, "four segments left from any control, stopping at the edge", nullptr,
     Finding, A::StepLeft, A::Always, A::NotCheckable},
    {"Ctrl+Right", A::Shortcut, "four segments right from any control, stopping at the edge",
     nullptr, Finding, A::StepRight, A::Always, A::NotCheckable},
    {"Ctrl+Up", A::Shortcut, "four rows up from any control, stopping at the edge", nullptr,
     Finding, A::StepUp, A::Always, A::NotCheckable},
    {"Ctrl+Down", A::Shortcut, "four rows down from any control, stopping at the edge", nullptr,
     Finding, A::StepDown, A::Always, A::NotCheckable},
    {nullptr, A::NoKey, nullptr, "Load maps\u2026", Files, A::LoadMaps, A::Always, A::NotCheckable},
    {"F5", A::Shortcut, "reloads the level's files", "Reload", Files, A::Reload, A::LevelToReload,
     A::NotCheckable},
    {"Ctrl+G", A::Shortcut,
     "\"Go to segment\": type X and Y (Return shows it, Escape changes nothing)",
     "Go to segment\u2026", Finding, A::GoTo, A::LevelOnView, A::NotCheckable},
    {"Ctrl+C", A::Shortcut, "copies \"Segment X, Y\" and the twelve waypoint texts, a line each",
     "Copy position and waypoint data", Finding, A::Copy, A::LevelOnView, A::NotCheckable},
    {"Ctrl+M", A::Shortcut, "opens or hides the overview window", "Overview", Finding, A::Overview,
     A::Always, A::OverviewShown},
    {"Ctrl+F", A::Shortcut,
     "opens the \"Find\" window: type a query such as wp2 = 0 (Return finds; a click or Return "
     "on a match shows it)",
     "Find\u2026", Finding, A::Find, A::Always, A::NotCheckable},
    {"F3", A::Shortcut, "the next segment the find matches, top row first, round the end",
     "Next match", Finding, A::NextMatch, A::SomethingFound, A::NotCheckable},
    {"Shift+F3", A::Shortcut, "the previous segment the find matches, round the start",
     "Previous match", Finding, A::PreviousMatch, A::SomethingFound, A::NotCheckable},
    {"Ctrl+D", A::Shortcut, "shows the changes since the level was opened, or stops showing them",
     "Show changes", Changes, A::ShowChanges, A::LevelOnView, A::ChangesShown},
    {"F6", A::Shortcut, "the next changed segment, top row first, round the end", "Next change",
     Changes, A::NextChange, A::SomethingChanged, A::NotCheckable},
    {"Shift+F6", A::Shortcut, "the previous changed segment, round the start", "Previous change",
     Changes, A::PreviousChange, A::SomethingChanged, A::NotCheckable},
    {"B, held down", A::Controls,
     "shows the level as it was opened, in every view and the panel, until let go", nullptr,
     Changes, A::None, A::Always, A::NotCheckable},
    {"Ctrl+L", A::Shortcut, "opens the \"Changes\" window", "Changes\u2026", Changes, A::ChangeList,
     A::Always, A::NotCheckable},
    {"Ctrl+Shift+D", A::Shortcut, "\"Compare with\": another level's folder becomes the base",
     "Compare with\u2026", Changes, A::CompareWith, A::LevelOnView, A::NotCheckable},
    {"Ctrl+R", A::Shortcut,
     "opens the \"Reach\" window: the waypoints on blocked cells or apart from the main "
     "region (a click or Return on a row shows it), and how many open cells no waypoint reaches",
     "Reach\u2026", Reaching, A::ShowReach, A::Always, A::NotCheckable},
    {"F8", A::Shortcut,
     "the next segment holding a blocked or apart waypoint, top row first, round the end",
     "Next reach problem", Reaching, A::NextProblem, A::ReachProblems, A::NotCheckable},
    {"Shift+F8", A::Shortcut,
     "the previous segment holding a blocked or apart waypoint, round the start",
     "Previous reach problem", Reaching, A::PreviousProblem, A::ReachProblems, A::NotCheckable},
    {"F1", A::Shortcut, "opens the \"Keys\" window: this list", "Keys", Help, A::ShowKeys,
     A::Always, A::NotCheckable},
    {"Menu, Shift+F10", A::Shortcut,
     "opens the context menu at the focused control; a right-click opens it anywhere but on "
     "the scroll bars",
     nullptr, Help, A::ShowMenu, A::Always, A::NotCheckable},
    {nullptr, A::NoKey, nullptr, "About Corvane", Help, A::ShowAbout, A::Always, A::NotCheckable},
};

} // namespace

// The span points into an array that lives as long as the program and is constant from the start,
// so callers may keep it and need no copy.
std::span<const TActionEntry> ActionTable()
{
    return Actions;
}

namespace {

// A row has no command or condition, unlike those of Actions, so it can describe a key but not say
// what to run. The minus signs are U+2212, not the keyboard's hyphen: a search for "Ctrl+-" finds
// nothing here.
const TMapKeyEntry MapKeys[] = {
    {"mouse wheel, Ctrl+wheel",
     "zooms in or out by a factor of two about the point under the mouse"},
    {"a double-click", "zooms in by a factor of two about the point"},
    {"+, \u2212, Ctrl++, Ctrl+\u2212", "zoom in or out about the middle of the view"},
    {"0, Ctrl+0", "the whole level: the largest scale at which it fits, centred"},
    {"Left, Right, Up, Down", "move the view by a quarter of it"},
    {"a drag", "moves the view with the mouse"},
    {"Shift+wheel, a sideways wheel", "moves the view sideways, by an eighth of it a step"},
    {"a click (no drag)", "shows that segment in the main window"},
    {"a right-click",
     "a menu: zoom in, zoom out, the whole level, the layers, and the program's actions"},
    {"I", "the info map as the picture instead of the segment map, or back"},
    {"W", "the waypoints, or not"},
    {"G", "the grid, or not"},
    {"F", "the marks of the find's matches, or not"},
    {"R",
     "the reach: unreached cells orange, regions apart sky, blocked and apart waypoints "
     "pink (see \"Does the level work?\"), or not"},
};

} // namespace

// The span takes its size from the array, so a row added to MapKeys needs no count changed.
std::span<const TMapKeyEntry> MapKeyTable()
{
    return MapKeys;
}

// A name is the enumerator's words in lower case joined by hyphens, NextMatch giving "next-match",
// but for four that drop Show: "reach", "keys", "menu" and "about". ShowChanges keeps it. The
// result is a literal, never null, and must not be freed.
const char *CommandName(TActionEntry::TCommand command)
{
    // There is no default, so that a compiler with switch warnings on can point at an enumerator
    // without a case.
    switch (command) {
    // Rows whose keys the controls take themselves carry this command; the empty name tells it
    // from those that run something.
    case A::None:
        return "";
    case A::StepLeft:
        return "step-left";
    case A::StepRight:
        return "step-right";
    case A::StepUp:
        return "step-up";
    case A::StepDown:
        return "step-down";
    case A::LoadMaps:
        return "load-maps";
    case A::Reload:
        return "reload";
    case A::GoTo:
        return "go-to";
    case A::Copy:
        return "copy";
    case A::Overview:
        return "overview";
    case A::Find:
        return "find";
    case A::NextMatch:
        return "next-match";
    case A::PreviousMatch:
        return "previous-match";
    case A::ShowChanges:
        return "show-changes";
    case A::NextChange:
        return "next-change";
    case A::PreviousChange:
        return "previous-change";
    case A::ChangeList:
        return "change-list";
    case A::CompareWith:
        return "compare-with";
    case A::ShowReach:
        return "reach";
    case A::NextProblem:
        return "next-problem";
    case A::PreviousProblem:
        return "previous-problem";
    case A::ShowKeys:
        return "keys";
    case A::ShowMenu:
        return "menu";
    case A::ShowAbout:
        return "about";
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer; it reads
    // like None.
    return "";
}
