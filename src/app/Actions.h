#pragma once

#include "ActionTable.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <span>

class QMenu;
class TfrmMain;

/*
 * The shared table of actions (ActionTable.h) as the window runs it: each entry with the
 * window's own function for its command, for when it would do anything and for whether its
 * item is checked. The window's shortcuts, its context menu and its Keys window are made
 * from it.
 */
struct TAction : TActionEntry {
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
