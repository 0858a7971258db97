#pragma once

#include <string>

/* A path's folder and name, on the system's bytes. */

/** The folder a path names its file in: "." for a bare name, "/" at the root. */
inline std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/** The last part of a path: the whole path where it has no '/'. */
inline std::string NameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}
