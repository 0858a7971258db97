/*
 * Keeps the comparison between the level on view and its base through opening, reloading and
 * closing. Held stores the base and Comparison the last result. Absorb and Reattach list no
 * changes themselves, so Update must follow once the new level is on view; Next steps through
 * whatever that last listed.
 */
#include "Changes.h"

#include "Level.h"

#include <algorithm>

void TChanges::Reset(std::uint32_t count)
{
    Held.Reset(count);
    Comparison = {};
    Restarted.clear();
}

void TChanges::Absorb(const TMapStore &onView, const TMapStore &fresh)
{
    Held.Absorb(onView, fresh);
}

void TChanges::Rebase(const TMapStore &base, const TMapStore &level)
{
    const std::uint32_t n = level.SegmentCount;
    if (base.SegmentCount != n)
        throw EMapError("These levels cannot be compared: the base is "
                        + LevelSizeText(base.SegmentCount) + ", the level on view "
                        + LevelSizeText(n));
    Restarted.clear();
    // Only what differs is kept of the base; the rest of it is the level's own.
    Reset(n);
    // The base goes in as if it were the level being replaced, so Held keeps the parts of it that
    // differ.
    Absorb(base, level);
    Update(level);
}

void TChanges::Update(const TMapStore &level)
{
    Comparison = Held.Compare(level);
}

void TChanges::Detach(const TMapStore &onView, bool onViewIsTheLevel)
{
    if (onViewIsTheLevel)
        Held.Detach(onView);
    // Emptied in either case, even where the base is left as it is.
    Comparison = {};
}

bool TChanges::Reattach(const TMapStore &level)
{
    const bool detached = Held.Detached();
    const bool kept = detached && Held.SegmentCount() == level.SegmentCount;
    const std::size_t lost = Held.Reattach(level);
    Restarted.clear();
    if (!kept)
        Reset(level.SegmentCount);
    // The message has to be set after Reset, which clears Restarted.
    if (detached && !kept)
        SayResized(level.SegmentCount);
    else if (lost != 0)
        Restarted = "While no level was on view, " + std::to_string(lost)
            + (lost == 1 ? " segment" : " segments")
            + " changed in the files; their changes start again from them.";
    return kept;
}

void TChanges::SayResized(std::uint32_t count)
{
    Restarted = "The level is now " + LevelSizeText(count) + "; the changes start again from it.";
}

std::optional<TSegmentPos> TChanges::Next(TSegmentPos from, bool forward) const
{
    return NextInReadingOrder(Comparison.Changes, from, forward,
                              [](const TSegmentChange &change) { return change.At; });
}
