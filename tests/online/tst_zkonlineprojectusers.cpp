#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zkonlineprojectusers.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QTreeWidget *usersOf(QDialog *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("tw_users"));
}

QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

QLineEdit *nameField(QDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
}

// Matches the user name kept under Qt::UserRole in the first column, since the shown text of the
// owner's row carries " (owner)".
QTreeWidgetItem *rowOf(QDialog *dialog, const QString &user)
{
    QTreeWidget *tree = usersOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->data(0, Qt::UserRole).toString() == user)
            return tree->topLevelItem(row);
    }
    return nullptr;
}

// Each row becomes "user text|privilege text", kept in the dialog's order so that comparisons also
// check the order.
QStringList rowsShown(QDialog *dialog)
{
    QStringList rows;
    QTreeWidget *tree = usersOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        rows << tree->topLevelItem(row)->text(0) + QLatin1Char('|') + tree->topLevelItem(row)->text(1);
    return rows;
}

} // namespace

class TestZKOnlineProjectUsers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    // Unlike the projects test, credit requests are not filtered out here.
    QStringList actionsSince(int mark)
    {
        QStringList actions;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(mark))
            actions << request.action;
        return actions;
    }

    // Runs the dialog for the seeded project (owner text as given) with the body inside.
    void runDialog(const QString &ownerText, const std::function<void(ZKOnlineProjectUsers &)> &body)
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKProject::Project project;
        project.setId(m_projectUuid);
        project.setOnlineId(m_projectId);
        project.setOwner(ownerText);
        ZKOnlineProjectUsers dialog;
        dialog.setSession(session.get());
        ZKTest::InsideModal inside(&dialog, [&] { body(dialog); });
        dialog.showForProject(&project);
        QVERIFY(inside.ran());
    }

    ZKServiceStandIn m_standIn;
    // Filled by init from the seed result; -1 only until the first init runs.
    qint64 m_projectId = -1;
    QString m_projectUuid;
    // In seeded order: Ann, Bob, Carl, Dave, which privileges relies on when picking a file by
    // index.
    QJsonArray m_userFiles;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init()
    {
        QVERIFY(m_standIn.reset());
        const QJsonObject made = m_standIn.seed(parse(R"({
            "users": [{"name": "Ann", "password": "a"}, {"name": "Bob", "password": "b"},
                      {"name": "Carl", "password": "c"}, {"name": "Dora", "password": "d"},
                      {"name": "Dave", "password": "d"}],
            "projects": [{"title": "Shared", "owner": "Ann", "userfiles": [
                {"owner": "Ann"}, {"owner": "Bob"}, {"owner": "Carl", "flags": 1},
                {"owner": "Dave", "active": false, "flags": 1}]}]})"));
        QVERIFY(made.value(QStringLiteral("ok")).toBool());
        const QJsonObject project = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
        m_projectId = project.value(QStringLiteral("id")).toInteger();
        m_projectUuid = project.value(QStringLiteral("uuid")).toString();
        m_userFiles = project.value(QStringLiteral("userfiles")).toArray();
    }

    void ownerRow_data()
    {
        QTest::addColumn<QString>("ownerText");
        // The owner's row is recognised whatever the letter case of the project's owner text.
        QTest::newRow("same letters") << "Ann";
        QTest::newRow("other letter case") << "aNN";
    }

    void ownerRow()
    {
        QFETCH(QString, ownerText);
        runDialog(ownerText, [&](ZKOnlineProjectUsers &dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Project's Users"));
            QTreeWidget *tree = usersOf(&dialog);
            QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Username"));
            QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Privileges"));
            QCOMPARE(tree->columnWidth(0), 150);
            // Flags 1 reads as the restricted privilege, and an inactive file reads as "Disabled"
            // whatever its flags; the owner's row shows no privilege.
            QCOMPARE(rowsShown(&dialog), QStringList({"Ann (owner)|", "Bob|Can see everything",
                                                      "Carl|Can't see timelines made by other users",
                                                      "Dave|Disabled"}));
            ZKTest::grabWidget(&dialog, QStringLiteral("onlineprojectusers"));
            QTreeWidgetItem *owner = rowOf(&dialog, QStringLiteral("Ann"));
            QCOMPARE(owner->font(0).weight(), QFont::Bold);
            QCOMPARE(rowOf(&dialog, QStringLiteral("Bob"))->font(0).weight(), QFont::Normal);
            // The owner's row is only enabled, not selectable or editable, unlike other rows.
            QCOMPARE(owner->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
            QCOMPARE(rowOf(&dialog, QStringLiteral("Bob"))->flags(),
                     Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled));
            // No editor, and nothing to remove, on the owner's row.
            tree->setCurrentItem(owner, 1);
            tree->editItem(owner, 1);
            QVERIFY(!tree->findChild<QComboBox *>());
            QVERIFY(!button(&dialog, "btn_remove")->isEnabled());
            const int mark = m_standIn.requestCount();
            button(&dialog, "btn_remove")->click();
            // Changing the owner's privilege text by hand must not reach the service, as the
            // unchanged request count shows.
            owner->setText(1, QStringLiteral("Disabled"));
            QCOMPARE(m_standIn.requestCount(), mark);
            tree->setCurrentItem(rowOf(&dialog, QStringLiteral("Bob")));
            QVERIFY(button(&dialog, "btn_remove")->isEnabled());
        });
    }

    void privileges_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("shownAfter");

        // Combo index 0 is "Can see everything", 1 the restricted privilege and 2 "Disabled";
        // Disabled sends active "0" and flags "0", while the others send active "1" with flags "0"
        // or "1".
        QTest::newRow("disabled") << "Bob" << 2 << "0" << "0" << "Disabled";
        QTest::newRow("blind") << "Bob" << 1 << "1" << "1" << "Can't see timelines made by other users";
        QTest::newRow("everything") << "Carl" << 0 << "1" << "0" << "Can see everything";
        // Dave's inactive file is made active again when a privilege other than Disabled is
        // chosen.
        QTest::newRow("enabled again, blind") << "Dave" << 1 << "1" << "1" << "Can't see timelines made by other users";
    }

    void privileges()
    {
        QFETCH(QString, user);
        QFETCH(int, choice);
        QFETCH(QString, active);
        QFETCH(QString, flags);
        QFETCH(QString, shownAfter);

        const int fileIndex = user == QLatin1String("Bob") ? 1 : user == QLatin1String("Carl") ? 2 : 3;
        const QJsonObject file = m_userFiles.at(fileIndex).toObject();
        int mark = 0;
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            QTreeWidget *tree = usersOf(&dialog);
            QTreeWidgetItem *item = rowOf(&dialog, user);
            tree->setCurrentItem(item, 1);
            tree->editItem(item, 1);
            auto *combo = tree->findChild<QComboBox *>();
            QVERIFY(combo);
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(2), QStringLiteral("Disabled"));
            QVERIFY(combo->minimumHeight() >= 30);
            mark = m_standIn.requestCount();
            // Choosing an entry is enough to send the change, with no further confirmation.
            combo->setCurrentIndex(choice);
            // The row is rebuilt after the user files are listed again and may be missing for a
            // moment, hence the null check while waiting.
            QTRY_COMPARE_WITH_TIMEOUT(rowOf(&dialog, user) ? rowOf(&dialog, user)->text(1) : QString(), shownAfter, 30000);
        });
        // Each change sends set-active, then set-flags, then lists the user files again, in that
        // order.
        QCOMPARE(actionsSince(mark), QStringList({"prjUserfileSetActive", "prjUserFileSetFlags", "prjListUserfiles"}));
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests(mark);
        for (int i = 0; i < 2; ++i) {
            // The first two requests both name the edited user's file by id and uuid.
            const QJsonObject ufid = requests.at(i).json().value(QStringLiteral("ufid")).toObject();
            QCOMPARE(ufid.value("id").toInteger(), file.value("id").toInteger());
            QCOMPARE(ufid.value("uuid").toString(), file.value("uuid").toString());
        }
        QCOMPARE(requests.at(0).json().value(QStringLiteral("active")).toString(), active);
        QCOMPARE(requests.at(1).json().value(QStringLiteral("flags")).toString(), flags);
    }

    void failedActivation()
    {
        // A failing set-active stops the change: no flags are sent, the list is not refreshed, and
        // one failure box appears.
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjUserfileSetActive"}, {"api_error", 14}}));
        QStringList boxes;
        int mark = 0;
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            QTreeWidget *tree = usersOf(&dialog);
            QTreeWidgetItem *item = rowOf(&dialog, QStringLiteral("Bob"));
            tree->editItem(item, 1);
            auto *combo = tree->findChild<QComboBox *>();
            QVERIFY(combo);
            mark = m_standIn.requestCount();
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Ok}, 1);
            combo->setCurrentIndex(2);
        });
        QCOMPARE(boxes, QStringList{"Failed to toggle user"});
        QCOMPARE(actionsSince(mark), QStringList{"prjUserfileSetActive"});
    }

    void addButton_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        // The typed name is trimmed; Add stays disabled when it is empty, names the owner ignoring
        // case, or names a listed user with exactly the same letters.
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("owner") << "Ann" << false;
        QTest::newRow("owner in other letters, blanks") << " aNN  " << false;
        QTest::newRow("name of a row") << "Bob" << false;
        // Listed users are compared with case, so "bob" enables Add although Bob is listed.
        QTest::newRow("name of a row in other letters") << "bob" << true;
        QTest::newRow("new name") << "Dora" << true;
    }

    void addButton()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            nameField(&dialog)->setText(typed);
            QCOMPARE(button(&dialog, "btn_add")->isEnabled(), enabled);
        });
    }

    void add()
    {
        QStringList boxes;
        int mark = 0;
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            auto *privileges = dialog.findChild<QComboBox *>(QStringLiteral("cmb_privs"));
            // The add combo starts on the restricted privilege and offers only two entries, with
            // no "Disabled".
            QCOMPARE(privileges->currentText(), QStringLiteral("Can't see timelines made by other users"));
            QCOMPARE(privileges->count(), 2);
            mark = m_standIn.requestCount();
            // Sent trimmed; the test checks the name only in lower case.
            nameField(&dialog)->setText(QStringLiteral("  Dora "));
            button(&dialog, "btn_add")->click();
            // Adding is followed by a user file refresh, and the new row shows the chosen
            // privilege.
            QVERIFY(rowsShown(&dialog).contains(QStringLiteral("Dora|Can't see timelines made by other users")));

            // An unknown name gets the service's word for it.
            nameField(&dialog)->setText(QStringLiteral("Xaver"));
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Ok}, 1);
            button(&dialog, "btn_add")->click();
        });
        // The failed add for "Xaver" is not followed by a refresh.
        QCOMPARE(actionsSince(mark), QStringList({"prjAddUserfile", "prjListUserfiles", "prjAddUserfile"}));
        const QJsonObject sent = m_standIn.requests(mark).at(0).json();
        QCOMPARE(sent.value(QStringLiteral("owner")).toString().toLower(), QStringLiteral("dora"));
        // The restricted privilege is sent as flags "1", matching the flags value in the privilege
        // change requests.
        QCOMPARE(sent.value(QStringLiteral("flags")).toString(), QStringLiteral("1"));
        QCOMPARE(sent.value(QStringLiteral("prjid")).toObject().value("uuid").toString(), m_projectUuid);
        QCOMPARE(boxes, QStringList{"User (Xaver) does not exist on our server. Please check for any typos and try again"});
    }

    void addWithFullAccess()
    {
        int mark = 0;
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            // Index 1 here is full access, the reverse of the order in the row editor's combo.
            dialog.findChild<QComboBox *>(QStringLiteral("cmb_privs"))->setCurrentIndex(1);
            mark = m_standIn.requestCount();
            nameField(&dialog)->setText(QStringLiteral("Dora"));
            button(&dialog, "btn_add")->click();
            QVERIFY(rowsShown(&dialog).contains(QStringLiteral("Dora|Can see everything")));
        });
        // Full access is sent as flags "0".
        QCOMPARE(m_standIn.requests(mark).at(0).json().value(QStringLiteral("flags")).toString(), QStringLiteral("0"));
    }

    void remove()
    {
        QStringList boxes;
        int mark = 0;
        runDialog(QStringLiteral("Ann"), [&](ZKOnlineProjectUsers &dialog) {
            QTreeWidget *tree = usersOf(&dialog);
            tree->setCurrentItem(rowOf(&dialog, QStringLiteral("Bob")));
            mark = m_standIn.requestCount();
            {
                // Refusing the confirmation sends nothing.
                ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::No}, 1);
                button(&dialog, "btn_remove")->click();
            }
            QCOMPARE(m_standIn.requestCount(), mark);
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes}, 1);
            button(&dialog, "btn_remove")->click();
            QVERIFY(!rowOf(&dialog, QStringLiteral("Bob")));
        });
        QCOMPARE(boxes.size(), 2);
        // The second box, from the confirmed attempt, warns that everything the user made is
        // removed.
        QCOMPARE(boxes.at(1), QStringLiteral("This will completely remove all data created by this user.\nProceed?"));
        QCOMPARE(actionsSince(mark), QStringList({"prjUserfileRemove", "prjListUserfiles"}));
        // The removal names Bob's file by its uuid and is followed by a user file refresh.
        QCOMPARE(m_standIn.requests(mark).at(0).json().value("ufid").toObject().value("uuid").toString(),
                 m_userFiles.at(1).toObject().value("uuid").toString());
    }
};

QTEST_MAIN(TestZKOnlineProjectUsers)
#include "tst_zkonlineprojectusers.moc"
