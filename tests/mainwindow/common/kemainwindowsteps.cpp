/*
 * Drives the real main window through the steps a user takes, with a ZKModalResponder answering
 * each dialog a step opens. Every check is a QtTest macro, which fails the running test but only
 * returns from the current function. For that reason startWithVideo tests
 * QTest::currentTestFailed() after each step before it goes on.
 */
#include "kemainwindowsteps.h"

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkmodalresponder.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zkvideoplayer.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace KEMainWindowSteps {

void showActive(KEMainWindow &window)
{
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void newProject(KEMainWindow &window, const QString &title, bool fromStartPage)
{
    ZKModalResponder script;
    script.messageButton = QMessageBox::Discard;
    // Used for a dialog that is not a message box: it types the title into le_title and clicks OK.
    script.otherDialog = [title](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(title);
        modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    };
    if (fromStartPage)
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btn_newProject")), Qt::LeftButton);
    else
        ZKActions::action(ZKActions::NewProject)->trigger();
    // Both paths must end in the same dialog; a matching title proves that dialog was answered.
    QCOMPARE(window.project()->title(), title);
}

void openVideo(KEMainWindow &window, const QString &video)
{
    {
        ZKModalResponder script;
        script.filePath = video;
        // The responder ends with this block, before the waits below.
        ZKActions::action(ZKActions::OpenVideoOrAudio)->trigger();
        // Exactly one file dialog must have been answered.
        QCOMPARE(script.count(), 1);
    }
    // Each wait allows up to 30 s, in order: the project knows a duration, then the player
    // decodes, then it is idle.
    QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 0.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->isDecoding(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.player()->isBusy(), 30000);
}

void pauseAt(KEMainWindow &window, double seconds)
{
    ZKVideoPlayer *player = window.player();
    player->setPaused(true);
    player->seekTo(seconds);
    // The tolerance is 0.1 s, so a seek to 1.0 accepts 1.05 but not 1.2.
    QTRY_VERIFY_WITH_TIMEOUT(!player->isBusy() && player->isPaused() && !player->isPausingAfterSeek()
                                 && std::abs(player->position() - seconds) < 0.1,
                             60000);
    // The project's position has its own wait, after the player's has settled.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(window.project()->state()->currentPos() - seconds) < 0.1, 20000);
}

void startWithVideo(KEMainWindow &window, const QString &video, const QString &title)
{
    showActive(window);
    if (QTest::currentTestFailed())
        return;
    newProject(window, title, true);
    if (QTest::currentTestFailed())
        return;
    openVideo(window, video);
    if (QTest::currentTestFailed())
        return;
    pauseAt(window, 1.0);
    if (QTest::currentTestFailed())
        return;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void closeDiscardingChanges(KEMainWindow &window)
{
    // The responder stays alive through close() to answer the unsaved-changes question.
    ZKModalResponder script;
    script.messageButton = QMessageBox::Discard;
    window.close();
}

} // namespace KEMainWindowSteps
