/*
 * Turns the program's arguments, or a drop, into the level paths and options the viewer starts
 * from. Arguments pass through JoinMapValue into Qt's parser, and ParseCommandLine then checks
 * them step by step into one TCommandLine, where the first problem found ends the reading through
 * Usage. ReadCommandLine runs this under a short-lived core application, and AnswerCommandLine
 * prints the outcomes that need no window. A drop skips the parser but shares KindOf and
 * LevelPathsInFolder with it.
 */
#include "CommandLine.h"

#include "MapPicture.h"

#include "Console.h"
#include "Files.h"
#include "PathParts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace {

/* What one path given alone stands for, as a file manager or a shell passes it. */
enum class TKind { Folder, File, Other, Missing };

TKind KindOf(const std::string &path)
{
    switch (Inspect(path).Kind) {
    case TFileInfo::Missing:
        return TKind::Missing;
    case TFileInfo::Folder:
        return TKind::Folder;
    case TFileInfo::File:
        return TKind::File;
    default:
        return TKind::Other;
    }
}

TCommandLine Usage(const QString &problem, const QCommandLineParser &parser)
{
    TCommandLine command;
    command.Action = TCommandLine::UsageError;
    // One arg() call puts both texts in together, so a "%2" the user typed, quoted in the problem,
    // is not taken for the place of the help text.
    command.Text = QStringLiteral("Corvane: %1\n\n%2").arg(problem, parser.helpText());
    return command;
}

} // namespace

// Splits at the first "@", with spaces around the scale ignored. "4" gives a scale with OnSegment
// set; "1/8@2048,2048" gives a scale with X and Y 2048 and OnSegment false. If either half fails
// to parse, there is no place at all.
std::optional<TMapPlace> ParseMapPlace(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0) {
        const std::optional<int> exponent = Views::ParseMapScale(text.trimmed().toStdString());
        if (!exponent)
            return std::nullopt;
        TMapPlace place{exponent};
        place.OnSegment = true;
        return place;
    }
    const std::optional<int> exponent = Views::ParseMapScale(text.left(at).trimmed().toStdString());
    const auto centre = ParseCentre(text.mid(at + 1));
    if (!exponent || !centre)
        return std::nullopt;
    return TMapPlace{exponent, centre->first, centre->second};
}

// Qt's parser gives an option that takes a value whatever argument follows it, so "--map folder"
// would swallow the level. Here "--map 4 folder" becomes "--map=4 folder", and "--map folder"
// becomes "--map= folder".
QStringList JoinMapValue(const QStringList &arguments)
{
    // A scale, right or wrong, rather than a path: a folder named "4" is given as ./4.
    static const QRegularExpression value(QStringLiteral("^\\s*(1/)?\\d+\\s*(@.*)?$"));
    QStringList joined;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) {
            // The "--" itself is passed on too, so that the parser also stops looking for options
            // there.
            joined << arguments.mid(i); // paths from here on, whatever they are called
            break;
        }
        // Only a bare "--map" is rewritten; "--map=4" already carries its value and passes
        // unchanged.
        if (arguments[i] != QStringLiteral("--map")) {
            joined << arguments[i];
        } else if (i + 1 < arguments.size()
                   && (arguments[i + 1].contains(QLatin1Char('@'))
                       || value.match(arguments[i + 1]).hasMatch())) {
            // The increment steps over the value, which would otherwise be added again as a path.
            // An "@" anywhere makes the next argument a value, so a folder named a@b has to come
            // before --map or after "--".
            joined << QStringLiteral("--map=") + arguments[++i];
        } else {
            joined << QStringLiteral("--map=");
        }
    }
    return joined;
}

// Help and version are answered before paths and other options are checked, so they work beside a
// wrong path count. The level is settled next, because --compare, --segment, --render-png and
// --map each require one.
TCommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Views the map data of one level: its segment map, waypoints and info map.\n"
        "Without arguments the viewer starts empty; \"Load maps\" asks for the three files."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption segment(
        {QStringLiteral("s"), QStringLiteral("segment")},
        QStringLiteral("Once the level is loaded, show segment X,Y (x from the left, y from "
                       "the bottom) instead of 0,0."),
        QStringLiteral("X,Y"));
    parser.addOption(segment);
    const QCommandLineOption compare(
        QStringLiteral("compare"),
        QStringLiteral("Compare the level with the one in FOLDER instead of with itself as it "
                       "was opened."),
        QStringLiteral("FOLDER"));
    parser.addOption(compare);
    const QCommandLineOption map(
        QStringLiteral("map"),
        QStringLiteral("Open the map window too: alone as the overview shows the level; at "
                       "scale S (16, 4, 1, 1/8 … 1/4096 pixels a cell) centred on the segment "
                       "shown; or at S centred on cell X,Y (S@X,Y)."),
        QStringLiteral("S[@X,Y]"));
    parser.addOption(map);
    const QCommandLineOption picture(
        QStringLiteral("render-png"),
        QStringLiteral("Show nothing: write the window as it shows the level (at --segment, "
                       "compared with --compare) to standard output as PNG, and end."));
    parser.addOption(picture);
    parser.addPositionalArgument(
        QStringLiteral("level"),
        QStringLiteral("A folder holding %1, %2 and %3; or those three files, in that order.")
            .arg(QLatin1String(SegmentMapFileName), QLatin1String(WaypointsFileName),
                 QLatin1String(InfoMapFileName)),
        QStringLiteral("[FOLDER | SEGMENT_MAP WAYPOINTS INFO_MAP]"));

    // parse() only reports a failure, where process() would print and end the program itself; the
    // caller decides on output and exit code.
    if (!parser.parse(JoinMapValue(arguments)))
        return Usage(parser.errorText(), parser);

    TCommandLine command;
    // addHelpOption() also registers --help-all but returns only the --help option, so the other
    // is asked for by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        command.Action = TCommandLine::ShowHelp;
        command.Text = parser.helpText();
        return command;
    }
    if (parser.isSet(version)) {
        command.Action = TCommandLine::ShowVersion;
        command.Text = QStringLiteral("Corvane %1\n").arg(QLatin1String(CORVANE_VERSION));
        return command;
    }

    const QStringList paths = parser.positionalArguments();
    // A null QString equals an empty one, so this finds an argument given as "" before it is made
    // absolute.
    if (paths.contains(QString()))
        return Usage(QStringLiteral("an empty path names no file or folder."), parser);
    if (paths.size() == 1) {
        const std::string given = SystemPath(AbsolutePath(paths[0]));
        switch (KindOf(given)) {
        case TKind::File:
            // One of a level's files, as a file manager passes it, stands for its folder.
            command.Level = LevelPathsInFolder(FolderOf(given));
            break;
        case TKind::Other:
            // A FIFO or a device is no folder: the segment map's loader says what it is.
            command.Level = TLevelPaths{given, given, given};
            break;
        case TKind::Folder:
        // A missing path is no usage error: it is taken for a folder, and its three file paths are
        // formed all the same.
        case TKind::Missing:
            command.Level = LevelPathsInFolder(given);
            break;
        }
    } else if (paths.size() == 3) {
        // The order alone says which file is which; their names are not looked at.
        command.Level =
            TLevelPaths{SystemPath(AbsolutePath(paths[0])), SystemPath(AbsolutePath(paths[1])),
                        SystemPath(AbsolutePath(paths[2]))};
    } else if (!paths.isEmpty()) {
        // Two paths, or more than three, end here. No path at all is accepted and leaves Level
        // unset.
        return Usage(QStringLiteral("give one folder, or the three files (segment map, "
                                    "waypoints, info map); %1 paths were given.")
                         .arg(paths.size()),
                     parser);
    }

    // value() returns only the last of repeated values, so a second base would silently replace
    // the first without this count.
    if (parser.values(compare).size() > 1)
        return Usage(QStringLiteral("--compare takes one base; it was given %1 times.")
                         .arg(parser.values(compare).size()),
                     parser);
    if (parser.isSet(compare)) {
        const QString base = parser.value(compare);
        if (base.isEmpty())
            return Usage(QStringLiteral("an empty path names no file or folder."), parser);
        if (!command.Level)
            return Usage(QStringLiteral("--compare needs a level to compare: give a folder or "
                                        "the three files."),
                         parser);
        command.Compare = LevelPathsInFolder(SystemPath(AbsolutePath(base)));
    }
    if (parser.isSet(segment)) {
        // A repeated --segment is accepted, and the last one counts.
        const QString value = parser.value(segment);
        command.Segment = ParseSegmentPos(value);
        if (!command.Segment)
            return Usage(SegmentUsageText(value), parser);
        if (!command.Level)
            return Usage(QStringLiteral("--segment needs a level to show: give a folder or "
                                        "the three files."),
                         parser);
    }
    if (parser.isSet(picture)) {
        if (!command.Level)
            return Usage(QStringLiteral("--render-png needs a level to draw: give a folder or "
                                        "the three files."),
                         parser);
        if (parser.isSet(map))
            return Usage(QStringLiteral("--render-png draws the main window, not the map."),
                         parser);
        // Level, Compare and Segment are already filled in by now, and the picture is drawn from
        // them.
        command.Action = TCommandLine::WritePicture;
    }
    if (parser.isSet(map)) {
        const QString value = parser.value(map);
        if (parser.values(map).size() > 1)
            return Usage(QStringLiteral("--map takes one place; it was given %1 times.")
                             .arg(parser.values(map).size()),
                         parser);
        if (!command.Level)
            return Usage(QStringLiteral("--map needs a level to show: give a folder or the "
                                        "three files."),
                         parser);
        // An empty value is what JoinMapValue makes of a bare --map. The place then has no scale,
        // which asks for the overview's own view.
        if (value.isEmpty()) {
            command.Map = TMapPlace{};
        } else if (!(command.Map = ParseMapPlace(value))) {
            return Usage(QStringLiteral("--map takes S or S@X,Y, a scale from 16 down to 1/4096 "
                                        "that is a power of two and, if wanted, a cell, such "
                                        "as 4 or 1/8@2048,2048; \"%1\" is not that.")
                             .arg(value),
                         parser);
        }
    }
    return command;
}

// The name and version are set first because the help text uses the name. The probe must be gone
// before the real application is made, as Qt allows one application object at a time; it ends with
// this function.
TCommandLine ReadCommandLine(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QLatin1String(CORVANE_VERSION));
    // A core application only: it gives the parser the arguments and the program's name,
    // and needs no display.
    const QCoreApplication probe(argc, argv);
    return ParseCommandLine(SystemArguments(argc, argv));
}

int AnswerCommandLine(const TCommandLine &command)
{
    switch (command.Action) {
    case TCommandLine::ShowHelp:
    case TCommandLine::ShowVersion:
        Print(stdout, command.Text);
        // Help that could not be written out in full gives 1, so a script can tell.
        return FinishStandardOutput("Corvane") ? 0 : 1;
    case TCommandLine::UsageError:
        Print(stderr, command.Text);
        return 2;
    // These two print nothing here; main acts on them before calling this.
    case TCommandLine::Run:
    case TCommandLine::WritePicture:
        break;
    }
    return 0;
}

// One item that is not a local file refuses the whole drop, rather than opening part of it.
std::optional<TLevelPaths> LevelFromDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    std::vector<std::string> items;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        // The URL's own bytes: toLocalFile() would replace those of a name that is not UTF-8.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and "%E9" comes back
        // as the single byte E9.
        items.push_back(SystemPath(AbsolutePath(PathFromSystem(bytes.toStdString()))));
    }
    // Unlike on the command line, a single dropped file does not stand for its folder; it goes on
    // to the check by names below.
    if (items.size() == 1 && KindOf(items[0]) == TKind::Folder)
        return LevelPathsInFolder(items[0]);
    // A folder among several items leaves unclear which level is meant, so nothing is opened.
    for (const std::string &item : items)
        if (KindOf(item) == TKind::Folder)
            return std::nullopt;
    return LevelFromNamedFiles(items);
}
