#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zknetinterface.h"
#include "zkonlinevideosdlg.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// QJsonDocument gives an empty object for invalid JSON or a document that is not an object.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QTreeWidget *treeOf(QDialog *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

// Reads the ID column of each top-level row, in display order.
QStringList idsShown(QDialog *dialog)
{
    QStringList ids;
    QTreeWidget *tree = treeOf(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        ids << tree->topLevelItem(row)->text(ZKOnlineVideosDlg::IdColumn);
    return ids;
}

} // namespace

class TestZKOnlineVideosDlg : public QObject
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

    ZKServiceStandIn m_standIn;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init()
    {
        // After the reset each test starts with only the two users, so videos and projects from
        // earlier tests cannot change the row counts.
        QVERIFY(m_standIn.reset());
        QVERIFY(m_standIn.seed(parse(R"({"users": [{"name": "Ann", "password": "a"}, {"name": "Bob", "password": "b"}]})"))
                    .value(QStringLiteral("ok"))
                    .toBool());
    }

    void rows_data()
    {
        QTest::addColumn<QByteArray>("video");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("state");

        // 250 of 1000 bytes uploaded is 25%; a duration of 61.5 s shows as 00:01:01.500.
        QTest::newRow("partly uploaded")
            << QByteArray(R"("orig_size": 1000, "upl_size": 250, "conv_state": 2, "duration": 61.5)") << "00:01:01.500"
            << "1000B" << "Partialy uploaded (25%)";
        // 2999 of 3000 is 99.97%, shown as 99%; 3000 bytes shows as 2KB, since 3000/1024 = 2.93 is
        // cut to 2.
        QTest::newRow("share rounds down")
            << QByteArray(R"("orig_size": 3000, "upl_size": 2999, "conv_state": 2, "duration": 0)") << "00:00:00.000"
            << "2KB" << "Partialy uploaded (99%)";
        // 2097152 bytes is exactly 2 × 1048576 and shows with one decimal as 2.0MB; 3600 s shows
        // as 01:00:00.000.
        QTest::newRow("ready") << QByteArray(R"("orig_size": 2097152, "upl_size": 2097152, "conv_state": 2, "duration": 3600)")
                               << "01:00:00.000" << "2.0MB" << "Ready";
        // With the upload complete, conv_state 0 and 1 give the queued and processing texts, and 9
        // leaves the state column empty.
        QTest::newRow("queued") << QByteArray(R"("orig_size": 10, "upl_size": 10, "conv_state": 0, "duration": 1)")
                                << "00:00:01.000" << "10B" << "Processing queued(raw video)";
        QTest::newRow("processing") << QByteArray(R"("orig_size": 10, "upl_size": 10, "conv_state": 1, "duration": 1)")
                                    << "00:00:01.000" << "10B" << "Processing...";
        QTest::newRow("unknown state") << QByteArray(R"("orig_size": 10, "upl_size": 10, "conv_state": 9, "duration": 1)")
                                       << "00:00:01.000" << "10B" << QString();
        // A negative duration shows "(not set)" instead of a time.
        QTest::newRow("negative duration")
            << QByteArray(R"("orig_size": 10, "upl_size": 10, "conv_state": 2, "duration": -1)") << "(not set)" << "10B"
            << "Ready";
        // upl_size 5 over an orig_size of 0 still counts as partial and shows 0% rather than a
        // ratio.
        QTest::newRow("nothing uploaded of nothing")
            << QByteArray(R"("orig_size": 0, "upl_size": 5, "conv_state": 2, "duration": 1)") << "00:00:01.000" << "0B"
            << "Partialy uploaded (0%)";
    }

    void rows()
    {
        QFETCH(QByteArray, video);
        QFETCH(QString, duration);
        QFETCH(QString, size);
        QFETCH(QString, state);

        // Each row's fields are spliced into a video object that also has a fixed md5 and local
        // path.
        const QJsonObject made = m_standIn.seed(parse(R"({"videos": [{"owner": "Ann", "md5": "0123abcd",
            "local_path": "/home/ann/clips/match one.mp4", )" + video + "}]}"));
        const int id = made.value(QStringLiteral("videos")).toArray().at(0).toInt();
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideosDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidget *tree = treeOf(&dialog);
            QCOMPARE(tree->columnCount(), 7);
            QStringList headers;
            for (int column = 0; column < 7; ++column)
                headers << tree->headerItem()->text(column);
            QCOMPARE(headers, QStringList({"Filename", "Duration", "Orig.size", "State", "Projects", "ID", "MD5"}));
            QCOMPARE(tree->topLevelItemCount(), 1);
            const QTreeWidgetItem *item = tree->topLevelItem(0);
            // The Filename column shows only the last part of the path, and the tooltip gives the
            // full path.
            QCOMPARE(item->text(0), QStringLiteral("match one.mp4"));
            QCOMPARE(item->toolTip(0), QStringLiteral("/home/ann/clips/match one.mp4"));
            QCOMPARE(item->text(1), duration);
            QCOMPARE(item->text(2), size);
            QCOMPARE(item->text(3), state);
            QCOMPARE(item->text(4), QStringLiteral("0"));
            QCOMPARE(item->toolTip(4), QString());
            QCOMPARE(item->text(5), QString::number(id));
            // The ID column also holds the id as Qt::UserRole data.
            QCOMPARE(item->data(5, Qt::UserRole), QVariant(id));
            QCOMPARE(item->text(6), QStringLiteral("0123abcd"));
            // selectedVideoId is -1 while no row is selected and becomes the row's id once it is.
            QCOMPARE(dialog.selectedVideoId(), -1);
            tree->topLevelItem(0)->setSelected(true);
            QCOMPARE(dialog.selectedVideoId(), id);
        }, QDialog::Accepted);
        QVERIFY(dialog.showDialog(session.get()));
        QVERIFY(inside.ran());
    }

    void projectsUsingAVideo()
    {
        // Video 0 is used by Ann's two projects and by Bob's project, which has an Ann userfile,
        // so its count is 3; video 1 is used by none.
        m_standIn.seed(parse(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 10}}, {"owner": "Ann", "media": {"synthetic": 10}}],
            "projects": [{"title": "First", "owner": "Ann", "video": 0}, {"title": "Second", "owner": "Ann", "video": 0},
                         {"title": "Bobs", "owner": "Bob", "video": 0, "userfiles": [{"owner": "Ann"}]}]})"));
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideosDlg dialog;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidget *tree = treeOf(&dialog);
            QCOMPARE(tree->topLevelItemCount(), 2);
            const QTreeWidgetItem *used = tree->topLevelItem(0);
            // A count of 3, right-aligned, with a tooltip naming each project on its own line.
            QCOMPARE(used->text(4), QStringLiteral("3"));
            QCOMPARE(used->textAlignment(4), int(Qt::AlignRight | Qt::AlignVCenter));
            QCOMPARE(used->toolTip(4), QStringLiteral("Projects:\n - First\n - Second\n - Bobs"));
            // An unused video shows 0 and has no tooltip.
            QCOMPARE(tree->topLevelItem(1)->text(4), QStringLiteral("0"));
            QCOMPARE(tree->topLevelItem(1)->toolTip(4), QString());
            dialog.resize(727, 369);
            ZKTest::grabWidget(&dialog, QStringLiteral("onlinevideosdlg"));
        });
        // Without the Accepted result that rows passes, showDialog returns false.
        QVERIFY(!dialog.showDialog(session.get()));
        QVERIFY(inside.ran());
    }

    void remove()
    {
        // Three videos; the project "Uses it" refers to video index 2, which the last removal
        // attempt targets.
        const QJsonObject made = m_standIn.seed(parse(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 10}},
            {"owner": "Ann", "media": {"synthetic": 10}}, {"owner": "Ann", "media": {"synthetic": 10}}],
            "projects": [{"title": "Uses it", "owner": "Ann", "video": 2}]})"));
        const QJsonArray ids = made.value(QStringLiteral("videos")).toArray();
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideosDlg dialog;
        QStringList boxes;
        ZKTest::InsideModal inside(&dialog, [&] {
            QTreeWidget *tree = treeOf(&dialog);
            auto *removeButton = dialog.findChild<QPushButton *>(QStringLiteral("btn_remove"));
            int mark = m_standIn.requestCount();
            // Nothing selected: nothing asked, nothing sent.
            removeButton->click();
            QCOMPARE(m_standIn.requestCount(), mark);

            tree->topLevelItem(0)->setSelected(true);
            {
                // The braces limit each answer object to one click. Answering No must leave both
                // the request count and the three rows unchanged.
                ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::No}, 1);
                removeButton->click();
            }
            QCOMPARE(m_standIn.requestCount(), mark);
            QCOMPARE(idsShown(&dialog).size(), 3);

            {
                ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes}, 1);
                removeButton->click();
            }
            // A confirmed removal sends videoRemove and then reloads videos and projects; the row
            // of ids[0] goes and the other two keep their order.
            QCOMPARE(actionsSince(mark), QStringList({"videoRemove", "videoList", "prjList"}));
            QCOMPARE(m_standIn.requests(mark).at(0).json().value("video_id").toString(),
                     QString::number(ids.at(0).toInt()));
            QCOMPARE(idsShown(&dialog), QStringList({QString::number(ids.at(1).toInt()), QString::number(ids.at(2).toInt())}));

            // A video that a project uses stays, with the service's error.
            tree->clearSelection();
            // After the first removal, row 1 holds ids[2], the video that the project uses.
            tree->topLevelItem(1)->setSelected(true);
            mark = m_standIn.requestCount();
            {
                // Two boxes this time: Yes to the prompt, then Ok to the error box.
                ZKTest::MessageBoxAnswers answer(&boxes, {QMessageBox::Yes, QMessageBox::Ok}, 2);
                removeButton->click();
            }
            // A failed removal is followed by no reload, and both rows stay.
            QCOMPARE(actionsSince(mark), QStringList({"videoRemove"}));
            QCOMPARE(idsShown(&dialog).size(), 2);
        });
        dialog.showDialog(session.get());
        QVERIFY(inside.ran());
        // The texts of every answered box, in order: the prompts for No, for the first Yes and for
        // the last Yes, then the failure. The click with nothing selected showed no box.
        QCOMPARE(boxes, QStringList({"Are you sure that you want to delete selected video?",
                                     "Are you sure that you want to delete selected video?",
                                     "Are you sure that you want to delete selected video?", "Failed to remove video"}));
    }
};

QTEST_MAIN(TestZKOnlineVideosDlg)
#include "tst_zkonlinevideosdlg.moc"
