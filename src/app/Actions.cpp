#include "Actions.h"

#include "Application.h"
#include "Changes.h"
#include "Main.h"
#include "Overview.h"

#include <QMenu>

namespace {

bool LevelOnView(const TfrmMain &window)
{
    return window.CurrentSegment().has_value();
}

bool LevelToReload(const TfrmMain &window)
{
    return window.LevelFiles().has_value();
}

bool SomethingChanged(const TfrmMain &window)
{
    return LevelOnView(window) && !window.LevelChanges().List().empty();
}

bool OverviewShown(const TfrmMain &window)
{
    return window.frmOverview && window.frmOverview->isVisible();
}

bool ChangesShown(const TfrmMain &window)
{
    return LevelOnView(window) && window.LevelChanges().Shown;
}

/* Groups of the menu. */
enum { Files, Finding, Changes, Help };

const TAction Actions[] = {
    {"Left, Right, Up, Down", TAction::Controls,
     "one segment that way with Load maps focused (Up is the row above); on a scroll bar, "
     "one step of the bar",
     nullptr, Finding, nullptr, nullptr, nullptr},
    {"Page Up, Page Down", TAction::Controls, "on a scroll bar, four steps of the bar", nullptr,
     Finding, nullptr, nullptr, nullptr},
    {"Home, End", TAction::Controls,
     "on a scroll bar, its ends: the first or last column, the top or bottom row", nullptr, Finding,
     nullptr, nullptr, nullptr},
    {"Tab, Shift+Tab", TAction::Controls,
     "moves the focus between Load maps and the two scroll bars", nullptr, Finding, nullptr,
     nullptr, nullptr},
    {"Space, Return", TAction::Controls, "with Load maps focused, presses it", nullptr, Files,
     nullptr, nullptr, nullptr},
    {"Ctrl+Left", TAction::Shortcut, "four segments left from any control, stopping at the edge",
     nullptr, Finding, [](TfrmMain &w) { w.Step(-4, 0); }, nullptr, nullptr},
    {"Ctrl+Right", TAction::Shortcut, "four segments right from any control, stopping at the edge",
     nullptr, Finding, [](TfrmMain &w) { w.Step(4, 0); }, nullptr, nullptr},
    {"Ctrl+Up", TAction::Shortcut, "four rows up from any control, stopping at the edge", nullptr,
     Finding, [](TfrmMain &w) { w.Step(0, 4); }, nullptr, nullptr},
    {"Ctrl+Down", TAction::Shortcut, "four rows down from any control, stopping at the edge",
     nullptr, Finding, [](TfrmMain &w) { w.Step(0, -4); }, nullptr, nullptr},
    {nullptr, TAction::NoKey, nullptr, "Load maps\u2026", Files,
     [](TfrmMain &w) { w.btnLoadClick(); }, nullptr, nullptr},
    {"F5", TAction::Shortcut, "reloads the level's files", "Reload", Files,
     [](TfrmMain &w) { w.ReloadAndSay(); }, LevelToReload, nullptr},
    {"Ctrl+G", TAction::Shortcut,
     "\"Go to segment\": type X and Y (Return shows it, Escape changes nothing)",
     "Go to segment\u2026", Finding, [](TfrmMain &w) { w.GoToSegment(); }, LevelOnView, nullptr},
    {"Ctrl+C", TAction::Shortcut,
     "copies \"Segment X, Y\" and the twelve waypoint texts, a line each",
     "Copy position and waypoint data", Finding, [](TfrmMain &w) { w.CopySegment(); }, LevelOnView,
     nullptr},
    {"Ctrl+M", TAction::Shortcut, "opens or hides the overview window", "Overview", Finding,
     [](TfrmMain &w) { w.ToggleOverview(); }, nullptr, OverviewShown},
    {"Ctrl+D", TAction::Shortcut,
     "shows the changes since the level was opened, or stops showing them", "Show changes", Changes,
     [](TfrmMain &w) { w.ToggleChanges(); }, LevelOnView, ChangesShown},
    {"F6", TAction::Shortcut, "the next changed segment, top row first, round the end",
     "Next change", Changes, [](TfrmMain &w) { w.NextChange(true); }, SomethingChanged, nullptr},
    {"Shift+F6", TAction::Shortcut, "the previous changed segment, round the start",
     "Previous change", Changes, [](TfrmMain &w) { w.NextChange(false); }, SomethingChanged,
     nullptr},
    {"B, held down", TAction::Controls,
     "shows the level as it was opened, in every view and the panel, until let go", nullptr,
     Changes, nullptr, nullptr, nullptr},
    {"Ctrl+L", TAction::Shortcut, "opens the \"Changes\" window", "Changes\u2026", Changes,
     [](TfrmMain &w) { w.ShowChangeList(); }, nullptr, nullptr},
    {"Ctrl+Shift+D", TAction::Shortcut, "\"Compare with\": another level's folder becomes the base",
     "Compare with\u2026", Changes, [](TfrmMain &w) { w.CompareWithFolder(); }, LevelOnView,
     nullptr},
    {"F1", TAction::Shortcut, "opens the \"Keys\" window: this list", "Keys", Help,
     [](TfrmMain &w) { w.ShowKeys(); }, nullptr, nullptr},
    {"Menu, Shift+F10", TAction::Shortcut,
     "opens the context menu at the focused control; a right-click opens it anywhere but on "
     "the scroll bars",
     nullptr, Help, [](TfrmMain &w) { w.ShowActionMenu(); }, nullptr, nullptr},
    {nullptr, TAction::NoKey, nullptr, "About Corvane", Help, [](TfrmMain &w) { w.ShowAbout(); },
     nullptr, nullptr},
};

} // namespace

std::span<const TAction> WindowActions()
{
    return Actions;
}

QList<QKeySequence> ActionShortcuts(const TAction &action)
{
    QList<QKeySequence> sequences;
    if (action.Reach != TAction::Shortcut)
        return sequences;
    for (const QString &key : QString::fromUtf8(action.Keys).split(QStringLiteral(", ")))
        sequences.append(QKeySequence::fromString(key, QKeySequence::PortableText));
    return sequences;
}

void FillActionMenu(QMenu &menu, TfrmMain &window)
{
    int group = -1;
    for (const TAction &action : Actions) {
        if (!action.MenuText)
            continue;
        if (group != -1 && action.Group != group)
            menu.addSeparator();
        group = action.Group;
        QString text = QString::fromUtf8(action.MenuText);
        if (action.Keys)
            text += QLatin1Char('\t') + QString::fromUtf8(action.Keys);
        QAction *item = menu.addAction(text);
        item->setEnabled(!action.Enabled || action.Enabled(window));
        item->setCheckable(action.Checked != nullptr);
        item->setChecked(action.Checked && action.Checked(window));
        QObject::connect(item, &QAction::triggered, &window,
                         [&window, run = action.Run] { Guarded([&] { run(window); }); });
    }
}
