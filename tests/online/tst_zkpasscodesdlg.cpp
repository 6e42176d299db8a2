#include "pwlog.h"
#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zkmodalscript.h"
#include "zknetinterface.h"
#include "zkpasscodenewdlg.h"
#include "zkpasscodesdlg.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zkusepasscodedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// QJsonDocument gives an empty object for invalid JSON or a document that is not an object.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QTreeWidget *listOf(QDialog *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("tw_passcodes"));
}

// Finds a descendant of type T by object name; findChild gives null when there is none.
template<typename T>
T *child(QDialog *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Texts of one column over every top-level row, in display order.
QStringList column(QDialog *dialog, int index)
{
    QStringList texts;
    QTreeWidget *tree = listOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        texts << tree->topLevelItem(row)->text(index);
    return texts;
}

// A file that cannot be opened gives empty bytes instead of an error.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestZKPasscodesDlg : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    QStringList actionsSince(int mark)
    {
        QStringList actions;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(mark))
            actions << request.action;
        return actions;
    }

    // Ann's project "Shared" (with a video) as the open project.
    void makeProject(ZKProject::Project &project)
    {
        project.setId(m_projectUuid);
        project.setOnlineId(m_projectId);
        project.setVideoId(m_videoId, false);
        project.setOwner(QStringLiteral("Ann"));
    }

    ZKServiceStandIn m_standIn;
    QTemporaryDir m_dir;
    // Online id of the first seeded project; rows and pickTheProject take those of "Other" and
    // "Bobs" as m_projectId + 1 and + 2.
    qint64 m_projectId = -1;
    QString m_projectUuid;
    int m_videoId = -1;
    qint64 m_now = 0;
    // This test's seeded passcodes, in seed order.
    QStringList m_passcodes;
    // Every passcode the tests met, for the log check at the end.
    QStringList m_allPasscodes;

private slots:
    void initTestCase()
    {
        // Both logs are on before any test runs, so every flow below writes into them for
        // zzNoPasscodeInTheLogs to scan.
        QVERIFY(PWLog::init(m_dir.filePath(QStringLiteral("main.log"))));
        PWLog::setLevel(9);
        ZKNetInterface::setCommLogPath(m_dir.filePath(QStringLiteral("comm.log")));
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    // Stops writing the communication log.
    void cleanupTestCase() { ZKNetInterface::setCommLogPath(QString()); }

    void init()
    {
        QVERIFY(m_standIn.reset());
        m_now = m_standIn.state().value(QStringLiteral("now")).toInteger();
        // %1 is the create time m_now - 100, %2 is one day ahead (m_now + 86400) and %3 is exactly
        // m_now, so the second passcode is already expired. The fourth belongs to Bob's project
        // but has Ann as its owner.
        const QByteArray seed = QStringLiteral(R"({
            "users": [{"name": "Ann", "password": "a"}, {"name": "Bob", "password": "b"}],
            "videos": [{"owner": "Ann", "media": {"synthetic": 100}}],
            "projects": [{"title": "Shared", "owner": "Ann", "video": 0, "uuid": "aaaa0000aaaa0000aaaa0000aaaa0000"},
                         {"title": "Other", "owner": "Ann", "uuid": "bbbb0000bbbb0000bbbb0000bbbb0000"},
                         {"title": "Bobs", "owner": "Bob", "uuid": "cccc0000cccc0000cccc0000cccc0000"}],
            "passcodes": [
                {"project": "aaaa0000aaaa0000aaaa0000aaaa0000", "flags": 0, "create_ts": %1, "expire_ts": %2},
                {"project": "aaaa0000aaaa0000aaaa0000aaaa0000", "flags": 1, "create_ts": %1, "expire_ts": %3},
                {"project": "bbbb0000bbbb0000bbbb0000bbbb0000", "flags": 2, "create_ts": %1, "expire_ts": %2},
                {"project": "cccc0000cccc0000cccc0000cccc0000", "flags": 3, "create_ts": %1, "expire_ts": %2,
                 "owner": "Ann"}]})")
                                   .arg(m_now - 100)
                                   .arg(m_now + 86400)
                                   .arg(m_now)
                                   .toUtf8();
        const QJsonObject made = m_standIn.seed(parse(seed));
        QVERIFY(made.value(QStringLiteral("ok")).toBool());
        const QJsonObject project = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
        m_projectId = project.value(QStringLiteral("id")).toInteger();
        m_projectUuid = project.value(QStringLiteral("uuid")).toString();
        m_videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt();
        m_passcodes.clear();
        // The seed reply gives the passcodes as strings, in seed order.
        for (const QJsonValue &code : made.value(QStringLiteral("passcodes")).toArray())
            m_passcodes << code.toString();
        // m_allPasscodes is only ever added to, so the passcodes of every test reach the final log
        // check.
        m_allPasscodes << m_passcodes;
    }

    void rows()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        makeProject(project);
        // The arithmetic assumes the seeded projects got consecutive ids in seed order.
        const QString bobsId = QString::number(m_projectId + 2);
        ZKPasscodesDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Passcode Manager"));
            // An online project opens on "Current project only"; the passcode
            // of a project the cache does not know stays.
            QVERIFY(child<QRadioButton>(&dialog, "rb_current")->isChecked());
            // The passcode of "Other" is filtered out here because it belongs to a known project
            // that is not the open one.
            QCOMPARE(column(&dialog, 0), QStringList({"Shared", "Shared [Expired]", "Prj.id. " + bobsId}));
            // All projects: in the order of the reply.
            child<QRadioButton>(&dialog, "rb_all")->setChecked(true);
            QCOMPARE(column(&dialog, 1), m_passcodes);
            QCOMPARE(column(&dialog, 0), QStringList({"Shared", "Shared [Expired]", "Other", "Prj.id. " + bobsId}));
            // Flags 0 and 1 give Full and Blind; flag 2 gives an empty label and flag 3 gives
            // Blind again.
            QCOMPARE(column(&dialog, 2), QStringList({"Full", "Blind", "", "Blind"}));
            QTreeWidget *tree = listOf(&dialog);
            for (int row = 0; row < 4; ++row) {
                // Only row 1, whose expiry equals m_now, is gray in all five columns; the other
                // rows are black.
                const QColor expected = row == 1 ? QColor(Qt::gray) : QColor(Qt::black);
                for (int col = 0; col < 5; ++col)
                    QCOMPARE(tree->topLevelItem(row)->foreground(col).color(), expected);
            }
            // The create and expiry columns show local time in Qt::TextDate form.
            QCOMPARE(tree->topLevelItem(0)->text(3),
                     QDateTime::fromSecsSinceEpoch(m_now - 100).toLocalTime().toString(Qt::TextDate));
            QCOMPARE(tree->topLevelItem(0)->text(4),
                     QDateTime::fromSecsSinceEpoch(m_now + 86400).toLocalTime().toString(Qt::TextDate));
            // Remove and copy need a selected passcode; generate does not.
            QVERIFY(!child<QPushButton>(&dialog, "btn_remove")->isEnabled());
            QVERIFY(!child<QPushButton>(&dialog, "btn_copy")->isEnabled());
            QVERIFY(child<QPushButton>(&dialog, "btn_generate")->isEnabled());

            // The current project only: the unknown project's passcode stays.
            child<QRadioButton>(&dialog, "rb_current")->setChecked(true);
            QCOMPARE(column(&dialog, 0), QStringList({"Shared", "Shared [Expired]", "Prj.id. " + bobsId}));
            // selectPasscode selects a row by passcode value, and selectedPasscode reads it back.
            dialog.selectPasscode(m_passcodes.at(0));
            QCOMPARE(dialog.selectedPasscode(), m_passcodes.at(0));
            QVERIFY(child<QPushButton>(&dialog, "btn_copy")->isEnabled());
            child<QPushButton>(&dialog, "btn_copy")->click();
            QCOMPARE(QApplication::clipboard()->text(), m_passcodes.at(0));
            // The selection survives a switch of the list.
            child<QRadioButton>(&dialog, "rb_all")->setChecked(true);
            QCOMPARE(dialog.selectedPasscode(), m_passcodes.at(0));
            dialog.resize(1167, 417);
            ZKTest::grabWidget(&dialog, QStringLiteral("passcodesdlg"));
        });
        dialog.execForProject(&project, session.get());
        QVERIFY(inside.ran());
    }

    void modes_data()
    {
        // kind picks one change to the project from makeProject. currentEnabled says whether
        // "Current project only" can be chosen, and allChecked whether the dialog starts on all
        // projects.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("currentEnabled");
        QTest::addColumn<bool>("allChecked");
        QTest::newRow("shareable") << "shareable" << true << false;
        QTest::newRow("local") << "local" << true << true;
        QTest::newRow("no project") << "none" << false << true;
        QTest::newRow("no video") << "no video" << false << true;
        QTest::newRow("offline copy") << "offline" << false << true;
        QTest::newRow("another owner") << "other owner" << false << true;
        // Owner "aNN" still matches the session user Ann, so owners are compared without regard to
        // letter case.
        QTest::newRow("owner in other letters") << "owner case" << true << false;
    }

    void modes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, currentEnabled);
        QFETCH(bool, allChecked);
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        makeProject(project);
        // "shareable" and the null project of "none" leave the project unchanged here.
        if (kind == QLatin1String("local"))
            project.setOnlineId(-1);
        else if (kind == QLatin1String("no video"))
            project.setVideoId(-1, false);
        else if (kind == QLatin1String("offline"))
            project.setOfflineUser(QStringLiteral("Ann"));
        else if (kind == QLatin1String("other owner"))
            project.setOwner(QStringLiteral("Bob"));
        else if (kind == QLatin1String("owner case"))
            project.setOwner(QStringLiteral("aNN"));
        ZKPasscodesDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QCOMPARE(child<QRadioButton>(&dialog, "rb_current")->isEnabled(), currentEnabled);
            QCOMPARE(child<QRadioButton>(&dialog, "rb_all")->isChecked(), allChecked);
            // All projects lists 4 passcodes; the current-project list has 3: the two of Shared
            // and Bob's unknown one.
            QCOMPARE(listOf(&dialog)->topLevelItemCount(), allChecked ? 4 : 3);
        });
        dialog.execForProject(kind == QLatin1String("none") ? nullptr : &project, session.get());
        QVERIFY(inside.ran());
    }

    void generate()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        makeProject(project);
        ZKPasscodesDlg dialog;
        QStringList boxes;
        int mark = 0;
        bool newDialogSeen = false;
        ZKTest::InsideModal inside(&dialog, [&] {
            // The mark is taken inside the run, so the requests that load the lists while the
            // dialog opens are not counted.
            mark = m_standIn.requestCount();
            ZKModalScript script;
            // Handlers are keyed by class name: the manager itself is skipped, and the
            // new-passcode dialog and the copy question each get a handler.
            script.ignore(QStringLiteral("ZKPasscodesDlg"));
            script.add(QStringLiteral("ZKPasscodeNewDlg"), [&](QWidget *modal) {
                auto *newDialog = static_cast<QDialog *>(modal);
                newDialogSeen = true;
                QCOMPARE(newDialog->windowTitle(), QStringLiteral("Generate New Passcode"));
                QCOMPARE(child<QLineEdit>(newDialog, "le_project")->text(),
                         QStringLiteral("Shared ( ID: %1 )").arg(m_projectId));
                // The default is Blind; index 1 is Full Access, whose data 0 is the flags value
                // sent later.
                auto *privileges = child<QComboBox>(newDialog, "cmb_privs");
                QCOMPARE(privileges->currentText(), QStringLiteral("Blind : User can't see timelines made by others"));
                QCOMPARE(privileges->itemText(1), QStringLiteral("Full Access:  User can see everything"));
                QCOMPARE(privileges->itemData(1).toInt(), 0);
                auto *expires = child<QDateTimeEdit>(newDialog, "dt_expires");
                // The expiry starts about a week ahead; 600 s of slack covers the run time.
                const qint64 weekAhead = QDateTime::currentSecsSinceEpoch() + 7 * 86400;
                QVERIFY(qAbs(expires->dateTime().toSecsSinceEpoch() - weekAhead) < 600);
                QVERIFY(child<QPushButton>(newDialog, "btn_generate")->isEnabled());
                ZKTest::grabWidget(newDialog, QStringLiteral("passcodenewdlg"));
                // Earlier than 120 s ahead is refused.
                expires->setDateTime(QDateTime::currentDateTime().addSecs(30));
                // A time 30 s ahead is pulled up; the check uses 100 rather than 120 s to leave
                // slack for time passing.
                QVERIFY(expires->dateTime().toSecsSinceEpoch() >= QDateTime::currentSecsSinceEpoch() + 100);
                expires->setDateTime(QDateTime::currentDateTime().addDays(2));
                privileges->setCurrentIndex(1);
                child<QPushButton>(newDialog, "btn_generate")->click();
            });
            script.add(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
                boxes << static_cast<QMessageBox *>(modal)->text();
                // Answering Yes copies the new passcode to the clipboard, which is how the test
                // learns it.
                static_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
            });
            child<QPushButton>(&dialog, "btn_generate")->click();
            QVERIFY2(script.isDone(), qPrintable(script.failure()));
            const QString created = QApplication::clipboard()->text();
            m_allPasscodes << created;
            // A new passcode is 40 characters long, is selected, and makes the current list four
            // rows long.
            QCOMPARE(created.size(), 40);
            QCOMPARE(dialog.selectedPasscode(), created);
            QCOMPARE(column(&dialog, 1).size(), 4);
        });
        dialog.execForProject(&project, session.get());
        QVERIFY(inside.ran());
        QVERIFY(newDialogSeen);
        QCOMPARE(boxes, QStringList{"Do you want to copy newly generated passcode to the clipboard?"});
        // A create request is followed by a reload of passcodes and projects.
        QCOMPARE(actionsSince(mark), QStringList({"passcodeCreate", "passcodeList", "prjList"}));
        const QJsonObject sent = m_standIn.requests(mark).at(0).json();
        // flags "0" comes from Full Access; the project is sent as an object holding its uuid, and
        // expire_ts lies about two days ahead.
        QCOMPARE(sent.value(QStringLiteral("flags")).toString(), QStringLiteral("0"));
        QCOMPARE(sent.value(QStringLiteral("prjid")).toObject().value("uuid").toString(), m_projectUuid);
        const qint64 expiry = sent.value(QStringLiteral("expire_ts")).toString().toLongLong();
        QVERIFY(qAbs(expiry - (QDateTime::currentSecsSinceEpoch() + 2 * 86400)) < 600);
    }

    void generateForAProjectThatCannotBeShared()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        makeProject(project);
        // As in the "offline copy" row of modes, a project with an offline user cannot serve as
        // the current project.
        project.setOfflineUser(QStringLiteral("Ann"));
        ZKPasscodesDlg dialog;
        int mark = 0;
        ZKTest::InsideModal inside(&dialog, [&] {
            mark = m_standIn.requestCount();
            ZKModalScript script;
            script.ignore(QStringLiteral("ZKPasscodesDlg"));
            script.add(QStringLiteral("ZKPasscodeNewDlg"), [&](QWidget *modal) {
                auto *newDialog = static_cast<QDialog *>(modal);
                // The new dialog opens with no project and generate disabled; rejecting it sends
                // nothing.
                QCOMPARE(child<QLineEdit>(newDialog, "le_project")->text(), QString());
                QVERIFY(!child<QPushButton>(newDialog, "btn_generate")->isEnabled());
                newDialog->reject();
            });
            child<QPushButton>(&dialog, "btn_generate")->click();
            QVERIFY2(script.isDone(), qPrintable(script.failure()));
        });
        dialog.execForProject(&project, session.get());
        QVERIFY(inside.ran());
        QCOMPARE(actionsSince(mark), QStringList());
    }

    void pickTheProject()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        // Used on its own: setPrivileges(0) selects combo index 1, the Full Access entry whose
        // data is 0.
        ZKPasscodeNewDlg dialog;
        dialog.setExpiry(QDateTime::currentSecsSinceEpoch() + 86400);
        dialog.setPrivileges(0);
        QStringList titles;
        // The projects dialog loads its list under a wait overlay before its
        // modal run starts; the work on it waits for that run.
        auto onProjectsDialog = [](QWidget *modal, std::function<void(QDialog *)> work) {
            auto *projects = static_cast<QDialog *>(modal);
            // Parented to the projects dialog, the InsideModal is deleted along with it.
            auto *inside = new ZKTest::InsideModal(projects, [projects, work] { work(projects); });
            inside->setParent(projects);
        };
        ZKTest::InsideModal inside(&dialog, [&] {
            // With no project picked, generate stays disabled.
            QVERIFY(!child<QPushButton>(&dialog, "btn_generate")->isEnabled());
            QCOMPARE(child<QComboBox>(&dialog, "cmb_privs")->currentIndex(), 1);
            {
                // Cancelling the picker keeps what was chosen (nothing).
                ZKModalScript script;
                script.ignore(QStringLiteral("ZKPasscodeNewDlg"));
                script.add(QStringLiteral("ZKOnlineProjectsDlg"), [&](QWidget *modal) {
                    onProjectsDialog(modal, [](QDialog *projects) { projects->reject(); });
                });
                child<QPushButton>(&dialog, "btn_project")->click();
                QVERIFY(script.isDone());
            }
            QCOMPARE(child<QLineEdit>(&dialog, "le_project")->text(), QString());
            // The picker lists the own projects only.
            ZKModalScript second;
            second.ignore(QStringLiteral("ZKPasscodeNewDlg"));
            second.add(QStringLiteral("ZKOnlineProjectsDlg"), [&](QWidget *modal) {
                onProjectsDialog(modal, [&titles](QDialog *projects) {
                    auto *tree = projects->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
                    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                        // Only visible rows count as listed, but every row is scanned so that
                        // "Other" can be selected.
                        if (!tree->topLevelItem(row)->isHidden())
                            titles << tree->topLevelItem(row)->text(1);
                        if (tree->topLevelItem(row)->text(1) == QLatin1String("Other"))
                            tree->topLevelItem(row)->setSelected(true);
                    }
                    projects->accept();
                });
            });
            child<QPushButton>(&dialog, "btn_project")->click();
            QVERIFY(second.isDone());
            // Picking fills the field with the title and online id, m_projectId + 1 for "Other",
            // and enables generate.
            QCOMPARE(child<QLineEdit>(&dialog, "le_project")->text(), QStringLiteral("Other ( ID: %1 )").arg(m_projectId + 1));
            QVERIFY(child<QPushButton>(&dialog, "btn_generate")->isEnabled());
        }, QDialog::Rejected);
        // The dialog is rejected, so ask returns false, yet project() and privileges() keep the
        // picked project and 0.
        QVERIFY(!dialog.ask(session.get()));
        QVERIFY(inside.ran());
        titles.sort();
        // Sorting makes the check independent of list order; Bob's project is not among the
        // titles.
        QCOMPARE(titles, QStringList({"Other", "Shared"}));
        QCOMPARE(dialog.project().id, m_projectId + 1);
        QCOMPARE(dialog.privileges(), 0);
    }

    void remove()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        makeProject(project);
        ZKPasscodesDlg dialog;
        QStringList boxes;
        int mark = 0;
        ZKTest::InsideModal inside(&dialog, [&] {
            // Removes the expired passcode, at index 1.
            dialog.selectPasscode(m_passcodes.at(1));
            mark = m_standIn.requestCount();
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes}, 1);
            child<QPushButton>(&dialog, "btn_remove")->click();
            QVERIFY(!column(&dialog, 1).contains(m_passcodes.at(1)));
        });
        dialog.execForProject(&project, session.get());
        QVERIFY(inside.ran());
        QCOMPARE(boxes, QStringList{"Are you sure that you want to remove selected passcode?"});
        // A remove request is followed by the same two reloads.
        QCOMPARE(actionsSince(mark), QStringList({"passcodeRemove", "passcodeList", "prjList"}));
        QCOMPARE(m_standIn.requests(mark).at(0).json().value("passcode").toString(), m_passcodes.at(1));
    }

    void failedFetch()
    {
        // The fault makes passcodeList fail with a service error.
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "passcodeList"}, {"api_error", 1}}));
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const int mark = m_standIn.requestCount();
        QStringList boxes;
        // The answer is set up before the dialog exists, and the only box it records is the fetch
        // failure.
        ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Ok}, 1);
        ZKPasscodesDlg dialog;
        // After the failure the list stays empty.
        ZKTest::InsideModal inside(&dialog, [&] { QCOMPARE(listOf(&dialog)->topLevelItemCount(), 0); });
        dialog.execForProject(nullptr, session.get());
        QVERIFY(inside.ran());
        QCOMPARE(boxes, QStringList{"Failed to fetch passcodes"});
        QCOMPARE(actionsSince(mark), QStringList{"passcodeList"});
    }

    void joinDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        // 32 characters are too few and 33 enable OK; surrounding blanks do not count, and
        // passcode() returns the trimmed text.
        QTest::newRow("32") << QString(32, QLatin1Char('a')) << false;
        QTest::newRow("33") << QString(33, QLatin1Char('a')) << true;
        QTest::newRow("32 with blanks") << "  " + QString(32, QLatin1Char('a')) + "   " << false;
        QTest::newRow("33 with blanks") << " " + QString(33, QLatin1Char('a')) + "\t" << true;
    }

    void joinDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        ZKUsePasscodeDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Join Project Using Passcode"));
        auto *ok = child<QPushButton>(&dialog, "btn_ok");
        QVERIFY(!ok->isEnabled());
        child<QLineEdit>(&dialog, "le_passcode")->setText(typed);
        QCOMPARE(ok->isEnabled(), enabled);
        QCOMPARE(dialog.passcode(), typed.trimmed());
        if (enabled) {
            dialog.resize(400, 107);
            ZKTest::grabWidget(&dialog, QStringLiteral("usepasscodedlg"));
        }
    }

    // Last: every passcode of the flows above stays out of both logs.
    void zzNoPasscodeInTheLogs()
    {
        // Flushes so that everything logged so far is in the file before it is read.
        PWLog::flushFile();
        const QByteArray log = fileBytes(m_dir.filePath(QStringLiteral("main.log")));
        const QByteArray commLog = fileBytes(m_dir.filePath(QStringLiteral("comm.log")));
        // Shows that the communication log was really written.
        QVERIFY(commLog.contains("passcodeList"));
        const QJsonArray codes = m_standIn.state().value(QStringLiteral("passcodes")).toArray();
        QStringList all = m_allPasscodes;
        for (const QJsonValue &code : codes)
            all << code.toObject().value(QStringLiteral("passcode")).toString();
        // Also checks the passcode still left on the clipboard.
        all << QApplication::clipboard()->text();
        for (const QString &code : std::as_const(all)) {
            // At least 32 characters, so each search is for a real passcode and not for an empty
            // or short string that could match anywhere.
            QVERIFY(code.size() >= 32);
            QVERIFY2(!log.contains(code.toLatin1()), qPrintable(code));
            QVERIFY2(!commLog.contains(code.toLatin1()), qPrintable(code));
        }
    }
};

QTEST_MAIN(TestZKPasscodesDlg)
#include "tst_zkpasscodesdlg.moc"
