/*
 * Writes an output so that a regular target is either replaced by one rename or left alone. The
 * constructor vets the path and opens the device itself or a temporary file; Write appends to that
 * descriptor, Finish syncs and closes it, and Commit renames. Fail discards the temporary file
 * before throwing, and the destructor does so for an output never committed. Write must come
 * before Finish, which gives up the descriptor.
 */
#include "OutputFile.h"

#include "PathParts.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* What a file created by open(2) with mode 0666 would get here. */
mode_t NewFileMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    // Inode numbers are unique only within one device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TOutputFile::TOutputFile(const std::string &path, const std::vector<std::string> &inputs)
    : Target(path), Shown(path)
{
    if (path.empty())
        throw EOutputError("cannot write to an empty path");
    struct stat st {};
    mode_t mode = NewFileMode();
    if (::stat(path.c_str(), &st) == 0) {
        for (const std::string &input : inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && SameFile(in, st))
                throw EOutputError("will not write over " + path
                                   + ": it is one of the files being read");
        }
        // stat follows links, so a name such as /dev/stdout is judged by what it leads to.
        // Temporary stays empty on this path, so Discard closes the descriptor but unlinks
        // nothing.
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            IsDirect = true;
            Fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (Fd < 0)
                Fail(std::strerror(errno));
            return;
        }
        if (S_ISDIR(st.st_mode))
            throw EOutputError("cannot write " + path + ": it is a folder");
        if (!S_ISREG(st.st_mode))
            throw EOutputError("cannot write " + path
                               + ": it is not a regular file, a character device or a FIFO");
        // A link to a file stays a link: the file it points to is what gets replaced.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved))
                Target = resolved;
        }
        // The replacement keeps the old file's permissions, set-id and sticky bits included.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        Fail(std::strerror(errno));
    }

    // rename cannot cross file systems, hence a temporary file in the target's own folder.
    // mkostemp fills in the six X's in place.
    Temporary = FolderOf(Target) + "/." + NameOf(Target) + ".XXXXXX";
    Fd = ::mkostemp(Temporary.data(), O_CLOEXEC);
    if (Fd < 0) {
        // errno is saved before other calls can change it, and the name is cleared because no file
        // was created for Discard to unlink.
        const int error = errno;
        Temporary.clear();
        Fail(std::strerror(error));
    }
    // mkostemp creates the file with mode 0600, so the wanted mode has to be set explicitly.
    if (::fchmod(Fd, mode) != 0)
        Fail(std::strerror(errno));
}

TOutputFile::~TOutputFile()
{
    if (!Committed)
        Discard();
}

void TOutputFile::Discard() noexcept
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
    if (!Temporary.empty())
        ::unlink(Temporary.c_str());
    Temporary.clear();
}

void TOutputFile::Fail(const std::string &reason)
{
    // A throw from the constructor means the destructor never runs, so the clean-up must happen
    // here. A second Discard finds nothing left to do.
    Discard();
    throw EOutputError("cannot write " + Shown + ": " + reason);
}

void TOutputFile::Write(const void *data, std::size_t n)
{
    const auto *at = static_cast<const std::uint8_t *>(data);
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop carries on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t wrote = ::write(Fd, at, n);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::strerror(errno));
        }
        if (wrote == 0)
            Fail("the system took none of the bytes written");
        at += wrote;
        n -= std::size_t(wrote);
    }
}

void TOutputFile::Finish()
{
    if (Finished)
        return;
    // A device or a pipe has nothing to sync; a file's bytes must be on the disk before
    // the rename makes them the file.
    if (!IsDirect && ::fsync(Fd) != 0)
        Fail(std::strerror(errno));
    // Fd is given up before the close, so that Discard cannot close the same number again if close
    // reports an error.
    const int fd = std::exchange(Fd, -1);
    if (::close(fd) != 0 && !IsDirect)
        Fail(std::strerror(errno));
    Finished = true;
}

void TOutputFile::Commit()
{
    Finish();
    if (!IsDirect) {
        if (::rename(Temporary.c_str(), Target.c_str()) != 0)
            Fail(std::strerror(errno));
        // The temporary name no longer exists after the rename, so Discard must not unlink it.
        Temporary.clear();
        // The rename itself lasts once the folder is synced; where that fails the file is
        // still whole, only perhaps not yet durable.
        const int folder = ::open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    Committed = true;
}

void WriteOutputFile(const std::string &path, const void *data, std::size_t n,
                     const std::vector<std::string> &inputs)
{
    TOutputFile file(path, inputs);
    file.Write(data, n);
    file.Commit();
}
