#pragma once

#include "FixtureWriter.h"
#include "SegUtils.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <fstream>
#include <functional>

#include <dirent.h>
#include <unistd.h>

/* Small helpers shared by the tests: temporary files, the message of a failed call, and our
 * programs run as a shell runs them. */

/** Writes bytes to name inside dir and returns the path. */
inline std::string PutFile(const QTemporaryDir &dir, const QString &name, const TBytes &bytes)
{
    const std::string path = QFile::encodeName(dir.filePath(name)).toStdString();
    WriteFile(path, bytes);
    return path;
}

/** The message of the EMapError f raises, or an empty string when it returns normally. */
template <class F>
QString ErrorOf(F &&f)
{
    try {
        f();
    } catch (const EMapError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

/** Open file descriptors of this process. */
inline int OpenDescriptors()
{
    int count = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count - 1; // the one opendir itself holds
}

/* Whether this build runs under AddressSanitizer, which keeps freed memory in quarantine. */
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

/** Resident memory of this process. */
inline long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

/** This process's environment with no display of any kind and no platform chosen. */
inline QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

/** What a program run by RunToEnd said: its exit status, -1 where it did not end by itself in
 *  time, and what it wrote to standard output and standard error. */
struct TRun {
    int Status = -1;
    QByteArray Out, Err;
};

/**
 * Runs program with arguments to its end, in folder (none: this process's), with the
 * environment given (by default as a shell without a display has it); its standard output
 * goes to stdoutFile where one is given, instead of into TRun::Out, and setUp, where given,
 * runs in the child just before the program starts. A program that has not ended within
 * timeLimit milliseconds has no status.
 */
inline TRun RunToEnd(const QString &program, const QStringList &arguments,
                     const QString &folder = QString(),
                     const QProcessEnvironment &environment = WithoutDisplay(),
                     const QString &stdoutFile = QString(), const std::function<void()> &setUp = {},
                     int timeLimit = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    if (setUp)
        process.setChildProcessModifier(setUp);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(timeLimit) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}
