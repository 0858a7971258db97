#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <span>

class QMenu;
class TfrmMain;

/*
 * Everything the main window does from a key or its context menu, in one table: the
 * window's shortcuts, the context menu and the Keys window are all made from it, so the
 * three cannot disagree, and the README's key table and the manual page are checked
 * against it.
 */
struct TAction {
    /** How the keys reach the window. */
    enum TReach {
        NoKey, // the context menu only
        Shortcut, // a shortcut of the window for each key named, from any control
        Controls, // the controls take them themselves: the bars, the button, a held key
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
    void (*Run)(TfrmMain &);
    /** Whether running it now would do anything; nullptr where it always would. */
    bool (*Enabled)(const TfrmMain &);
    /** Whether its item is checked now; nullptr where it cannot be. */
    bool (*Checked)(const TfrmMain &);
};

/** The table, in the order the Keys window and the menu list it. */
std::span<const TAction> WindowActions();

/** The key sequences a Shortcut action is reached by, one for each key its Keys name. */
QList<QKeySequence> ActionShortcuts(const TAction &action);

/**
 * Fills menu with an item for each action that has one, its keys beside it, enabled and
 * checked as things stand in window; choosing one runs the action as its key does.
 */
void FillActionMenu(QMenu &menu, TfrmMain &window);

/** The About box's text: the program and its version, what it is, its licence, the Qt in
 *  use and where the README is installed. */
QString AboutText();
