#pragma once

#include <span>

/*
 * Everything the viewer does from a key or its context menu, in one table that the window
 * and the page both read: their keys, their context menus and their Keys windows are all
 * made from it, so none of them can disagree, and the README's key table and the manual
 * page are checked against it. What a command does is each front end's own.
 */
struct TActionEntry {
    /** How the keys reach the viewer. */
    enum TReach {
        NoKey, // the context menu only
        Shortcut, // a shortcut of the main window for each key named, from any control
        Controls, // the controls take them themselves: the bars, the button, a held key
    };
    enum TCommand {
        None, // the controls' own keys run nothing of the table
        StepLeft, // four segments that way
        StepRight,
        StepUp,
        StepDown,
        LoadMaps,
        Reload,
        GoTo,
        Copy,
        Overview,
        Find,
        NextMatch,
        PreviousMatch,
        ShowChanges,
        NextChange,
        PreviousChange,
        ChangeList,
        CompareWith,
        ShowReach,
        NextProblem,
        PreviousProblem,
        ShowKeys,
        ShowMenu,
        ShowAbout,
    };
    /** When running it would do anything. */
    enum TWhen {
        Always,
        LevelOnView,
        LevelToReload, // a complete load to read again, on view or not
        SomethingChanged, // a level on view, and a change since it was opened
        SomethingFound, // a level on view, and a segment the find's query matches
        // a level on view whose reach holds a blocked or apart waypoint, or is not yet known
        // (the key then works it out and goes)
        ReachProblems,
    };
    /** What a checked menu item shows. */
    enum TCheck {
        NotCheckable,
        OverviewShown,
        ChangesShown,
    };

    /** The keys as the Keys window, the README and the manual page name them, ", "
     *  between two; nullptr where there is none. */
    const char *Keys;
    TReach Reach;
    /** What the keys do, in the same words wherever keys are listed. */
    const char *Words;
    /** The context menu's item; nullptr where the action has none. */
    const char *MenuText;
    /** The menu draws a line between items of different groups. */
    int Group;
    TCommand Command;
    TWhen When;
    TCheck Check;
};

/** The table, in the order the Keys window and the menu list it. */
std::span<const TActionEntry> ActionTable();

/** The command's name in the page's script: "reload", "go-to" and so on. */
const char *CommandName(TActionEntry::TCommand command);

/** A key or gesture of the map window, as its Keys window and the README list it. */
struct TMapKeyEntry {
    const char *Keys;
    const char *Words;
};

/** The map window's own keys and gestures; the program's keys work there too. */
std::span<const TMapKeyEntry> MapKeyTable();
