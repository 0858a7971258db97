/*
 * Finds the program's folder through /proc/self/exe, and loads modules with dlopen, keeping the
 * loader's error text as a string.
 */
#include "Module.h"

#include "PathParts.h"

#include <dlfcn.h>
#include <unistd.h>

std::optional<std::string> ProgramFolder()
{
    std::string path(4096, '\0');
    const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long target without an error, so a full buffer counts as failure: 4095 bytes
    // pass, 4096 do not.
    if (got <= 0 || std::size_t(got) >= path.size())
        return std::nullopt;
    path.resize(std::size_t(got));
    return FolderOf(path);
}

TModule::~TModule()
{
    if (Handle)
        ::dlclose(Handle);
}

bool TModule::Open(const std::string &path)
{
    // RTLD_LOCAL: its copies of our code stay its own, never bound in place of the program's.
    Handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char *why = ::dlerror();
        Why = why ? why : "cannot be loaded";
    }
    return Handle != nullptr;
}

void *TModule::Symbol(const char *name)
{
    if (!Handle)
        return nullptr;
    ::dlerror();
    void *address = ::dlsym(Handle, name);
    if (!address) {
        // Null where the symbol exists but its address is null, which is reported as missing too.
        const char *why = ::dlerror();
        Why = why ? why : std::string(name) + " is missing";
    }
    return address;
}
