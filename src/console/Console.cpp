#include "Console.h"

#include "ShownText.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr char16_t KeptByteBase = 0xDC00;

void AppendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

/* The first errno of a write to standard output that failed, or 0. */
int StandardOutputError = 0;

const char *Program = "";

/* The platform's messages while it starts: a failure sums them up in one line of ours. */
bool Starting = false;
QStringList HeldWhileStarting;

bool DroppedQtMessage(const QString &message)
{
    // Said wherever a program runs without a session (cron, ssh, sudo); Qt copes on its own,
    // and our standard error is for our own diagnostics.
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

/* The one line that says why the platform could not start, from what it said meanwhile. */
QString PlatformFailure(const QString &fatal)
{
    const QString all = HeldWhileStarting.join(QLatin1Char('\n')) + QLatin1Char('\n') + fatal;
    static const QRegularExpression named(QStringLiteral("platform plugin \"([^\"]*)\""));
    const QRegularExpressionMatch match = named.match(all);
    const QString platform =
        match.hasMatch() ? match.captured(1) : qEnvironmentVariable("QT_QPA_PLATFORM");
    QString reason = QStringLiteral("it could not be initialised");
    if (all.contains(QLatin1String("Could not find the Qt platform plugin")))
        reason = QStringLiteral("there is no such platform");
    else if (all.contains(QLatin1String("could not connect to display")))
        reason = QStringLiteral("no display could be reached");
    return QStringLiteral("cannot start Qt's platform \"%1\": %2").arg(platform, reason);
}

void QtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QString line =
            message.contains(QLatin1String("no Qt platform plugin could be initialized"))
            ? PlatformFailure(message)
            : message.section(QLatin1Char('\n'), 0, 0);
        Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), line));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (DroppedQtMessage(message))
        return;
    const QString text = qFormatLogMessage(type, context, message);
    if (Starting && context.category && std::strncmp(context.category, "qt.qpa.", 7) == 0) {
        HeldWhileStarting.append(text);
        return;
    }
    Print(stderr, text + QLatin1Char('\n'));
}

} // namespace

QString PathFromSystem(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(bytes, code);
        if (length == 0) {
            text += QChar(char16_t(KeptByteBase + std::uint8_t(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        bytes.remove_prefix(length);
    }
    return text;
}

std::string SystemPath(const QString &path)
{
    std::string bytes;
    bytes.reserve(std::size_t(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size()
            && QChar::isLowSurrogate(path[i + 1].unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (unit >= KeptByteBase + 0x80 && unit <= KeptByteBase + 0xFF) {
            bytes += char(unit - KeptByteBase);
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QStringList SystemArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(PathFromSystem(argv[i]));
    return arguments;
}

QString AbsolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    // Not QDir::currentPath(): it does not keep the bytes of a folder whose name is not UTF-8.
    const std::optional<std::string> here = WorkingFolder();
    if (!here)
        return QDir::cleanPath(path);
    return QDir::cleanPath(PathFromSystem(*here) + QLatin1Char('/') + path);
}

bool Print(std::FILE *stream, const QString &text)
{
    return PrintBytes(stream, SystemPath(text));
}

bool PrintBytes(std::FILE *stream, std::string_view bytes)
{
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The first reason is the one to give: once a write has failed, the stream keeps only
    // its error flag, and a later flush has no reason left to say.
    if (!whole && stream == stdout && StandardOutputError == 0)
        StandardOutputError = errno;
    return whole;
}

bool FinishStandardOutput(const char *program)
{
    if (std::fflush(stdout) != 0 && StandardOutputError == 0)
        StandardOutputError = errno;
    if (StandardOutputError == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "%s: cannot write the output to standard output: %s\n", program,
                 std::strerror(StandardOutputError != 0 ? StandardOutputError : EIO));
    return false;
}

void RouteQtMessages(const char *program)
{
    Program = program;
    Starting = true;
    qInstallMessageHandler(QtMessage);
}

void QtPlatformStarted()
{
    Starting = false;
    for (const QString &text : std::exchange(HeldWhileStarting, {}))
        Print(stderr, text + QLatin1Char('\n'));
}
