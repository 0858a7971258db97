/*
 * Binds the action table's entries to functions on the window and serves them as shortcuts and
 * menu items. MakeActions translates each entry's command, condition and check codes into function
 * pointers, once, when WindowActions is first called. FillActionMenu then asks those predicates
 * about the window as it stands and connects each item to its Run function. A null Enabled means
 * no condition and a null Checked means no check mark, so both are tested before being called.
 */
#include "Actions.h"

#include "Application.h"
#include "Changes.h"
#include "Main.h"
#include "Overview.h"
#include "Query.h"
#include "Reach.h"

#include <QMenu>

#include <vector>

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
    // The level test comes first so that the changes are not consulted without a level;
    // SomethingFound and ChangesShown rely on the same order.
    return LevelOnView(window) && !window.LevelChanges().List().empty();
}

bool SomethingFound(const TfrmMain &window)
{
    return LevelOnView(window) && !window.LevelFinding().Matches().empty();
}

bool ReachProblems(const TfrmMain &window)
{
    if (!LevelOnView(window))
        return false;
    const TReach *reach = window.LevelReach();
    // A null reach means there is no result yet to rule problems out, so the action stays enabled;
    // only a result that does not fail disables it.
    return !reach || reach->Fails();
}

bool OverviewShown(const TfrmMain &window)
{
    return window.frmOverview && window.frmOverview->isVisible();
}

bool ChangesShown(const TfrmMain &window)
{
    return LevelOnView(window) && window.LevelChanges().Shown;
}

// None yields a null function, and the menu calls Run without testing it, so an entry with that
// command must have no MenuText.
void (*RunOf(TActionEntry::TCommand command))(TfrmMain &)
{
    switch (command) {
    case TActionEntry::None:
        return nullptr;
    case TActionEntry::StepLeft:
        return [](TfrmMain &w) { w.Step(-4, 0); };
    case TActionEntry::StepRight:
        return [](TfrmMain &w) { w.Step(4, 0); };
    case TActionEntry::StepUp:
        return [](TfrmMain &w) { w.Step(0, 4); };
    case TActionEntry::StepDown:
        return [](TfrmMain &w) { w.Step(0, -4); };
    case TActionEntry::LoadMaps:
        return [](TfrmMain &w) { w.btnLoadClick(); };
    case TActionEntry::Reload:
        return [](TfrmMain &w) { w.ReloadLevel(); };
    case TActionEntry::GoTo:
        return [](TfrmMain &w) { w.GoToSegment(); };
    case TActionEntry::Copy:
        return [](TfrmMain &w) { w.CopySegment(); };
    case TActionEntry::Overview:
        return [](TfrmMain &w) { w.ToggleOverview(); };
    case TActionEntry::Find:
        return [](TfrmMain &w) { w.ShowFind(); };
    case TActionEntry::NextMatch:
        return [](TfrmMain &w) { w.NextMatch(true); };
    case TActionEntry::PreviousMatch:
        return [](TfrmMain &w) { w.NextMatch(false); };
    case TActionEntry::ShowChanges:
        return [](TfrmMain &w) { w.ToggleChanges(); };
    case TActionEntry::NextChange:
        return [](TfrmMain &w) { w.NextChange(true); };
    case TActionEntry::PreviousChange:
        return [](TfrmMain &w) { w.NextChange(false); };
    case TActionEntry::ChangeList:
        return [](TfrmMain &w) { w.ShowChangeList(); };
    case TActionEntry::CompareWith:
        return [](TfrmMain &w) { w.CompareWithFolder(); };
    case TActionEntry::ShowReach:
        return [](TfrmMain &w) { w.ShowReach(); };
    case TActionEntry::NextProblem:
        return [](TfrmMain &w) { w.NextProblem(true); };
    case TActionEntry::PreviousProblem:
        return [](TfrmMain &w) { w.NextProblem(false); };
    case TActionEntry::ShowKeys:
        return [](TfrmMain &w) { w.ShowKeys(); };
    case TActionEntry::ShowMenu:
        return [](TfrmMain &w) { w.ShowActionMenu(); };
    case TActionEntry::ShowAbout:
        return [](TfrmMain &w) { w.ShowAbout(); };
    }
    // Without a default case, compilers that warn of unhandled enumerators can point out a command
    // added to the enumeration but not here.
    return nullptr;
}

bool (*EnabledOf(TActionEntry::TWhen when))(const TfrmMain &)
{
    switch (when) {
    case TActionEntry::Always:
        return nullptr;
    case TActionEntry::LevelOnView:
        return LevelOnView;
    case TActionEntry::LevelToReload:
        return LevelToReload;
    case TActionEntry::SomethingChanged:
        return SomethingChanged;
    case TActionEntry::SomethingFound:
        return SomethingFound;
    case TActionEntry::ReachProblems:
        return ReachProblems;
    }
    return nullptr;
}

bool (*CheckedOf(TActionEntry::TCheck check))(const TfrmMain &)
{
    switch (check) {
    case TActionEntry::NotCheckable:
        return nullptr;
    case TActionEntry::OverviewShown:
        return OverviewShown;
    case TActionEntry::ChangesShown:
        return ChangesShown;
    }
    return nullptr;
}

std::vector<TAction> MakeActions()
{
    std::vector<TAction> actions;
    for (const TActionEntry &entry : ActionTable())
        actions.push_back(
            {entry, RunOf(entry.Command), EnabledOf(entry.When), CheckedOf(entry.Check)});
    return actions;
}

} // namespace

std::span<const TAction> WindowActions()
{
    // The vector is never changed after it is built, so the returned span stays valid between
    // calls.
    static const std::vector<TAction> actions = MakeActions();
    return actions;
}

QList<QKeySequence> ActionShortcuts(const TAction &action)
{
    QList<QKeySequence> sequences;
    if (action.Reach != TAction::Shortcut)
        return sequences;
    // Each piece becomes an alternative key: "F3, Ctrl+G" gives two sequences. Parsed whole, the
    // comma would make it one sequence of keys pressed in turn.
    for (const QString &key : QString::fromUtf8(action.Keys).split(QStringLiteral(", ")))
        sequences.append(QKeySequence::fromString(key, QKeySequence::PortableText));
    return sequences;
}

void FillActionMenu(QMenu &menu, TfrmMain &window)
{
    // -1 means no item has been added yet, which keeps a separator off the top. Entries without an
    // item are skipped before the group is compared, so items of groups 0, 0 and 2 get a single
    // separator.
    int group = -1;
    for (const TAction &action : WindowActions()) {
        if (!action.MenuText)
            continue;
        if (group != -1 && action.Group != group)
            menu.addSeparator();
        group = action.Group;
        QString text = QString::fromUtf8(action.MenuText);
        // Qt shows what follows the tab in the menu's shortcut column, without registering a
        // shortcut on the item.
        if (action.Keys)
            text += QLatin1Char('\t') + QString::fromUtf8(action.Keys);
        QAction *item = menu.addAction(text);
        item->setEnabled(!action.Enabled || action.Enabled(window));
        item->setCheckable(action.Checked != nullptr);
        item->setChecked(action.Checked && action.Checked(window));
        // The window is also the context object, so the connection ends with it and the captured
        // reference is not used afterwards.
        QObject::connect(item, &QAction::triggered, &window,
                         [&window, run = action.Run] { Guarded([&] { run(window); }); });
    }
}
