#pragma once

#include "Compare.h"
#include "MapStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/*
 * Finding segments by what they hold: a condition on one segment, in a small language the
 * window, the page and the command line share, evaluated for every segment of a level.
 *
 *   query    := or
 *   or       := and { ( "or" | "||" ) and }
 *   and      := not { ( "and" | "&&" ) not }
 *   not      := ( "not" | "!" ) not | "(" or ")" | term
 *   term     := quantity [ OP operand ] | NUMBER OP quantity
 *   quantity := NAME [ "&" NUMBER ]                OP: = == != < <= > >=
 *   operand  := quantity | NUMBER
 *
 * A quantity alone means it is not 0; a masked one must be compared. Numbers are decimal or
 * 0x hexadecimal, up to 4294967295; names and keywords are read in any case; spaces are free.
 */

/** What a query can ask of a segment, in the order the names are listed. */
enum class TQuantity : std::uint8_t {
    X,
    Y,
    Set,
    Info0,
    Info1,
    Info2,
    Info3,
    Wp1,
    Wp2,
    Wp3,
    Wp4,
    U1,
    U2,
    R1,
    R2,
    Used,
    Changed,
    Blocked,
    Apart,
    Unreached,
};
inline constexpr std::size_t QuantityCount = std::size_t(TQuantity::Unreached) + 1;

/** The quantity's name as a query writes it. */
const char *QuantityName(TQuantity quantity);

/** A query that does not parse. The message starts "at N: ", N counting characters from 1. */
struct TReach;

class EQueryError : public std::runtime_error {
public:
    EQueryError(std::size_t position, const std::string &problem);
    /** The character the problem is at, from 1; one past the end where the query stops short. */
    std::size_t Position;
};

/** A segment's quantities, indexed by TQuantity; only those a query names are filled in. */
using TFigures = std::array<std::uint32_t, QuantityCount>;

class TQuery {
public:
    /** Parses text; raises EQueryError where it is not a query. */
    explicit TQuery(const std::string &text);

    /** The quantities the query names, each once, in the order they first appear. */
    const std::vector<TQuantity> &Named() const { return Quantities; }
    bool Names(TQuantity quantity) const { return (NamedBits >> unsigned(quantity)) & 1u; }
    /** Whether it names blocked, apart or unreached, which need the level's reach. */
    bool NamesReach() const
    {
        return Names(TQuantity::Blocked) || Names(TQuantity::Apart) || Names(TQuantity::Unreached);
    }

    /** Whether figures, which hold at least the quantities named, satisfy the query. */
    bool Matches(const TFigures &figures) const;

private:
    enum class TOp : std::uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    struct TNode {
        enum TKind : std::uint8_t { Term, Not, And, Or } Kind = Term;
        TQuantity Quantity = TQuantity::X;
        TOp Op = TOp::Equal;
        std::uint32_t Mask = ~std::uint32_t(0);
        std::uint32_t Number = 0;
        // Where the right side is a quantity rather than Number.
        bool AgainstQuantity = false;
        TQuantity Other = TQuantity::X;
        std::uint32_t OtherMask = ~std::uint32_t(0);
        int Left = -1, Right = -1; // the operands' nodes
    };
    class TParser;

    bool Evaluate(int node, const TFigures &figures) const;

    std::vector<TNode> Nodes;
    int Root = -1;
    std::vector<TQuantity> Quantities;
    std::uint32_t NamedBits = 0; // bit q for each quantity named
};

/**
 * The quantities query names of segment at. changed holds a byte a segment, row by row
 * from y = 0, non-zero where it differs from the base; it may be null where the query does
 * not name changed. reach is the level's, which may be null where the query names none of
 * its quantities.
 */
TFigures SegmentFigures(const TMapStore &store, TSegmentPos at, const TQuery &query,
                        const std::uint8_t *changed, const TReach *reach = nullptr);

/** The segments that match, in reading order: the top row first, each left to right. Rows
 *  are shared out among the cores. */
std::vector<TSegmentPos> FindSegments(const TMapStore &store, const TQuery &query,
                                      const std::uint8_t *changed, const TReach *reach = nullptr);

/**
 * The quantities a query names of every segment, taken as a load reads them, each row while
 * it is in the cache: shown to a load as its visitor, it lets the query be evaluated with no
 * second pass over the level, and with no store at all where the load keeps no records.
 */
class TFigureCollector final : public TRowVisitor {
public:
    /** level is the store being loaded; its count is read as the rows come. */
    TFigureCollector(const TQuery &query, const TMapStore &level) : Query(query), Level(level) {}

    void Row(std::uint32_t y, const TSegmentBits *row) override;
    void Row(std::uint32_t y, const TWaypointRecord *row) override;
    void Row(std::uint32_t y, const TInfoCells *row) override;

    /** Once the load has read all three files: segment at's figures, changed as for
     *  SegmentFigures. */
    TFigures Figures(TSegmentPos at, const std::uint8_t *changed,
                     const TReach *reach = nullptr) const;
    /** The segments that match, in reading order. */
    std::vector<TSegmentPos> Matches(const std::uint8_t *changed,
                                     const TReach *reach = nullptr) const;

private:
    /* Sized for the level at its first row, where the query needs them. */
    template <class T>
    void Size(std::vector<T> &figures, bool needed);

    const TQuery &Query;
    const TMapStore &Level;
    std::uint32_t Count = 0;
    std::vector<std::uint16_t> Set;
    std::vector<std::array<std::uint16_t, 4>> Info;
    std::vector<TWaypointRecord> Records;
};

/** A byte a segment for changed, from a comparison's list of changed segments. */
std::vector<std::uint8_t> ChangedFlags(std::uint32_t count,
                                       const std::vector<TSegmentChange> &changes);
