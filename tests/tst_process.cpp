/*
 * Runs short /bin/sh scripts through RunProgram under one fixed set of limits and compares how
 * each run ended, its code and, after a normal exit, its output. The duration is checked too,
 * because the right ending reported only after the whole sleep would still be wrong.
 */
#include "Process.h"

#include <QtTest>

#include <csignal>

/*
 * A child run by the command line: every argument reaches it as one word, and it is ended
 * once it takes too long or writes too much, never waited on for ever.
 */
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void ends_data();
    void ends();
};

void TestProcess::ends_data()
{
    QTest::addColumn<QStringList>("arguments"); // for /bin/sh
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("output");
    // If a shell read this text again, its touch would create the file that ends() looks for.
    const QString quoted = QStringLiteral("$(touch gone); * 'a b' \"\\");
    // After -c and the script, the next word becomes $0, so "$@" is the quoted text and the empty
    // word. printf repeats its format for both, and the final [] shows that the empty argument
    // arrived.
    QTest::newRow("each argument one word")
        << QStringList{QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\""),
                       QStringLiteral("sh"), quoted, QString()}
        << int(TRunResult::Exited) << 0 << ("[" + quoted.toUtf8() + "][]");
    QTest::newRow("status") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 3")}
                            << int(TRunResult::Exited) << 3 << QByteArray();
    QTest::newRow("signal") << QStringList{QStringLiteral("-c"), QStringLiteral("kill -BUS $$")}
                            << int(TRunResult::Signalled) << SIGBUS << QByteArray();
    // exec turns the shell itself into the sleep, so the process to be ended is the direct child.
    QTest::newRow("too long") << QStringList{QStringLiteral("-c"), QStringLiteral("exec sleep 30")}
                              << int(TRunResult::TimedOut) << 0 << QByteArray();
    // Closed streams can give a reader end of file while the child lives on, so the time limit has
    // to cover the wait for its exit as well.
    QTest::newRow("streams closed, still running")
        << QStringList{QStringLiteral("-c"), QStringLiteral("exec >&- 2>&-; exec sleep 30")}
        << int(TRunResult::TimedOut) << 0 << QByteArray();
    QTest::newRow("too much") << QStringList{QStringLiteral("-c"), QStringLiteral("exec yes")}
                              << int(TRunResult::TooMuchOutput) << 0 << QByteArray();
}

void TestProcess::ends()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, end);
    QFETCH(int, code);
    QFETCH(QByteArray, output);
    std::vector<std::string> words{"sh"};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    QElapsedTimer clock;
    clock.start();
    const TRunResult run = RunProgram("/bin/sh", words, {1 << 20, 4096, 500});
    // Three seconds allow for a slow machine yet stay far below the 30-second sleep.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(int(run.End), end);
    QCOMPARE(run.Code, code);
    if (end == TRunResult::Exited)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(run.Output.data()),
                            qsizetype(run.Output.size())),
                 output);
    QVERIFY(!QFile::exists(QStringLiteral("gone")));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
