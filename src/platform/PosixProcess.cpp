/*
 * Runs a child program under limits of time and output, and finds this program's folder and a
 * signal's name. RunProgram spawns the child with its output and error on two pipes, then polls
 * both until they close, the time runs out or the output grows too large. A child that ended by
 * itself yields its status; any other is killed and reaped. Descriptors 0 to 2 must be taken
 * beforehand (see GuardStandardStreams): an error pipe numbered 1 would be overwritten by the
 * redirection of output.
 */
#include "Process.h"

#include "PathParts.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

/* A descriptor closed by the destructor on every path. */
struct TDescriptor {
    int Fd = -1;
    ~TDescriptor() { Close(); }
    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
};

struct TPipe {
    TDescriptor Read, Write;
    bool Open()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        Read.Fd = ends[0];
        Write.Fd = ends[1];
        return true;
    }
};

} // namespace

std::optional<std::string> ProgramFolder()
{
    std::string path(4096, '\0');
    const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink neither ends the path with a zero nor tells of a cut: 4096 bytes may be a cut path
    // and count as failure, 4095 are whole.
    if (got <= 0 || std::size_t(got) >= path.size())
        return std::nullopt;
    path.resize(std::size_t(got));
    return FolderOf(path);
}

TRunResult RunProgram(const std::string &path, const std::vector<std::string> &arguments,
                      const TRunLimits &limits)
{
    TRunResult result;
    TPipe out, err;
    if (!out.Open() || !err.Open()) {
        result.Code = errno;
        return result;
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.Write.Fd, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err.Write.Fd, 2);
    // Signals as a fresh program has them, whatever this one ignores or holds.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed =
        ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // A pipe reaches its end only when no write end is open, so our own copies must go before the
    // reading starts.
    out.Write.Close();
    err.Write.Close();
    if (failed != 0) {
        result.Code = failed;
        return result;
    }

    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(limits.Milliseconds);
    std::vector<std::uint8_t> block(65536);
    int status = 0;
    bool ended = false;
    while (result.End == TRunResult::NotStarted) {
        // poll passes over a negative descriptor and leaves its revents 0, so a closed stream can
        // stay in the array.
        pollfd streams[2] = {{out.Read.Fd, POLLIN, 0}, {err.Read.Fd, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        // The time left is cut to whole milliseconds, so less than 1 counts as none.
        if (left.count() <= 0) {
            result.End = TRunResult::TimedOut;
            break;
        }
        if (out.Read.Fd < 0 && err.Read.Fd < 0) {
            // Both streams are closed: the child has ended or soon will.
            const pid_t got = ::waitpid(child, &status, WNOHANG);
            if (got == child) {
                ended = true;
                break;
            }
            ::poll(nullptr, 0, std::min<int>(10, int(left.count())));
            continue;
        }
        const int ready = ::poll(streams, 2, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            result.End = TRunResult::TimedOut;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            TDescriptor &from = i == 0 ? out.Read : err.Read;
            // Any event leads to a read, not POLLIN alone: a hang-up may come by itself, and the
            // read of 0 bytes is what closes the stream.
            if (from.Fd < 0 || streams[i].revents == 0)
                continue;
            const ssize_t got = ::read(from.Fd, block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                from.Close();
                continue;
            }
            if (i == 0) {
                // Exactly the limit is allowed: with a limit of 100000 and 65536 held, 34464 more
                // fit, while 34465 end the run and none of them is kept. The break leaves only the
                // for loop; End then stops the while.
                if (result.Output.size() + std::size_t(got) > limits.Output) {
                    result.End = TRunResult::TooMuchOutput;
                    break;
                }
                result.Output.insert(result.Output.end(), block.begin(), block.begin() + got);
            } else if (result.Errors.size() < limits.Errors) {
                // With a limit of 1000 and 990 held, 64 bytes read add 10. The rest is read and
                // dropped, or the child would block on a full pipe.
                result.Errors.append(
                    reinterpret_cast<const char *>(block.data()),
                    std::min(std::size_t(got), limits.Errors - result.Errors.size()));
            }
        }
    }
    // The child is not reaped yet, so the pid is still its own; the wait after the kill keeps it
    // from staying a zombie.
    if (!ended) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.End = TRunResult::Signalled;
        result.Code = WTERMSIG(status);
    } else {
        result.End = TRunResult::Exited;
        result.Code = WEXITSTATUS(status);
    }
    return result;
}

std::string SignalName(int signal)
{
    if (const char *name = ::sigabbrev_np(signal))
        return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
}
