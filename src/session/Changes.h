#pragma once

#include "ChangeBase.h"
#include "Compare.h"
#include "ReloadInPlace.h"

#include <optional>
#include <string>
#include <vector>

/*
 * What the window knows of what changed: the base the level on view is compared against
 * (the level as it was opened), the changes since, in reading order, and whether they are
 * shown. A reload keeps the base; opening a level makes it its own base.
 */
class TChanges {
public:
    /** The level just opened, of count × count segments, is its own base. */
    void Reset(std::uint32_t count);

    /** A reload is about to replace onView by fresh: the base keeps what it replaces. */
    void Absorb(const TMapStore &onView, const TMapStore &fresh);
    /** Absorb as the reload of fresh reads it, row by row. */
    TChangeBase::TAbsorber Absorbing(const TMapStore &onView, const TMapStore &fresh)
    {
        return {Held, onView, fresh};
    }

    /** A reload of a level of onView's size into onView itself (see TReloadInPlace), the
     *  base kept up to date as it goes. */
    TReloadInPlace ReloadingInPlace(TMapStore &onView, const TMapStore &counts)
    {
        return {onView, counts, Held};
    }

    /**
     * Another level becomes the base of level, the one on view: the changes are listed
     * afresh. A base of another size is refused with an EMapError naming both sizes.
     */
    void Rebase(const TMapStore &base, const TMapStore &level);

    /** The changes of level, now on view, against the base. */
    void Update(const TMapStore &level);

    /**
     * Load maps empties the store, but the base outlives the level on view (see
     * TChangeBase::Detach), so that the level read again after a cancelled or failed load
     * shows its changes since it was opened. Nothing is listed meanwhile. Where nothing is
     * on view (onView is not the base's level), the base stays as it is.
     */
    void Detach(const TMapStore &onView, bool onViewIsTheLevel);
    /**
     * The base's level read again after Detach, as level: the kept base holds again, where
     * there is one of its size; otherwise level is its own base. Restarted says what could
     * not be kept. Returns whether the base was kept; Update lists the changes once level
     * is on view.
     */
    bool Reattach(const TMapStore &level);
    /** Restarted says that a reload found the level of another size. */
    void SayResized(std::uint32_t count);

    const TChangeBase &Base() const { return Held; }
    /** The base while the changes are shown, for the tooltips to say what a cell was;
     *  none otherwise. */
    const TChangeBase *ShownBase() const { return Shown ? &Held : nullptr; }
    const std::vector<TSegmentChange> &List() const { return Comparison.Changes; }
    const TComparison &Current() const { return Comparison; }

    /** The changed segment after (or before) from in reading order, round the end; none
     *  while nothing has changed. */
    std::optional<TSegmentPos> Next(TSegmentPos from, bool forward) const;

    /** Whether the views show the changes in their colours. */
    bool Shown = false;
    /** Whether the views and the panel show the base instead of the level (B held). */
    bool ShowingBase = false;
    /** Why the changes started again from the level on view, where a reload found it of
     *  another size; said until the level or the base changes again. */
    std::string Restarted;

private:
    TChangeBase Held;
    TComparison Comparison;
};
