#pragma once

#include "FixtureWriter.h"
#include "SegUtils.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <fstream>

#include <dirent.h>
#include <unistd.h>

/* Small helpers shared by the tests: temporary files and the message of a failed call. */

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
