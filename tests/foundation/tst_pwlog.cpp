/*
 * Tests PWLog, the logger that filters Qt messages by a level prefix, writes them as time-stamped
 * lines to a log file and posts each written line on as a LogEvent to registered receiver objects.
 * Most tests open a fresh file with openNewLog and raise messages through qt_message_output or the
 * ZKLOG stream macros. They then call deliver() to run the queued events and flush, and read the
 * file back through writtenTexts. Delivery is asynchronous: a message is posted first and written
 * when that event is handled, so every check on file or receivers comes after the queue has been
 * pumped.
 */
#include <QtTest>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>

#include <unistd.h>

#include "pwlog.h"
#include "zklogstream.h"
#include "zktestutils.h"

namespace {

// Matches one written line of the form "[ddMMyy hh:mm:ss.zzz] text", capturing the stamp as group
// 1 and the text after the single blank as group 2; the text may be empty or end in blanks.
const QRegularExpression kLinePattern(QStringLiteral("^\\[(\\d{6} \\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\] (.*)$"));

// Delivers the posted messages and the lines posted on to the receivers.
void deliver()
{
    // Two passes are needed: handling the posted messages in the first writes the lines and posts
    // them on, and the second delivers those LogEvents to the receivers; flushFile then pushes the
    // written bytes out so readAll sees them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    PWLog::flushFile();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which writtenTexts turns into an empty list.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the written lines, after the time stamp; fails on a line of
// another form or a time stamp far from now.
QStringList writtenTexts(const QString &path)
{
    const QString content = QString::fromUtf8(readAll(path));
    QStringList texts;
    if (content.isEmpty())
        return texts;
    // A last line without its newline counts as a failure, returned as a one-item list so QCOMPARE
    // prints it.
    if (!content.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<no line end>")};
    // The final newline is dropped before splitting so no empty extra entry appears: "a\nb\n"
    // gives ["a", "b"].
    const QStringList lines = content.left(content.size() - 1).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = kLinePattern.match(line);
        if (!match.hasMatch())
            return {QStringLiteral("<bad line> ") + line};
        // The two-digit "yy" year parses into the 1900s, so addYears(100) moves it into the
        // present century before comparing with the current time; more than 60 seconds off either
        // way fails.
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("ddMMyy hh:mm:ss.zzz"));
        if (!stamp.isValid() || qAbs(stamp.addYears(100).secsTo(QDateTime::currentDateTime())) > 60)
            return {QStringLiteral("<bad time> ") + line};
        texts << match.captured(2);
    }
    return texts;
}

// Receiver that records the level and line of each LogEvent it gets, in arrival order, and accepts
// it by returning true; any other event goes on to QObject.
class Collector : public QObject
{
public:
    QList<int> levels;
    QStringList lines;

    bool event(QEvent *event) override
    {
        if (event->type() == PWLog::LogEvent::EventType) {
            const auto *logEvent = static_cast<PWLog::LogEvent *>(event);
            levels << logEvent->level();
            lines << logEvent->line();
            return true;
        }
        return QObject::event(event);
    }
};

} // namespace

class TestPWLog : public QObject
{
    Q_OBJECT

private:
    // Numbers the scratch files, so each test writes a fresh main<N>.log and never reads lines
    // left by another test.
    int m_fileCount = 0;

    QString newLogPath()
    {
        return ZKTest::scratchDir() + QStringLiteral("/main%1.log").arg(++m_fileCount);
    }

    QString openNewLog()
    {
        const QString path = newLogPath();
        // An empty result tells the caller that init failed; tests that care check it with
        // QVERIFY.
        if (!PWLog::init(path, PWLog::DefaultSizeLimitBytes))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        // init must accept an empty path; later tests each open their own file through openNewLog.
        QVERIFY(PWLog::init(QString(), PWLog::DefaultSizeLimitBytes));
    }

    void cleanup()
    {
        deliver();
        // 9 is the highest level setLevel keeps (see setLevelClamps), so the next test starts with
        // every digit prefix passing.
        PWLog::setLevel(9);
    }

    void levelFilter_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");
        // Messages carry a "digit|" prefix giving their level. Rows without a digit and '|' at the
        // front are dropped whatever the level. Warning and critical messages gain a "Warning: "
        // or "Critical: " prefix, and info is treated like debug. The text after '|' is kept
        // exactly, trailing blanks and non-ASCII included.
        const int debug = QtDebugMsg;
        QTest::newRow("digit above level") << 2 << debug << "5|x" << QStringList();
        QTest::newRow("digit at level") << 2 << debug << "2|x" << QStringList{"x"};
        QTest::newRow("no prefix") << 2 << debug << "plain text" << QStringList();
        QTest::newRow("letter prefix") << 9 << debug << "a|x" << QStringList();
        QTest::newRow("prefix only") << 2 << debug << "0|" << QStringList{""};
        QTest::newRow("one character") << 9 << debug << "0" << QStringList();
        QTest::newRow("empty") << 9 << debug << "" << QStringList();
        QTest::newRow("level 12 is 9") << 12 << debug << "9|nine" << QStringList{"nine"};
        QTest::newRow("negative drops all") << -1 << debug << "0|x" << QStringList();
        QTest::newRow("warning") << 0 << int(QtWarningMsg) << "0|w" << QStringList{"Warning: w"};
        QTest::newRow("critical") << 0 << int(QtCriticalMsg) << "0|c" << QStringList{"Critical: c"};
        QTest::newRow("info as debug") << 0 << int(QtInfoMsg) << "0|i" << QStringList{"i"};
        QTest::newRow("trailing blank kept") << 2 << debug << "1|Opening:\"a b\" " << QStringList{"Opening:\"a b\" "};
        QTest::newRow("non-ascii") << 2 << debug << QString::fromUtf8("0|Ärger € \xF0\x9F\x98\x80")
                                   << QStringList{QString::fromUtf8("Ärger € \xF0\x9F\x98\x80")};
    }
    void levelFilter()
    {
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        const QString path = openNewLog();
        QVERIFY(!path.isEmpty());
        PWLog::setLevel(level);
        // qt_message_output passes the message to the installed message handler, the same path
        // qDebug takes, here with an empty context.
        qt_message_output(QtMsgType(type), QMessageLogContext(), message);
        deliver();
        QCOMPARE(writtenTexts(path), expected);
    }

    void setLevelClamps()
    {
        // Levels above 9 clamp to 9, while negative levels are kept as given and drop every
        // message (see the "negative drops all" row).
        PWLog::setLevel(12);
        QCOMPARE(PWLog::level(), 9);
        PWLog::setLevel(10);
        QCOMPARE(PWLog::level(), 9);
        PWLog::setLevel(-3);
        QCOMPARE(PWLog::level(), -3);
    }

    void composedMessagesAsWritten()
    {
        const QString path = openNewLog();
        PWLog::setLevel(2);
        // The stream joins items with no separator, quotes QString items and ends the text with
        // one blank, so 6291456 and 5242880 run together as 62914565242880. ZKLOG_WARNING adds
        // "Warning: ", and level 3 exceeds level 2, so exactly two lines are written.
        ZKLOG(0) << "Opening project:" << QStringLiteral("/a b/c.klpr");
        ZKLOG_WARNING(1) << "Trimmed size:" << qint64(6291456) << 5242880;
        ZKLOG(3) << "too detailed";
        deliver();
        QCOMPARE(writtenTexts(path),
                 (QStringList{"Opening project:\"/a b/c.klpr\" ", "Warning: Trimmed size:62914565242880 "}));
        QCOMPARE(readAll(path).count('\n'), 2);
    }

    void levelCheckedAgainWhenWritten()
    {
        const QString path = openNewLog();
        PWLog::setLevel(2);
        // The level is checked again when the posted message is handled: level 2 let it through
        // when posting, but level 1 is in force at delivery, so nothing is written.
        ZKLOG(2) << "posted";
        PWLog::setLevel(1);
        deliver();
        QCOMPARE(writtenTexts(path), QStringList());
    }

    void trim_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("trimmed");
        // The limit is 5242880 bytes (5 MiB). Only a strictly larger file is cut, keeping its last
        // 5242880 bytes, so a 5242881-byte file loses just its first byte.
        QTest::newRow("6 MiB") << qint64(6 * 1024 * 1024) << true;
        QTest::newRow("limit plus one") << qint64(5242881) << true;
        QTest::newRow("exactly the limit") << qint64(5242880) << false;
        QTest::newRow("small") << qint64(1000) << false;
    }
    void trim()
    {
        QFETCH(qint64, size);
        QFETCH(bool, trimmed);
        QByteArray original;
        original.reserve(size + 64);
        // The lines carry a well-formed but old stamp, and resize may cut the last one mid-line.
        // That is why the appended lines are matched with kLinePattern directly instead of going
        // through writtenTexts.
        for (int i = 0; original.size() < size; ++i)
            original += QStringLiteral("[010203 04:05:06.789] line %1 %2\n").arg(i).arg(i * 7919 % 1000003).toUtf8();
        original.resize(size);
        const QString path = newLogPath();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(original), size);
        }
        PWLog::setLevel(2);
        // Trimming happens inside init, before any delivery, so the file is compared right after
        // it.
        QVERIFY(PWLog::init(path, 5242880));
        const QByteArray kept = original.right(5242880);
        QCOMPARE(readAll(path), trimmed ? kept : original);
        deliver();
        const QByteArray after = readAll(path);
        const QByteArray head = trimmed ? kept : original;
        QVERIFY(after.startsWith(head));
        const QString rest = QString::fromUtf8(after.mid(head.size()));
        if (!trimmed) {
            QCOMPARE(rest, QString());
            return;
        }
        // After a trim two lines are expected, three parts once split because the text ends in a
        // newline: the first holds the old size and the limit run together, the second the size
        // after trimming.
        const QStringList lines = rest.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), QString());
        QCOMPARE(kLinePattern.match(lines.at(0)).captured(2),
                 QStringLiteral("Trimmed size:%1%2 ").arg(size).arg(5242880));
        QCOMPARE(kLinePattern.match(lines.at(1)).captured(2), QStringLiteral("Trimmed size:5242880 "));
    }

    void unreadableLargeFileKeptWhole()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind the super-user");
        const QString path = newLogPath();
        const QByteArray original(5242880 + 100, 'x');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(original), original.size());
        }
        // Write-only permission makes the file unreadable, so its tail cannot be taken. init is
        // still expected to succeed, keep all 100 extra bytes and append after them.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        QVERIFY(PWLog::init(path, 5242880));
        ZKLOG(0) << "appended";
        deliver();
        PWLog::init(QString());
        // Read permission returns only so the test can compare the content.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QByteArray after = readAll(path);
        QVERIFY(after.startsWith(original));
        QVERIFY(after.mid(original.size()).endsWith("] appended \n"));
    }

    void unopenableFile()
    {
        Collector collector;
        PWLog::addReceiver(&collector);
        // init fails because the folder does not exist, yet the receiver still gets the line, so
        // the log stays visible without a file.
        QVERIFY(!PWLog::init(ZKTest::scratchDir() + QStringLiteral("/missing/folder/main.log"),
                             PWLog::DefaultSizeLimitBytes));
        ZKLOG(0) << "still shown";
        deliver();
        // collector leaves scope still registered; the receivers test checks that a destroyed
        // receiver drops out of the list.
        QCOMPARE(collector.lines.size(), 1);
        QVERIFY(collector.lines.first().endsWith(QStringLiteral("] still shown \n")));
    }

    void workerThreadsKeepOrder()
    {
        const QString path = openNewLog();
        PWLog::setLevel(2);
        // 4 threads × 3000 lines gives 12000 lines; levels 0 to 2 all pass level 2, so every line
        // must be written.
        constexpr int threadCount = 4;
        constexpr int perThread = 3000;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    ZKLOG(i % 3) << "t" << t << " " << i;
            }));
            threads.back()->start();
        }
        // Deliver while the workers still post.
        while (std::any_of(threads.begin(), threads.end(), [](const auto &t) { return t->isRunning(); }))
            QCoreApplication::sendPostedEvents();
        for (auto &thread : threads)
            QVERIFY(thread->wait(30000));
        deliver();
        const QStringList texts = writtenTexts(path);
        QCOMPARE(texts.size(), threadCount * perThread);
        // Lines of different threads may interleave, but each thread's numbers must appear as 0,
        // 1, 2, … with no gap or repeat; next[t] holds the number expected next from thread t.
        QList<int> next(threadCount, 0);
        static const QRegularExpression pattern(QStringLiteral("^t(\\d) (\\d+) $"));
        for (const QString &text : texts) {
            const QRegularExpressionMatch match = pattern.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int t = match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }

    void receivers()
    {
        const QString path = openNewLog();
        PWLog::setLevel(5);
        Collector once;
        Collector twice;
        auto destroyed = std::make_unique<Collector>();
        PWLog::addReceiver(&once);
        PWLog::addReceiver(&twice);
        // twice is added two times and gets each line twice, so duplicate registrations are not
        // merged.
        PWLog::addReceiver(&twice);
        PWLog::addReceiver(destroyed.get());
        ZKLOG(4) << "first";
        // The line is written and posted on; the receiver goes before it is delivered.
        QCoreApplication::sendPostedEvents(nullptr, 1010);
        QObject *gone = destroyed.get();
        destroyed.reset();
        // Destroying a receiver removes it from receivers().
        QVERIFY(!PWLog::receivers().contains(gone));
        ZKLOG_CRITICAL(0) << "second";
        deliver();

        const QByteArray file = readAll(path);
        const QStringList fileLines = QString::fromUtf8(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(fileLines.size(), 2);
        // Receivers get the exact file line, stamp and newline included, together with the message
        // level.
        QCOMPARE(once.lines, (QStringList{fileLines.at(0) + "\n", fileLines.at(1) + "\n"}));
        QCOMPARE(once.levels, (QList<int>{4, 0}));
        QVERIFY(once.lines.at(1).contains(QStringLiteral("] Critical: second \n")));
        QCOMPARE(twice.lines, (QStringList{once.lines.at(0), once.lines.at(0), once.lines.at(1), once.lines.at(1)}));
    }

    void fatalMessageWrittenBeforeAbort()
    {
        const QString path = newLogPath();
        QProcess process;
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance"),
                      {QStringLiteral("--fatal-log"), path});
        // The helper is expected to die from the fatal message; by then the file must hold both
        // lines, the fatal one as "Fatal: " plus its text.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(writtenTexts(path), (QStringList{"before ", "Fatal: boom"}));
    }

    // Without any flush and without further logging, written lines reach the
    // file within about a second (the bound here is generous).
    void linesReachFileWithoutFlush()
    {
        const QString path = openNewLog();
        QVERIFY(!path.isEmpty());
        ZKLOG(0) << "first";
        ZKLOG(0) << "second";
        // QTRY_COMPARE_WITH_TIMEOUT runs the event loop while polling, so posted messages are
        // handled but flushFile is never called.
        QTRY_COMPARE_WITH_TIMEOUT(writtenTexts(path), (QStringList{"first ", "second "}), 10000);
        // Later lines are written the same way, also after a pause.
        QTest::qWait(200);
        ZKLOG(0) << "third";
        QTRY_COMPARE_WITH_TIMEOUT(writtenTexts(path), (QStringList{"first ", "second ", "third "}), 10000);
    }

    // Many lines in a row stay in order and complete, across full buffers.
    void manyLinesKeepOrder()
    {
        const QString path = openNewLog();
        QStringList expected;
        // Each line is about 300 characters, so 1000 lines come to roughly 300 KB; QString items
        // come back quoted with one trailing blank.
        const QString filler(300, QLatin1Char('x'));
        for (int i = 0; i < 1000; ++i) {
            const QString text = QString::number(i) + filler;
            ZKLOG(0) << text;
            expected << QLatin1Char('"') + text + QStringLiteral("\" ");
        }
        QTRY_COMPARE_WITH_TIMEOUT(writtenTexts(path), expected, 10000);
    }

    void crashWritesWaitingLines()
    {
        const QString path = newLogPath();
        QProcess process;
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance"),
                      {QStringLiteral("--crash-log"), path, ZKTest::scratchDir() + QStringLiteral("/crashrpt")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // Both lines must be in the file after the crash, the last one included.
        QCOMPARE(writtenTexts(path), (QStringList{"first ", "last before the crash "}));
    }

    void shutdownWritesPendingThenOnlyReceivers()
    {
        const QString path = openNewLog();
        Collector collector;
        PWLog::addReceiver(&collector);
        ZKLOG(0) << "Application finished";
        // shutdown writes the pending line itself, so the file is read right after it, with no
        // deliver.
        PWLog::shutdown();
        QCOMPARE(writtenTexts(path), QStringList{"Application finished "});
        // After shutdown, lines reach receivers only: the file keeps its one line while the
        // collector gets the second.
        ZKLOG(0) << "after";
        deliver();
        QCOMPARE(writtenTexts(path), QStringList{"Application finished "});
        QCOMPARE(collector.lines.size(), 2);
        QVERIFY(collector.lines.at(1).endsWith(QStringLiteral("] after \n")));
    }
};

QTEST_GUILESS_MAIN(TestPWLog)
#include "tst_pwlog.moc"
