#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QRegularExpression>

#include <cstdio>

namespace {

std::string FileSystemPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString Absolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

TCommandLine Usage(const QString &problem, const QCommandLineParser &parser)
{
    TCommandLine command;
    command.Action = TCommandLine::UsageError;
    command.Text = QStringLiteral("Corvane: %1\n\n%2").arg(problem, parser.helpText());
    return command;
}

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

std::optional<TSegmentPos> ParseSegmentPos(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okX = false, okY = false;
    const uint x = match.captured(1).toUInt(&okX);
    const uint y = match.captured(2).toUInt(&okY);
    if (!okX || !okY)
        return std::nullopt; // beyond 32 bits: no level is that large
    return TSegmentPos{x, y};
}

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
    parser.addPositionalArgument(
        QStringLiteral("level"),
        QStringLiteral("A folder holding %1, %2 and %3; or those three files, in that order.")
            .arg(QLatin1String(SegmentMapFileName), QLatin1String(WaypointsFileName),
                 QLatin1String(InfoMapFileName)),
        QStringLiteral("[FOLDER | SEGMENT_MAP WAYPOINTS INFO_MAP]"));

    if (!parser.parse(arguments))
        return Usage(parser.errorText(), parser);

    TCommandLine command;
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        command.Action = TCommandLine::ShowHelp;
        command.Text = parser.helpText();
        return command;
    }
    if (parser.isSet(version)) {
        command.Action = TCommandLine::ShowVersion;
        command.Text = QStringLiteral("Corvane 1.0\n");
        return command;
    }

    const QStringList paths = parser.positionalArguments();
    if (paths.size() == 1) {
        // One of a level's files, as a file manager passes it, stands for its folder.
        const QFileInfo given(Absolute(paths[0]));
        const QString folder = given.isFile() ? given.absolutePath() : given.filePath();
        command.Level = LevelPathsInFolder(FileSystemPath(folder));
    } else if (paths.size() == 3) {
        command.Level = TLevelPaths{FileSystemPath(Absolute(paths[0])),
                                    FileSystemPath(Absolute(paths[1])),
                                    FileSystemPath(Absolute(paths[2]))};
    } else if (!paths.isEmpty()) {
        return Usage(QStringLiteral("give one folder, or the three files (segment map, "
                                    "waypoints, info map); %1 paths were given.")
                         .arg(paths.size()),
                     parser);
    }

    if (parser.isSet(segment)) {
        const QString value = parser.value(segment);
        command.Segment = ParseSegmentPos(value);
        if (!command.Segment)
            return Usage(QStringLiteral("--segment takes X,Y, two whole numbers such as 3,4; "
                                        "\"%1\" is not that.")
                             .arg(value),
                         parser);
        if (!command.Level)
            return Usage(QStringLiteral("--segment needs a level to show: give a folder or "
                                        "the three files."),
                         parser);
    }
    return command;
}

TCommandLine ReadCommandLine(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    // A core application only: it gives the parser the arguments and the program's name,
    // and needs no display.
    const QCoreApplication probe(argc, argv);
    return ParseCommandLine(QCoreApplication::arguments());
}

int AnswerCommandLine(const TCommandLine &command)
{
    switch (command.Action) {
    case TCommandLine::ShowHelp:
    case TCommandLine::ShowVersion:
        Print(stdout, command.Text);
        return 0;
    case TCommandLine::UsageError:
        Print(stderr, command.Text);
        return 2;
    case TCommandLine::Run:
        break;
    }
    return 0;
}

std::optional<TLevelPaths> LevelFromDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QList<QFileInfo> items;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        items.append(QFileInfo(url.toLocalFile()));
    }
    if (items.size() == 1 && items[0].isDir())
        return LevelPathsInFolder(FileSystemPath(items[0].absoluteFilePath()));
    std::vector<std::string> files;
    for (const QFileInfo &item : items) {
        if (item.isDir())
            return std::nullopt;
        files.push_back(FileSystemPath(item.absoluteFilePath()));
    }
    return LevelFromNamedFiles(files);
}
