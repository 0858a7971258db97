#pragma once

#include "Compare.h"
#include "MapStore.h"
#include "Query.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/**
 * A find as the window and the page keep it: the query last entered, its matches in the
 * level on view, and the steps through them. The matches are found again whenever the
 * level or its changes do.
 */
class TFinding {
public:
    /** Enters text as the query, found at the next Update; raises EQueryError where it does
     *  not parse, and then holds no query. An empty text holds none. */
    void SetQuery(const std::string &text);
    /** Finds the query's matches in store, whose changed segments are changes and whose
     *  reach (by the session's rules) is reach, needed where the query names it; none while
     *  there is no query or no level (a null store). */
    void Update(const TMapStore *store, const std::vector<TSegmentChange> &changes,
                std::shared_ptr<const TReach> reach = nullptr);

    bool HasQuery() const { return Parsed.has_value(); }
    const TQuery *Query() const { return Parsed ? &*Parsed : nullptr; }
    const std::vector<TSegmentPos> &Matches() const { return Found; }
    /** "12 of 4,096 segments match", with the reach's rules where the query names it and
     *  they are not the default ("… match (reach: set cells open)"); empty while no query
     *  is found in a level. */
    std::string CountText() const;
    /** The match after (or before) from, round the end. */
    std::optional<TSegmentPos> Next(TSegmentPos from, bool forward) const;
    /** A match's figures, as its row of the table shows them. */
    TFigures Figures(const TMapStore &store, TSegmentPos at) const;

private:
    std::optional<TQuery> Parsed;
    std::vector<TSegmentPos> Found;
    std::vector<std::uint8_t> Changed;
    // The level's reach, where the query names one of its quantities: the session's.
    std::shared_ptr<const TReach> Reach;
    std::uint32_t Count = 0; // segments a side of the level found in; 0 for none
};
