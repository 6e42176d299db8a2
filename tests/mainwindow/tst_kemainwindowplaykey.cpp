#include <QtTest>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "kemainwindow.h"
#include "kemainwindowsteps.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkproject.h"
#include "zktestutils.h"
#include "zkvideoplayer.h"

// The play/pause key on the real main window right after a project is
// created (from the start page, over a project with changes, over a saved
// project) and its video opened: Ctrl+Shift+Space, pressed on whatever holds
// the keyboard focus then, plays or pauses and clicks no button.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowplaykey";
char *g_argv[] = {g_arg0, nullptr};

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(':') + widget->objectName();
}

} // namespace

class TestKEMainWindowPlayKey : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    QString m_video;
    std::unique_ptr<KEMainWindow> m_window;

    KEMainWindow &window() { return *m_window; }

    void show() { KEMainWindowSteps::showActive(window()); }

    // Answers the new project's dialog; a question about changes is discarded.
    void newProject(const QString &title, bool fromStartPage)
    {
        KEMainWindowSteps::newProject(window(), title, fromStartPage);
    }

    void openVideo() { KEMainWindowSteps::openVideo(window(), m_video); }

    // New Project "Beta": from the start page ("none"), or over project
    // Alpha with its video, either saved ("saved") or with changes ("changed").
    void newProjectBeta(const QString &before)
    {
        if (before != QLatin1String("none")) {
            newProject(QStringLiteral("Alpha"), true);
            openVideo();
            if (before == QLatin1String("saved")) {
                const QString alpha = ZKTest::scratchDir() + QStringLiteral("/alpha.klpr");
                QFile::remove(alpha);
                QVERIFY(window().saveProject(alpha));
            } else {
                window().project()->setTitle(QStringLiteral("Alpha changed"));
            }
            newProject(QStringLiteral("Beta"), false);
        } else {
            newProject(QStringLiteral("Beta"), true);
        }
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_PLAYKEY"));
        m_video = ZKTest::scratchDir() + QStringLiteral("/playkey.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_video, 20.0, 44100, 22050, &log), qPrintable(log));
    }

    void init() { m_window = std::make_unique<KEMainWindow>(); }

    void cleanup()
    {
        KEMainWindowSteps::closeDiscardingChanges(*m_window);
        m_window.reset();
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }


    // Right after New Project, before any video: the window holds the
    // keyboard focus and its play/pause shortcut reaches its action.
    void playKeyReachesTheWindowAfterNewProject_data() { firstPlayKeyAfterNewProject_data(); }

    void playKeyReachesTheWindowAfterNewProject()
    {
        QFETCH(QString, before);
        show();
        newProjectBeta(before);
        if (QTest::currentTestFailed())
            return;
        // The window manager gives the window back its activation after the dialog.
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && (focus == &window() || window().isAncestorOf(focus)), qPrintable(describe(focus)));
        QVERIFY2(focus->isVisible() && !qobject_cast<QAbstractButton *>(focus), qPrintable(describe(focus)));

        QAction *toggle = ZKActions::action(ZKActions::TogglePlayback);
        QVERIFY(toggle->isEnabled());
        QSignalSpy triggered(toggle, &QAction::triggered);
        ZKModalResponder script;
        script.messageButton = QMessageBox::Cancel;
        QTest::keyClick(window().windowHandle(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(triggered.count(), 1);
        QVERIFY2(script.seen().isEmpty(), qPrintable(script.seen().join(QLatin1Char('\n'))));
        QCOMPARE(window().project()->title(), QStringLiteral("Beta"));
    }

    // A start page button with the focus takes a plain Space as a press, but
    // Space held with Ctrl and Shift (play/pause, disabled without a project)
    // runs no project action.
    void startButtonIgnoresChordedSpace()
    {
        show();
        auto *start = window().findChild<QPushButton *>(QStringLiteral("btn_newProject"));
        QVERIFY(start && start->isVisible());
        start->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));
        QSignalSpy clicked(start, &QAbstractButton::clicked);
        {
            ZKModalResponder script;
            QTest::keyClick(start, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::qWait(100);
            QCOMPARE(clicked.count(), 0);
            QVERIFY2(script.seen().isEmpty(), qPrintable(script.seen().join(QLatin1Char('\n'))));
        }
        {
            // The project dialog, rejected.
            ZKModalResponder script;
            QTest::keyClick(start, Qt::Key_Space);
            QTRY_COMPARE(clicked.count(), 1);
            QCOMPARE(script.count(), 1);
        }
    }

    void firstPlayKeyAfterNewProject_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("start page") << QStringLiteral("none");
        QTest::newRow("over a project with changes") << QStringLiteral("changed");
        QTest::newRow("over a saved project") << QStringLiteral("saved");
    }

    void firstPlayKeyAfterNewProject()
    {
        QFETCH(QString, before);
        show();
        newProjectBeta(before);
        if (QTest::currentTestFailed())
            return;
        openVideo();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));

        QWidget *focus = QApplication::focusWidget();
        QAction *toggle = ZKActions::action(ZKActions::TogglePlayback);
        qInfo() << "focus" << describe(focus) << "toggle enabled" << toggle->isEnabled() << "shortcut"
                << toggle->shortcut().toString();

        ZKVideoPlayer *player = window().player();
        const bool paused = player->isPaused();
        QStringList clicked;
        for (QAbstractButton *button : window().findChildren<QAbstractButton *>())
            connect(button, &QAbstractButton::clicked, this, [&clicked, button] { clicked << describe(button); });
        ZKModalResponder script;
        script.messageButton = QMessageBox::Cancel;
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(&window()), Qt::Key_Space,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QTest::qWait(200);
        QVERIFY2(script.seen().isEmpty(), qPrintable(script.seen().join(QLatin1Char('\n'))));
        QVERIFY2(clicked.isEmpty(), qPrintable(clicked.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() != paused, 10000);
        QCOMPARE(window().project()->title(), QStringLiteral("Beta"));
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowPlayKey)
#include "tst_kemainwindowplaykey.moc"
