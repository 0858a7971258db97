/*
 * Gets a picture of the viewer's window by running the viewer as a separate program and taking
 * what it wrote. ViewerPicture finds the program, builds its arguments and accepts the output only
 * when the run exited with 0 and IsWholePng agrees. Otherwise Trouble turns the way the run ended
 * and its error text, shortened by FirstLine, into the reason left in why.
 */
#include "ViewerPicture.h"

#include "Console.h"
#include "Files.h"
#include "Process.h"

#include <zlib.h>

#include <cstring>

namespace {

// Each byte is widened before its shift, as a plain int could not hold 0x89 << 24. The bytes 0, 0,
// 1, 2 give 258. Four bytes must be readable at the pointer.
std::uint32_t BigEndian32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8
        | std::uint32_t(at[3]);
}

/* The first line of what the viewer said that has something in it, as printable text. */
QString FirstLine(const std::string &said)
{
    QString line;
    // The condition also assigns, so text of nothing but blank lines leaves line empty.
    for (const QString &candidate : PathFromSystem(said).split(QLatin1Char('\n')))
        if (!(line = candidate.trimmed()).isEmpty())
            break;
    // Trimming strips only the ends; a tab or escape character inside the line becomes a space
    // here.
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return line.left(300);
}

/* Why the run gave no picture, said of the viewer at path. */
QString Trouble(const QString &viewer, const TRunResult &run)
{
    const QString line = FirstLine(run.Errors);
    switch (run.End) {
    case TRunResult::NotStarted:
        return QStringLiteral("the viewer %1 cannot be run: %2")
            .arg(viewer, QString::fromLocal8Bit(ErrorText(run.Code).c_str()));
    case TRunResult::Signalled:
        return QStringLiteral("the viewer %1 ended with signal %2")
            .arg(viewer, QString::fromStdString(SignalName(run.Code)));
    case TRunResult::TimedOut:
        return QStringLiteral("the viewer %1 did not finish within %2 seconds")
            .arg(viewer)
            .arg(ViewerTimeLimit / 1000);
    case TRunResult::TooMuchOutput:
        return QStringLiteral("the viewer %1 wrote more than %2 MiB")
            .arg(viewer)
            .arg(ViewerPictureLimit >> 20);
    case TRunResult::Exited:
        break;
    }
    // The viewer says what went wrong in one line under its own name, as corvane-cli does.
    const QString own = QString::fromLatin1(ViewerProgram) + QStringLiteral(": ");
    // The line is passed on bare only when it is all the viewer said: the first newline must be
    // the last byte. Without a newline, npos + 1 wraps to 0, which does not match the size of a
    // text that has a line in it.
    if (run.Code == 1 && line.startsWith(own) && run.Errors.find('\n') + 1 == run.Errors.size())
        return line.mid(own.size());
    if (run.Code != 0)
        return QStringLiteral("the viewer %1 ended with status %2%3")
            .arg(viewer)
            .arg(run.Code)
            .arg(line.isEmpty() ? QString() : QStringLiteral(": ") + line);
    // Reached with status 0 when IsWholePng refused the output, an empty one included.
    return QStringLiteral("the viewer %1 wrote no PNG picture").arg(viewer);
}

} // namespace

bool IsWholePng(const std::vector<std::uint8_t> &bytes)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return false;
    std::size_t at = 8;
    bool first = true;
    // A chunk takes 12 bytes besides its data: length, type and check sum, 4 each. at never passes
    // the size, so the subtraction cannot wrap.
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = BigEndian32(&bytes[at]);
        // Compared with what is left rather than added to at: with 20 bytes left, a length of 8
        // passes and 9 fails.
        if (length > bytes.size() - at - 12)
            return false;
        const std::uint8_t *type = &bytes[at + 4];
        const std::uint32_t sum = BigEndian32(type + 4 + length);
        // The sum covers the type and the data, not the length field.
        if (sum != std::uint32_t(crc32(crc32(0, nullptr, 0), type, 4 + length)))
            return false;
        // Fails both ways: a first chunk that is not IHDR, and an IHDR further on.
        if (first != (std::memcmp(type, "IHDR", 4) == 0))
            return false;
        first = false;
        at += 12 + std::size_t(length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return at == bytes.size();
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> ViewerPicture(const TCliRequest &request, QString &why)
{
    const std::optional<std::string> folder = ProgramFolder();
    if (!folder) {
        why = QStringLiteral("cannot find the viewer: the system does not say where %1 is")
                  .arg(CliProgram);
        return std::nullopt;
    }
    const std::string path = *folder + '/' + ViewerProgram;
    const QString viewer = PathFromSystem(path);
    // What is not a file cannot be a program; said in our words rather than exec's.
    const TFileInfo info = Inspect(path);
    if (info.Kind != TFileInfo::File) {
        const QString what = !info.Exists()  ? QString::fromLocal8Bit(ErrorText(info.Error).c_str())
            : info.Kind == TFileInfo::Folder ? QStringLiteral("it is a folder")
                                             : QStringLiteral("it is not a regular file");
        why = QStringLiteral("the viewer %1 cannot be run: %2").arg(viewer, what);
        return std::nullopt;
    }

    // Each argument is one word of the viewer's command line, the paths after "--": no
    // name can be taken for an option.
    const TCliLevel &level = request.Levels.front();
    // The first argument is the program's own path, as argv[0]. X and Y must both be set, since
    // they are read unchecked.
    std::vector<std::string> arguments{path, "--render-png",
                                       "--segment=" + std::to_string(*request.X) + ','
                                           + std::to_string(*request.Y)};
    // Joined by "=" into one word, so a base whose name starts with a dash stays this option's
    // value.
    if (request.Compare)
        arguments.push_back("--compare=" + SystemPath(request.Compare->Name));
    arguments.insert(arguments.end(),
                     {"--", level.Paths.SegmentMap, level.Paths.Waypoints, level.Paths.InfoMap});
    TRunResult run = RunProgram(path, arguments, {ViewerPictureLimit, 4096, ViewerTimeLimit});
    if (run.End == TRunResult::Exited && run.Code == 0 && IsWholePng(run.Output))
        return std::move(run.Output);
    why = Trouble(viewer, run);
    return std::nullopt;
}
