/*
 * Turns a typed condition on the segments of a level, such as "wp1 and x < 8", into a tree of
 * nodes and finds the segments for which it holds. Parsing happens once, in the constructor of
 * TQuery: it fills the node list, notes which quantities the text names and throws EQueryError at
 * the first thing it cannot read. Evaluation then walks the tree for one segment at a time over a
 * TFigures indexed by TQuantity. The figures come from a whole TMapStore, or from a
 * TFigureCollector that is handed rows first and asked afterwards. Both use the named quantities
 * to skip work, so figures belong with the query they were gathered for.
 */
#include "Query.h"

#include "InStretches.h"
#include "Reach.h"
#include "ShownText.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Indexed by TQuantity, in both directions: the parser turns a position found here into the
// enumerator, so the order must stay that of the enum. Names are lower case because the typed word
// is lowered before it is compared.
constexpr const char *QuantityNames[QuantityCount] = {
    "x",   "y",  "set", "info0", "info1", "info2", "info3",   "wp1",     "wp2",   "wp3",
    "wp4", "u1", "u2",  "r1",    "r2",    "used",  "changed", "blocked", "apart", "unreached",
};

/* Parentheses and "not"s nest at most this deep: a query is typed, and the parser and the
 * evaluation recurse once a level. */
constexpr int DeepestNesting = 200;

// The largest value that fits the 32 bits a number is returned in.
constexpr std::uint64_t LargestNumber = 0xFFFFFFFFu;

std::string NameList()
{
    std::string list;
    for (const char *name : QuantityNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

std::string Lower(std::string_view text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    std::string lower(text);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

/* A word or number as a message quotes it: a long one cut short. */
std::string Shown(std::string_view token)
{
    constexpr std::size_t Longest = 40;
    return token.size() <= Longest ? ShownBytes(token)
                                   : ShownBytes(token.substr(0, Longest)) + "\u2026";
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A digit may continue a word but not start one; this is what tells a name from a number.
bool IsWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsWordPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

const char *QuantityName(TQuantity quantity)
{
    return QuantityNames[std::size_t(quantity)];
}

// The position counts bytes from 1, as the parser passes it, and is kept both in the message and
// as a field.
EQueryError::EQueryError(std::size_t position, const std::string &problem)
    : std::runtime_error("at " + std::to_string(position) + ": " + problem), Position(position)
{
}

/* A recursive descent over the text, a token at a time. */
class TQuery::TParser {
public:
    // Reads the first token at once. From there on each parsing method finds the token it is to
    // look at already in Kind and Token, and leaves behind the first token it did not use.
    TParser(TQuery &query, const std::string &text) : Query(query), Text(text) { Next(); }

    void Parse()
    {
        Query.Root = Or(0);
        // Or stops at the first token it cannot join, so anything left over is an error: in "x = 1
        // y = 2" that is the second name.
        if (Kind != TToken::End)
            Fail(R"(expected "and", "or" or the end of the query)");
    }

private:
    struct TToken {
        enum TKind { End, Word, Number, Op, Ampersand, Open, Close, Bang, AndAnd, OrOr };
    };
    using TKind = TToken::TKind;

    [[noreturn]] void Fail(const std::string &problem) const
    {
        // Start is still that of the current token, so a check has to fail before Next moves on if
        // the message is to point at the culprit.
        throw EQueryError(Start + 1, problem);
    }

    /* The token from At on: its kind, where it starts and its text. */
    void Next()
    {
        while (At < Text.size() && IsSpace(Text[At]))
            ++At;
        // Set before the token is examined, so that a failure further down in Next already reports
        // the right place.
        Start = At;
        if (At == Text.size()) {
            Kind = TKind::End;
            Token = {};
            return;
        }
        const char c = Text[At];
        // Letters and digits are taken together, so "0x80" is one token, and "12abc" is one bad
        // number rather than a number followed by a name.
        if (IsWordPart(c)) { // a name, a keyword or a number, and what sticks to it
            while (At < Text.size() && IsWordPart(Text[At]))
                ++At;
            Kind = IsWordStart(c) ? TKind::Word : TKind::Number;
        } else if (c == '=' || c == '<' || c == '>' || c == '!') {
            // Longest first, so that "!=" is an operator and "!" alone is "not".
            ++At;
            const bool paired = At < Text.size() && Text[At] == '=';
            if (paired)
                ++At;
            Kind = c == '!' && !paired ? TKind::Bang : TKind::Op;
        } else if (c == '&' || c == '|') {
            ++At;
            // Only the same character doubles: "&&" joins terms, while a single "&" introduces a
            // mask.
            const bool doubled = At < Text.size() && Text[At] == c;
            if (doubled)
                ++At;
            else if (c == '|')
                Fail(R"(a lone "|" has no meaning in a query; "||" is "or")");
            Kind = !doubled ? TKind::Ampersand : c == '&' ? TKind::AndAnd : TKind::OrOr;
        } else if (c == '(' || c == ')') {
            ++At;
            Kind = c == '(' ? TKind::Open : TKind::Close;
        } else {
            // The whole character, where it takes several bytes of UTF-8.
            std::size_t end = At + 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the message never quotes
            // half of one.
            while (end < Text.size() && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
                ++end;
            Fail("\"" + ShownBytes(std::string_view(Text).substr(At, end - At))
                 + "\" has no meaning in a query; the operators are = != < <= > >= & and the "
                   "words not, and, or");
        }
        Token = std::string_view(Text).substr(Start, At - Start);
    }

    // The keyword is given in lower case; the token is lowered first, so "AND" and "And" work too.
    bool IsKeyword(std::string_view keyword) const
    {
        return Kind == TKind::Word && Lower(Token) == keyword;
    }

    // Nodes refer to each other by index, which stays valid when the vector grows and moves its
    // contents. Operands are added before the node that joins them, so their indices are known by
    // then.
    int Add(TNode node)
    {
        Query.Nodes.push_back(node);
        return int(Query.Nodes.size() - 1);
    }

    bool IsJoin(std::string_view keyword, TKind symbol) const
    {
        return Kind == symbol || IsKeyword(keyword);
    }

    /* Where a term may end: the words and symbols that join terms, a ")" and the end. */
    bool IsAfterTerm() const
    {
        return Kind == TKind::End || Kind == TKind::Close || IsJoin("and", TKind::AndAnd)
            || IsJoin("or", TKind::OrOr);
    }

    // Precedence comes from who calls whom: Or takes And chains as operands, and And takes single
    // terms, so "wp1 or wp2 and wp3" reads as wp1 or (wp2 and wp3). The depth passes through
    // unchanged, as joining does not nest.
    int Or(int depth) { return Chain(depth, "or", TKind::OrOr, TNode::Or, &TParser::And); }
    int And(int depth)
    {
        return Chain(depth, "and", TKind::AndAnd, TNode::And, &TParser::NotOrTerm);
    }

    /* Operands joined by one keyword, or its symbol, left to right. */
    int Chain(int depth, std::string_view keyword, TKind symbol, TNode::TKind kind,
              int (TParser::*operand)(int))
    {
        int left = (this->*operand)(depth);
        while (IsJoin(keyword, symbol)) {
            Next();
            TNode node;
            node.Kind = kind;
            node.Left = left;
            node.Right = (this->*operand)(depth);
            // The node joined so far becomes the left operand of the next: "wp1 and wp2 and wp3"
            // ends up as (wp1 and wp2) and wp3.
            left = Add(node);
        }
        return left;
    }

    // Takes one operand of "and": a negation, a parenthesis or a comparison. "not" calls back here
    // rather than Or, so it covers just the operand after it: "not wp1 and wp2" is (not wp1) and
    // wp2, while "not x = 1" negates the whole comparison.
    int NotOrTerm(int depth)
    {
        if (depth >= DeepestNesting)
            Fail("the query nests \"not\" and parentheses more than "
                 + std::to_string(DeepestNesting) + " deep");
        if (IsKeyword("not") || Kind == TKind::Bang) {
            Next();
            TNode node;
            node.Kind = TNode::Not;
            node.Left = NotOrTerm(depth + 1);
            return Add(node);
        }
        if (Kind == TKind::Open) {
            // Remembered before Next overwrites Start, so that a missing ")" is reported where it
            // was expected and still names the "(" it belongs to.
            const std::size_t open = Start + 1;
            Next();
            const int inner = Or(depth + 1);
            if (Kind != TKind::Close)
                Fail("expected \")\" to close the \"(\" at " + std::to_string(open));
            Next();
            // Parentheses leave no node of their own; the shape of the tree already holds the
            // grouping.
            return inner;
        }
        return Term();
    }

    // Reads one comparison, with the quantity on the left of the node however it was typed. The
    // right side is a number or a second quantity, and each quantity may carry its own mask: in "x
    // = y & 3" the mask applies to y alone.
    int Term()
    {
        TNode node;
        if (Kind == TKind::Number) {
            // A number first: kept as the same comparison read from the quantity's side.
            const std::string number(Shown(Token));
            node.Number = TakeNumber(number);
            if (Kind != TKind::Op)
                Fail("expected one of =, !=, <, <=, >, >= after \"" + number + "\"");
            // Copied out because Next replaces Token, and the operator is needed afterwards for
            // both the message and the node.
            const std::string op(Token);
            Next();
            if (!IsName())
                Fail("expected a name after \"" + op + "\": two numbers make no condition");
            TakeQuantity(node.Quantity, node.Mask);
            // "16 <= u1 & 0xF0" is stored as u1 & 0xF0 with GreaterOrEqual and 16, so Evaluate
            // needs no case for a number on the left.
            node.Op = Mirrored(OpOf(op));
            return Add(node);
        }
        if (!IsName())
            Fail(R"(expected a name, "not" or "(")");
        // Kept for the message further down, since TakeQuantity moves past the name.
        const std::string name = Lower(Token);
        const bool masked = TakeQuantity(node.Quantity, node.Mask);
        if (Kind != TKind::Op) {
            // A quantity alone asks that it be other than 0, as wp1 or changed reads; a mask
            // alone is more likely a comparison left unfinished.
            if (!masked && IsAfterTerm()) {
                node.Op = TOp::NotEqual;
                return Add(node);
            }
            Fail(std::string("expected one of =, !=, <, <=, >, >= after ")
                 + (masked ? "the mask" : "\"" + name + "\""));
        }
        const std::string op(Token);
        node.Op = OpOf(op);
        Next();
        if (IsName()) {
            node.AgainstQuantity = true;
            TakeQuantity(node.Other, node.OtherMask);
        } else {
            // Also the way out for a keyword or a missing right side: TakeNumber then fails with
            // "expected a number after" the operator.
            node.Number = TakeNumber(op);
        }
        return Add(node);
    }

    // Keywords are words to the tokenizer, so they are ruled out here; otherwise "x = and" would
    // be looked up as a quantity and reported as an unknown name.
    bool IsName() const
    {
        return Kind == TKind::Word && !IsKeyword("not") && !IsKeyword("and") && !IsKeyword("or");
    }

    /* A name, known, and its mask where it has one; whether it has. */
    bool TakeQuantity(TQuantity &quantity, std::uint32_t &mask)
    {
        const std::string name = Lower(Token);
        const auto found = std::find_if(std::begin(QuantityNames), std::end(QuantityNames),
                                        [&](const char *n) { return name == n; });
        if (found == std::end(QuantityNames))
            Fail("unknown name \"" + Shown(Token) + "\"; the names are " + NameList());
        quantity = TQuantity(found - std::begin(QuantityNames));
        // A quantity named twice, as in "x > 1 and x < 5", is listed once, in the place of its
        // first mention. One bit for each quantity fits in 32 bits, as there are 20 names.
        if (!Query.Names(quantity)) {
            Query.Quantities.push_back(quantity);
            Query.NamedBits |= 1u << unsigned(quantity);
        }
        Next();
        // Without a mask the caller's value is left untouched, so the node keeps its default. "&&"
        // is a token of its own and so ends the quantity here.
        if (Kind != TKind::Ampersand)
            return false;
        Next();
        mask = TakeNumber("&");
        return true;
    }

    // Expects the text of an Op token. The last case takes whatever the others do not, so an
    // operator added to Next needs a line here, or it would be read as ">=".
    static TOp OpOf(std::string_view op)
    {
        return op == "=" || op == "==" ? TOp::Equal
            : op == "!="               ? TOp::NotEqual
            : op == "<"                ? TOp::Less
            : op == "<="               ? TOp::LessOrEqual
            : op == ">"                ? TOp::Greater
                                       : TOp::GreaterOrEqual;
    }

    /* The operator that says the same with its sides swapped: 3 < x is x > 3. */
    static TOp Mirrored(TOp op)
    {
        switch (op) {
        case TOp::Less:
            return TOp::Greater;
        case TOp::LessOrEqual:
            return TOp::GreaterOrEqual;
        case TOp::Greater:
            return TOp::Less;
        case TOp::GreaterOrEqual:
            return TOp::LessOrEqual;
        case TOp::Equal:
        case TOp::NotEqual:
            break;
        }
        return op;
    }

    /* A number after what: decimal or 0x hexadecimal. */
    std::uint32_t TakeNumber(const std::string &after)
    {
        if (Kind != TKind::Number)
            Fail("expected a number after \"" + after + "\"");
        const std::string text = Lower(Token);
        // The text is already lowered, so "0X80" counts as hexadecimal. "0x" with nothing after it
        // is treated as decimal and fails on the "x". A leading zero alone changes nothing: "010"
        // is ten.
        const bool hex = text.size() > 2 && text[0] == '0' && text[1] == 'x';
        const std::size_t from = hex ? 2 : 0;
        std::uint64_t value = 0;
        for (std::size_t i = from; i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f'      ? c - 'a' + 10
                                                   : -1;
            if (digit < 0)
                Fail("\"" + Shown(Token)
                     + "\" is not a number: numbers are decimal, "
                       "such as 12, or hexadecimal, such as 0x80");
            // "0x80" gives 8, then 8 * 16 + 0 = 128. Checking after each digit keeps the value
            // within 32 bits before the next multiplication, so the 64-bit sum cannot overflow
            // however long the number is.
            value = value * (hex ? 16 : 10) + std::uint64_t(digit);
            if (value > LargestNumber)
                Fail(Shown(Token) + " is too large: numbers go up to "
                     + std::to_string(LargestNumber));
        }
        Next();
        return std::uint32_t(value);
    }

    TQuery &Query;
    // A reference, and Token is a view into it: the text must outlive the parser, which it does,
    // as the parser lives only within one statement of the constructor of TQuery.
    const std::string &Text;
    std::size_t At = 0; // where the next token starts looking
    std::size_t Start = 0; // where the token starts
    TKind Kind = TKind::End;
    std::string_view Token;
};

TQuery::TQuery(const std::string &text)
{
    // A failure leaves as an exception from the constructor, so no half-parsed query comes into
    // being.
    TParser(*this, text).Parse();
}

bool TQuery::Matches(const TFigures &figures) const
{
    return Evaluate(Root, figures);
}

// Recurses from the given node to the comparisons; "and" and "or" skip the right side when the
// left one settles the result. A Not node uses Left alone.
bool TQuery::Evaluate(int node, const TFigures &figures) const
{
    const TNode &n = Nodes[std::size_t(node)];
    switch (n.Kind) {
    case TNode::Not:
        return !Evaluate(n.Left, figures);
    case TNode::And:
        return Evaluate(n.Left, figures) && Evaluate(n.Right, figures);
    case TNode::Or:
        return Evaluate(n.Left, figures) || Evaluate(n.Right, figures);
    case TNode::Term:
        break;
    }
    // Masks apply before the comparison: with u1 = 0x23, "u1 & 0x0F = 3" compares 3 with 3 and
    // holds.
    const std::uint32_t value = figures[std::size_t(n.Quantity)] & n.Mask;
    const std::uint32_t other =
        n.AgainstQuantity ? figures[std::size_t(n.Other)] & n.OtherMask : n.Number;
    switch (n.Op) {
    case TOp::Equal:
        return value == other;
    case TOp::NotEqual:
        return value != other;
    case TOp::Less:
        return value < other;
    case TOp::LessOrEqual:
        return value <= other;
    case TOp::Greater:
        return value > other;
    case TOp::GreaterOrEqual:
        return value >= other;
    }
    return false;
}

namespace {

// One name of the four is enough, because InfoValueCounts delivers all four values in one call.
bool NamesInfo(const TQuery &query)
{
    return query.Names(TQuantity::Info0) || query.Names(TQuantity::Info1)
        || query.Names(TQuantity::Info2) || query.Names(TQuantity::Info3);
}

// Lists the quantities FillRecord fills; the two must be kept in step, or a named figure would
// stay 0 in a collector.
bool NamesRecord(const TQuery &query)
{
    for (const TQuantity q :
         {TQuantity::Wp1, TQuantity::Wp2, TQuantity::Wp3, TQuantity::Wp4, TQuantity::U1,
          TQuantity::U2, TQuantity::R1, TQuantity::R2, TQuantity::Used})
        if (query.Names(q))
            return true;
    return false;
}

/* The figures of segment at that come from elsewhere than its three records. */
void FillPlace(TFigures &figures, TSegmentPos at, std::uint32_t n, const std::uint8_t *changed,
               const TReach *reach)
{
    figures[std::size_t(TQuantity::X)] = at.X;
    figures[std::size_t(TQuantity::Y)] = at.Y;
    // Without flags the figure stays at 0, so "changed" then matches nothing. The flags lie row by
    // row: with n = 4, segment (1, 2) is at 2 * 4 + 1 = 9. Any flag other than 0 counts as 1.
    if (changed)
        figures[std::size_t(TQuantity::Changed)] =
            changed[std::size_t(at.Y) * n + at.X] != 0 ? 1 : 0;
    // A reach made for a level of another size is ignored like a missing one, as its positions
    // would not correspond to these.
    if (reach && reach->SegmentCount == n) {
        figures[std::size_t(TQuantity::Blocked)] = reach->BlockedIn(at);
        figures[std::size_t(TQuantity::Apart)] = reach->ApartIn(at);
        figures[std::size_t(TQuantity::Unreached)] = reach->UnreachedIn(at);
    }
}

void FillInfo(TFigures &figures, const std::array<std::uint32_t, 4> &values)
{
    // Relies on Info0 to Info3 being consecutive in TQuantity; FillRecord relies on the same for
    // Wp1 to Wp4.
    for (std::size_t v = 0; v < 4; ++v)
        figures[std::size_t(TQuantity::Info0) + v] = values[v];
}

void FillRecord(TFigures &figures, const TWaypointRecord &record)
{
    for (std::size_t k = 0; k < 4; ++k)
        figures[std::size_t(TQuantity::Wp1) + k] = record.WP[k].Present() ? 1 : 0;
    figures[std::size_t(TQuantity::U1)] = record.U1;
    figures[std::size_t(TQuantity::U2)] = record.U2;
    figures[std::size_t(TQuantity::R1)] = record.R1;
    figures[std::size_t(TQuantity::R2)] = record.R2;
    figures[std::size_t(TQuantity::Used)] = record.Used;
}

/* The segments of an n × n level for which matches(at) holds, in reading order; rows are
 * shared out among the cores, each stretch keeping its matches apart until the end. */
template <class TMatches>
std::vector<TSegmentPos> InReadingOrder(std::uint32_t n, TMatches matches)
{
    // One list for each row, all made beforehand, so stretches working on different rows never
    // touch the same vector and need no lock. The predicate is called from several stretches at
    // once and must not change shared state.
    std::vector<std::vector<TSegmentPos>> rows(n);
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            for (std::uint32_t x = 0; x < n; ++x)
                if (matches(TSegmentPos{x, y}))
                    rows[y].push_back({x, y});
        return std::size_t(0);
    });
    std::vector<TSegmentPos> found;
    // Reading order begins with the highest y and goes down, with x rising within a row: a 2 × 2
    // level that matches throughout gives (0,1), (1,1), (0,0), (1,0). The decrement inside the
    // condition lets the unsigned y stop after row 0.
    for (std::uint32_t y = n; y-- > 0;)
        found.insert(found.end(), rows[y].begin(), rows[y].end());
    return found;
}

} // namespace

// Gathers the figures of one segment from a store that holds the whole level; the position must
// lie inside it. The set and info figures are worked out only if the query names them and
// otherwise stay 0, which does not affect that query.
TFigures SegmentFigures(const TMapStore &store, TSegmentPos at, const TQuery &query,
                        const std::uint8_t *changed, const TReach *reach)
{
    TFigures figures{};
    FillPlace(figures, at, store.SegmentCount, changed, reach);
    if (query.Names(TQuantity::Set))
        figures[std::size_t(TQuantity::Set)] = SegmentSetCells(store.Segments[at.Y][at.X]);
    if (NamesInfo(query))
        FillInfo(figures, InfoValueCounts(store.InfoSegments[at.Y][at.X]));
    FillRecord(figures, store.WaypointSegments[at.Y][at.X]);
    return figures;
}

std::vector<TSegmentPos> FindSegments(const TMapStore &store, const TQuery &query,
                                      const std::uint8_t *changed, const TReach *reach)
{
    return InReadingOrder(store.SegmentCount, [&](TSegmentPos at) {
        return query.Matches(SegmentFigures(store, at, query, changed, reach));
    });
}

template <class T>
void TFigureCollector::Size(std::vector<T> &figures, bool needed)
{
    Count = Level.SegmentCount;
    if (needed && figures.empty())
        figures.resize(std::size_t(Count) * Count);
}

void TFigureCollector::Row(std::uint32_t y, const TSegmentBits *row)
{
    Size(Set, Query.Names(TQuantity::Set));
    if (Set.empty())
        return;
    // Reduces the row to one 16-bit count a segment, placed by y, so rows may come in any order
    // and need not be kept by the caller.
    for (std::uint32_t x = 0; x < Count; ++x)
        Set[std::size_t(y) * Count + x] = std::uint16_t(SegmentSetCells(row[x]));
}

void TFigureCollector::Row(std::uint32_t y, const TWaypointRecord *row)
{
    Size(Records, NamesRecord(Query));
    if (!Records.empty())
        std::copy(row, row + Count, Records.begin() + std::ptrdiff_t(std::size_t(y) * Count));
}

void TFigureCollector::Row(std::uint32_t y, const TInfoCells *row)
{
    Size(Info, NamesInfo(Query));
    if (Info.empty())
        return;
    for (std::uint32_t x = 0; x < Count; ++x) {
        const std::array<std::uint32_t, 4> values = InfoValueCounts(row[x]);
        for (std::size_t v = 0; v < 4; ++v)
            Info[std::size_t(y) * Count + x][v] = std::uint16_t(values[v]);
    }
}

// The counterpart of SegmentFigures for a collector, reading what the Row overloads stored. The
// rows must have been handed in before, as Count and the arrays are set there; figures that were
// not collected are 0.
TFigures TFigureCollector::Figures(TSegmentPos at, const std::uint8_t *changed,
                                   const TReach *reach) const
{
    TFigures figures{};
    const std::size_t i = std::size_t(at.Y) * Count + at.X;
    FillPlace(figures, at, Count, changed, reach);
    if (!Set.empty())
        figures[std::size_t(TQuantity::Set)] = Set[i];
    if (!Info.empty())
        FillInfo(figures, {Info[i][0], Info[i][1], Info[i][2], Info[i][3]});
    if (!Records.empty())
        FillRecord(figures, Records[i]);
    return figures;
}

std::vector<TSegmentPos> TFigureCollector::Matches(const std::uint8_t *changed,
                                                   const TReach *reach) const
{
    return InReadingOrder(
        Count, [&](TSegmentPos at) { return Query.Matches(Figures(at, changed, reach)); });
}

// Builds the row-by-row flags that FillPlace reads, one byte for each segment of a count × count
// level. Several changes to one segment set the same flag.
std::vector<std::uint8_t> ChangedFlags(std::uint32_t count,
                                       const std::vector<TSegmentChange> &changes)
{
    std::vector<std::uint8_t> flags(std::size_t(count) * count, 0);
    for (const TSegmentChange &change : changes)
        if (InsideLevel(change.At, count))
            flags[std::size_t(change.At.Y) * count + change.At.X] = 1;
    return flags;
}
