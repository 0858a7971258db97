// The command examples the README and the manual give for the sample level are run on the
// sample level as its writer makes it today, and must print what they show.
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/* One example: its command line (without the "$ ") and the output shown under it. */
struct TExample {
    QString Command;
    QStringList Output;
};

/* Words as /bin/sh splits them, for what the examples use: blanks, single and double quotes,
 * and a comment after a blank. */
QStringList ShellWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('#') && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

bool OnTheSample(const QStringList &words)
{
    return words.size() > 1 && words.first() == QStringLiteral("corvane-cli")
        && words.contains(QStringLiteral("sample-level"));
}

QStringList Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

/* The README's indented blocks: "    $ COMMAND", a line ending in a backslash going on in
 * the next, then the lines shown up to a blank one or the next command. */
QList<TExample> ReadmeExamples()
{
    const QStringList lines = Lines(QStringLiteral(CORVANE_SOURCE_DIR "/README.md"));
    const QString prompt = QStringLiteral("    $ ");
    QList<TExample> examples;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(prompt))
            continue;
        TExample example{lines[i].mid(prompt.size()), {}};
        while (example.Command.endsWith(QLatin1Char('\\')) && i + 1 < lines.size())
            example.Command = example.Command.chopped(1) + lines[++i].trimmed();
        while (i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("    "))
               && !lines[i + 1].startsWith(prompt) && !lines[i + 1].trimmed().isEmpty())
            example.Output << lines[++i].mid(4);
        if (OnTheSample(ShellWords(example.Command)))
            examples << example;
    }
    return examples;
}

/* The manual's EXAMPLES, in roff: "\-" is a minus; run in order, as one session. */
QStringList ManualExamples()
{
    const QStringList lines = Lines(QStringLiteral(CORVANE_SOURCE_DIR "/data/corvane-cli.1"));
    QStringList commands;
    const qsizetype from = lines.indexOf(QStringLiteral(".SH EXAMPLES"));
    for (qsizetype i = from + 1; from >= 0 && i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral(".SH")))
            break;
        QString line = lines[i];
        line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        if (OnTheSample(ShellWords(line)))
            commands << line;
    }
    return commands;
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

private slots:
    void readmeExamples_data();
    void readmeExamples();
    void manualExamples();
    void sampleFolderMade_data();
    void sampleFolderMade();

private:
    /* The sample level in a folder of its own, under the name the examples use. */
    bool WriteSample(const QTemporaryDir &dir);
    /* Runs an example's command in dir as the shell would, with "> FILE" taken as the
     * file standard output goes to; its status, its output and its errors. */
    static TRun Run(const QString &command, const QTemporaryDir &dir);
};

bool TestReadme::WriteSample(const QTemporaryDir &dir)
{
    if (!QDir(dir.path()).mkdir(QStringLiteral("sample-level")))
        return false;
    return RunToEnd(QStringLiteral(CORVANE_SAMPLE_BINARY),
                    {dir.filePath(QStringLiteral("sample-level"))})
               .Status
        == 0;
}

TRun TestReadme::Run(const QString &command, const QTemporaryDir &dir)
{
    QStringList words = ShellWords(command);
    QString stdoutFile;
    const qsizetype to = words.indexOf(QStringLiteral(">"));
    if (to >= 0 && to + 1 < words.size()) {
        stdoutFile = dir.filePath(words[to + 1]);
        words = words.mid(0, to) + words.mid(to + 2);
    }
    return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), words.mid(1), dir.path(), WithoutDisplay(),
                    stdoutFile, {}, 120000);
}

void TestReadme::readmeExamples_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("output");
    const QList<TExample> examples = ReadmeExamples();
    // The README has them for info, find and render at least: a reader that found none is
    // wrong, not the README right.
    QVERIFY(examples.size() >= 5);
    for (const TExample &example : examples)
        QTest::newRow(qPrintable(example.Command)) << example.Command << example.Output;
}

void TestReadme::readmeExamples()
{
    QFETCH(QString, command);
    QFETCH(QStringList, output);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteSample(dir));
    const TRun run = Run(command, dir);
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    QCOMPARE(run.Status, 0);
    const QString shown = output.isEmpty() ? QString() : output.join(QLatin1Char('\n')) + '\n';
    QCOMPARE(QString::fromUtf8(run.Out), shown);

    // A picture's size said in the comment ("# the window, 929 × 549") is its PNG's.
    static const QRegularExpression size(QStringLiteral("#.*\\b(\\d+) \u00d7 (\\d+)"));
    const QRegularExpressionMatch said = size.match(command);
    const QStringList words = ShellWords(command);
    const qsizetype to = words.indexOf(QStringLiteral("-o"));
    if (said.hasMatch() && to >= 0 && to + 1 < words.size()) {
        QFile png(dir.filePath(words[to + 1]));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray head = png.read(24); // the signature, then IHDR's width and height
        QCOMPARE(head.size(), 24);
        const auto number = [&](int at) {
            return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16)
                | (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
        };
        QCOMPARE(number(16), said.captured(1).toUInt());
        QCOMPARE(number(20), said.captured(2).toUInt());
    }
}

void TestReadme::manualExamples()
{
    const QStringList commands = ManualExamples();
    QVERIFY(commands.size() >= 5);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteSample(dir));
    for (const QString &command : commands) {
        const TRun run = Run(command, dir);
        QVERIFY2(run.Err.isEmpty(), qPrintable(command + QStringLiteral(": ") + run.Err));
        QVERIFY2(run.Status == 0, qPrintable(command));
    }
}

void TestReadme::sampleFolderMade_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::newRow("there already") << "there" << 0 << QString();
    QTest::newRow("missing") << "new" << 0 << QString();
    QTest::newRow("missing, with the folder above") << "a/b/c/" << 0 << QString();
    QTest::newRow("under a file") << "file/level" << 1
                                  << "cannot make the folder %1/file: File exists\n";
}

/* The sample's writer makes the folder it is given, as the README's users call it. */
void TestReadme::sampleFolderMade()
{
    QFETCH(QString, folder);
    QFETCH(int, status);
    QFETCH(QString, err);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("there")));
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const TRun run = RunToEnd(QStringLiteral(CORVANE_SAMPLE_BINARY), {dir.filePath(folder)});
    QCOMPARE(QString::fromUtf8(run.Err), err.arg(dir.path()));
    QCOMPARE(run.Status, status);
    if (status == 0)
        QCOMPARE(Run(QStringLiteral("corvane-cli check ") + folder, dir).Status, 0);
}

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
