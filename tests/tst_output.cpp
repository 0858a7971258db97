#include "FixtureWriter.h"
#include "LevelWriter.h"
#include "OutputFile.h"
#include "TestSupport.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

/*
 * How an output reaches the disk: whole or not at all, never over a device, a folder or
 * one of the inputs, and with the system's own reason when it fails.
 */

namespace {

/* While set, every write() and fsync() of this process on a file (not the test's own
 * standard streams) goes through them. */
std::function<ssize_t(int, const void *, size_t)> WriteHook;
std::function<int(int)> SyncHook;

ssize_t RealWrite(int fd, const void *buf, size_t count)
{
    return ::syscall(SYS_write, fd, buf, count);
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count)
{
    if (WriteHook && fd > 2)
        return WriteHook(fd, buf, count);
    return RealWrite(fd, buf, count);
}

extern "C" int fsync(int fd)
{
    if (SyncHook)
        return SyncHook(fd);
    return int(::syscall(SYS_fsync, fd));
}

namespace {

/* While set, every rename of this process goes through it, the plain ones with flags 0;
 * the calls are counted from 1. */
std::function<int(int call, const char *from, const char *to, unsigned flags)> RenameHook;
int Renames = 0;

int RealRename(const char *from, const char *to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

int Renamed(const char *from, const char *to, unsigned flags)
{
    ++Renames;
    if (RenameHook)
        return RenameHook(Renames, from, to, flags);
    return RealRename(from, to, flags);
}

} // namespace

extern "C" int renameat2(int, const char *from, int, const char *to, unsigned flags) noexcept
{
    return Renamed(from, to, flags);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    return Renamed(from, to, 0);
}

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesANewFileWithTheUsualMode();
    void replacesAFileKeepingItsMode();
    void aLinkToAFileStaysALink();
    void faultsLeaveTheTargetAsItWas_data();
    void faultsLeaveTheTargetAsItWas();
    void refusals_data();
    void refusals();
    void aFifoIsWrittenDirectly();
    void aGroupIsWholeBeforeTheFirstRename();
    void aGroupIsPutInPlaceWholeOrNotAtAll_data();
    void aGroupIsPutInPlaceWholeOrNotAtAll();
    void signalsRemoveTheTemporaryFiles_data();
    void signalsRemoveTheTemporaryFiles();
    void aSignalWaitsForTheGroupOnAnyThread();
    void anIgnoredSignalStaysIgnored();
    void aFileSizeLimitIsAWriteError();
    void levelWriterStoresEachRecordByItsContent_data();
    void levelWriterStoresEachRecordByItsContent();
    void levelWriterReplacesALevelWholeOrNotAtAll();

private:
    std::string Path(const char *name) const
    {
        return QFile::encodeName(Dir->filePath(QLatin1String(name))).toStdString();
    }
    static QByteArray Content(const std::string &path);
    QStringList Entries() const
    {
        return QDir(Dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    std::optional<QTemporaryDir> Dir;
};

QByteArray TestOutput::Content(const std::string &path)
{
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void TestOutput::init()
{
    Dir.emplace();
    QVERIFY(Dir->isValid());
}

void TestOutput::cleanup()
{
    WriteHook = nullptr;
    SyncHook = nullptr;
    RenameHook = nullptr;
    Dir.reset();
}

void TestOutput::writesANewFileWithTheUsualMode()
{
    const mode_t mask = ::umask(027);
    WriteOutputFile(Path("new.png"), "picture", 7);
    ::umask(mask);
    QCOMPARE(Content(Path("new.png")), QByteArray("picture"));
    struct stat st {};
    QCOMPARE(::stat(Path("new.png").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
    QCOMPARE(Entries(), QStringList{QStringLiteral("new.png")});
}

void TestOutput::replacesAFileKeepingItsMode()
{
    WriteFile(Path("old.png"), {'o', 'l', 'd'});
    QCOMPARE(::chmod(Path("old.png").c_str(), 0604), 0);
    WriteOutputFile(Path("old.png"), "new", 3);
    QCOMPARE(Content(Path("old.png")), QByteArray("new"));
    struct stat st {};
    QCOMPARE(::stat(Path("old.png").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0604));
    QCOMPARE(Entries(), QStringList{QStringLiteral("old.png")});
}

void TestOutput::aLinkToAFileStaysALink()
{
    WriteFile(Path("target.png"), {'o', 'l', 'd'});
    QCOMPARE(::symlink("target.png", Path("link.png").c_str()), 0);
    WriteOutputFile(Path("link.png"), "new", 3);
    struct stat st {};
    QCOMPARE(::lstat(Path("link.png").c_str(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(Content(Path("target.png")), QByteArray("new"));
}

void TestOutput::faultsLeaveTheTargetAsItWas_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("says");
    QTest::newRow("no space at the first write") << 0 << QString::fromUtf8(std::strerror(ENOSPC));
    QTest::newRow("short writes, then no space") << 1 << QString::fromUtf8(std::strerror(ENOSPC));
    QTest::newRow("an I/O error") << 2 << QString::fromUtf8(std::strerror(EIO));
    QTest::newRow("the sync fails") << 3 << QString::fromUtf8(std::strerror(EIO));
    QTest::newRow("a write that takes nothing")
        << 4 << QStringLiteral("took none of the bytes written");
}

void TestOutput::faultsLeaveTheTargetAsItWas()
{
    QFETCH(int, fault);
    QFETCH(QString, says);
    WriteFile(Path("kept.png"), {'o', 'l', 'd'});
    int calls = 0;
    WriteHook = [&](int fd, const void *buf, size_t count) -> ssize_t {
        ++calls;
        switch (fault) {
        case 1:
            if (calls <= 3)
                return RealWrite(fd, buf, std::min<size_t>(count, 5)); // a few bytes land
            errno = ENOSPC;
            return -1;
        case 2:
            errno = EIO;
            return -1;
        case 3:
            return RealWrite(fd, buf, count);
        case 4:
            return 0;
        default:
            errno = ENOSPC;
            return -1;
        }
    };
    if (fault == 3)
        SyncHook = [](int) {
            errno = EIO;
            return -1;
        };
    const std::string bytes(100, 'x');
    QString message;
    try {
        WriteOutputFile(Path("kept.png"), bytes.data(), bytes.size());
    } catch (const EOutputError &e) {
        message = QString::fromUtf8(e.what());
    }
    WriteHook = nullptr;
    SyncHook = nullptr;
    QVERIFY2(message.startsWith(QStringLiteral("cannot write ")) && message.endsWith(says),
             qPrintable(message));
    QCOMPARE(Content(Path("kept.png")), QByteArray("old"));
    QCOMPARE(Entries(), QStringList{QStringLiteral("kept.png")}); // no temporary file left
}

void TestOutput::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("it is a folder");
    QTest::newRow("a socket") << QStringLiteral("socket")
                              << QStringLiteral("not a regular file, a character device or a FIFO");
    QTest::newRow("an input") << QStringLiteral("input")
                              << QStringLiteral("one of the files being read");
    QTest::newRow("a link to an input")
        << QStringLiteral("link") << QStringLiteral("one of the files being read");
    QTest::newRow("a hard link to an input")
        << QStringLiteral("hard link") << QStringLiteral("one of the files being read");
    QTest::newRow("an input spelt otherwise")
        << QStringLiteral("spelling") << QStringLiteral("one of the files being read");
    QTest::newRow("a dangling link")
        << QStringLiteral("dangling")
        << QStringLiteral("a symbolic link to nothing (a dangling link)");
    QTest::newRow("a folder that does not exist")
        << QStringLiteral("missing folder") << QString::fromUtf8(std::strerror(ENOENT));
}

void TestOutput::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const std::string input = Path("input.raw");
    WriteFile(input, {1, 2, 3});
    std::string target = Path("out");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("out")));
    } else if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target.c_str(), sizeof address.sun_path - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else if (kind == QLatin1String("input")) {
        target = input;
    } else if (kind == QLatin1String("link")) {
        QCOMPARE(::symlink(input.c_str(), target.c_str()), 0);
    } else if (kind == QLatin1String("hard link")) {
        QCOMPARE(::link(input.c_str(), target.c_str()), 0);
    } else if (kind == QLatin1String("spelling")) {
        target = QFile::encodeName(Dir->path()).toStdString() + "/./sub/../input.raw";
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("sub")));
    } else if (kind == QLatin1String("dangling")) {
        QCOMPARE(::symlink("nowhere.png", target.c_str()), 0);
    } else {
        target = Path("nowhere/out");
    }
    const QStringList before = Entries();
    QString message;
    try {
        WriteOutputFile(target, "new", 3, {input});
    } catch (const EOutputError &e) {
        message = QString::fromUtf8(e.what());
    }
    QVERIFY2(message.endsWith(says), qPrintable(message));
    QCOMPARE(Content(input), QByteArray("\x01\x02\x03"));
    QCOMPARE(Entries(), before);
}

/* A pipe takes the bytes as they are written, and stays a pipe. */
void TestOutput::aFifoIsWrittenDirectly()
{
    const std::string fifo = Path("pipe");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    QByteArray read;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        read = QByteArray::fromStdString(all);
    });
    WriteOutputFile(fifo, "through the pipe", 16);
    reader.join();
    QCOMPARE(read, QByteArray("through the pipe"));
    struct stat st {};
    QCOMPARE(::lstat(fifo.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(Entries(), QStringList{QStringLiteral("pipe")});
}

/* Finished files replace nothing until committed; one that fails takes back only itself. */
void TestOutput::aGroupIsWholeBeforeTheFirstRename()
{
    WriteFile(Path("a"), {'o', 'l', 'd'});
    WriteFile(Path("b"), {'o', 'l', 'd'});
    {
        TOutputFile a(Path("a"), {});
        TOutputFile b(Path("b"), {});
        a.Write("new", 3);
        b.Write("new", 3);
        a.Finish();
        b.Finish();
        QCOMPARE(Content(Path("a")), QByteArray("old"));
        a.Commit();
        // b is dropped without a commit
    }
    QCOMPARE(Content(Path("a")), QByteArray("new"));
    QCOMPARE(Content(Path("b")), QByteArray("old"));
    QCOMPARE(Entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestOutput::aGroupIsPutInPlaceWholeOrNotAtAll_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QList<int>>("failing"); // the renames that fail, counted from 1
    QTest::addColumn<QString>("says");
    const QString nothing = QStringLiteral("Operation not permitted; nothing was changed");
    QTest::newRow("the second of three replacements fails") << true << QList<int>{2} << nothing;
    QTest::newRow("the third of three replacements fails") << true << QList<int>{3} << nothing;
    QTest::newRow("the third of three new files fails") << false << QList<int>{3} << nothing;
    QTest::newRow("the second fails, and putting back the first")
        << true << QList<int>{2, 3}
        << QStringLiteral("Operation not permitted; putting back what was replaced failed too: "
                          "%1 is new, %2 and %3 are as before; the old a is kept as ");
}

/* Where any rename of a group fails, those before it are put back: the old files are there
 * as they were and no temporary file is left; where putting back fails too, the message says
 * which file is new and where its old self is. */
void TestOutput::aGroupIsPutInPlaceWholeOrNotAtAll()
{
    QFETCH(bool, existing);
    QFETCH(QList<int>, failing);
    QFETCH(QString, says);
    const char *names[] = {"a", "b", "c"};
    if (existing)
        for (const char *name : names)
            WriteFile(Path(name), {'o', 'l', 'd', std::uint8_t(name[0])});
    QString message;
    Renames = 0;
    RenameHook = [&](int call, const char *from, const char *to, unsigned flags) {
        if (failing.contains(call)) {
            errno = EPERM;
            return -1;
        }
        return RealRename(from, to, flags);
    };
    try {
        TOutputFile a(Path("a"), {}), b(Path("b"), {}), c(Path("c"), {});
        for (TOutputFile *file : {&a, &b, &c})
            file->Write("new", 3);
        CommitTogether({&a, &b, &c});
    } catch (const EOutputError &e) {
        message = QString::fromUtf8(e.what());
    }
    RenameHook = nullptr;
    const QString failed = QFile::decodeName(Path(names[failing.front() - 1]).c_str());
    QVERIFY2(message.startsWith(QStringLiteral("cannot write %1: ").arg(failed)),
             qPrintable(message));
    if (says.contains(QLatin1Char('%')))
        says = says.arg(QFile::decodeName(Path("a").c_str()), QFile::decodeName(Path("b").c_str()),
                        QFile::decodeName(Path("c").c_str()));
    QVERIFY2(message.contains(says), qPrintable(message));
    QStringList left = Entries();
    if (failing.size() > 1) {
        // a is new; its old content is kept under the name the message gives
        QCOMPARE(Content(Path("a")), QByteArray("new"));
        const QString kept = message.section(QStringLiteral(" is kept as "), 1);
        QCOMPARE(Content(QFile::encodeName(kept).toStdString()), QByteArray("olda"));
        QCOMPARE(Content(Path("b")), QByteArray("oldb"));
        QCOMPARE(left.size(), 4);
        return;
    }
    for (const char *name : names)
        QCOMPARE(Content(Path(name)),
                 existing ? QByteArray("old") + name : QByteArray("<unreadable>"));
    QCOMPARE(left,
             existing ? (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
                      : QStringList());
}

namespace {

/* In a forked child, as a new program starts (nothing held, signal at its default rather
 * than the test's own handler), then as corvane-cli starts. */
void StartAsAProgram(int signal)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(signal, SIG_DFL);
    RemoveTemporariesOnSignals();
}

} // namespace

void TestOutput::signalsRemoveTheTemporaryFiles_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    // Every other signal whose default is to end the program, sent or raised.
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGPIPE") << int(SIGPIPE);
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGUSR2") << int(SIGUSR2);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("SIGVTALRM") << int(SIGVTALRM);
    QTest::newRow("SIGPROF") << int(SIGPROF);
    QTest::newRow("SIGXCPU") << int(SIGXCPU);
    QTest::newRow("SIGXFSZ, sent") << int(SIGXFSZ);
    QTest::newRow("SIGABRT") << int(SIGABRT);
    QTest::newRow("SIGSEGV, sent") << int(SIGSEGV);
    QTest::newRow("SIGRTMIN") << int(SIGRTMIN);
    QTest::newRow("SIGRTMAX") << int(SIGRTMAX);
}

/* A program ended by a signal while writing leaves the target as it was, no temporary
 * file and none of the folders it made for them, and ends as the signal ends it. */
void TestOutput::signalsRemoveTheTemporaryFiles()
{
    QFETCH(int, signal);
    WriteFile(Path("kept.png"), {'o', 'l', 'd'});
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        StartAsAProgram(signal);
        const std::string made = Path("made");
        TMadeFolders folders(made + "/deeper");
        TOutputFile a(Path("kept.png"), {}), b(Path("other.png"), {}),
            c(made + "/deeper/inside.png", {});
        a.Write("new", 3);
        b.Write("new", 3);
        c.Write("new", 3);
        ::raise(signal);
        ::_exit(0); // not reached: the signal ends the child
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(Content(Path("kept.png")), QByteArray("old"));
    QCOMPARE(Entries(), QStringList{QStringLiteral("kept.png")});
}

/* A signal for the process that arrives while a group is put in place, with another thread
 * free to take it, waits until the whole group is in place: never half of it. */
void TestOutput::aSignalWaitsForTheGroupOnAnyThread()
{
    WriteFile(Path("a"), {'o', 'l', 'd'});
    WriteFile(Path("b"), {'o', 'l', 'd'});
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        StartAsAProgram(SIGTERM);
        // A thread that holds nothing, where the system may hand the signal.
        std::thread idle([] {
            for (;;)
                ::pause();
        });
        idle.detach();
        TOutputFile a(Path("a"), {}), b(Path("b"), {});
        a.Write("new", 3);
        b.Write("new", 3);
        Renames = 0;
        RenameHook = [](int call, const char *from, const char *to, unsigned flags) {
            if (call == 1) {
                ::kill(::getpid(), SIGTERM);
                // Time for the idle thread to take it, were it to end the program here.
                ::usleep(50000);
            }
            return RealRename(from, to, flags);
        };
        CommitTogether({&a, &b});
        ::sleep(10); // the signal, taken as the group is in place, ends the child at once
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGTERM);
    QCOMPARE(Content(Path("a")), QByteArray("new"));
    QCOMPARE(Content(Path("b")), QByteArray("new"));
    QCOMPARE(Entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

/* A signal the program was started with ignored (as nohup does) stays ignored. */
void TestOutput::anIgnoredSignalStaysIgnored()
{
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        RemoveTemporariesOnSignals();
        TOutputFile file(Path("written.png"), {});
        file.Write("new", 3);
        ::raise(SIGUSR1);
        file.Commit();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(Content(Path("written.png")), QByteArray("new"));
    QCOMPARE(Entries(), QStringList{QStringLiteral("written.png")});
}

/* A write past the file size limit fails as a write to a full disk does, with the system's
 * reason, instead of ending the program with SIGXFSZ and leaving the temporary file. */
void TestOutput::aFileSizeLimitIsAWriteError()
{
    WriteFile(Path("kept.png"), {'o', 'l', 'd'});
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        RemoveTemporariesOnSignals();
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<char> bytes(3 * 4096, 'x');
        const std::string expected =
            "cannot write " + Path("kept.png") + ": " + std::strerror(EFBIG);
        try {
            WriteOutputFile(Path("kept.png"), bytes.data(), bytes.size());
        } catch (const EOutputError &e) {
            ::_exit(e.what() == expected ? 0 : 2);
        }
        ::_exit(3); // written whole past the limit
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status),
             qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(Content(Path("kept.png")), QByteArray("old"));
    QCOMPARE(Entries(), QStringList{QStringLiteral("kept.png")});
}

Q_DECLARE_METATYPE(TLevel)

namespace {

/* The level with the tags the writer gives its records: 0 and 1 for uniform ones, else 2. */
TLevel AsTheWriterTagsIt(TLevel level)
{
    for (std::size_t i = 0; i < level.Segments.size(); ++i) {
        level.SegmentTags[i] = SegmentTag(level.Segments[i]);
        level.InfoTags[i] = InfoTag(level.Info[i]);
    }
    return level;
}

TLevel Uniform(std::uint8_t bits, std::uint8_t info)
{
    TLevel level = EmptyLevel(0);
    level.Segments[0].fill(bits);
    level.Info[0].fill(info);
    return level;
}

} // namespace

void TestOutput::levelWriterStoresEachRecordByItsContent_data()
{
    QTest::addColumn<TLevel>("level");
    QTest::newRow("1 x 1, all clear") << Uniform(0, 0);
    QTest::newRow("1 x 1, all set, info all 3") << Uniform(0xFF, 3);
    QTest::newRow("1 x 1, payloads") << Uniform(0x5A, 2);
    QTest::newRow("4 x 4, every kind") << MixedLevel(2, 3);
    QTest::newRow("16 x 16, every kind") << MixedLevel(4, 8);
}

/* The files are those the format describes for the tags the content calls for, and load
 * into the store they came from. */
void TestOutput::levelWriterStoresEachRecordByItsContent()
{
    QFETCH(TLevel, level);
    const TLevel expected = AsTheWriterTagsIt(level);
    const TMapStore store = StoreOf(level);
    const TLevelPaths paths = LevelPathsInFolder(Path("level"));
    QVERIFY(QDir().mkpath(Dir->filePath(QStringLiteral("level"))));
    WriteLevelFiles(store, paths);
    for (const TLevelFile file : AllLevelFiles) {
        const TBytes bytes = FileOf(file, expected);
        QCOMPARE(Content(PathOf(paths, file)),
                 QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    }
    TMapStore read;
    LoadLevel(read, paths);
    QVERIFY(SameStore(read, store));
}

/* A write that fails at the last of the three files leaves all three as they were. */
void TestOutput::levelWriterReplacesALevelWholeOrNotAtAll()
{
    QVERIFY(QDir().mkpath(Dir->filePath(QStringLiteral("level"))));
    const TLevelPaths paths = WriteLevel(Path("level"), MixedLevel(1, 4));
    QByteArray before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = Content(PathOf(paths, AllLevelFiles[i]));

    WriteHook = [](int fd, const void *buf, size_t count) -> ssize_t {
        char link[64] = {};
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t got = ::readlink(self.c_str(), link, sizeof link - 1);
        if (got > 0 && std::strstr(link, "InfantryInfo")) {
            errno = ENOSPC;
            return -1;
        }
        return RealWrite(fd, buf, count);
    };
    QString message;
    try {
        WriteLevelFiles(StoreOf(MixedLevel(1, 5)), paths);
    } catch (const EOutputError &e) {
        message = QString::fromUtf8(e.what());
    }
    WriteHook = nullptr;
    QVERIFY2(message.endsWith(QString::fromUtf8(std::strerror(ENOSPC))), qPrintable(message));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Content(PathOf(paths, AllLevelFiles[i])), before[i]);
    QCOMPARE(QDir(Dir->filePath(QStringLiteral("level")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             3);

    // And the one the inputs name is refused before anything is written.
    QVERIFY_THROWS_EXCEPTION(EOutputError,
                             WriteLevelFiles(StoreOf(MixedLevel(1, 5)), paths, {paths.Waypoints}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Content(PathOf(paths, AllLevelFiles[i])), before[i]);
}

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
