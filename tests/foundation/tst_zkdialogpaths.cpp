#include <QtTest>

#include "zkdialogpaths.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QProcess>

namespace {
const QString kFilter = QStringLiteral("Kelvane Project Files (*.klpr)");

// custom.ini's "DialogPaths" group as Python's configparser reads it: "key=value" lines.
QString pythonReadsGroup()
{
    QProcess process;
    process.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import configparser,sys\n"
                                  "c=configparser.ConfigParser(interpolation=None)\n"
                                  "c.read(sys.argv[1], encoding='utf-8')\n"
                                  "for k,v in sorted(c['DialogPaths'].items()): print(k+'='+v)\n"),
                   customIniPath()});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

QString makeFile(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    writeFile(path, "x");
    return path;
}
} // namespace

class TestZKDialogPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir().mkpath(desktopDir()); }

    void storedKeyIsMd5OfFilter()
    {
        setDialogPath(QStringLiteral("Key"), QStringLiteral("/data/one"));
        setDialogPath(QStringLiteral("key"), QStringLiteral("/data/two"));
        QCOMPARE(dialogPath(QStringLiteral("Key")), QStringLiteral("/data/one"));
        QCOMPARE(dialogPath(QStringLiteral("key")), QStringLiteral("/data/two"));
        QCOMPARE(dialogPath(QStringLiteral("other")), QString());
        const QString listed = pythonReadsGroup();
        QVERIFY2(listed.contains(md5Hex("Key") + QStringLiteral("=/data/one\n")), qPrintable(listed));
        QVERIFY2(listed.contains(md5Hex("key") + QStringLiteral("=/data/two\n")), qPrintable(listed));
    }

    void readsWhatAnotherRunWrote()
    {
        // Written by someone else, as a later run finds it.
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/from ini");
        QSettings settings(customIniPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Report/comment"), QStringLiteral("kept"));
        settings.setValue(QStringLiteral("DialogPaths/") + md5Hex("Timeline (*.kltl)"), folder);
        settings.sync();
        QCOMPARE(dialogPath(QStringLiteral("Timeline (*.kltl)")), folder);
        setDialogPath(QStringLiteral("Timeline (*.kltl)"), QStringLiteral("/x"));
        QSettings reread(customIniPath(), QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("Report/comment")).toString(), QStringLiteral("kept"));
    }

    void dialogsRememberFolders()
    {
        const QString filter = QStringLiteral("Media (*.mp4 *.webm)");
        QString started;
        // First time: the desktop.
        const QString first = makeFile(ZKTest::scratchDir() + QStringLiteral("/folder A"), QStringLiteral("a.mp4"));
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(first, &started));
            QCOMPARE(getOpenFilePath(nullptr, QStringLiteral("Open"), QString(), filter), first);
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(started, QDir(desktopDir()).absolutePath());
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder A"));

        // A save dialog with the same filter starts there and remembers its own choice.
        const QString target = ZKTest::scratchDir() + QStringLiteral("/folder B/new.webm");
        QDir().mkpath(ZKTest::scratchDir() + QStringLiteral("/folder B"));
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(target, &started));
            QCOMPARE(getSaveFilePath(nullptr, QStringLiteral("Save"), QString(), filter), target);
        }
        QCOMPARE(started, ZKTest::scratchDir() + QStringLiteral("/folder A"));
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder B"));

        // A start folder from the caller wins; the choice is remembered all the same.
        const QString given = ZKTest::scratchDir() + QStringLiteral("/given");
        const QString third = makeFile(ZKTest::scratchDir() + QStringLiteral("/folder C"), QStringLiteral("c.mp4"));
        QDir().mkpath(given);
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(third, &started));
            QCOMPARE(getOpenFilePath(nullptr, QString(), given, filter), third);
        }
        QCOMPARE(started, given);
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder C"));

        // Cancelled: nothing changes.
        {
            ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&started));
            QCOMPARE(getOpenFilePath(nullptr, QString(), QString(), filter), QString());
        }
        QCOMPARE(started, ZKTest::scratchDir() + QStringLiteral("/folder C"));
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder C"));

        // Another filter (here only the case differs) has its own folder.
        {
            ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&started));
            getOpenFilePath(nullptr, QString(), QString(), filter.toUpper());
        }
        QCOMPARE(started, QDir(desktopDir()).absolutePath());
    }
};

QTEST_MAIN(TestZKDialogPaths)
#include "tst_zkdialogpaths.moc"
