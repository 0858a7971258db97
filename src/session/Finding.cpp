/*
 * Runs a find and steps through its matches. SetQuery parses the text and drops the old matches,
 * Update fills them in for a level, and Next, CountText and Figures work from what that left.
 * Update must therefore run again after a change of query, level or changes.
 */
#include "Finding.h"

#include "ReachText.h"
#include "ShownText.h"

void TFinding::SetQuery(const std::string &text)
{
    // Cleared before parsing, so a text that fails to parse leaves no query rather than the last
    // one.
    Parsed.reset();
    Found.clear();
    Count = 0;
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return;
    Parsed.emplace(text);
}

void TFinding::Update(const TMapStore *store, const std::vector<TSegmentChange> &changes,
                      std::shared_ptr<const TReach> reach)
{
    Found.clear();
    Changed.clear();
    Reach.reset();
    Count = 0;
    if (!Parsed || !store || store->SegmentCount == 0)
        return;
    Count = store->SegmentCount;
    if (Parsed->Names(TQuantity::Changed))
        Changed = ChangedFlags(Count, changes);
    if (Parsed->NamesReach())
        Reach = std::move(reach);
    Found = FindSegments(*store, *Parsed, Changed.empty() ? nullptr : Changed.data(), Reach.get());
}

std::string TFinding::CountText() const
{
    if (!Parsed || Count == 0)
        return {};
    // Widened before multiplying: 65536 a side would wrap to 0 in 32 bits.
    const std::uint64_t segments = std::uint64_t(Count) * Count;
    return GroupedNumber(Found.size()) + " of " + GroupedNumber(segments)
        + (segments == 1 ? " segment matches" : " segments match")
        + (Reach ? ReachRulesNote(Reach->Options) : std::string());
}

std::optional<TSegmentPos> TFinding::Next(TSegmentPos from, bool forward) const
{
    return NextInReadingOrder(Found, from, forward, [](TSegmentPos at) { return at; });
}

TFigures TFinding::Figures(const TMapStore &store, TSegmentPos at) const
{
    // Parsed is dereferenced unchecked, so a query must be held.
    return SegmentFigures(store, at, *Parsed, Changed.empty() ? nullptr : Changed.data(),
                          Reach.get());
}
