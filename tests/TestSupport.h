#pragma once

#include "FixtureWriter.h"
#include "SegUtils.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <dirent.h>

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

/** This process's environment with no display of any kind and no platform chosen. */
inline QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}
