// Secrets of the online login and the passcodes that share a project never
// leave the program: not into the log, the communication log, "settings.ini",
// the upload lists, the crash folder or a problem report. Everything the
// program keeps in its data folder is its user's alone.

#include "kemainwindow.h"
#include "kestartup.h"
#include "pwlog.h"
#include "zkcrashreport.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zktimeline.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zktempfiles.h"
#include "zktestpython.h"
#include "zkinsidemodal.h"
#include "zkmodalscript.h"
#include "zknetinterface.h"
#include "zkpasscodesdlg.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// The same password is seeded for Ann in initTestCase and typed into every login, so each leak
// check searches the written files for it and for both letter cases of its md5Hex digest.
const QString kPassword = QStringLiteral("Geheim-Wort!42");

// A file that cannot be opened reads as empty: the negative contains checks then pass, so each
// test also makes positive checks on the same bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user file of Ann's timeline: the compressed document in Base64.
QJsonObject userFile()
{
    // A timeline with a fresh id, owner Ann and one label named Gaze, serialized in compressed
    // mode; nothingSecretOrOpenUnderHome puts the returned object into the seeded project's
    // userfiles.
    ZKProject::Timeline timeline;
    timeline.setId(ZKProject::createId());
    timeline.setOwner(ZKProject::Id(QStringLiteral("Ann")));
    timeline.addLabel(ZKProject::createId())->setName(QStringLiteral("Gaze"));
    QByteArray document;
    ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
    return QJsonObject{{QStringLiteral("owner"), QStringLiteral("Ann")},
                       {QStringLiteral("fileuuid"), timeline.id().text()},
                       {QStringLiteral("data"), QString::fromLatin1(document.toBase64())}};
}

// Every regular file below the folder, links not followed.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and System bring in dot files and special files, while NoSymLinks keeps the scan from
    // reading through links to content outside the folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// "path: mode" of every entry below the folder (and of the folder) whose
// permission bits are not 0700 for a folder and 0600 for anything else.
QStringList entriesNotOwnerOnly(const QString &folder)
{
    QStringList wrong;
    // The folder itself comes first so that its own mode is checked along with everything below
    // it.
    QStringList entries{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    for (const QString &entry : std::as_const(entries)) {
        struct stat info = {};
        // lstat judges a link by its own mode rather than by its target's, so a link is reported
        // unless its bits happen to be 0600.
        if (::lstat(QFile::encodeName(entry).constData(), &info) != 0)
            continue; // gone meanwhile
        // Keeps the permission, setuid, setgid and sticky bits. For example, a folder with st_mode
        // 040755 gives 0755, which differs from 0700, so it is listed as "path: 0755" (four octal
        // digits, zero-padded).
        const int mode = int(info.st_mode & 07777);
        const int expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if (mode != expected)
            wrong << QStringLiteral("%1: %2").arg(entry).arg(mode, 4, 8, QLatin1Char('0'));
    }
    return wrong;
}

// The entries of a zip file, unpacked by Python's zipfile: name, NUL, bytes.
QList<QPair<QString, QByteArray>> zipEntries(const QString &zipPath)
{
    // The script prints one line per entry: the Base64 of the name, a space, then the Base64 of
    // the content. Binary content and names containing spaces or newlines therefore survive the
    // split below.
    const QByteArray listing = ZKTest::pythonOutput(
        QStringLiteral("import sys, zipfile, base64\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "for n in z.namelist():\n"
                       "    print(base64.b64encode(n.encode()).decode(), base64.b64encode(z.read(n)).decode())\n"),
        {zipPath});
    QList<QPair<QString, QByteArray>> entries;
    for (const QByteArray &line : listing.split('\n')) {
        // Lines without exactly two fields, such as the empty piece after the final newline, are
        // skipped.
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2)
            entries.append({QString::fromUtf8(QByteArray::fromBase64(fields.at(0))), QByteArray::fromBase64(fields.at(1))});
    }
    return entries;
}

} // namespace

// Two slots each drive KEMainWindow against m_standIn and then search what was written for
// secrets; the second also checks file modes under the data folder.
class TestKEMainWindowSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noSecretIsWritten();
    void nothingSecretOrOpenUnderHome();

private:
    // The service both tests talk to. Its url goes into settings.ini, its seed calls create the
    // user, videos and projects, and its state shows what it received.
    ZKServiceStandIn m_standIn;
};

void TestKEMainWindowSecrets::initTestCase()
{
    // Seeding is pointless unless the service is running, so a failed start aborts the test case
    // with the service's own error text.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    // seed answers with a JSON object whose "ok" must be true. The password here has to equal
    // kPassword, since every login in both tests uses kPassword.
    QVERIFY(m_standIn
                .seed(QJsonDocument::fromJson(R"({"users": [{"name": "Ann", "password": "Geheim-Wort!42",
                                                               "time_left": 600, "time_used": 60}]})")
                          .object())
                .value(QStringLiteral("ok"))
                .toBool());
}

void TestKEMainWindowSecrets::cleanupTestCase()
{
    // applyCommLogSwitches sets a process-wide comm log path in both tests, so it is cleared here
    // to keep later code from writing into the scratch files.
    ZKNetInterface::setCommLogPath(QString());
}

void TestKEMainWindowSecrets::noSecretIsWritten()
{
    const QString settingsPath = dataDir() + QStringLiteral("/settings.ini");
    const QString logPath = logFilePath(QStringLiteral("main"));
    const QString commLogPath = ZKTest::scratchDir() + QStringLiteral("/comm.log");
    // Removing stale files first means the positive checks below can only pass on what this run
    // writes.
    QFile::remove(settingsPath);
    QFile::remove(commLogPath);
    {
        // The block scope destroys the QSettings, which writes the file before KEMainWindow reads
        // it.
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
        settings.setValue(QStringLiteral("UserInfoSettings/username"), QStringLiteral("ann"));
    }
    QVERIFY(PWLog::init(logPath));
    PWLog::setLevel(9);
    // The list is shaped like argv, with the program name first; the comparison that follows
    // proves the switch was applied.
    applyCommLogSwitches({QStringLiteral("kelvane"), QStringLiteral("--commlog=") + commLogPath});
    QCOMPARE(ZKNetInterface::commLogPath(), commLogPath);

    QString sessionId;
    QString passcode;
    {
        // The window lives in its own scope so its destructor, and anything it writes on closing,
        // runs before the log is shut down and the files are read.
        KEMainWindow window;
        ZKSession *session = window.session();
        QCOMPARE(session->serviceUrl(), m_standIn.url());
        QCOMPARE(session->username(), QStringLiteral("ann"));
        session->setPassword(kPassword);
        QVERIFY(session->login(false));
        sessionId = session->sessionId();
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(session->updateCreditInfo());
        // The spy is created after updateCreditInfo, so it counts only the creditInfoChanged
        // emitted for requestCreditInfo; it waits up to 30 s for exactly one.
        QSignalSpy credit(session, &ZKSession::creditInfoChanged);
        QVERIFY(session->requestCreditInfo());
        QTRY_COMPARE_WITH_TIMEOUT(credit.count(), 1, 30000);
        QCOMPARE(session->timeLeftS(), 600);

        // A passcode generated, listed and removed through the manager.
        const QJsonObject made = m_standIn.seed(QJsonDocument::fromJson(R"({
            "videos": [{"owner": "Ann", "media": {"synthetic": 100}}],
            "projects": [{"title": "Shared", "owner": "Ann", "video": 0}]})").object());
        // The seed reply carries the project's uuid and numeric id, and the video's id, which the
        // local project needs to address the service.
        const QJsonObject seeded = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
        ZKProject::Project project;
        project.setId(seeded.value(QStringLiteral("uuid")).toString());
        project.setOnlineId(seeded.value(QStringLiteral("id")).toInteger());
        project.setVideoId(made.value(QStringLiteral("videos")).toArray().at(0).toInt(), false);
        project.setOwner(QStringLiteral("Ann"));
        ZKPasscodesDlg manager;
        // The lambda runs while execForProject's modal loop is active; execForProject blocks until
        // the lambda has closed the manager.
        ZKTest::InsideModal inside(&manager, [&] {
            {
                ZKModalScript script;
                // The script leaves the manager alone and answers only the new-passcode dialog and
                // the Yes confirmation, both of which open from the manager's generate button.
                script.ignore(QStringLiteral("ZKPasscodesDlg"));
                script.add(QStringLiteral("ZKPasscodeNewDlg"), [](QWidget *modal) {
                    modal->findChild<QPushButton *>(QStringLiteral("btn_generate"))->click();
                });
                script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Yes));
                manager.findChild<QPushButton *>(QStringLiteral("btn_generate"))->click();
                QVERIFY2(script.isDone(), qPrintable(script.failure()));
            }
            // The generated passcode is read before removal. MessageBoxAnswers answers the one
            // confirmation of btn_remove with Yes, so passcodeRemove is also sent and shows up in
            // the comm log.
            passcode = manager.selectedPasscode();
            ZKTest::MessageBoxAnswers yes(nullptr, {QMessageBox::Yes}, 1);
            manager.findChild<QPushButton *>(QStringLiteral("btn_remove"))->click();
        });
        manager.execForProject(&project, session);
        QVERIFY(inside.ran());
        // A short or empty passcode would make the later search meaningless, so a real one of more
        // than 32 characters must have been captured.
        QVERIFY(passcode.size() > 32);
        QVERIFY(session->logout());
    }
    // The log is shut down before it is read, so the whole run is in the file.
    PWLog::shutdown();

    const QByteArray log = fileBytes(logPath);
    const QByteArray commLog = fileBytes(commLogPath);
    const QByteArray settings = fileBytes(settingsPath);
    // The files hold what happened: the requests went out and were logged.
    QVERIFY(log.contains("Server url:"));
    QVERIFY(commLog.contains("\"action\":\"login\""));
    QVERIFY(commLog.contains("userCreditInfo"));
    QVERIFY(commLog.contains("\"action\":\"logout\""));
    QVERIFY(commLog.contains("passcodeCreate"));
    QVERIFY(commLog.contains("passcodeRemove"));
    QVERIFY(settings.contains("username=ann"));
    QVERIFY(settings.contains("serviceUrl="));

    // The digest is searched in both lower and upper case, so either hex spelling counts as a
    // leak.
    const QList<QByteArray> secrets{kPassword.toUtf8(), md5Hex(kPassword).toLatin1(), md5Hex(kPassword).toUpper().toLatin1(),
                                    sessionId.toLatin1(), passcode.toLatin1()};
    for (const QByteArray &secret : secrets) {
        QVERIFY2(!log.contains(secret), secret.constData());
        QVERIFY2(!commLog.contains(secret), secret.constData());
        QVERIFY2(!settings.contains(secret), secret.constData());
    }
    QSettings written(settingsPath, QSettings::IniFormat);
    // A stored password would be read from this key; it must be absent or empty.
    QCOMPARE(written.value(QStringLiteral("UserInfoSettings/password")).toString(), QString());
}

// A whole online run as a user lives it, with a service address that carries
// a user name and password: log in, open an online project and play its
// video (cached), log out, crash, start again and send the crash report as a
// problem report. Nothing the program wrote under the home folder holds the
// password, its digest, a session id or the address's credentials, and the
// data folder, which an earlier version left open, is owner-only throughout.
void TestKEMainWindowSecrets::nothingSecretOrOpenUnderHome()
{
    // Under umask 022 new files would come out 0644 and folders 0755, so owner-only modes can only
    // come from the program itself; the old mask is restored after the last run.
    const mode_t oldMask = ::umask(022);
    const QString urlPassword = QStringLiteral("Url-Pass%40word9");
    const QString urlUser = QStringLiteral("svcuser");
    QString serviceUrl = m_standIn.url();
    // The credentials go into the authority part of the address, right after the scheme, as
    // user:password@.
    serviceUrl.replace(QStringLiteral("https://"), QStringLiteral("https://%1:%2@").arg(urlUser, urlPassword));

    // The data folder of an earlier version: open to all, settings by hand.
    const QString data = dataDir();
    // The data folder is recreated with mode 0755, so the program has to tighten it rather than
    // find it owner-only already.
    QVERIFY(QDir(data).removeRecursively());
    QVERIFY(QDir().mkpath(data));
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    const QString settingsPath = data + QStringLiteral("/settings.ini");
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), serviceUrl);
        settings.setValue(QStringLiteral("UserInfoSettings/username"), QStringLiteral("ann"));
    }
    // The exact line the user wrote; the next check proves QSettings stored it verbatim, so it can
    // be matched and removed during the leak scan.
    const QByteArray userSettingsLine = "serviceUrl=" + serviceUrl.toUtf8();
    QVERIFY(fileBytes(settingsPath).contains(userSettingsLine));

    const QString media = ZKTest::scratchDir() + QStringLiteral("/secrets.mkv");
    QString log;
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(media, 50, 25, &log), qPrintable(log));
    const QJsonObject made = m_standIn.seed(QJsonObject{
        {QStringLiteral("videos"),
         QJsonArray{QJsonObject{{QStringLiteral("owner"), QStringLiteral("Ann")},
                                {QStringLiteral("media"), QJsonObject{{QStringLiteral("file"), media}}},
                                {QStringLiteral("duration"), 2.0}}}},
        {QStringLiteral("projects"),
         QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Private study")},
                                {QStringLiteral("owner"), QStringLiteral("Ann")},
                                {QStringLiteral("userfiles"), QJsonArray{userFile()}},
                                {QStringLiteral("video"), 0}}}}});
    const QJsonObject seeded = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
    QVERIFY(!seeded.isEmpty());
    // toInt(-1) makes a missing video id show as -1 instead of 0.
    const int videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt(-1);

    // Start-up as the program does it.
    const QString commLogPath = ZKTest::scratchDir() + QStringLiteral("/comm-run.log");
    QFile::remove(commLogPath);
    QVERIFY(PWLog::init(logFilePath(QStringLiteral("main"))));
    PWLog::setLevel(9);
    applyCommLogSwitches({QStringLiteral("kelvane"), QStringLiteral("--commlog=") + commLogPath});
    const QString crashFolder = data + QStringLiteral("/crashrpt");
    // The crash folder sits inside the data folder, so its mode is covered by the owner-only
    // checks.
    QVERIFY(installCrashReporting(crashFolder, nullptr));

    QStringList sessionIds;
    {
        KEMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKSession *session = window.session();
        // The session takes the address, credentials included, from settings.ini.
        QCOMPARE(session->serviceUrl(), serviceUrl);
        session->setPassword(kPassword);
        QVERIFY(session->login(false));
        sessionIds << session->sessionId();
        QVERIFY(!sessionIds.last().isEmpty());
        QVERIFY(session->updateCreditInfo());

        // The online project and its video, played from the cache.
        QVERIFY(window.openOnlineProject(ZKNet::KLID(seeded.value(QStringLiteral("id")).toInteger(-1),
                                                     seeded.value(QStringLiteral("uuid")).toString())));
        // Playback has started once a media duration is known; the cached file under zkcache must
        // then grow past zero bytes.
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 0.0, 30000);
        const QString cacheFile = cacheFilePath(videoId, data + QStringLiteral("/zkcache"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cacheFile).size() > 0, 30000);
        // Modes are checked mid-run as well, while the cache and logs are still open, not only
        // after exit.
        const QStringList wrong = entriesNotOwnerOnly(data);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QVERIFY(session->logout());
        // The upload list appears only after logout and may lag behind it, so the test polls for
        // up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/uploads_ann.lst")), 10000);
    }
    // The program's exit; the next start makes a temporary folder of its own.
    cleanTempDir();
    // Clearing the temp path makes the next window create a new temporary folder instead of
    // reusing the removed one.
    setTempDir(QString());
    PWLog::shutdown();
    // What the run left: each of them owner-only.
    for (const char *name : {"settings.ini", "main.log", "exportbin.bin", "uploads_ann.lst", "zkcache", "netcache",
                                "crashrpt"})
        QVERIFY2(QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(name)), name);
    QStringList wrong = entriesNotOwnerOnly(data);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // A crash of the program writes its report into the crash folder.
    {
        QProcess crash;
        // The helper's stderr goes to the test output; it must end in a crash, after which two
        // pending report paths are expected.
        crash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        crash.start(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance"),
                    {QStringLiteral("--crash-log"), logFilePath(QStringLiteral("main")), crashFolder});
        QVERIFY(crash.waitForFinished(20000));
        QCOMPARE(crash.exitStatus(), QProcess::CrashExit);
    }
    const QStringList pending = findPendingCrashReport();
    QCOMPARE(pending.size(), 2);

    // The next start sends it as a problem report, after a log-in through the dialog.
    QVERIFY(PWLog::init(logFilePath(QStringLiteral("main"))));
    {
        KEMainWindow window;
        ZKModalScript script;
        // The report cannot be sent before a login, so the login dialog is answered with kPassword
        // typed into its field.
        script.add(QStringLiteral("ZKLoginDialog"), [](QWidget *modal) {
            modal->findChild<QLineEdit *>(QStringLiteral("le_password"))->setText(kPassword);
            static_cast<QDialog *>(modal)->accept();
        });
        script.add(QStringLiteral("ZKReportDialog"), [](QWidget *modal) {
            modal->findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(QStringLiteral("It crashed"));
            // The queued click fires from the event loop after this handler returns, so the dialog
            // is fully open when sending starts.
            QMetaObject::invokeMethod(modal->findChild<QPushButton *>(QStringLiteral("btn_send")), "click",
                                      Qt::QueuedConnection);
        });
        QStringList texts;
        // Every message text is collected; exactly one, the upload success, is expected, and any
        // other text is shown by the comparison below.
        script.add(QStringLiteral("QMessageBox"), [&texts](QWidget *modal) {
            texts << static_cast<QMessageBox *>(modal)->text();
            static_cast<QMessageBox *>(modal)->accept();
            // A failure leaves the report dialog open: close it, the test reports the text.
            if (texts.last() != QLatin1String("Report uploaded")) {
                // The reject is deferred until the message box has closed, so the report dialog is
                // the active modal widget by then.
                ZKModalScript::later(qApp, [] {
                    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        dialog->reject();
                });
            }
        });
        window.showSendReportDialog(pending);
        QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
        QCOMPARE(texts, QStringList{QStringLiteral("Report uploaded")});
        sessionIds << window.session()->sessionId();
        QVERIFY(!sessionIds.last().isEmpty());
        QVERIFY(window.session()->logout());
    }
    cleanTempDir();
    PWLog::shutdown();
    ::umask(oldMask);
    // Checked again after the second run and the restored umask, so files made while reporting are
    // covered too.
    wrong = entriesNotOwnerOnly(data);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // The report as the service received it, unpacked.
    const QJsonArray applogs = m_standIn.state().value(QStringLiteral("applogs")).toArray();
    QCOMPARE(applogs.size(), 1);
    const QString zipPath = ZKTest::scratchDir() + QStringLiteral("/sent-report.zip");
    {
        QFile zip(zipPath);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.write(QByteArray::fromBase64(applogs.first().toObject().value(QStringLiteral("log")).toString().toLatin1()));
    }
    const QList<QPair<QString, QByteArray>> reportEntries = zipEntries(zipPath);
    QStringList reportNames;
    for (const auto &entry : reportEntries)
        reportNames << entry.first;
    reportNames.sort();
    // The sorted names must be exactly these three, so no additional file can travel in the report
    // unnoticed.
    QCOMPARE(reportNames, (QStringList{"crashdump.dmp", "crashrpt.xml", "log.txt"}));
    QFile::remove(zipPath);

    // The run reached the service and was logged, so the files hold the
    // material a leak would show up in.
    const QByteArray mainLog = fileBytes(logFilePath(QStringLiteral("main")));
    // The log must contain the service host and the comm log the login, proving both saw traffic
    // that a leak would show in.
    QVERIFY(mainLog.contains("127.0.0.1"));
    QVERIFY(fileBytes(commLogPath).contains("\"action\":\"login\""));

    // The address password is searched both percent-encoded and decoded, and the user name is
    // searched followed by a colon, as it appears in the address.
    const QList<QByteArray> secrets{kPassword.toUtf8(),
                                    md5Hex(kPassword).toLatin1(),
                                    md5Hex(kPassword).toUpper().toLatin1(),
                                    sessionIds.at(0).toLatin1(),
                                    sessionIds.at(1).toLatin1(),
                                    urlPassword.toUtf8(),
                                    QUrl::fromPercentEncoding(urlPassword.toUtf8()).toUtf8(),
                                    (urlUser + QLatin1Char(':')).toUtf8()};
    QStringList leaks;
    // Every hit is collected rather than failing at the first, so the message lists each file and
    // secret at once.
    const auto check = [&](const QString &where, QByteArray bytes) {
        for (const QByteArray &secret : secrets) {
            if (bytes.contains(secret))
                leaks << where + QStringLiteral(" holds ") + QString::fromUtf8(secret);
        }
    };
    int filesChecked = 0;
    for (const QString &path : filesBelow(QDir::homePath())) {
        // Video files and font paths are skipped.
        if (path.endsWith(QLatin1String(".mkv")) || path.contains(QLatin1String("/fonts")))
            continue;
        QByteArray bytes = fileBytes(path);
        // The address as the user wrote it into the settings stays theirs.
        if (QFileInfo(path) == QFileInfo(settingsPath)) {
            QCOMPARE(bytes.count(userSettingsLine), 1);
            bytes.replace(userSettingsLine, QByteArray());
        }
        check(path, bytes);
        ++filesChecked;
    }
    for (const auto &entry : reportEntries)
        check(QStringLiteral("report entry ") + entry.first, entry.second);
    // More than five files proves the scan of the home folder actually read something.
    QVERIFY(filesChecked > 5);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    ZKNetInterface::setCommLogPath(QString());
}

// QTEST_MAIN builds the application and runs the private slots in declaration order, with
// initTestCase first and cleanupTestCase last.
QTEST_MAIN(TestKEMainWindowSecrets)
#include "tst_kemainwindowsecrets.moc"
