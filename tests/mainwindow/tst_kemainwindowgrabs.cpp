/*
 * Generates a 30-second 640x360 tone video once, then opens the main window at 1280x800 in each
 * test and grabs pictures of the start page, the working page, the drawings menu, the
 * unsaved-changes question and the New project dialog. Each test builds its own window and calls
 * showAt1280 before checking or grabbing anything. Modal dialogs are handled by a
 * ZKModalResponder: its callbacks grab the dialog and answer it, so the call that opened it can
 * return, and count() tells how many modals appeared.
 */
#include <QtTest>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkgrab.h"
#include "zklabel.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zksegment.h"
#include "zktestutils.h"
#include "zktimeline.h"

// What the user sees of the main window at 1280 x 800: the start page, the
// working page with a playing video and coded segments, the New project
// dialog, the unsaved-changes question and the drawings menu. With
// KELVANE_GRAB_DIR set, each picture is written there as a PNG.

namespace {

// Waits until the window is exposed so that later grabs capture painted content and not an empty
// window.
void showAt1280(KEMainWindow &window)
{
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// Returns the object name of the stacked widget's current page, such as "pgStart" or "pgWorking",
// so tests can tell which page is showing.
QString currentPage(KEMainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

} // namespace

class TestKEMainWindowGrabs : public QObject
{
    Q_OBJECT

private:
    // Set by initTestCase to the generated video's path and loaded by workingPage.
    QString m_media;

private slots:
    void initTestCase()
    {
        ZKMediaFixtures::ToneVideo grab;
        grab.width = 640;
        grab.height = 360;
        grab.seconds = 30.0;
        // Encodes with MPEG-4 instead of H.264 and passes the extra encoder options listed below.
        grab.h264 = false;
        grab.mpeg4Options = {QStringLiteral("-q:v"), QStringLiteral("4")};
        QString output;
        // The generator's log is collected in output and shown as the failure message if
        // generation fails.
        QVERIFY2(ZKMediaFixtures::makeToneVideo(ZKTest::scratchDir() + QStringLiteral("/grab"), grab, &m_media,
                                                &output),
                 qPrintable(output));
    }

    void startPage()
    {
        KEMainWindow window;
        showAt1280(window);
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-start"));

        // The square logo keeps its proportions in its band, centred.
        auto *logo = window.findChild<QLabel *>(QStringLiteral("lbl_logo"));
        const QPixmap shown = logo->pixmap();
        const QSize source = QPixmap(QStringLiteral(":/logo.png")).size();
        QVERIFY(!shown.isNull());
        QVERIFY(!logo->hasScaledContents());
        QCOMPARE(shown.height(), logo->height());
        // The width follows the height by the same factor: a 512x512 source in a 120-pixel-high
        // label gives 120 pixels wide.
        QCOMPARE(shown.width(), qRound(double(source.width()) * logo->height() / source.height()));
        QVERIFY(logo->alignment() & Qt::AlignHCenter);
    }

    void workingPage()
    {
        KEMainWindow window;
        showAt1280(window);
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Playground interview"), false);
        project->resetWithEmptyTimeline();
        project->setVideoPath(m_media, false);
        ZKProject::Timeline *own = project->timelines()->currentUserTimeline();
        project->state()->setActiveDrawingTimeline(own->id().text(), false);
        // n counts the labels, so label n gets a segment from 1+3n to 4+4n seconds: 1–4, 4–8, 7–12
        // and so on.
        int n = 0;
        for (ZKProject::Label *label : own->labels()) {
            ZKProject::Segment *segment = label->addSegment();
            segment->setStart(1.0 + 3.0 * n, false);
            segment->setEnd(4.0 + 4.0 * n, false);
            ++n;
        }
        // Emitted once, after all the edits above, so the window is told about the finished
        // project in one step.
        emit project->changed();
        ZKPlayerCanvas *canvas = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->canvas();
        // Allows up to 30 s for the media to load and play past one second, so the grab shows a
        // video frame and not the placeholder.
        QTRY_VERIFY_WITH_TIMEOUT(project->state()->mediaDuration() > 0.0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!canvas->isShowingPlaceholder() && window.player()->position() > 1.0, 30000);
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        QVERIFY(canvas->isVisible() && canvas->width() > 0);
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-working"));

        // The drawings menu of the header and of the Playback menu.
        QMenu *drawings = window.drawingsMenu();
        QVERIFY(!drawings->actions().isEmpty());
        drawings->popup(window.mapToGlobal(QPoint(600, 40)));
        QTRY_VERIFY(drawings->isVisible());
        ZKTest::grabWidget(drawings, QStringLiteral("mainwindow-drawings-menu"));
        drawings->hide();

        // The unsaved-changes question, on closing the project.
        QImage question;
        ZKModalResponder script;
        // Cancel answers the question, so onCloseProject returns false and the project stays open;
        // onShown grabs the box before the answer is given.
        script.messageButton = QMessageBox::Cancel;
        script.onShown = [&question](QWidget *modal) {
            question = ZKTest::grabWidget(modal, QStringLiteral("mainwindow-unsaved-question"));
        };
        QVERIFY(!window.onCloseProject());
        QCOMPARE(script.count(), 1);
        QVERIFY(!question.isNull());
    }

    void newProjectDialog()
    {
        KEMainWindow window;
        showAt1280(window);
        QImage dialog;
        ZKModalResponder script;
        // The New project dialog is not a message box, so it arrives here: OK must stay disabled
        // until a title is typed, and clicking it creates the project and switches the window to
        // pgWorking.
        script.otherDialog = [&dialog](QWidget *modal) {
            QPushButton *ok = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
            QVERIFY(!ok->isEnabled());
            modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(QStringLiteral("Lunch break"));
            QVERIFY(ok->isEnabled());
            dialog = ZKTest::grabWidget(modal, QStringLiteral("mainwindow-new-project"));
            ok->click();
        };
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btn_newProject")), Qt::LeftButton);
        QCOMPARE(script.count(), 1);
        QVERIFY(!dialog.isNull());
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-new-project-page"));
    }
};

QTEST_MAIN(TestKEMainWindowGrabs)
#include "tst_kemainwindowgrabs.moc"
