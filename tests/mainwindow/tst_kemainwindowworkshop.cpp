/*
 * Checks how the main window works with the Multi-Project Workshop, its export bin. The window
 * gives the bin a callback that decides whether an added entry is accepted, asking the user to
 * save first when the entry belongs to the open project and that project has unsaved changes.
 * ZKModalAnswer answers the boxes and dialogs this opens, so the tests run without a user. Other
 * tests check that the header badge follows the bin's count, that entries survive in exportbin.bin
 * from one window to the next, and where the workshop popup appears. init removes the bin file, so
 * each test starts with an empty workshop.
 */
#include <QtTest>

#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkactiontoolbutton.h"
#include "zkexportbincontrol.h"
#include "zkgrab.h"
#include "zkheaderwidget.h"
#include "zkmodalanswer.h"
#include "zkprojectstate.h"
#include "zktestutils.h"
#include "zktimelinegroup.h"
#include "zkutils.h"

namespace {

// The question is compared with this text as a whole.
const QString kQuestion =
    QStringLiteral("Project must be saved before adding this segment to the Multi-Project Workshop");

// Removed in init, and expected to exist once a window that held entries has been destroyed.
QString workshopFile() { return dataDir() + QStringLiteral("/exportbin.bin"); }

ZKExportBinEntry entryOf(const QString &projectUuid, const QString &objectUuid)
{
    ZKExportBinEntry entry;
    entry.prjUuid = projectUuid;
    entry.prjTitle = QStringLiteral("Study");
    // An accepted entry keeps prjOid 55 and an empty prjFile, except after the save path, which
    // sets the saved file and -1 (see acceptCallback).
    entry.prjOid = 55;
    entry.objUuid = objectUuid;
    entry.objType = ZKExportBinEntry::SegmentObject;
    entry.objDesc = QStringLiteral("00:00:01 - 00:00:02");
    entry.duration = 1;
    return entry;
}

// A valid project in the window, saved to a file when a path is given; then
// changed when asked to, so that it has unsaved changes.
void openProject(KEMainWindow &window, const QString &path, bool change)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Workshop"), false);
    project->resetWithEmptyTimeline();
    project->state()->setActiveUser(QString());
    emit project->changed();
    // With a path, saving makes the project clean; without one, the saved checksum is set to the
    // current one, so the project counts as unchanged even though it has no file.
    if (!path.isEmpty()) {
        QFile::remove(path);
        QVERIFY(window.saveProject(path));
    } else {
        project->state()->setSavedChecksum(project->checksum(false));
    }
    QVERIFY(!window.hasUnsavedChanges());
    if (change) {
        // A title change after that point is enough for hasUnsavedChanges to report true.
        project->setTitle(QStringLiteral("Workshop, changed"));
        QVERIFY(window.hasUnsavedChanges());
    }
}

QImage badgeIcon(const ZKActionToolButton *button)
{
    // Converting to ARGB32 makes two icons comparable pixel by pixel, whatever format each pixmap
    // had.
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage referenceBadge(int count)
{
    // Draws the badge for a count on a separate header widget, so the window's badge is compared
    // with the header's own rendering rather than with stored pictures.
    ZKHeaderWidget header;
    header.setExportBinCount(count);
    return badgeIcon(header.findChild<ZKActionToolButton *>(QStringLiteral("btn_exportBin")));
}

} // namespace

class TestKEMainWindowWorkshop : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(workshopFile()); }

    void acceptCallback_data()
    {
        QTest::addColumn<bool>("sameProject");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<bool>("changed");
        // In the last row Save is chosen but the project has no file, so the save dialog opens,
        // gets cancelled, and the entry is refused.
        QTest::addColumn<int>("button"); // answer to the question; 0: no question expected
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another project's entry") << false << true << true << 0 << true;
        QTest::newRow("no unsaved changes") << true << true << false << 0 << true;
        QTest::newRow("cancel refuses") << true << true << true << int(QMessageBox::Cancel) << false;
        QTest::newRow("save accepts") << true << true << true << int(QMessageBox::Save) << true;
        QTest::newRow("save dialog cancelled refuses") << true << false << true << int(QMessageBox::Save) << false;
    }

    void acceptCallback()
    {
        QFETCH(bool, sameProject);
        QFETCH(bool, hasFile);
        QFETCH(bool, changed);
        QFETCH(int, button);
        QFETCH(bool, accepted);
        KEMainWindow window;
        const QString path = ZKTest::scratchDir() + QStringLiteral("/workshop.klpr");
        openProject(window, hasFile ? path : QString(), changed);
        // "another-project" never matches the open project's id, so no question is asked for that
        // row.
        const QString uuid = sameProject ? window.project()->id().text() : QStringLiteral("another-project");

        // The question, then (a project without file) the save dialog, cancelled.
        bool fileDialogShown = false;
        // Answers up to two modal windows: the question with the row's button, and the file dialog
        // by cancelling it.
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                if (qobject_cast<QFileDialog *>(modal)) {
                    fileDialogShown = true;
                    ZKModalAnswer::cancelFileDialog()(modal);
                } else {
                    ZKModalAnswer::clickStandardButton(button)(modal);
                }
            },
            2);
        window.exportBin()->addEntry(entryOf(uuid, QStringLiteral("s1")), -1);
        // By the time addEntry returns, the modals have been answered and the count shows whether
        // the entry was accepted.
        QCOMPARE(window.exportBin()->count(), accepted ? 1 : 0);
        if (button == 0) {
            QCOMPARE(answer.count(), 0);
        } else {
            QVERIFY(answer.count() >= 1);
            // The file dialog appears only when Save was chosen for a project that has no file.
            QCOMPARE(fileDialogShown, !hasFile);
            if (hasFile) {
                QCOMPARE(answer.text(), kQuestion);
                QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
            }
        }
        if (!accepted)
            return;
        const ZKExportBinEntry *stored = window.exportBin()->entryAt(0);
        // Only the save path rewrites the entry, giving it the saved file and prjOid -1 in place
        // of 55.
        if (sameProject && changed) {
            // Saved: the entry names the saved file and the project's online id.
            QVERIFY(!window.hasUnsavedChanges());
            QCOMPARE(stored->prjFile, path);
            QCOMPARE(stored->prjOid, -1);
        } else {
            QVERIFY(stored->prjFile.isEmpty());
            QCOMPARE(stored->prjOid, 55);
        }
    }

    void questionBox()
    {
        KEMainWindow window;
        openProject(window, ZKTest::scratchDir() + QStringLiteral("/question.klpr"), true);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
        window.exportBin()->addEntry(entryOf(window.project()->id().text(), QStringLiteral("s1")), -1);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), kQuestion);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(answer.buttonTexts().size(), 2);
    }

    void withoutWindowEntriesAreAccepted()
    {
        ZKExportBin::AddEntryCallback callback = nullptr;
        {
            KEMainWindow window;
            callback = window.exportBin()->addEntryCallback();
            QVERIFY(callback);
        }
        ZKExportBinEntry entry = entryOf(QStringLiteral("any"), QStringLiteral("s1"));
        // The callback is called after its window has been destroyed, and it still accepts the
        // entry.
        QVERIFY(callback(&entry));
    }

    void badgeFollowsCount()
    {
        KEMainWindow window;
        auto *badge = window.findChild<ZKActionToolButton *>(QStringLiteral("btn_exportBin"));
        QVERIFY(badge);
        QCOMPARE(badgeIcon(badge), referenceBadge(0));
        window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("a")), -1);
        window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("b")), -1);
        window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("c")), -1);
        QCOMPARE(badgeIcon(badge), referenceBadge(3));
        // Guards against a reference picture that would be the same for every count.
        QVERIFY(badgeIcon(badge) != referenceBadge(2));
        window.exportBin()->removeEntry(0);
        QCOMPARE(badgeIcon(badge), referenceBadge(2));
        window.exportBin()->clear();
        QCOMPARE(badgeIcon(badge), referenceBadge(0));
    }

    void workshopSurvivesRestart()
    {
        {
            KEMainWindow window;
            QCOMPARE(window.exportBin()->count(), 0);
            window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("a")), -1);
            window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("b")), -1);
        }
        // By the time the window is gone, its entries are in the file that the next window reads.
        QVERIFY(QFile::exists(workshopFile()));
        KEMainWindow again;
        QCOMPARE(again.exportBin()->count(), 2);
        QCOMPARE(again.exportBin()->entryAt(1)->objUuid, QStringLiteral("b"));
        QCOMPARE(badgeIcon(again.findChild<ZKActionToolButton *>(QStringLiteral("btn_exportBin"))), referenceBadge(2));
        // The popup control works on the window's own bin and session.
        QCOMPARE(again.exportBinControl()->bin(), again.exportBin());
        QCOMPARE(again.exportBinControl()->session(), again.session());
    }

    void popupUnderTheHeader()
    {
        KEMainWindow window;
        // A fixed geometry keeps the global positions compared below the same from run to run.
        window.setGeometry(60, 40, 1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.exportBin()->addEntry(entryOf(QStringLiteral("p"), QStringLiteral("a")), -1);
        QAction *action = ZKActions::action(ZKActions::MultiProjectWorkshop);
        QSignalSpy shown(window.exportBinControl(), &ZKExportBinControl::shown);
        QSignalSpy closed(window.exportBinControl(), &ZKExportBinControl::closed);
        action->trigger();
        ZKExportBinControl *popup = window.exportBinControl();
        QVERIFY(popup->isVisible());
        QVERIFY(popup->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(popup->parentWidget(), &window);
        auto *header = window.findChild<ZKHeaderWidget *>(QStringLiteral("mw_header"));
        const QPoint headerBottom = header->mapToGlobal(QPoint(0, header->height()));
        const QPoint windowRight = window.mapToGlobal(QPoint(window.width(), 0));
        // The popup's top is the header's bottom and its right edge is the window's right edge,
        // both in global coordinates; right() + 1 is used because QRect::right is inclusive.
        QCOMPARE(popup->geometry().top(), headerBottom.y());
        QCOMPARE(popup->geometry().right() + 1, windowRight.x());
        // The header's bottom mapped into the window equals the menu bar's height plus the
        // header's own bottom + 1, which places the header right under the menu bar.
        QCOMPARE(header->mapTo(&window, QPoint(0, header->height())).y(),
                 window.menuBar()->height() + header->geometry().bottom() + 1);
        // The action is not checkable: the window's visibility leaves it as it is.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
        QVERIFY(!action->isChecked());
        // The window with the popup where the screen shows it.
        QImage composite = window.grab().toImage();
        {
            QPainter painter(&composite);
            // The popup is a separate top-level window, so window.grab does not contain it; it is
            // painted in at its offset from the window's global origin.
            painter.drawImage(popup->pos() - window.mapToGlobal(QPoint(0, 0)), popup->grab().toImage());
        }
        const QString grabs = qEnvironmentVariable("KELVANE_GRAB_DIR");
        if (!grabs.isEmpty())
            composite.save(grabs + QStringLiteral("/workshop_popup_mainwindow.png"));
        // The popup's black border starts right under the header's last row.
        const int popupTop = popup->pos().y() - window.mapToGlobal(QPoint(0, 0)).y();
        // The right-most column at the popup's top row is black, while two rows higher and 400
        // pixels in it is not, so the border starts exactly at that row.
        QCOMPARE(composite.pixelColor(window.width() - 1, popupTop), QColor(Qt::black));
        QVERIFY(composite.pixelColor(window.width() - 400, popupTop - 2) != QColor(Qt::black));

        popup->close();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
        QVERIFY(popup->isHidden());
        QVERIFY(!action->isChecked());
        // Shown again at the same place.
        action->trigger();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry().top(), headerBottom.y());
        QCOMPARE(popup->geometry().right() + 1, windowRight.x());

        // Closing the window closes the workshop too.
        QVERIFY(window.close());
        QVERIFY(popup->isHidden());
    }
};

QTEST_MAIN(TestKEMainWindowWorkshop)
#include "tst_kemainwindowworkshop.moc"
