/*
 * Turns the store's waypoint records into comma-separated text and back. Reading takes lines from
 * a block-buffered reader, splits each into views of that line, strips quotes, and checks count,
 * range and position before sixteen byte values are copied into a record. The line buffer is
 * reused, so the fields are valid only until the next line is read. The store's SegmentCount and
 * grid must be set before reading, because they decide how many lines are expected and where they
 * go. Writing walks the segments in the same order that reading demands.
 */
#include "ExchangeTable.h"

#include "Exchange.h"
#include "MapFile.h"
#include "ShownText.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

/* Lines of a text file, read a block at a time; none longer than a limit. */
class TLineReader {
public:
    explicit TLineReader(const std::string &path) : File(path), Block(new char[BlockBytes]) {}

    /** The next line without its end (LF, or CR LF) into line, its buffer reused; false at
     *  the end of the file. */
    bool Next(const std::string &name, std::string &line)
    {
        line.clear();
        for (;;) {
            if (At == Filled && !Refill()) {
                // With nothing gathered, the file ended right after a line feed, so there is no
                // further line and Number stays as it was.
                if (line.empty())
                    return false;
                break; // a last line without its line feed
            }
            const char *begin = Block.get() + At, *end = Block.get() + Filled;
            const char *feed = static_cast<const char *>(std::memchr(begin, '\n', end - begin));
            const char *stop = feed ? feed : end;
            // Checked before the append, so a file without line feeds cannot grow the buffer past
            // 1024 bytes. Number counts finished lines, hence the + 1 for the one being read.
            if (line.size() + std::size_t(stop - begin) > 1024)
                throw EExchangeError(name + ", line " + std::to_string(Number + 1)
                                     + ": the line is far longer than a table line");
            line.append(begin, stop);
            At = std::size_t(stop - Block.get()) + (feed ? 1 : 0);
            if (feed)
                break;
        }
        ++Number;
        // Removed only once the line is whole, so a CR LF pair split between two blocks is still
        // handled.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    std::uint64_t Number = 0;

private:
    bool Refill()
    {
        // The minimum is taken in 64 bits and only then narrowed, so a large remainder is not cut
        // short. Next calls this only when the block is used up, since the read overwrites it.
        const std::size_t take = std::size_t(std::min<std::uint64_t>(BlockBytes, File.Remaining()));
        if (take == 0 || !File.Read(Block.get(), take))
            return false;
        At = 0;
        Filled = take;
        return true;
    }

    static constexpr std::size_t BlockBytes = 1 << 16;
    TMapFile File;
    std::unique_ptr<char[]> Block;
    // The unread bytes of Block are those from At up to Filled. Both start at 0, so the first Next
    // reads a block.
    std::size_t At = 0, Filled = 0;
};

constexpr std::size_t TableFields = 18;

/* The table's column names, from its header. */
const std::array<std::string_view, TableFields> &ColumnNames()
{
    // Built once, on first use. The views point into the header's string literal, which lasts as
    // long as the program.
    static const std::array<std::string_view, TableFields> names = [] {
        std::array<std::string_view, TableFields> list{};
        std::string_view header = WaypointTableHeader;
        for (std::size_t i = 0; i < TableFields; ++i) {
            const std::size_t comma = header.find(',');
            list[i] = header.substr(0, comma);
            header.remove_prefix(comma == std::string_view::npos ? header.size() : comma + 1);
        }
        return list;
    }();
    return names;
}

/* A field without the quotes a spreadsheet may put round it. */
std::string_view Unquoted(std::string_view field)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Lines are split at commas before this, so quotes do not protect a comma inside a field.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

/* Splits a line at its commas into fields; how many there are, up to one past a table's. */
std::size_t SplitFields(std::string_view line,
                        std::array<std::string_view, TableFields + 1> &fields)
{
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = line.find(',');
        // The array has one place more than a table line needs, so a return of 19 means too many
        // fields, however many there are. An empty line gives 1, a single empty field.
        if (count == fields.size())
            return count;
        fields[count++] = line.substr(0, comma);
        if (comma == std::string_view::npos)
            return count;
        line.remove_prefix(comma + 1);
    }
}

void Number(std::string &text, unsigned value)
{
    // An unsigned of 32 bits has at most 10 digits, so 16 characters are enough. to_chars writes
    // no terminating null, so its end pointer marks where the digits stop.
    char digits[16];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace

void ReadTable(TMapStore &store, const std::string &path, const std::atomic<bool> &stop)
{
    const std::string name = WaypointTableName;
    TLineReader lines(path);
    std::string text;
    const auto tabFound = [&](std::uint64_t line) {
        return EExchangeError(name + ", line " + std::to_string(line)
                              + ": a tab was found, but the table is comma-separated; save it "
                                "as CSV with commas");
    };
    const bool any = lines.Next(name, text);
    // A spreadsheet's "CSV UTF-8" starts with a byte order mark, and may quote every field.
    std::string_view header = text;
    if (header.starts_with("\xEF\xBB\xBF"))
        header.remove_prefix(3);
    std::array<std::string_view, TableFields + 1> fields;
    bool headerOk = any && SplitFields(header, fields) == TableFields;
    for (std::size_t i = 0; headerOk && i < TableFields; ++i)
        headerOk = Unquoted(fields[i]) == ColumnNames()[i];
    if (!headerOk) {
        // Looked for only after the header has failed, to give a more useful message than a plain
        // mismatch.
        if (header.find('\t') != std::string_view::npos)
            throw tabFound(1);
        throw EExchangeError(name + ", line 1: the first line is not the table's header \""
                             + WaypointTableHeader + "\"");
    }
    const std::uint32_t n = store.SegmentCount;
    for (std::uint32_t y = 0; y < n; ++y) {
        // Polled once per row of segments. Relaxed order is enough, because the flag passes no
        // other data between the threads. The return raises nothing and leaves the remaining
        // records unread.
        if (stop.load(std::memory_order_relaxed))
            return;
        for (std::uint32_t x = 0; x < n; ++x) {
            const bool read = lines.Next(name, text);
            // Made only for a message: a million lines must not each build one.
            const auto at = [&] {
                return name + ", line " + std::to_string(lines.Number + (read ? 0 : 1));
            };
            if (!read)
                throw EExchangeError(at() + ": the table ends; a level of " + LevelSizeText(n)
                                     + " needs " + std::to_string(std::uint64_t(n) * n)
                                     + " lines after the header");
            const std::size_t count = SplitFields(text, fields);
            if (count != TableFields && text.find('\t') != std::string::npos)
                throw tabFound(lines.Number);
            if (count < TableFields)
                throw EExchangeError(at() + ": the line has " + std::to_string(count)
                                     + " fields; a table line has 18");
            if (count > TableFields)
                throw EExchangeError(at()
                                     + ": the line has more than the 18 fields of a table line");
            // x and y run to n − 1; the sixteen bytes after them from 0 to 255.
            std::uint32_t values[TableFields];
            for (std::size_t field = 0; field < TableFields; ++field) {
                const std::string_view value = Unquoted(fields[field]);
                // For n = 4 the first two fields may run from 0 to 3, the rest to 255.
                const std::uint32_t most = field < 2 ? n - 1 : 255;
                std::uint32_t v = 0;
                const auto [next, error] =
                    std::from_chars(value.data(), value.data() + value.size(), v);
                // from_chars takes no leading space or sign and reports overflow as an error. It
                // stops quietly at the first character that is no digit, so the end test is what
                // refuses "12a".
                if (error != std::errc() || next != value.data() + value.size() || value.empty()
                    || v > most)
                    throw EExchangeError(at() + ", " + std::string(ColumnNames()[field]) + ": "
                                         + "\"" + ShownBytes(value)
                                         + "\" is not a whole number from 0 to "
                                         + std::to_string(most));
                values[field] = v;
            }
            // x runs fastest: for n = 2 the lines are 0,0 then 1,0 then 0,1 then 1,1. As every
            // line has one expected position, a repeated, skipped or sorted line is caught here.
            if (values[0] != x || values[1] != y)
                throw EExchangeError(at() + ": the line is for segment " + std::to_string(values[0])
                                     + ", " + std::to_string(values[1])
                                     + "; the table's lines go in the files' order, segment "
                                     + std::to_string(x) + ", " + std::to_string(y) + " here");
            std::uint8_t bytes[sizeof(TWaypointRecord)];
            // The offset skips x and y. The range check above means the cast to a byte loses
            // nothing.
            for (std::size_t i = 0; i < sizeof bytes; ++i)
                bytes[i] = std::uint8_t(values[i + 2]);
            std::memcpy(&store.WaypointSegments[y][x], bytes, sizeof bytes);
        }
    }
    // Blank lines after the last record are accepted; any other text is refused.
    while (lines.Next(name, text))
        if (!text.empty())
            throw EExchangeError(name + ", line " + std::to_string(lines.Number)
                                 + ": more lines than the level's "
                                 + std::to_string(std::uint64_t(n) * n) + " segments");
}

void WriteTable(TOutputFile &table, const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    std::string text = std::string(WaypointTableHeader) + '\n';
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            std::uint8_t bytes[16];
            std::memcpy(bytes, &store.WaypointSegments[y][x], sizeof bytes);
            Number(text, x);
            text += ',';
            Number(text, y);
            for (const std::uint8_t b : bytes) {
                text += ',';
                Number(text, b);
            }
            text += '\n';
        }
        // Tested after each full row, so the buffer can pass 1 MiB by up to one row's text before
        // it is written out.
        if (text.size() >= (std::size_t(1) << 20)) {
            table.Write(text.data(), text.size());
            text.clear();
        }
    }
    // Writes what is left since the last full buffer; for a level of no segments that is the
    // header alone.
    table.Write(text.data(), text.size());
}
