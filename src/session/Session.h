#pragma once

#include "Changes.h"
#include "Finding.h"
#include "Level.h"
#include "MapStore.h"
#include "ReachOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TReach;

/** What a step of the session changed, a bit each, as its observers are told. */
enum TSessionChange : unsigned {
    LevelChanged = 1, // loaded, reloaded, emptied
    FindChanged = 2, // the query or its matches
    ReachChanged = 4, // the reach of the level on view became known, or was let go
    RulesChanged = 8, // the reach's rules
};

/*
 * The steps of a viewing session over one store, written once for the window and the page:
 * what opening a level, reloading it, comparing it with another and emptying the store for
 * Load maps do to the store, to the base the changes are counted from, to the find and to
 * the files a reload reads. The front ends show the outcome and keep the position; none
 * restates a step. Each step raises the loaders' errors, leaving things as its comment
 * says. The session holds the one reach of the level on view and its rules, which the
 * Reach window, F8, the map's layer and the find's reach quantities all read; the front
 * ends work it out off their event loop and hand it in.
 */
class TSession {
public:
    /** A session over store, which the front end owns (the window's is its module's). */
    explicit TSession(TMapStore &store) : Store(store) {}
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    /** Whether a level read whole is in the store, to be looked at. */
    bool OnView() const { return LevelOnView; }
    /** The files of the last complete load, which a reload reads; none before one. */
    const std::optional<TLevelPaths> &LastLevel() const { return Files; }
    /** The folder of the level the changes are counted from, where Compare with made
     *  another level the base; none while it is the level as it was opened. */
    const std::optional<std::string> &BaseFolder() const { return OtherBase; }

    /** The changes since the level on view was opened, and whether they are shown. */
    const TChanges &Changes() const { return Changed; }
    /** The find's query and its matches in the level on view, found again after every
     *  step below that changes the level or its changes. */
    const TFinding &Finding() const { return Found; }
    /** The changes and the level's segments as the views are to show them. */
    TShownChanges ShownChanges() const
    {
        return {Changed.Base(), Changed.ShowingBase, Changed.Shown};
    }

    /** Calls told after each step with what it changed (TSessionChange bits). */
    void Observe(std::function<void(unsigned changed)> told)
    {
        Observers.push_back(std::move(told));
    }

    /** The rules the reach follows: which cells are open, which moves are taken. */
    TReachOptions ReachRules() const { return Rules; }
    /** New rules: the reach known by the old ones is let go, and a find that names the
     *  reach is found again by the new ones. */
    void SetReachRules(TReachOptions rules);
    /** The reach of the level on view by the rules, where it is known; null otherwise. */
    const std::shared_ptr<const TReach> &Reach() const { return Known; }
    /** A reach a front end worked out, of the level on view by the rules: kept (one with
     *  its cells' classes replaces one without), where it is still of the level and rules;
     *  let go otherwise. */
    void ReachWorkedOut(std::shared_ptr<const TReach> reach);

    /** Whether the views show the changes in their colours. */
    void ShowChanges(bool shown) { Changed.Shown = shown; }
    /** Whether the views and the panel show the base instead of the level (B held). */
    void ShowBase(bool shown) { Changed.ShowingBase = shown; }
    /** Enters text as the find's query and finds it in the level on view; raises
     *  EQueryError where it does not parse, keeping the last query and its matches. Empty
     *  text holds none. */
    void Find(const std::string &query);

    /**
     * Shown, beside the session's own visitors, each row of segments that Open, LoadFile and
     * Reload put in the store on view (or the one a reload of another size makes), as the
     * store holds it: the row stays where it is until the load ends. None by default.
     */
    void WatchLoads(TRowVisitor *watcher) { Watcher = watcher; }
    /**
     * Told before a step writes the store or lets it go (Empty, LoadFile, Open, Adopt,
     * Reload), whether the step then succeeds or not, so that whatever reads the store off
     * the front end's thread stops first.
     */
    void BeforeStoreChanges(std::function<void()> told) { StoreChanging = std::move(told); }

    /**
     * Empties the store, as Load maps does before its first prompt. The base outlives the
     * level, so that a reload after a cancelled or failed load brings back its changes too.
     */
    void Empty();
    /** Reads one file of a load made in steps (the prompts) into the emptied store. */
    void LoadFile(TLevelFile file, const std::string &path);
    /** A load made in steps is whole: the level is its own base, on view, and its files are
     *  the ones a reload reads. */
    void Opened(const TLevelPaths &paths);
    /** Empties the store and reads the three files, as the prompts would, then Opened. A
     *  failure leaves the store empty and the last complete load's files to reload. */
    void Open(const TLevelPaths &paths);
    /** A level read whole elsewhere (the command line's render) goes on view as opened. */
    void Adopt(TMapStore &&level, const TLevelPaths &paths);

    /** What a reload did beyond reading the level again. */
    struct TReloaded {
        /** The base and its changes were kept; not where the level is of another size,
         *  or was brought back after a load with none to keep. */
        bool BaseKept = true;
        /** The level is of another size than the one on view was. */
        bool Resized = false;
    };
    /**
     * Reads the last complete load's files again (or paths, where the front end moved
     * them). A level on view of the same size is reloaded in place: only what differs is
     * written, and a failure half way puts it back. One of another size is read whole
     * into a store of its own, the level on view kept meanwhile. The base is kept: the
     * changes are all those since the level was opened; Changes().Restarted says what
     * could not be kept. After a cancelled or failed load, the level comes back against the
     * base that load kept. A failure changes nothing.
     */
    TReloaded Reload();
    TReloaded Reload(const TLevelPaths &paths);

    /** The level in base's files becomes the base of the level on view: both are held
     *  while it is read, and a base of another size is refused. */
    void CompareWith(const TLevelPaths &base);
    /** A level read elsewhere becomes the base of the level on view, as CompareWith. */
    void TakeBase(const TMapStore &base);

private:
    /* Finds the query's matches again, after the level on view or its changes did; a query
     * that names the reach takes the one known, or works it out by the rules and keeps it. */
    void Refind();
    void Tell(unsigned changed) const
    {
        for (const auto &told : Observers)
            told(changed);
    }
    TReloaded ReloadWhole(const TLevelPaths &paths);
    void Changing()
    {
        if (StoreChanging)
            StoreChanging();
        if (std::exchange(Known, nullptr))
            Tell(ReachChanged);
    }

    TMapStore &Store;
    TChanges Changed;
    TFinding Found;
    TRowVisitor *Watcher = nullptr;
    std::function<void()> StoreChanging;
    std::vector<std::function<void(unsigned)>> Observers;
    TReachOptions Rules;
    std::shared_ptr<const TReach> Known;
    bool LevelOnView = false;
    std::optional<TLevelPaths> Files;
    std::optional<std::string> OtherBase;
};
