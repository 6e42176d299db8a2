// The problem report against the service stand-in; the package it sends is
// read back with Python's zipfile.

#include "zkappinfo.h"
#include "zkgrab.h"
#include "zklogindialog.h"
#include "zkmodalanswer.h"
#include "zkreportdialog.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUuid>

namespace {

// A log with text outside Latin-1: it is sent as UTF-8.
const QByteArray kLog = QByteArrayLiteral("0|Started \"Kelvane\" \xe2\x80\x93 caf\xc3\xa9\n1|Second line\r\n");

// Prints the package's entries as JSON: name -> Base64 of the bytes, plus
// the compression of each.
const char *kReadPackage = R"(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as package:
    print(json.dumps({
        'entries': {i.filename: base64.b64encode(package.read(i)).decode() for i in package.infolist()},
        'methods': sorted({i.compress_type for i in package.infolist()}),
        'names': [i.filename for i in package.infolist()]}))
)";

// Creates the parent directories, then writes the bytes over any earlier file; the path is
// returned even when the open fails, so such a failure shows only when the file is read.
QString writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

} // namespace

class TestZKReportDialog : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; init resets it, so requests() lists only the current test's traffic.
    ZKServiceStandIn m_standIn;
    // Shared session; init logs it in as Ann again, and loginFirst clears its session id to force
    // a new login.
    ZKSession m_session;

    // What one run of the report showed.
    struct Run
    {
        // The value execForSession returned; it stays -1 until that call ends.
        int result = -1;
        // Set the first time the report dialog itself comes up as modal; it stays false when a
        // refused login ends the report first.
        bool dialogShown = false;
        QStringList boxTexts;
        QStringList boxTitles;
        // Whether the dialog was still visible 200 ms after the first box was answered.
        bool openAfterFirstBox = false;
        QImage whileBoxShown; // the dialog behind the first box
    };

    // Runs the report: types the description, sets "show log", clicks
    // "Send" and answers the boxes; with failFirst the first box is answered
    // and the report sent again.
    Run runReport(const QString &description, bool showLog, const QStringList &attachments, bool failFirst = false)
    {
        Run run;
        ZKReportDialog dialog;
        int sends = 0;
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                // The dialog is reported again once a box closes; only its first showing fills the
                // form and sends.
                if (modal == &dialog) {
                    // Active again after a box: that box's answer decides.
                    if (run.dialogShown)
                        return;
                    run.dialogShown = true;
                    dialog.findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(description);
                    dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(showLog);
                    ++sends;
                    // Queued, so the click runs after this callback returns, inside the dialog's
                    // own event loop.
                    QMetaObject::invokeMethod(dialog.findChild<QPushButton *>(QStringLiteral("btn_send")), "click",
                                              Qt::QueuedConnection);
                } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    // Only the first box triggers a picture of the dialog behind it.
                    if (run.boxTexts.isEmpty())
                        run.whileBoxShown = ZKTest::grabWidget(&dialog, QStringLiteral("reportdialog_sending"));
                    run.boxTexts << box->text();
                    run.boxTitles << box->windowTitle();
                    // Each box is answered with Ok; texts and titles are kept in the order the
                    // boxes appeared.
                    box->button(QMessageBox::Ok)->click();
                    if (failFirst && run.boxTexts.size() == 1) {
                        // 200 ms later it records whether the dialog stayed open and clicks Send
                        // again with the form as already filled.
                        QTimer::singleShot(200, &dialog, [&] {
                            run.openAfterFirstBox = dialog.isVisible();
                            ++sends;
                            dialog.findChild<QPushButton *>(QStringLiteral("btn_send"))->click();
                        });
                    }
                } else if (auto *login = qobject_cast<ZKLoginDialog *>(modal)) {
                    // Refusing the login ends the report without sending anything.
                    login->reject();
                }
            },
            5);
        // Blocks until the dialog ends; the callback drives every step in between.
        run.result = dialog.execForSession(&m_session, attachments);
        return run;
    }

    // The package of the last report the stand-in received, read by Python.
    QJsonObject lastPackage()
    {
        // applogs holds every stored report; when it is empty nothing was sent and an empty object
        // is returned.
        const QJsonArray applogs = m_standIn.state().value(QStringLiteral("applogs")).toArray();
        if (applogs.isEmpty())
            return QJsonObject();
        // The stored log field is the zip package in Base64.
        const QByteArray zip =
            QByteArray::fromBase64(applogs.last().toObject().value(QStringLiteral("log")).toString().toLatin1());
        // A new uuid in the name keeps packages from separate runs apart.
        const QString path = writeTestFile(ZKTest::scratchDir() + QStringLiteral("/package-")
                                           + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".zip"),
                                       zip);
        // The package is read by Python's zipfile, not by the code that built it.
        return QJsonDocument::fromJson(ZKTest::pythonOutput(QString::fromLatin1(kReadPackage), {path})).object();
    }

    static QByteArray entry(const QJsonObject &package, const QString &name)
    {
        // A missing entry name decodes to an empty array.
        return QByteArray::fromBase64(
            package.value(QStringLiteral("entries")).toObject().value(name).toString().toLatin1());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
        // Puts the log the dialog shows and sends in place; every package check compares against
        // these exact bytes.
        writeTestFile(logFilePath(QStringLiteral("main")), kLog);
    }

    void init()
    {
        // Each test starts from a fresh service state with only Ann seeded and m_session logged in
        // again.
        QVERIFY(m_standIn.reset());
        m_standIn.seed(QJsonObject{
            {QStringLiteral("users"), QJsonArray{QJsonObject{{"name", "Ann"}, {"password", "a"}}}}});
        ZKStandInSession::logIn(m_session, m_standIn, QStringLiteral("Ann"), true, QStringLiteral("a"));
    }

    void sendNeedsADescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("enabled");
        // Text made only of blanks, tabs or line breaks leaves Send disabled; any other character
        // enables it.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("white space") << QStringLiteral(" \n\t \r\n") << false;
        QTest::newRow("text") << QStringLiteral("  x ") << true;
    }

    void sendNeedsADescription()
    {
        QFETCH(QString, description);
        QFETCH(bool, enabled);
        ZKReportDialog dialog;
        auto *send = dialog.findChild<QPushButton *>(QStringLiteral("btn_send"));
        // A fresh dialog starts with Send disabled.
        QVERIFY(!send->isEnabled());
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(description);
        QCOMPARE(send->isEnabled(), enabled);
    }

    void formAndLogPane()
    {
        ZKReportDialog dialog;
        QCOMPARE(dialog.size(), QSize(585, 300));
        QCOMPARE(dialog.windowTitle(), productName() + QStringLiteral(" Report Dialog"));
        auto *send = dialog.findChild<QPushButton *>(QStringLiteral("btn_send"));
        // Send is the default button but not auto-default.
        QVERIFY(send->isDefault());
        QVERIFY(!send->autoDefault());
        auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("pt_log"));
        auto *logLabel = dialog.findChild<QLabel *>(QStringLiteral("la_log"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The log pane and its label stay hidden until checkBox is checked.
        QVERIFY(!log->isVisible());
        QVERIFY(!logLabel->isVisible());
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(
            QStringLiteral("The video froze after I added a label."));
        ZKTest::grabWidget(&dialog, QStringLiteral("reportdialog_closed"));

        dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        QVERIFY(log->isVisible());
        QVERIFY(logLabel->isVisible());
        // The pane shows the log decoded as UTF-8, with each CRLF turned into LF.
        QCOMPARE(log->toPlainText(), QString::fromUtf8(kLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const QList<int> sizes = dialog.findChild<QSplitter *>(QStringLiteral("splitter"))->sizes();
        // The two splitter panes must be within 40 px of each other; their sizes become the
        // failure message.
        QVERIFY2(qAbs(sizes.at(0) - sizes.at(1)) < 40, qPrintable(QString::number(sizes.at(0)) + QLatin1Char('/')
                                                                 + QString::number(sizes.at(1))));
        ZKTest::grabWidget(&dialog, QStringLiteral("reportdialog_log"));

        dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(false);
        QVERIFY(!log->isVisible());
        // Unchecking collapses the log pane to zero.
        QCOMPARE(dialog.findChild<QSplitter *>(QStringLiteral("splitter"))->sizes().at(1), 0);
    }

    void followsTheInterfaceLanguage()
    {
        QTranslator german;
        QVERIFY(german.load(ZKTest::binaryDir() + QStringLiteral("/qms/kelvane_de.qm")));
        ZKReportDialog dialog;
        // Installed after the dialog is built, so the German text has to come from the dialog
        // reacting to the language change, not from its constructor.
        QCoreApplication::installTranslator(&german);
        QCoreApplication::processEvents();
        dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("reportdialog_german"));
        // Texts are read before the translator is removed and compared only afterwards, so a
        // failing check cannot leave the translator installed.
        const QString showLog = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->text();
        const QString send = dialog.findChild<QPushButton *>(QStringLiteral("btn_send"))->text();
        QCoreApplication::removeTranslator(&german);
        QCoreApplication::processEvents();
        QCOMPARE(showLog, QStringLiteral("Protokoll anzeigen"));
        QCOMPARE(send, QStringLiteral("Senden"));
        // The title reads the same with either language; the button is back to English after
        // removal.
        QCOMPARE(dialog.windowTitle(), productName() + QStringLiteral(" Report Dialog"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btn_send"))->text(), QStringLiteral("Send"));
    }

    void package_data()
    {
        QTest::addColumn<QString>("description");
        // latin1 holds the description as it must appear in log.txt: characters outside Latin-1
        // are replaced by '?'.
        QTest::addColumn<QByteArray>("latin1");
        QTest::addColumn<bool>("showLog");
        // Either no attachments or two files with the same name.
        QTest::addColumn<int>("attachments");
        QTest::newRow("log only, not shown") << QStringLiteral("It stopped.") << QByteArray("It stopped.") << false
                                             << 0;
        QTest::newRow("log shown") << QStringLiteral("Line one\nline two") << QByteArray("Line one\nline two")
                                   << true << 0;
        QTest::newRow("outside Latin-1") << QStringLiteral("Größe – 速い ✓") << QByteArray("Gr\xf6\xdf""e ? ?? ?")
                                         << false << 0;
        // A character beyond the first 65536 is one character: one "?".
        QTest::newRow("outside the basic plane") << QString::fromUtf8("Crash \xf0\x9f\x98\x80 caf\xc3\xa9")
                                                 << QByteArray("Crash ? caf\xe9") << false << 0;
        QTest::newRow("two files of one name") << QStringLiteral("See the files") << QByteArray("See the files")
                                               << false << 2;
    }

    void package()
    {
        QFETCH(QString, description);
        QFETCH(QByteArray, latin1);
        QFETCH(bool, showLog);
        QFETCH(int, attachments);
        QStringList files;
        if (attachments > 0) {
            const QString base = ZKTest::scratchDir() + QStringLiteral("/attach-") + QUuid::createUuid().toString(QUuid::Id128);
            // Two files both named crashrpt.xml, in different folders.
            files << writeTestFile(base + QStringLiteral("/a/crashrpt.xml"), "<first/>")
                  << writeTestFile(base + QStringLiteral("/b/crashrpt.xml"), "<second/>");
        }
        const Run run = runReport(description, showLog, files);
        QVERIFY(run.dialogShown);
        QCOMPARE(run.boxTexts, QStringList{QStringLiteral("Report uploaded")});
        QCOMPARE(run.result, int(QDialog::Accepted));

        const QJsonObject package = lastPackage();
        // Same-named attachments yield a single crashrpt.xml entry.
        const QStringList expectedNames = attachments > 0 ? QStringList{QStringLiteral("log.txt"), QStringLiteral("crashrpt.xml")}
                                                          : QStringList{QStringLiteral("log.txt")};
        QStringList names;
        for (const QJsonValue &name : package.value(QStringLiteral("names")).toArray())
            names << name.toString();
        names.sort();
        QStringList sortedExpected = expectedNames;
        sortedExpected.sort();
        QCOMPARE(names, sortedExpected);
        QCOMPARE(package.value(QStringLiteral("methods")).toArray(), QJsonArray{8}); // deflated
        // log.txt is the comment header, the description in Latin-1, the log header, then the log
        // bytes unchanged, each header line ending in CRLF; the log goes in whether showLog is set
        // or not.
        QCOMPARE(entry(package, QStringLiteral("log.txt")),
                 QByteArray("====User Comment====\r\n") + latin1 + QByteArray("\r\n====Log content====\r\n") + kLog);
        if (attachments > 0)
            QCOMPARE(entry(package, QStringLiteral("crashrpt.xml")), QByteArray("<second/>"));

        // Sent with the session, as one "applog" request.
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests();
        // Exactly one request since init: an applog carrying the session's id.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().action, QStringLiteral("applog"));
        QCOMPARE(requests.first().json().value(QStringLiteral("sessid")).toString(), m_session.sessionId());
    }

    void errorReplyKeepsTheDialogOpen()
    {
        // The applog fault hits only the first send, since the second send is stored.
        QVERIFY(m_standIn.addFault({{QStringLiteral("action"), QStringLiteral("applog")}, {QStringLiteral("api_error"), 3}}));
        const Run run = runReport(QStringLiteral("Twice"), false, {}, true);
        // Box texts in the order they appeared: the error, then the success.
        QCOMPARE(run.boxTexts, (QStringList{QStringLiteral("Server side error"), QStringLiteral("Report uploaded")}));
        QCOMPARE(run.boxTitles.first(), appDisplayName());
        QVERIFY(run.openAfterFirstBox);
        // The wait overlay darkened the dialog while the box was up.
        QVERIFY(!run.whileBoxShown.isNull());
        // The pixel 3 px from the left edge at mid-height must have a lightness below 100 on the 0
        // to 255 scale.
        QVERIFY(run.whileBoxShown.pixelColor(3, run.whileBoxShown.height() / 2).lightness() < 100);
        QCOMPARE(run.result, int(QDialog::Accepted));
        // Only the successful second send is stored.
        QCOMPARE(m_standIn.state().value(QStringLiteral("applogs")).toArray().size(), 1);
    }

    void loginFirst_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("shown");
        QTest::newRow("login succeeds") << QStringLiteral("a") << true;
        QTest::newRow("login refused") << QStringLiteral("wrong") << false;
    }

    void loginFirst()
    {
        QFETCH(QString, password);
        QFETCH(bool, shown);
        m_session.setPassword(password);
        // Without a session id the report must log in first; the password decides the outcome.
        m_session.clearSessid();
        const Run run = runReport(QStringLiteral("After login"), false, {});
        QCOMPARE(run.dialogShown, shown);
        QStringList actions;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests())
            actions << request.action;
        // Login is always the first request, whether it succeeds or not.
        QCOMPARE(actions.value(0), QStringLiteral("login"));
        QCOMPARE(actions.contains(QStringLiteral("applog")), shown);
        // A refused login ends with Rejected and no applog sent.
        QCOMPARE(run.result, int(shown ? QDialog::Accepted : QDialog::Rejected));
    }

    // Without a service address the login asked for before the report says
    // that no online service is configured and where to set it.
    void noServiceConfigured()
    {
        ZKSession session; // the test's settings hold no service address
        QCOMPARE(session.serviceUrl(), QString());
        session.setUser(QStringLiteral("someone"));
        session.setPassword(QStringLiteral("a"));
        ZKReportDialog dialog;
        QString shownError;
        bool reportShown = false;
        QImage loginImage;
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                if (modal == &dialog) {
                    reportShown = true;
                    dialog.reject();
                } else if (auto *login = qobject_cast<ZKLoginDialog *>(modal)) {
                    auto *label = login->findChild<QLabel *>(QStringLiteral("lbl_error"));
                    shownError = label->text();
                    loginImage = ZKTest::grabWidget(login, QStringLiteral("logindialog_noservice"));
                    // The whole text fits: the label gets at least its wrapped size.
                    QVERIFY(label->isVisible());
                    // Each check allows either word wrap or enough width, so the label shows its
                    // full text.
                    QVERIFY(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap());
                    QVERIFY(label->width() >= label->sizeHint().width() || label->wordWrap());
                    login->reject();
                }
            },
            5);
        // The report dialog is never shown when the login is refused.
        QCOMPARE(dialog.execForSession(&session, {}), int(QDialog::Rejected));
        QVERIFY(!reportShown);
        QVERIFY2(shownError.startsWith(QStringLiteral("No online service is configured.")), qPrintable(shownError));
        QVERIFY(shownError.contains(QStringLiteral("serviceUrl")));
        // The message names the serviceUrl key and the native path of settings.ini under
        // dataDir().
        QVERIFY(shownError.contains(QDir::toNativeSeparators(dataDir() + QStringLiteral("/settings.ini"))));
        // The generic communication error must not be shown here.
        QVERIFY(!shownError.contains(QStringLiteral("communicating")));
        QVERIFY(!loginImage.isNull());
    }
};

QTEST_MAIN(TestZKReportDialog)
#include "tst_zkreportdialog.moc"
