#include "OutputFile.h"

#include "Files.h"
#include "PathParts.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* What a file created by open(2) with mode 0666 would get here. */
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/*
 * The temporary names of this process, and the folders it made for them, where a signal
 * handler can read them without a lock or an allocation. A slot is free (0), being filled
 * (1), removable on a signal (2), or holding what may be the only copy of a replaced file
 * while a group is put in place (3), which a signal must leave alone.
 */
constexpr int TemporarySlots = 32;
struct TTemporarySlot {
    std::atomic<int> State{0};
    char Path[PATH_MAX];
};
TTemporarySlot Temporaries[TemporarySlots];
TTemporarySlot MadeFolders[TemporarySlots];

/* Notes path in slots for removal on a signal; −1 where it cannot be (too long, or too
 * many). */
int NoteForSignals(TTemporarySlot (&slots)[TemporarySlots], const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < TemporarySlots; ++i) {
        int expected = 0;
        if (slots[i].State.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].Path, path.c_str(), path.size() + 1);
            slots[i].State.store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

int NoteTemporary(const std::string &path)
{
    return NoteForSignals(Temporaries, path);
}

void ForgetSlot(TTemporarySlot (&slots)[TemporarySlots], int &slot) noexcept
{
    if (slot >= 0)
        slots[slot].State.store(0, std::memory_order_release);
    slot = -1;
}

void ForgetTemporary(int &slot) noexcept
{
    ForgetSlot(Temporaries, slot);
}

void KeepTemporaryOnSignal(int slot) noexcept
{
    if (slot >= 0)
        Temporaries[slot].State.store(3, std::memory_order_release);
}

/*
 * Every signal whose default is to end the program and that a program may catch (SIGKILL
 * and SIGSTOP cannot be). A program ended by any of them leaves no temporary file.
 */
sigset_t EndingSignals()
{
    static const int named[] = {
        SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,   SIGSEGV,
        SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS, SIGPROF, SIGVTALRM, SIGIO,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : named)
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
    return set;
}

/* What each signal did before ours took it over: what it does again once ours is done. */
struct sigaction Previous[NSIG];

/* The thread that holds the ending signals while it puts files in place, while one does. */
std::atomic<int> Holding{0};
pthread_t Holder;
extern "C" void RemoveTemporariesAndEnd(int signal, siginfo_t *info, void *);
bool IsOurs(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == RemoveTemporariesAndEnd;
}

extern "C" void RemoveTemporariesAndEnd(int signal, siginfo_t *info, void *)
{
    // A write past the file size limit is refused with EFBIG and this signal, sent by the
    // system as from the writer itself: the refusal is said as any failed write is, and the
    // program goes on to take its temporary file back. Sent by anyone else, it ends it.
    if (signal == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == ::getpid())
        return;
    const bool fault =
        signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    const bool raised = !fault || !info || info->si_code <= 0;
    // The system gives a signal for the whole process to any thread that does not hold it:
    // while files are put in place, it goes to the thread that does, which takes it once
    // they all are.
    if (raised && Holding.load(std::memory_order_acquire) > 0
        && !pthread_equal(pthread_self(), Holder)) {
        pthread_kill(Holder, signal);
        return;
    }
    for (TTemporarySlot &slot : Temporaries)
        if (slot.State.load(std::memory_order_acquire) == 2)
            ::unlink(slot.Path);
    // A folder goes only once it is empty, so the one inside it must go first: rounds
    // until none goes.
    for (bool removed = true; removed;) {
        removed = false;
        for (TTemporarySlot &slot : MadeFolders)
            if (slot.State.load(std::memory_order_acquire) == 2 && ::rmdir(slot.Path) == 0)
                removed = true;
    }
    ::sigaction(signal, &Previous[signal], nullptr);
    // A fault the processor raised comes again as the instruction runs again, now to what
    // was there before (the default, or a sanitizer's report); any other signal is raised
    // again, and is delivered as this handler returns.
    if (raised)
        ::raise(signal);
}

/* Keeps the ending signals waiting while files are put in place, whichever thread the
 * system gives them to. */
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        const sigset_t set = EndingSignals();
        pthread_sigmask(SIG_BLOCK, &set, &Old);
        Holder = pthread_self();
        Holding.fetch_add(1, std::memory_order_release);
    }
    ~TSignalsHeld()
    {
        Holding.fetch_sub(1, std::memory_order_release);
        pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    }
    TSignalsHeld(const TSignalsHeld &) = delete;
    TSignalsHeld &operator=(const TSignalsHeld &) = delete;

private:
    sigset_t Old;
};

bool Exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/* Makes the renames in folder last, where the system lets it; the files are whole anyway. */
void SyncFolder(const std::string &path) noexcept
{
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

std::string ListText(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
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
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        Fail(std::strerror(errno));
    } else if (struct stat link{}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Where it points may be anywhere; a file made there would surprise whoever made
        // the link, so it is refused as cp refuses it.
        throw EOutputError("will not write through " + path
                           + ": it is a symbolic link to nothing (a dangling link)");
    }

    std::string name = FolderOf(Target) + "/." + NameOf(Target) + ".XXXXXX";
    {
        TSignalsHeld held; // the name is noted before a signal can find it unnoted
        Fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (Fd >= 0) {
            Temporary = name;
            Slot = NoteTemporary(Temporary);
        }
    }
    if (Fd < 0)
        Fail(std::strerror(errno));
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
    ForgetTemporary(Slot);
}

void TOutputFile::Fail(const std::string &reason)
{
    Discard();
    throw EOutputError("cannot write " + Shown + ": " + reason);
}

void TOutputFile::Write(const void *data, std::size_t n)
{
    const auto *at = static_cast<const std::uint8_t *>(data);
    while (n > 0) {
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
    const int fd = std::exchange(Fd, -1);
    if (::close(fd) != 0 && !IsDirect)
        Fail(std::strerror(errno));
    Finished = true;
}

bool TOutputFile::Place(TPlaced &how)
{
    if (IsDirect) {
        how = TPlaced::Direct;
        return true;
    }
    if (Exists(Target)) {
#ifdef RENAME_EXCHANGE
        // Swapped, the old file stays whole under the temporary name until the group is
        // in place, and a second swap puts it back.
        if (::renameat2(AT_FDCWD, Temporary.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE)
            == 0) {
            how = TPlaced::Swapped;
            return true;
        }
        // Only a file system that cannot swap (FAT, some network ones) gets a plain
        // rename, which cannot be taken back.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
#endif
        how = TPlaced::Replaced;
    } else {
        how = TPlaced::Created;
    }
    return ::rename(Temporary.c_str(), Target.c_str()) == 0;
}

bool TOutputFile::Unplace(TPlaced how) noexcept
{
    switch (how) {
    case TPlaced::Direct:
        return true; // nothing was replaced
    case TPlaced::Created:
        if (::unlink(Target.c_str()) != 0)
            return false;
        break;
    case TPlaced::Swapped:
#ifdef RENAME_EXCHANGE
        if (::renameat2(AT_FDCWD, Temporary.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE)
            != 0)
            return false; // the old file is still whole under the temporary name
        ::unlink(Temporary.c_str());
        break;
#else
        return false;
#endif
    case TPlaced::Replaced:
        return false;
    }
    Temporary.clear();
    ForgetTemporary(Slot);
    SyncFolder(Target);
    return true;
}

void TOutputFile::Settle(TPlaced how) noexcept
{
    if (how == TPlaced::Swapped)
        ::unlink(Temporary.c_str()); // the file that was replaced
    if (how != TPlaced::Direct)
        SyncFolder(Target);
    Temporary.clear();
    ForgetTemporary(Slot);
    Committed = true;
}

void TOutputFile::Commit()
{
    CommitTogether({this});
}

void CommitTogether(std::initializer_list<TOutputFile *> files)
{
    for (TOutputFile *file : files)
        file->Finish();
    TSignalsHeld held;
    std::vector<TOutputFile::TPlaced> placed;
    for (TOutputFile *file : files) {
        // From here a temporary name may hold the only copy of a replaced file.
        KeepTemporaryOnSignal(file->Slot);
        TOutputFile::TPlaced how{};
        if (file->Place(how)) {
            placed.push_back(how);
            continue;
        }
        const std::string reason = std::strerror(errno);
        // Taken back in reverse, each as it was put in place.
        std::vector<bool> restored(placed.size());
        std::vector<std::string> keptAs;
        for (std::size_t i = placed.size(); i-- > 0;) {
            TOutputFile *done = files.begin()[i];
            const std::string temporary = done->Temporary;
            restored[i] = done->Unplace(placed[i]);
            if (restored[i])
                continue;
            if (placed[i] == TOutputFile::TPlaced::Swapped) {
                // The old file is whole under the temporary name: kept, and said where.
                keptAs.insert(keptAs.begin(),
                              "the old " + NameOf(done->Shown) + " is kept as " + temporary);
                done->Temporary.clear();
                ForgetTemporary(done->Slot);
            }
            done->Committed = true; // nothing of it is to be taken back any more
        }
        file->Discard();
        std::string message = "cannot write " + file->Shown + ": " + reason;
        std::vector<std::string> isNew, asItWas;
        std::size_t k = 0;
        for (const TOutputFile *each : files) {
            (k < placed.size() && !restored[k] ? isNew : asItWas).push_back(each->Shown);
            ++k;
        }
        if (isNew.empty())
            message += "; nothing was changed";
        else
            message += "; putting back what was replaced failed too: " + ListText(isNew)
                + (isNew.size() == 1 ? " is" : " are") + " new, " + ListText(asItWas)
                + (asItWas.size() == 1 ? " is" : " are") + " as before"
                + (keptAs.empty() ? "" : "; " + ListText(keptAs));
        throw EOutputError(message);
    }
    std::size_t i = 0;
    for (TOutputFile *file : files)
        file->Settle(placed[i++]);
}

void WriteOutputFile(const std::string &path, const void *data, std::size_t n,
                     const std::vector<std::string> &inputs)
{
    TOutputFile file(path, inputs);
    file.Write(data, n);
    file.Commit();
}

void RemoveTemporariesOnSignals()
{
    const sigset_t ending = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&ending, signal) != 1)
            continue;
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN || IsOurs(old))
            continue; // ignored as nohup or a parent asked; or taken over already
        Previous[signal] = old;
        struct sigaction action {};
        action.sa_sigaction = RemoveTemporariesAndEnd;
        action.sa_mask = ending;
        // On the sanitizers' own stack, where they set one, so that an overflowed stack
        // still has its temporaries removed.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigaction(signal, &action, nullptr);
    }
}

TMadeFolders::TMadeFolders(const std::string &folder)
{
    try {
        for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
            if (slash < folder.size() && folder[slash] != '/')
                continue;
            const std::string part = folder.substr(0, slash);
            int error = 0;
            {
                TSignalsHeld held; // the folder is noted before a signal can find it unnoted
                Made.reserve(Made.size() + 1);
                error = MakeFolder(part);
                if (error == 0)
                    Made.emplace_back(part, NoteForSignals(MadeFolders, part));
            }
            if (error != 0 && error != EEXIST)
                throw EOutputError("cannot make the folder " + part + ": " + ErrorText(error));
        }
        if (Inspect(folder).Kind != TFileInfo::Folder)
            throw EOutputError(folder + " is not a folder");
    } catch (...) {
        TakeBack(); // no destructor runs for what is not made whole
        throw;
    }
}

TMadeFolders::~TMadeFolders()
{
    TakeBack();
}

void TMadeFolders::TakeBack() noexcept
{
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) {
        RemoveEmptyFolder(it->first); // only where it is still empty
        ForgetSlot(MadeFolders, it->second);
    }
    Made.clear();
}

void TMadeFolders::Keep() noexcept
{
    for (auto &[path, slot] : Made)
        ForgetSlot(MadeFolders, slot);
    Made.clear();
}

TFolderLock::TFolderLock(const std::string &folder)
{
    Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        throw EOutputError("cannot lock the folder " + folder + ": " + std::strerror(errno));
    while (::flock(Fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(Fd);
        throw EOutputError("cannot lock the folder " + folder + ": " + std::strerror(error));
    }
}

TFolderLock::~TFolderLock()
{
    ::close(Fd);
}
