#pragma once

#include <optional>
#include <string>

/* A module of our own loaded while the program runs, and where the program lies. */

/** The folder the running program's file is in, as the system's bytes; none where the
 *  system cannot say. */
std::optional<std::string> ProgramFolder();

/** A module loaded from a path, unloaded by the destructor. */
class TModule {
public:
    TModule() = default;
    ~TModule();
    TModule(const TModule &) = delete;
    TModule &operator=(const TModule &) = delete;

    /** Loads the module at path (no search: the path as given); false with Error set. */
    bool Open(const std::string &path);
    /** The address of the module's symbol name; nullptr with Error set where it has none. */
    void *Symbol(const char *name);
    /** Why the last Open or Symbol failed, in the system's words. */
    const std::string &Error() const { return Why; }

private:
    void *Handle = nullptr;
    std::string Why;
};
