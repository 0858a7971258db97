// export and import: a level as pictures and a table any tool can edit, and back.
#include "Cli.h"

#include "Console.h"
#include "Exchange.h"
#include "Files.h"
#include "LevelWriter.h"
#include "MapFile.h"
#include "OutputFile.h"

namespace {

/* The first of paths that exists, if any. */
const std::string *FirstThatExists(std::initializer_list<const std::string *> paths)
{
    for (const std::string *path : paths)
        if (InspectLink(*path).Exists())
            return path;
    return nullptr;
}

int Failed(const QString &message)
{
    Print(stderr, QStringLiteral("corvane-cli: %1\n").arg(message));
    return CliFailed;
}

} // namespace

int RunExport(const TCliRequest &request)
{
    const TCliLevel &level = request.Levels.front();
    TMapStore store;
    if (const std::optional<QString> problem = LoadOrSay(store, level)) {
        Print(stderr, *problem);
        return CliFailed;
    }
    const TExchangePaths paths = ExchangePathsIn(request.Folder);
    try {
        TMadeFolders made(request.Folder);
        // Held from the look at what is there to the last rename: a second writer waits.
        TFolderLock lock(request.Folder);
        if (!request.Force)
            if (const std::string *there =
                    FirstThatExists({&paths.SegmentPicture, &paths.InfoPicture, &paths.Table}))
                return Failed(
                    QStringLiteral("%1 exists; --force replaces it").arg(PathFromSystem(*there)));
        ExportLevel(store, paths,
                    {level.Paths.SegmentMap, level.Paths.Waypoints, level.Paths.InfoMap});
        made.Keep();
    } catch (const EOutputError &e) {
        return Failed(PathFromSystem(e.what()));
    }
    return CliOk;
}

int RunImport(const TCliRequest &request)
{
    const TExchangePaths paths = ExchangePathsIn(request.Folder);
    const TCliLevel &level = request.Levels.front();
    // A folder that is not there is said once, with the system's reason.
    if (const QString problem = FolderProblem(request.Folder); !problem.isEmpty())
        return Failed(QStringLiteral("%1: %2").arg(PathFromSystem(request.Folder), problem));
    TMapStore store;
    try {
        ImportLevel(store, paths);
    } catch (const EMapError &e) { // the files cannot be opened, or the level is too large
        return Failed(PathFromSystem(e.what()));
    } catch (const EExchangeError &e) {
        return Failed(PathFromSystem(e.what()));
    }
    try {
        const std::string folder = SystemPath(level.Name);
        TMadeFolders made(folder);
        // Held from the look at what is there to the last rename: a second writer waits.
        TFolderLock lock(folder);
        if (!request.Force)
            if (const std::string *there = FirstThatExists(
                    {&level.Paths.SegmentMap, &level.Paths.Waypoints, &level.Paths.InfoMap}))
                return Failed(QStringLiteral("%1 exists; --force replaces the level")
                                  .arg(PathFromSystem(*there)));
        WriteLevelFiles(store, level.Paths, {paths.SegmentPicture, paths.InfoPicture, paths.Table});
        made.Keep();
    } catch (const EOutputError &e) {
        return Failed(PathFromSystem(e.what()));
    }
    return CliOk;
}
