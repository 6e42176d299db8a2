#include "zkawsstorage.h"
#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zknetinterface.h"
#include "zkonlineprojectsdlg.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Yields an empty object when the bytes are not a JSON object, so a typo in a seed shows up as a
// seed that adds nothing.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QTreeWidget *treeOf(QDialog *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Matches the shown title, which the dialog trims and capitalises, so callers pass "Alpha
// interview" rather than the seeded "alpha interview"; returns nullptr when no row matches.
QTreeWidgetItem *rowWithTitle(QDialog *dialog, const QString &title)
{
    QTreeWidget *tree = treeOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->text(ZKOnlineProjectsDlg::TitleColumn) == title)
            return tree->topLevelItem(row);
    }
    return nullptr;
}

// Sorted so that comparisons do not depend on the order the dialog lists its rows in.
QStringList visibleTitles(QDialog *dialog)
{
    QStringList titles;
    QTreeWidget *tree = treeOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (!tree->topLevelItem(row)->isHidden())
            titles << tree->topLevelItem(row)->text(ZKOnlineProjectsDlg::TitleColumn);
    }
    titles.sort();
    return titles;
}

QStringList allTitles(QDialog *dialog)
{
    QStringList titles;
    QTreeWidget *tree = treeOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        titles << tree->topLevelItem(row)->text(ZKOnlineProjectsDlg::TitleColumn);
    titles.sort();
    return titles;
}

// Sets both the current item and the selection before the caller reads the button states.
void select(QDialog *dialog, QTreeWidgetItem *item)
{
    QTreeWidget *tree = treeOf(dialog);
    tree->setCurrentItem(item);
    item->setSelected(true);
}

} // namespace

class TestZKOnlineProjectsDlg : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    // Later checks read only the requests made after this point, which leaves out the initial list
    // fetch when it is called inside a dialog body.
    void mark() { m_mark = m_standIn.requestCount(); }

    // Credit requests are dropped by default because the dialog sends them without waiting, so
    // they may or may not land before the check; remove waits for them separately.
    QStringList actionsSinceMark(bool withCredit = false)
    {
        QStringList actions;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark)) {
            if (withCredit || request.action != QLatin1String("userCreditInfo"))
                actions << request.action;
        }
        return actions;
    }

    // A failed seed is only logged, not failed, so the test's own comparisons report what went
    // missing.
    QJsonObject seed(const QByteArray &json)
    {
        const QJsonObject result = m_standIn.seed(parse(json));
        if (!result.value(QStringLiteral("ok")).toBool())
            qWarning("seed failed: %s", QJsonDocument(result).toJson().constData());
        return result;
    }

    // Ann's own project, one of "ANN" (her name in other letters), Bob's
    // project that Ann works on, and Carl's project that she has left.
    void seedFourProjects()
    {
        // Video index 0 is linked to the first project; Carl's project has only an inactive user
        // file for Ann, which the filter test expects to keep out of her list.
        seed(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 1000}}],
                 "projects": [
            {"title": "alpha interview", "owner": "Ann", "video": 0},
            {"title": "Beta", "owner": "ANN"},
            {"title": "gamma", "owner": "Bob", "userfiles": [{"owner": "Bob"}, {"owner": "Ann"}]},
            {"title": "delta", "owner": "Carl", "userfiles": [{"owner": "Ann", "active": false}]}]})");
    }

    // Shared across all slots; init resets it rather than making a new one.
    ZKServiceStandIn m_standIn;
    int m_mark = 0;

private slots:
    void initTestCase()
    {
        // Fixes the time zone so that the upload times in rows_data format the same way on every
        // machine.
        qputenv("TZ", "UTC");
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init()
    {
        QVERIFY(m_standIn.reset());
        // Clears the cache directory setting before the users are seeded for each test.
        ZKNetInterface::setCacheDir(QString());
        seed(R"({"users": [{"name": "Ann", "password": "a"}, {"name": "Bob", "password": "b"},
                           {"name": "Carl", "password": "c"}]})");
        mark();
    }

    void rows_data()
    {
        QTest::addColumn<QByteArray>("project");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("uploadTime");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("state");

        // Each row holds the project's JSON fields without braces; rows adds the owner and wraps
        // them. A title of blanks becomes an empty string, and a first lower-case letter is
        // capitalised after trimming.
        QTest::newRow("blanks only") << QByteArray(R"("title": "   ", "upload_ts": 1614877560)") << QString()
                                     << "2021/03/04 05:06 PM" << "00:00:00" << "Not processed yet";
        QTest::newRow("lower-case start")
            << QByteArray(R"("title": "  élan vital  ", "upload_ts": 1614834360)") << "Élan vital"
            << "2021/03/04 05:06 AM" << "00:00:00" << "Not processed yet";
        // An upload time of zero is shown as "(not set)" instead of a formatted date.
        QTest::newRow("no upload time") << QByteArray(R"("title": "x", "upload_ts": 0)") << "X" << "(not set)"
                                        << "00:00:00" << "Not processed yet";
        // The "state" field makes rows seed a video with that conversion state and a duration of
        // 3661.75 seconds, shown as 01:01:01: 3661 s is 1 h, 1 min and 1 s, with the fraction
        // dropped.
        QTest::newRow("state 0") << QByteArray(R"("title": "S", "upload_ts": 0, "video": 0, "state": 0)") << "S"
                                 << "(not set)" << "01:01:01" << "Not processed yet";
        QTest::newRow("state 1") << QByteArray(R"("title": "S", "upload_ts": 0, "video": 0, "state": 1)") << "S"
                                 << "(not set)" << "01:01:01" << "Processing...";
        QTest::newRow("state 2") << QByteArray(R"("title": "S", "upload_ts": 0, "video": 0, "state": 2)") << "S"
                                 << "(not set)" << "01:01:01" << "Ready";
        // A state outside 0 to 2 is shown as "Undefined".
        QTest::newRow("state 7") << QByteArray(R"("title": "S", "upload_ts": 0, "video": 0, "state": 7)") << "S"
                                 << "(not set)" << "01:01:01" << "Undefined";
    }

    void rows()
    {
        QFETCH(QByteArray, project);
        QFETCH(QString, title);
        QFETCH(QString, uploadTime);
        QFETCH(QString, duration);
        QFETCH(QString, state);

        QJsonObject projectObject = parse("{" + project + R"(, "owner": "Ann"})");
        QJsonObject data;
        // A project without a video shows 00:00:00 and "Not processed yet"; only rows that name a
        // state get a linked video.
        if (projectObject.contains(QStringLiteral("state"))) {
            data.insert(QStringLiteral("videos"),
                        QJsonArray{QJsonObject{{"owner", "Ann"},
                                               {"media", QJsonObject{{"synthetic", 100}}},
                                               {"conv_state", projectObject.value(QStringLiteral("state"))},
                                               {"duration", 3661.75}}});
            // "state" is a video field here, so it is taken off the project before seeding.
            projectObject.remove(QStringLiteral("state"));
        }
        data.insert(QStringLiteral("projects"), QJsonArray{projectObject});
        const QJsonObject made = m_standIn.seed(data);
        QVERIFY(made.value(QStringLiteral("ok")).toBool());
        const QString uuid = made.value(QStringLiteral("projects")).toArray().at(0).toObject().value("uuid").toString();
        const qint64 id = made.value(QStringLiteral("projects")).toArray().at(0).toObject().value("id").toInteger();

        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidget *tree = treeOf(&dialog);
            QCOMPARE(tree->columnCount(), 6);
            QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Owner"));
            QCOMPARE(tree->headerItem()->text(5), QStringLiteral("Project UUID"));
            QCOMPARE(tree->topLevelItemCount(), 1);
            QTreeWidgetItem *item = tree->topLevelItem(0);
            QCOMPARE(item->text(0), QStringLiteral("Ann"));
            QCOMPARE(item->text(1), title);
            QCOMPARE(item->text(2), uploadTime);
            QCOMPARE(item->text(3), duration);
            QCOMPARE(item->textAlignment(3), int(Qt::AlignCenter));
            QCOMPARE(item->text(4), state);
            QCOMPARE(item->text(5), uuid);
            // The row keeps the numeric project id under Qt::UserRole in the uuid column, and
            // selectedProject combines it with the shown uuid.
            QCOMPARE(item->data(5, Qt::UserRole).toLongLong(), id);
            // Nothing selected: only "Close" and "Refresh List" act.
            QVERIFY(!button(&dialog, "btn_open")->isEnabled());
            QVERIFY(button(&dialog, "btn_remove")->isHidden());
            QVERIFY(button(&dialog, "btn_leave")->isHidden());
            select(&dialog, item);
            QCOMPARE(dialog.selectedProject(), ZKNet::KLID(id, uuid));
        });
        // The body never accepts, so execSelect reports false; ran() proves the checks inside took
        // place.
        QVERIFY(!dialog.execSelect(session.get()));
        QVERIFY(inside.ran());
    }

    void filter_data()
    {
        QTest::addColumn<bool>("ownOnly");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("visible");

        // Filter text is trimmed and matched case-insensitively anywhere in the shown title;
        // blanks alone hide nothing.
        QTest::newRow("no filter") << false << QString() << QStringList{"Alpha interview", "Beta", "Gamma"};
        QTest::newRow("blanks hide nothing") << false << "   " << QStringList{"Alpha interview", "Beta", "Gamma"};
        QTest::newRow("upper case inside a title") << false << "INTER" << QStringList{"Alpha interview"};
        // "  ta " trims to "ta", which only "Beta" contains.
        QTest::newRow("surrounding blanks") << false << "  ta " << QStringList{"Beta"};
        QTest::newRow("no match") << false << "zeta" << QStringList{};
        // Own-only compares owners ignoring case, so "ANN" counts as Ann's and Bob's "Gamma" is
        // hidden.
        QTest::newRow("own only keeps the owner in other letters")
            << true << QString() << QStringList{"Alpha interview", "Beta"};
        // Both conditions must hold: "GAM" only matches Bob's project, which own-only already
        // hides.
        QTest::newRow("own only and a filter") << true << "GAM" << QStringList{};
    }

    void filter()
    {
        QFETCH(bool, ownOnly);
        QFETCH(QString, filter);
        QFETCH(QStringList, visible);

        seedFourProjects();
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        // Set before execSelect, so the first list the dialog builds already applies it.
        dialog.setOwnProjectsOnly(ownOnly);
        ZKTest::InsideModal inside(&dialog, [&] {
            // Carl's project, which Ann left, is out of her reach.
            QCOMPARE(allTitles(&dialog), QStringList({"Alpha interview", "Beta", "Gamma"}));
            dialog.findChild<QLineEdit *>(QStringLiteral("le_filter"))->setText(filter);
            QCOMPARE(visibleTitles(&dialog), visible);
        });
        dialog.execSelect(session.get());
        QVERIFY(inside.ran());
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("removeShown");

        // Remove and Leave are mutually exclusive: Remove shows for projects the user owns,
        // ignoring case, and Leave for the rest.
        QTest::newRow("own project") << "Alpha interview" << true;
        QTest::newRow("owner in other letters") << "Beta" << true;
        QTest::newRow("another owner") << "Gamma" << false;
    }

    void buttons()
    {
        QFETCH(QString, title);
        QFETCH(bool, removeShown);

        seedFourProjects();
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidgetItem *item = rowWithTitle(&dialog, title);
            QVERIFY(item);
            select(&dialog, item);
            QVERIFY(button(&dialog, "btn_open")->isEnabled());
            QCOMPARE(!button(&dialog, "btn_remove")->isHidden(), removeShown);
            QCOMPARE(!button(&dialog, "btn_leave")->isHidden(), !removeShown);
            if (title == QLatin1String("Gamma")) {
                // Captures a picture of the dialog at a fixed size for one of the rows only, so
                // the picture is made once per run.
                dialog.resize(978, 477);
                ZKTest::grabWidget(&dialog, QStringLiteral("onlineprojectsdlg"));
            }
        });
        dialog.execSelect(session.get());
        QVERIFY(inside.ran());
    }

    void doubleClick_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("accepted");
        // A non-empty uuid lets a double click accept the dialog; an empty one leaves it open even
        // though Open is enabled.
        QTest::newRow("uuid") << "0123456789abcdef" << true;
        QTest::newRow("empty uuid") << QString() << false;
    }

    void doubleClick()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, accepted);

        const QString body = QStringLiteral(R"({"action":"prjList","error":0,"projects":[{"prjid":{"id":4,"uuid":"%1"},)"
                                            R"("title":"Only","owner":"Ann","video_id":-1,"upload_ts":0}]})")
                                 .arg(uuid);
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjList"}, {"body", body}}));
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        bool stillOpen = true;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidget *tree = treeOf(&dialog);
            QCOMPARE(tree->topLevelItemCount(), 1);
            QTreeWidgetItem *item = tree->topLevelItem(0);
            select(&dialog, item);
            QVERIFY(button(&dialog, "btn_open")->isEnabled());
            const QRect rect = tree->visualItemRect(item);
            // A press comes first, as in a real double click, before the double click on the row's
            // centre.
            QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
            // Read right after the double click, so it tells whether that click alone closed the
            // dialog.
            stillOpen = dialog.isVisible();
        }, QDialog::Rejected);
        const bool result = dialog.execSelect(session.get());
        QVERIFY(inside.ran());
        QCOMPARE(!stillOpen, accepted);
        QCOMPARE(result, accepted);
    }

    void remove_data()
    {
        QTest::addColumn<bool>("withVideo");
        QTest::addColumn<int>("videoRemoveError");
        QTest::addColumn<QStringList>("actions");

        // Removing first lists the selected project, then removes it, removes its linked video if
        // there is one, and lists again.
        QTest::newRow("with a video") << true << 0 << QStringList{"prjList", "prjRemove", "videoRemove", "prjList"};
        QTest::newRow("without a video") << false << 0 << QStringList{"prjList", "prjRemove", "prjList"};
        // A failing video removal still ends with the list refresh, and it adds no message box,
        // since boxes holds only the confirmation.
        QTest::newRow("video in use") << true << 22 << QStringList{"prjList", "prjRemove", "videoRemove", "prjList"};
    }

    void remove()
    {
        QFETCH(bool, withVideo);
        QFETCH(int, videoRemoveError);
        QFETCH(QStringList, actions);

        const QJsonObject made =
            seed(withVideo ? R"({"videos": [{"owner": "Ann", "media": {"synthetic": 100}}],
                                 "projects": [{"title": "Old", "owner": "Ann", "video": 0}, {"title": "Kept", "owner": "Ann"}]})"
                           : R"({"projects": [{"title": "Old", "owner": "Ann"}, {"title": "Kept", "owner": "Ann"}]})");
        if (videoRemoveError)
            QVERIFY(m_standIn.addFault(QJsonObject{{"action", "videoRemove"}, {"api_error", videoRemoveError}}));
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        QStringList boxes;
        ZKTest::InsideModal inside(&dialog, [&] {
            select(&dialog, rowWithTitle(&dialog, QStringLiteral("Old")));
            mark();
            // Answers Yes to the confirmation and OK to any following box, with up to two boxes
            // expected.
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes, QMessageBox::Ok}, 2);
            button(&dialog, "btn_remove")->click();
            // Only "Old" is gone once the click returns, so removal and the refresh finish before
            // click() does.
            QCOMPARE(allTitles(&dialog), QStringList{"Kept"});
        });
        dialog.execSelect(session.get());
        QVERIFY(inside.ran());
        QCOMPARE(boxes, QStringList{"Are you sure that you want to delete selected project?"});
        QCOMPARE(actionsSinceMark(), actions);
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests(m_mark);
        // The first request after the mark names the removed project's uuid in its "klids" array.
        QCOMPARE(requests.at(0).json().value("klids").toArray().at(0).toObject().value("uuid").toString(),
                 made.value("projects").toArray().at(0).toObject().value("uuid").toString());
        if (withVideo)
            QCOMPARE(requests.at(2).json().value("video_id").toString(),
                     QString::number(made.value("videos").toArray().at(0).toInt()));
        // The credit is asked for afterwards, without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(actionsSinceMark(true).contains(QStringLiteral("userCreditInfo")), 30000);
    }

    // Refusing the confirmation sends nothing, and a failed prjRemove shows a failure box and
    // leaves the list untouched.
    void removeRefusedAndFailed()
    {
        seed(R"({"projects": [{"title": "Old", "owner": "Ann"}]})");
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineProjectsDlg dialog;
        QStringList boxes;
        QStringList noBoxes;
        ZKTest::InsideModal inside(&dialog, [&] {
            select(&dialog, rowWithTitle(&dialog, QStringLiteral("Old")));
            mark();
            {
                ZKTest::MessageBoxAnswers answer(&noBoxes, {QMessageBox::No}, 1);
                button(&dialog, "btn_remove")->click();
            }
            // The mark is taken once, so these two checks also prove the refused attempt made no
            // request before the second attempt.
            QCOMPARE(noBoxes.size(), 1);
            QCOMPARE(actionsSinceMark(), QStringList());

            QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjRemove"}, {"api_error", 14}}));
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes, QMessageBox::Ok}, 2);
            button(&dialog, "btn_remove")->click();
            QCOMPARE(allTitles(&dialog), QStringList{"Old"});
        });
        dialog.execSelect(session.get());
        QVERIFY(inside.ran());
        QCOMPARE(boxes, QStringList({"Are you sure that you want to delete selected project?", "Failed to remove project"}));
        // No refreshing prjList follows a failed prjRemove.
        QCOMPARE(actionsSinceMark(), QStringList({"prjList", "prjRemove"}));
    }

    void leave_data()
    {
        QTest::addColumn<bool>("ownFileListed");
        QTest::newRow("own user file") << true;
        QTest::newRow("no own user file") << false;
    }

    void leave()
    {
        QFETCH(bool, ownFileListed);

        // Ann's file is the third user file, at index 2, and its id and uuid are expected in the
        // disable request.
        const QJsonObject made = seed(R"({"projects": [
            {"title": "Shared", "owner": "Bob", "userfiles": [{"owner": "Bob"}, {"owner": "Carl"}, {"owner": "Ann"}]}]})");
        const QJsonObject annFile = made.value("projects").toArray().at(0).toObject().value("userfiles").toArray().at(2).toObject();
        if (!ownFileListed) {
            // This canned answer lists only Bob's file, so the dialog can find no file for Ann.
            QVERIFY(m_standIn.addFault(QJsonObject{
                {"action", "prjListUserfiles"},
                {"body", R"({"action":"prjListUserfiles","error":0,"list":[{"fileid":1,"fileuuid":"f1","owner":"Bob","active":1,"flags":0}]})"}}));
        }
        // The lower-case name shows that the user's file is found ignoring case.
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
        ZKOnlineProjectsDlg dialog;
        QStringList boxes;
        QString details;
        ZKTest::InsideModal inside(&dialog, [&] {
            select(&dialog, rowWithTitle(&dialog, QStringLiteral("Shared")));
            QVERIFY(!button(&dialog, "btn_leave")->isHidden());
            mark();
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes, QMessageBox::Ok}, 2);
            button(&dialog, "btn_leave")->click();
            // Read inside the body while the answers object still exists, so the failure box's
            // details are kept.
            details = answer.lastDetailedText();
            QCOMPARE(allTitles(&dialog), ownFileListed ? QStringList() : QStringList{"Shared"});
        });
        dialog.execSelect(session.get());
        QVERIFY(inside.ran());
        if (ownFileListed) {
            QCOMPARE(boxes, QStringList{"Are you sure that you want to leave selected project?"});
            // Leaving lists the project's user files, disables the user's own file, and lists
            // projects again; Ann then sees no project.
            QCOMPARE(actionsSinceMark(), QStringList({"prjListUserfiles", "prjUserfileDisable", "prjList"}));
            const QJsonObject ufid = m_standIn.requests(m_mark).at(1).json().value("ufid").toObject();
            QCOMPARE(ufid.value("id").toInteger(), annFile.value("id").toInteger());
            QCOMPARE(ufid.value("uuid").toString(), annFile.value("uuid").toString());
        } else {
            QCOMPARE(boxes, QStringList({"Are you sure that you want to leave selected project?", "Failed to leave project"}));
            QVERIFY2(details.contains(QStringLiteral("Failed to find your project file")), qPrintable(details));
            // Without the user's own file nothing is disabled, the failure box explains why in its
            // details, and the row stays.
            QCOMPARE(actionsSinceMark(), QStringList{"prjListUserfiles"});
        }
    }

    // The fetched list is kept per session: a second opening with the same session reuses it,
    // while a failed fetch for another session keeps the old rows and retries the next time.
    void listIsKeptPerSession()
    {
        seedFourProjects();
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        {
            ZKOnlineProjectsDlg dialog;
            ZKTest::InsideModal inside(&dialog, [&] { QCOMPARE(allTitles(&dialog).size(), 3); });
            dialog.execSelect(session.get());
            QVERIFY(inside.ran());
        }
        mark();
        // Added after the first fetch, so a row count of 3 on the next opening proves nothing was
        // fetched again.
        seed(R"({"projects": [{"title": "Later", "owner": "Ann"}]})");
        {
            // The same session id: the rows come from the kept list.
            ZKOnlineProjectsDlg dialog;
            ZKTest::InsideModal inside(&dialog, [&] { QCOMPARE(allTitles(&dialog).size(), 3); });
            dialog.execSelect(session.get());
            QVERIFY(inside.ran());
        }
        QCOMPARE(actionsSinceMark(), QStringList());

        // Another session whose fetch fails: the last fetched rows stay.
        std::unique_ptr<ZKSession> second = sessionOf(QStringLiteral("Ann"));
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjList"}, {"api_error", 1}}));
        QStringList boxes;
        {
            // Declared before the dialog so it can answer the failure box raised while the dialog
            // opens.
            ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Ok}, 1);
            ZKOnlineProjectsDlg dialog;
            ZKTest::InsideModal inside(&dialog, [&] {
                QCOMPARE(allTitles(&dialog), QStringList({"Alpha interview", "Beta", "Gamma"}));
            });
            dialog.execSelect(second.get());
            QVERIFY(inside.ran());
        }
        QCOMPARE(boxes, QStringList{"Failed to fetch project list"});
        // The failed fetch did not take the session id: the next opening fetches.
        mark();
        {
            ZKOnlineProjectsDlg dialog;
            // Four rows: the project seeded later now appears, since this fetch succeeded.
            ZKTest::InsideModal inside(&dialog, [&] { QCOMPARE(allTitles(&dialog).size(), 4); });
            dialog.execSelect(second.get());
            QVERIFY(inside.ran());
        }
        QCOMPARE(actionsSinceMark(), QStringList{"prjList"});
    }
};

QTEST_MAIN(TestZKOnlineProjectsDlg)
#include "tst_zkonlineprojectsdlg.moc"
