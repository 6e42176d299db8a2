#include <QtTest>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkactiontoolbutton.h"
#include "zkapplication.h"
#include "zkgrab.h"
#include "zklabel.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zksegment.h"
#include "zkspeedcontrol.h"
#include "zkspeedpopup.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkutils.h"

// The main road of a new user, on the real main window with the program's
// application object: a new project, a video, playback, speed and volume,
// coding with a hot key, save, close, reopen from the recent projects, and
// closing the window.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowmainroad";
char *g_argv[] = {g_arg0, nullptr};

QString currentPage(KEMainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

// The closed segments of the current user's label of that name, as
// (start, end) pairs in milliseconds, by start.
QList<QPair<qint64, qint64>> segmentsOf(KEMainWindow &window, const QString &labelName, int *openCount = nullptr)
{
    QList<QPair<qint64, qint64>> result;
    const ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
    if (!own)
        return result;
    for (const ZKProject::Label *label : own->labels()) {
        if (label->name() != labelName)
            continue;
        for (const ZKProject::Segment *segment : label->segments()) {
            if (!segment->isClosed()) {
                if (openCount)
                    ++*openCount;
                continue;
            }
            result << qMakePair(qRound64(segment->start() * 1000.0), qRound64(segment->end() * 1000.0));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Waits until the state's position reached the time, then presses the key
// through the window, as a user would; returns the position at the press.
double pressAt(KEMainWindow &window, double seconds, Qt::Key key)
{
    ZKProject::State *state = window.project()->state();
    if (!QTest::qWaitFor([&] { return state->currentPos() >= seconds; }, 60000))
        return -1.0;
    const double at = state->currentPos();
    QTest::keyClick(window.windowHandle(), key);
    return at;
}

} // namespace

class TestKEMainWindowMainRoad : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    QString m_video;

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_MAINROAD"));
        ZKMediaFixtures::ToneVideo road; // 320 x 240, 8 s
        QString output;
        QVERIFY2(ZKMediaFixtures::makeToneVideo(ZKTest::scratchDir() + QStringLiteral("/road"), road, &m_video,
                                                &output),
                 qPrintable(output));
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    void mainRoad()
    {
        const QString settingsPath = dataDir() + QStringLiteral("/settings.ini");
        QFile::remove(settingsPath);
        const QString projectPath = ZKTest::scratchDir() + QStringLiteral("/road.klpr");
        QFile::remove(projectPath);

        auto window = std::make_unique<KEMainWindow>();
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ZKVideoPlayer *player = window->player();
        ZKProject::State *state = window->project()->state();
        auto *frame = window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
        QVERIFY(frame);

        // 1. The start page; "Start New Project" asks for the title.
        QCOMPARE(currentPage(*window), QStringLiteral("pgStart"));
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-01-start"));
        {
            ZKModalResponder script;
            script.otherDialog = [](QWidget *modal) {
                QCOMPARE(modal->windowTitle(), QStringLiteral("New project"));
                modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(QStringLiteral("Road test"));
                modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            };
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btn_newProject")), Qt::LeftButton);
            QCOMPARE(script.seen(), QStringList{QStringLiteral("ZKProjectDlg: New project")});
        }
        QCOMPARE(currentPage(*window), QStringLiteral("pgWorking"));
        QCOMPARE(window->project()->title(), QStringLiteral("Road test"));
        auto *titleButton = window->findChild<ZKActionToolButton *>(QStringLiteral("btn_project"));
        QCOMPARE(titleButton->text(), QStringLiteral("Road test"));
        // The header's layout gives the title its whole width.
        QTRY_VERIFY(titleButton->width() >= titleButton->sizeHint().width());
        QVERIFY(window->windowTitle().endsWith(QStringLiteral(" [Road test]")));
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-02-new-project"));

        // 2. Open Video or Audio: the video starts.
        {
            ZKModalResponder script;
            script.filePath = m_video;
            ZKActions::action(ZKActions::OpenVideoOrAudio)->trigger();
            QCOMPARE(script.count(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(state->mediaDuration() > 0.0, 30000);
        QVERIFY2(std::abs(state->mediaDuration() - 8.0) < 0.1, qPrintable(QString::number(state->mediaDuration())));
        QTRY_COMPARE_WITH_TIMEOUT(window->audioOutputs().size(), 1, 10000);
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("mw_timeline"))->isEnabled());

        // 3. It plays: the position advances.
        QVERIFY(!player->isPaused());
        const double started = player->position();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > started + 0.3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->canvas()->isShowingPlaceholder(), 20000);
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-03-playing"));

        // 4. Speed Up twice, then a click in the middle of the speed popup.
        ZKActions::action(ZKActions::SpeedUp)->trigger();
        ZKActions::action(ZKActions::SpeedUp)->trigger();
        QVERIFY(std::abs(player->speed() - 1.2) < 1e-9);
        ZKSpeedControl *speed = frame->speedControl();
        QCOMPARE(QString::number(speed->speed(), 'f', 2), QStringLiteral("1.20"));
        QTest::mouseClick(speed, Qt::LeftButton);
        ZKSpeedPopup *popup = speed->popup();
        QTRY_VERIFY(popup->isVisible());
        ZKTest::grabWidget(popup, QStringLiteral("mainroad-04-speed-popup"));
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->rect().center());
        QCOMPARE(QString::number(speed->speed(), 'f', 2), QStringLiteral("1.00"));
        QCOMPARE(player->speed(), 1.0);
        popup->hide();
        // The offscreen platform leaves the closed popup active; on a desktop
        // the window gets the activation back by itself.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        // 5. Volume Down.
        ZKActions::action(ZKActions::VolumeDown)->trigger();
        QVERIFY(std::abs(player->volume(0) - 0.9) < 1e-9);

        // 6. "A" near 3 s and near 5 s codes one segment of "Label 1", both
        // ends 2 s before the presses (the default lead times).
        const double first = pressAt(*window, 3.0, Qt::Key_A);
        QVERIFY(first >= 3.0);
        const double second = pressAt(*window, 5.0, Qt::Key_A);
        QVERIFY(second >= 5.0);
        int open = 0;
        const QList<QPair<qint64, qint64>> coded = segmentsOf(*window, QStringLiteral("Label 1"), &open);
        QCOMPARE(open, 0);
        QCOMPARE(coded.size(), 1);
        QVERIFY2(std::abs(coded.first().first - qRound64((first - 2.0) * 1000)) <= 300,
                 qPrintable(QStringLiteral("%1 vs %2").arg(coded.first().first).arg(first)));
        QVERIFY2(std::abs(coded.first().second - qRound64((second - 2.0) * 1000)) <= 300,
                 qPrintable(QStringLiteral("%1 vs %2").arg(coded.first().second).arg(second)));
        QVERIFY(window->hasUnsavedChanges());
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-06-coded"));

        // 7. Save, choosing the file.
        {
            ZKModalResponder script;
            script.filePath = projectPath;
            ZKActions::action(ZKActions::SaveProject)->trigger();
            QCOMPARE(script.count(), 1);
        }
        QVERIFY(QFileInfo(projectPath).isFile());
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("la_msg"))->text(), QStringLiteral("Project saved"));
        QVERIFY(!window->hasUnsavedChanges());
        QCOMPARE(window->projectFilePath(), projectPath);
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-07-saved"));

        // 8. Close Project: no question, the start page, the player stopped.
        {
            ZKModalResponder script;
            ZKActions::action(ZKActions::CloseProject)->trigger();
            QCOMPARE(script.count(), 0);
        }
        QCOMPARE(currentPage(*window), QStringLiteral("pgStart"));
        QVERIFY(!player->isRunning());
        QVERIFY(player->source().isEmpty());
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-08-closed"));

        // 9. Reopen it from "Recent projects".
        QMenu *recent = window->recentProjectsMenu();
        QVERIFY(!recent->actions().isEmpty());
        QAction *entry = recent->actions().first();
        QCOMPARE(entry->text(), QStringLiteral("1. ") + QDir::toNativeSeparators(projectPath));
        {
            ZKModalResponder script;
            entry->trigger();
            QCOMPARE(script.count(), 0);
        }
        QCOMPARE(currentPage(*window), QStringLiteral("pgWorking"));
        QCOMPARE(window->project()->title(), QStringLiteral("Road test"));
        QCOMPARE(segmentsOf(*window, QStringLiteral("Label 1")), coded);
        QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding() && player->position() > 0.3, 30000);
        QVERIFY(!window->hasUnsavedChanges());
        ZKTest::grabWidget(window.get(), QStringLiteral("mainroad-09-reopened"));

        // 10. Closing the window asks nothing; the settings keep the recent
        // project and the volume.
        {
            ZKModalResponder script;
            QVERIFY(window->close());
            QCOMPARE(script.count(), 0);
        }
        window.reset();
        QSettings file(settingsPath, QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("RecentProjects/recentProjects")).toStringList(),
                 QStringList{QDir::toNativeSeparators(projectPath)});
        QVERIFY(std::abs(file.value(QStringLiteral("User Interface/playbackVolume")).toDouble() - 0.9) < 1e-9);
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowMainRoad)
#include "tst_kemainwindowmainroad.moc"
