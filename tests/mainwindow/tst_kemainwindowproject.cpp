/*
 * Tests the main window's project workflows end to end, each slot building its own KEMainWindow in
 * the scratch folder. The helpers in the anonymous namespace write the project files the tests
 * open: whole, cut, damaged, offline copies and files with parts that cannot be read. A
 * ZKModalResponder or ZKModalAnswer is kept alive around every step that may open a modal, so the
 * modal is answered and its text is recorded for the later checks. SeekRecorder temporarily takes
 * over Qt's message handler and collects the positions logged as "Seeking to …", so a test can
 * tell where the player was sent. The video made once in initTestCase is shared through m_media by
 * the tests that need media.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScreen>
#include <QStackedWidget>

#include "kemainwindow.h"
#include "pwfileinput.h"
#include "zkactions.h"
#include "zkdialogpaths.h"
#include "zklabel.h"
#include "zkgrab.h"
#include "zklocalfilestorage.h"
#include "zkpackagefile.h"
#include "zkprojectfileedit.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zkmodalresponder.h"
#include "zksegment.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinewidget.h"
#include "zkwaveforms.h"
#include "zktranscriptioncontrol.h"
#include "zkvideoplayer.h"
#include "zkutterance.h"
#include "zkutils.h"
#include "zkpermissionchecks.h"
#include "zkwritelimit.h"

// The project workflows of the main window: the unsaved-changes question in
// each workflow that asks it, failed loads, offline copies, opening by file
// name and from the recent projects, undo and redo, clearing, and the
// project details.

namespace {

// The exact text of the unsaved-changes box. Several tests compare whole message lists against it,
// so any change to the wording in the window must be made here as well.
const QString kQuestion = QStringLiteral("There are unsaved changes on current project.\nDo you want to save them?");

// Names the stacked widget's current page, "pgStart" or "pgWorking" in these tests, so a test can
// tell the start page from the working page.
QString currentPage(KEMainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

// A new project in the window as the New Project workflow leaves it, with
// the media when given.
void makeProject(KEMainWindow &window, const QString &title, const QString &media = QString())
{
    // Closing first lets one window take several projects in a row; tests call this twice on the
    // same window and rely on the second project replacing the first.
    window.onCloseProject(false);
    ZKProject::Project *project = window.project();
    // The checksum is never stored as saved here, so the window reports unsaved changes
    // afterwards; tests that need a clean project call setSavedChecksum with the current checksum.
    project->setId(ZKProject::createId());
    project->setTitle(title, false);
    project->resetWithEmptyTimeline();
    ZKProject::State *state = project->state();
    // The active user is cleared before the current user's timeline is looked up, so the drawing
    // timeline is the one that belongs to the empty user.
    state->setActiveUser(QString());
    state->setActiveDrawingTimeline(project->timelines()->currentUserTimeline()->id().text());
    // An empty media string leaves the project without a video; with m_media the window starts
    // decoding it, which the question test waits for.
    project->setVideoPath(media, false);
    // The signal makes the window react to the project as it stands, including opening its media.
    emit project->changed();
}

// Reads a project file into a scratch project.
bool readProject(const QString &path, ZKProject::Project *project)
{
    // Reads a file without any window, so a test can check what a save actually wrote. Returns
    // false when the storage cannot load it.
    ZKLocalFileStorage storage(path);
    return storage.loadProject(project);
}

// Answers the New project dialog with a title.
std::function<void(QWidget *)> newProjectTitled(const QString &title)
{
    // The title is captured by value, so the answer stays valid after the caller's string is gone;
    // it fills le_title and clicks Ok, as a user confirming the dialog would.
    return [title](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(title);
        modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    };
}

// An offline copy of an online project: owner alice, edited as the offline
// user, with a timeline per owner (a trailing "!" makes it blind).
QString writeOfflineCopy(const QString &name, const QString &offlineUser, const QStringList &owners)
{
    // A fresh id for every call, so two copies written in one run never share a project id.
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Shared"), false);
    // A nonzero online id makes the file an online project's copy; the owner and offline user are
    // set apart so the owner and the editing user can differ.
    project.setOnlineId(77);
    project.setOwner(ZKProject::Id(QStringLiteral("alice")));
    project.setOfflineUser(offlineUser);
    QList<ZKProject::Id> ids;
    // The owner string is copied per iteration, so the "!" can be removed from the copy. For
    // example {"alice", "bob!"} gives an ordinary timeline of alice and a blind timeline of bob.
    for (QString owner : owners) {
        auto *timeline = new ZKProject::Timeline;
        timeline->setId(ZKProject::createId());
        // The blind flag is read before the "!" is stripped; swapped, no timeline would ever be
        // blind.
        timeline->setBlind(owner.endsWith(QLatin1Char('!')));
        owner.remove(QLatin1Char('!'));
        timeline->setOwner(ZKProject::Id(owner));
        timeline->createDefaultLabels();
        project.timelines()->addTimeline(timeline, false);
        ids << timeline->id();
    }
    // The project lists exactly the timelines made here, in the order of the owners given.
    project.setTimelineIds(ids);
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    ZKLocalFileStorage storage(path);
    // An empty path tells the caller the save failed; callers check it with isEmpty.
    return storage.save(&project, false) ? path : QString();
}

// A project file for the open dialog: "whole", "damaged" (not a project
// file), "damaged parts" (with a timeline that cannot be read) or "offline
// copy of another user" (without a timeline of its offline user).
QString projectFileOfKind(const QString &kind)
{
    // Its only timeline is alice's while it is edited as carol, so it has no timeline for its
    // offline user.
    if (kind == QLatin1String("offline copy of another user"))
        return writeOfflineCopy(QStringLiteral("another-user.klpr"), QStringLiteral("carol"), {QStringLiteral("alice")});
    // For example "damaged parts" becomes "damaged-parts.klpr" in the scratch folder; the old file
    // is removed first, so nothing from an earlier row is read.
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + QString(kind).replace(QLatin1Char(' '), QLatin1Char('-'))
                         + QStringLiteral(".klpr");
    QFile::remove(path);
    // Plain bytes rather than a package: the storage cannot take it for a project file at all.
    if (kind == QLatin1String("damaged"))
        return writeFile(path, QByteArrayLiteral("not a project")) ? path : QString();
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Other"), false);
    project.resetWithEmptyTimeline();
    // The list names a second timeline "Lost" that the project does not hold, so the save writes
    // only the good timeline's entry.
    if (kind == QLatin1String("damaged parts"))
        project.setTimelineIds({project.timelineIds().value(0), ZKProject::Id(QStringLiteral("Lost"))});
    if (!ZKLocalFileStorage(path).save(&project, false))
        return QString();
    // The broken entry is added after the save, under the name the list expects, through the
    // package itself, so the file's own structure stays whole and only that timeline's content
    // cannot be read.
    if (kind == QLatin1String("damaged parts")) {
        ZKPackageFile package;
        if (!package.load(path))
            return QString();
        package.insert(QStringLiteral("timelines/Lost.json"), QByteArrayLiteral("CMP0 not a digest, not a stream"));
        if (!package.save(path, ZKPackageFile::OwnFormat, 0))
            return QString();
    }
    return path;
}

// Seeks the player was told to make, from every thread, while a
// SeekRecorder lives.
QMutex g_seeksMutex;
QList<double> g_seeks;
// The handler in place before the recorder, called for every message and put back when the
// recorder goes.
QtMessageHandler g_previousHandler = nullptr;

void recordSeek(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Built once and reused. It takes the number after "Seeking to", spaces optional: "Seeking to
    // 3.5" gives 3.5 and "Seeking to-1e-3" gives -0.001. Messages that do not match are only
    // passed on.
    static const QRegularExpression seeking(QStringLiteral("Seeking to\\s*([-+0-9.eE]+)"));
    const QRegularExpressionMatch match = seeking.match(message);
    if (match.hasMatch()) {
        const QMutexLocker lock(&g_seeksMutex);
        g_seeks << match.captured(1).toDouble();
    }
    // Every message still reaches the earlier handler, so test output stays as it was; without
    // one, the message is only examined.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Scoped: seeks count from construction to destruction. Only one may live at a time, since a
// second would overwrite the saved handler with the first recorder's.
struct SeekRecorder
{
    SeekRecorder()
    {
        const QMutexLocker lock(&g_seeksMutex);
        // The list is cleared before the handler goes in, so seeks from before the recorder
        // existed never appear.
        g_seeks.clear();
        g_previousHandler = qInstallMessageHandler(recordSeek);
    }
    ~SeekRecorder() { qInstallMessageHandler(g_previousHandler); }
    // Returns the list by value under the lock, so the caller reads it while the player threads
    // may still be logging.
    QList<double> seeks() const
    {
        const QMutexLocker lock(&g_seeksMutex);
        return g_seeks;
    }
};

} // namespace

// No window is shared between slots: each builds its own, so one row's project, player and dialogs
// cannot leak into the next.
class TestKEMainWindowProject : public QObject
{
    Q_OBJECT

private:
    // The video every media test opens, written once for the whole run.
    QString m_media;

    // The window shown with project "Other" (and the video) saved at
    // otherPath, then project "Before" with the video open and nothing
    // unsaved, and the transcript panel shown.
    void showWithSavedProjects(KEMainWindow &window, const QString &otherPath)
    {
        // QVERIFY here only leaves this helper, so callers check QTest::currentTestFailed() right
        // after calling it.
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, QStringLiteral("Other"), m_media);
        QVERIFY(window.saveProject(otherPath));
        // "Before" is made after "Other" is saved, so the window holds "Before" while "Other"
        // waits on disk.
        makeProject(window, QStringLiteral("Before"), m_media);
        // Storing the current checksum as saved clears the unsaved state, so opening another
        // project asks nothing and the tests can expect no boxes.
        window.project()->state()->setSavedChecksum(window.project()->checksum(false));
        // Triggering a checkable action toggles it, so it is triggered only when unchecked;
        // otherwise the panel would be hidden.
        if (!ZKActions::action(ZKActions::Transcript)->isChecked())
            ZKActions::action(ZKActions::Transcript)->trigger();
    }

private slots:
    void initTestCase()
    {
        m_media = ZKTest::scratchDir() + QStringLiteral("/indexed.mkv");
        QString log;
        // On failure the media tool's log is the message, so a missing or broken tool shows why.
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_media, 250, 25, &log), qPrintable(log));
    }

    // Four workflows times four answers give sixteen rows. withFile says whether project A has a
    // file, goesOn whether the workflow goes on past the question, written whether A's file gets
    // the change.
    void unsavedChangesQuestion_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("written");

        for (const char *workflow : {"open", "new", "close project", "close window"}) {
            QTest::addRow("%s: save", workflow) << workflow << int(QMessageBox::Save) << true << true << true;
            // Without a file, Save needs a file dialog, and the responder is given no path for it,
            // so it is cancelled: the workflow stops and nothing is written.
            QTest::addRow("%s: save, dialog cancelled", workflow)
                << workflow << int(QMessageBox::Save) << false << false << false;
            // For example "close window: discard" goes on (the window closes) but leaves A's file
            // without the change.
            QTest::addRow("%s: discard", workflow) << workflow << int(QMessageBox::Discard) << true << true << false;
            QTest::addRow("%s: cancel", workflow) << workflow << int(QMessageBox::Cancel) << true << false << false;
        }
    }

    void unsavedChangesQuestion()
    {
        QFETCH(QString, workflow);
        QFETCH(int, button);
        QFETCH(bool, withFile);
        QFETCH(bool, goesOn);
        QFETCH(bool, written);

        const QString folder = ZKTest::scratchDir();
        const QString fileA = folder + QStringLiteral("/question-a.klpr");
        const QString fileB = folder + QStringLiteral("/question-b.klpr");
        // Both files are removed per row, so the rows without a file can check that A's file was
        // never created.
        QFile::remove(fileA);
        QFile::remove(fileB);

        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Another project to open.
        makeProject(window, QStringLiteral("B"));
        // Project B is saved first as the file the "open" workflow loads; makeProject then
        // replaces it in the window without a question.
        QVERIFY(window.saveProject(fileB));

        makeProject(window, QStringLiteral("A"), m_media);
        if (withFile)
            QVERIFY(window.saveProject(fileA));
        ZKVideoPlayer *player = window.player();
        // Up to 30 s for the player to decode and the duration to be known, so the player's state
        // can be compared afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding() && window.project()->state()->mediaDuration() > 0.0, 30000);
        player->setPaused(true);
        player->seekTo(4.0);
        // Settled: the seek has landed and the player paused again.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isBusy() && player->isPaused() && !player->isPausingAfterSeek()
                                     && std::abs(player->position() - 4.0) < 0.05,
                                 20000);
        // Taken after settling, so an exact comparison later shows the refusal did not move the
        // player.
        const double position = player->position();
        window.project()->setDescription(QStringLiteral("changed"));
        QVERIFY(window.hasUnsavedChanges());
        // The checksum with the change, used to show that a refused workflow left the project
        // unchanged.
        const QString checksum = window.project()->checksum(false);

        ZKModalResponder script;
        // The same answer goes to the question box; otherDialog answers the New project dialog
        // with "Next", which only the "new" workflow opens.
        script.messageButton = button;
        script.otherDialog = newProjectTitled(QStringLiteral("Next"));
        // Only close() reports its result; it stays false for the other workflows.
        bool closed = false;
        if (workflow == QLatin1String("open"))
            window.loadProject(fileB);
        else if (workflow == QLatin1String("new"))
            window.onNewProject();
        else if (workflow == QLatin1String("close project"))
            window.onCloseProject();
        else
            closed = window.close();

        // Exactly one box, the question, in every row: a cancelled save dialog adds no further
        // box.
        QCOMPARE(script.messages().value(0), kQuestion);
        QCOMPARE(script.messages().size(), 1);
        // Without a file, the second modal seen must be a file dialog, the one Save opens to ask
        // where.
        if (!withFile)
            QVERIFY(script.seen().value(1).startsWith(QStringLiteral("QFileDialog")));
        // Whatever the answer, the wait overlay must be gone when the workflow returns.
        QVERIFY(!window.waitWidget()->isActive());

        if (withFile) {
            ZKProject::Project onDisk;
            QVERIFY(readProject(fileA, &onDisk));
            // Only Save puts the description on disk; Discard and Cancel leave the file as it was
            // first saved.
            QCOMPARE(onDisk.description(), written ? QStringLiteral("changed") : QString());
        } else {
            // The cancelled save dialog must not have written anything under A's name.
            QVERIFY(!QFileInfo::exists(fileA));
        }

        if (!goesOn) {
            // Nothing changed: the project, its changes, the player's media and place.
            QCOMPARE(window.project()->title(), QStringLiteral("A"));
            QCOMPARE(window.project()->description(), QStringLiteral("changed"));
            QCOMPARE(window.project()->checksum(false), checksum);
            QVERIFY(window.hasUnsavedChanges());
            // The file path stays that of A, or empty for the rows where A never had a file.
            QCOMPARE(window.projectFilePath(), withFile ? fileA : QString());
            QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
            QVERIFY(!closed);
            QCOMPARE(player->source(), ZKVideoSource(m_media));
            QVERIFY(player->isRunning());
            // Exact equality holds only if nothing sought or played during the refusal.
            QCOMPARE(player->position(), position);
            return;
        }
        // Each workflow that goes on shows its own result: B opened with its path, "Next" with no
        // path, the start page with the player stopped, or the window closed.
        if (workflow == QLatin1String("open")) {
            QCOMPARE(window.project()->title(), QStringLiteral("B"));
            QCOMPARE(window.projectFilePath(), fileB);
        } else if (workflow == QLatin1String("new")) {
            QCOMPARE(window.project()->title(), QStringLiteral("Next"));
            QVERIFY(window.projectFilePath().isEmpty());
        } else if (workflow == QLatin1String("close project")) {
            QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
            QVERIFY(!player->isRunning());
        } else {
            QVERIFY(closed);
        }
    }

    // A file cut in half must not be taken as the open project, though its path is remembered.
    void failedLoadLeavesNoPath()
    {
        // A valid file cut in half.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/cut.klpr");
        {
            // The writer window lives in its own scope, so it is gone before the file is cut; it
            // never needs to be shown to save.
            KEMainWindow writer;
            makeProject(writer, QStringLiteral("Whole"));
            QVERIFY(writer.saveProject(path));
        }
        QByteArray bytes;
        QVERIFY(readFile(path, bytes));
        // Keeps the first half of the bytes; for example a 2000-byte file keeps 1000.
        QVERIFY(writeFile(path, bytes.left(bytes.size() / 2)));

        KEMainWindow window;
        makeProject(window, QStringLiteral("Before"));
        // Marked as saved, so loading asks no question and the failure notice is the only box.
        window.project()->state()->setSavedChecksum(window.project()->checksum(false));
        // The box names the reason under the notice.
        const auto isCutNotice = [](const QStringList &messages) {
            // Exactly one box, whose text begins with the notice and the reason for a file that
            // ends early.
            return messages.size() == 1
                   && messages.first().startsWith(QStringLiteral("Failed to load project\n\nThe file ends early, "));
        };
        {
            ZKModalResponder script;
            QVERIFY(!window.loadProject(path));
            QVERIFY2(isCutNotice(script.messages()), qPrintable(script.messages().join(QLatin1Char('|'))));
        }
        // A failed load leaves the start page, no valid project, no path, nothing busy and no
        // overlay.
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
        QVERIFY(!window.project()->isValid());
        QVERIFY(window.projectFilePath().isEmpty());
        QVERIFY(!window.project()->state()->isBusy());
        QVERIFY(!window.waitWidget()->isActive());
        // The path went to the recent projects all the same.
        QCOMPARE(window.settings()->recentProjects.recentProjects.last(), QDir::toNativeSeparators(path));

        // Not taken for the open project: opening it again tries again.
        {
            ZKModalResponder script;
            // openFile refuses only the file that is already open; as the failed load took no
            // path, it tries again and shows the same notice.
            QVERIFY(!window.openFile(path));
            QVERIFY2(isCutNotice(script.messages()), qPrintable(script.messages().join(QLatin1Char('|'))));
        }
    }

    // The boxes of File > Open Project and File > Save Project As belong to
    // the window and open centred on it. They come straight after a file
    // dialog or another box closed, before the window is active again.
    void boxesOpenCentredOnTheWindow_data()
    {
        // Each row names the action to trigger, whether the project has unsaved changes, the kind
        // of file to open, the answer to every box and the opening text of each box expected, in
        // order.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("file");      // chosen in the open dialog
        QTest::addColumn<int>("button");        // the answer to every box
        QTest::addColumn<QStringList>("boxes"); // how their texts begin, in order

        const QString failedLoad = QStringLiteral("Failed to load project");
        const QString failedSave = QStringLiteral("Failed to save project");
        const int open = ZKActions::OpenProject;
        const int ok = QMessageBox::Ok;
        QTest::newRow("open: unsaved changes") << open << true << "whole" << int(QMessageBox::Cancel)
                                               << QStringList{kQuestion};
        QTest::newRow("open: damaged file") << open << false << "damaged" << ok << QStringList{failedLoad};
        // The question answered with Discard lets the open go on to the damaged file, so two boxes
        // follow each other.
        QTest::newRow("open: unsaved changes discarded, damaged file")
            << open << true << "damaged" << int(QMessageBox::Discard) << QStringList{kQuestion, failedLoad};
        // The project has no file, so Save opens a save dialog; the test points it at an
        // unwritable path, and the failed save follows the question.
        QTest::newRow("open: unsaved changes saved where nothing can be written")
            << open << true << "whole" << int(QMessageBox::Save) << QStringList{kQuestion, failedSave};
        QTest::newRow("open: damaged parts")
            << open << false << "damaged parts" << ok
            << QStringList{QStringLiteral("These timelines could not be read and are not shown:")};
        QTest::newRow("open: offline copy of another user")
            << open << false << "offline copy of another user" << ok
            << QStringList{QStringLiteral("Failed to open project, corrupted file (offline user not set)")};
        // Save As has no file to open; its save dialog is pointed at the unwritable path too.
        QTest::newRow("save as: nothing can be written")
            << int(ZKActions::SaveProjectAs) << false << QString() << ok << QStringList{failedSave};
    }

    void boxesOpenCentredOnTheWindow()
    {
        QFETCH(int, action);
        QFETCH(bool, unsaved);
        QFETCH(QString, file);
        QFETCH(int, button);
        QFETCH(QStringList, boxes);
        // A file is made only when the row names a kind; an empty result from projectFileOfKind
        // fails the row at once.
        const QString openPath = file.isEmpty() ? QString() : projectFileOfKind(file);
        QVERIFY(file.isEmpty() || !openPath.isEmpty());
        // Under a file, not a folder: nothing can be written there.
        const QString blocker = ZKTest::scratchDir() + QStringLiteral("/not-a-folder");
        QVERIFY(writeFile(blocker, QByteArrayLiteral("plain")));
        const QString unwritable = blocker + QStringLiteral("/project.klpr");

        // Not maximised, away from the screen's centre.
        KEMainWindow window;
        // The smallest size at the top-left corner keeps the window's centre away from the
        // screen's, so a box centred on the screen cannot pass as centred on the window.
        window.resize(window.minimumSize());
        window.move(0, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window manager may place the window after it is exposed, so the test waits until its
        // frame is really at the corner.
        QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(0, 0));
        QVERIFY(!window.isMaximized());
        makeProject(window, QStringLiteral("Before"));
        if (!unsaved)
            window.project()->state()->setSavedChecksum(window.project()->checksum(false));
        QCOMPARE(window.hasUnsavedChanges(), unsaved);
        // The window's centre, taken before any modal opens, is the point every box must sit on.
        const QPoint centre = window.frameGeometry().center();
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        // If the window lay within 100 pixels (summed over both axes) of the screen's centre, a
        // box centred on the screen would pass too.
        QVERIFY2((centre - screenCentre).manhattanLength() > 100, "the window must lie away from the screen's centre");
        // The user chooses the menu entry in the window.
        window.activateWindow();
        // The action then runs from the active window, as a user's menu choice would.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QStringList shown;
        QStringList misplaced;
        {
            ZKModalResponder script;
            script.messageButton = button;
            script.filePath = openPath;
            // Runs for each modal as it appears. File dialogs are only steered; message boxes are
            // recorded and checked for placement.
            script.onShown = [&](QWidget *modal) {
                if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                    // A project saved from here goes where nothing can be written.
                    if (dialog->acceptMode() == QFileDialog::AcceptSave)
                        script.filePath = unwritable;
                    return;
                }
                const auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return;
                shown << box->text();
                const QPoint boxCentre = box->frameGeometry().center();
                // A box counts as placed only if its parent is the window and its centre lies
                // within 3 pixels of the window's on each axis; otherwise its first line, centre
                // and parent are kept for the failure message.
                if (box->parentWidget() != &window || qAbs(boxCentre.x() - centre.x()) > 3
                    || qAbs(boxCentre.y() - centre.y()) > 3)
                    misplaced << QStringLiteral("\"%1\" centred at %2,%3 over %4")
                                     .arg(box->text().section(QLatin1Char('\n'), 0, 0))
                                     .arg(boxCentre.x())
                                     .arg(boxCentre.y())
                                     .arg(box->parentWidget()
                                              ? QString::fromLatin1(box->parentWidget()->metaObject()->className())
                                              : QStringLiteral("no window"));
            };
            // Triggered while the responder lives, so every modal the action opens is answered and
            // seen.
            ZKActions::action(action)->trigger();
        }
        // Counts and opening texts are compared in order, so a missing, extra or reordered box
        // fails the row.
        QCOMPARE(shown.size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(boxes.at(i)), qPrintable(shown.at(i)));
        QVERIFY2(misplaced.isEmpty(), qPrintable(QStringLiteral("window centred at %1,%2; ").arg(centre.x()).arg(centre.y())
                                                 + misplaced.join(QStringLiteral("; "))));
        // After all boxes, the wait overlay must be down.
        QVERIFY(!window.waitWidget()->isActive());
    }

    // A project file that cannot be read: the notice says why, so that the
    // user knows whether the file is damaged and a backup is needed.
    void failedLoadNamesTheReason_data()
    {
        // Each row names one way to damage a saved file and the exact reason the notice must give.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut short by one byte") << "cut 1" << "The file ends early, inside its checksum after the last entry.";
        QTest::newRow("cut in the project document")
            << "cut project" << "The file ends early, inside the entry \"project.json\".";
        QTest::newRow("one changed byte")
            << "flip project"
            << "The checksum of the file does not match its content: the file was changed or damaged after it was saved.";
        QTest::newRow("damaged project document")
            << "bad document" << "The entry \"project.json\" cannot be read: it is damaged or not a project document.";
        QTest::newRow("no project document") << "no document" << "The entry \"project.json\" is missing or empty.";
        QTest::newRow("not a project file")
            << "other kind" << "The file is not a project file: it begins with bytes of another kind of file.";
        QTest::newRow("gone") << "gone" << "The file does not exist.";
    }
    void failedLoadNamesTheReason()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // A fresh whole file is written per row, so each row's damage is the only one.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/damaged.klpr");
        QFile::remove(path);
        {
            KEMainWindow writer;
            makeProject(writer, QStringLiteral("Whole"));
            QVERIFY(writer.saveProject(path));
        }
        QByteArray bytes;
        QVERIFY(readFile(path, bytes));
        // The project document is the first entry: "project.json" < "timelines/...".
        const int document = int(bytes.indexOf("project.json")) + 12 + 4;
        QVERIFY(document > 16);
        ZKPackageFile package;
        if (damage == QLatin1String("cut 1")) {
            // One byte less: the file ends inside its checksum after the last entry.
            bytes.chop(1);
        } else if (damage == QLatin1String("cut project")) {
            // Only three bytes past the offset are kept, so the file ends inside the project
            // document's entry.
            bytes = bytes.left(document + 3);
        } else if (damage == QLatin1String("flip project")) {
            // XOR with 0x20 flips one bit of one byte of the document: the size stays the same but
            // the checksum no longer matches.
            bytes[document + 5] = char(bytes[document + 5] ^ 0x20);
        } else if (damage == QLatin1String("bad document") || damage == QLatin1String("no document")) {
            // These two damages go through the package so the checksums stay valid and only the
            // document is wrong; the bytes are read again, because the write that follows would
            // otherwise put the old bytes back.
            QVERIFY(package.load(path));
            if (damage == QLatin1String("bad document"))
                package.insert(QStringLiteral("project.json"), QByteArrayLiteral("{\"title\":\"no id\"}"));
            else
                package.remove(QStringLiteral("project.json"));
            QVERIFY(package.save(path, ZKPackageFile::OwnFormat, 0));
            QVERIFY(readFile(path, bytes));
        } else if (damage == QLatin1String("other kind")) {
            // The whole file is replaced by bytes that begin like another kind of file.
            bytes = QByteArrayLiteral("PDF-1.4 not a project");
        }
        // Only "gone" leaves no file; every other row writes its damaged bytes back to the path.
        if (damage == QLatin1String("gone"))
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(writeFile(path, bytes));

        KEMainWindow window;
        ZKModalResponder script;
        QVERIFY(!window.loadProject(path));
        // The notice must be exactly the heading, a blank line and the reason, as the only box.
        QCOMPARE(script.messages(), QStringList{QStringLiteral("Failed to load project\n\n") + reason});
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
    }

    // A second new project in the same run: the waveform rows and the ruler
    // of the media before go at once, not only when something repaints them.
    void secondNewProjectShowsNoOldWaveforms()
    {
        const QString media = ZKTest::scratchDir() + QStringLiteral("/tone.mkv");
        QString log;
        // An audio track is written with the video, so the first project gets a waveform row that
        // the second must lose.
        QVERIFY2(ZKMediaFixtures::makeIndexedVideoWithAudio(
                     media, 8.0, 25, 44100,
                     {QStringLiteral("-c:v"), QStringLiteral("ffv1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                     &log),
                 qPrintable(log));
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        QVERIFY(timeline);
        ZKTimelineWidget *widget = timeline->timelineWidget();

        ZKModalResponder script;
        // Discard answers any unsaved-changes question the second New Project asks; otherDialog
        // answers each New project dialog with the title in turn.
        script.messageButton = QMessageBox::Discard;
        script.otherDialog = newProjectTitled(QStringLiteral("First"));
        window.onNewProject();
        QCOMPARE(window.project()->title(), QStringLiteral("First"));
        // The media is given to the project as the workflow would, and the signal lets the window
        // open it.
        window.project()->setVideoPath(media, false);
        emit window.project()->changed();
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 0.0, 30000);
        // Up to 60 s for the one audio stream's waveform to be ready, so the second project has
        // something old to drop.
        QTRY_COMPARE_WITH_TIMEOUT(widget->waveforms()->streamCount(), 1, 60000);

        script.otherDialog = newProjectTitled(QStringLiteral("Second"));
        window.onNewProject();
        QCOMPARE(window.project()->title(), QStringLiteral("Second"));
        // No media: no "Track #1" row.
        QTRY_COMPARE(widget->waveforms()->streamCount(), 0);
        // What the screen shows of the timeline is what painting it now gives.
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const auto onScreen = [&] {
            return window.screen()->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto painted = [&] { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // The screen matches a fresh painting of the widget only after the screen was repainted
        // since the change; QTRY polls until it is.
        QTRY_VERIFY(onScreen() == painted());
        ZKTest::grabWidget(widget, QStringLiteral("kemainwindow_second_new_project_timeline"));
    }

    void offlineCopy_data()
    {
        // Each row gives the owners of the copy's timelines, its offline user, whether it opens
        // and which users' timelines are shown.
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QString>("offlineUser");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("displayed");

        // The offline user "Bob" opens the timeline owned by "bob" and the header names 'bob', so
        // the user is matched without regard to case.
        QTest::newRow("own timeline") << QStringList{"alice", "bob"} << "Bob" << true << QStringList{};
        // A blind own timeline is shown as the user's only displayed timeline; an ordinary one
        // leaves the list empty.
        QTest::newRow("blind own timeline") << QStringList{"alice", "bob!"} << "bob" << true << QStringList{"bob"};
        // Without a timeline of the offline user the copy does not open.
        QTest::newRow("no own timeline") << QStringList{"alice", "carol"} << "bob" << false << QStringList{};
    }

    void offlineCopy()
    {
        QFETCH(QStringList, owners);
        QFETCH(QString, offlineUser);
        QFETCH(bool, opens);
        QFETCH(QStringList, displayed);

        const QString path = writeOfflineCopy(QStringLiteral("offline.klpr"), offlineUser, owners);
        QVERIFY(!path.isEmpty());
        KEMainWindow window;
        ZKProject::State *state = window.project()->state();
        QSignalSpy changes(state, &ZKProject::State::changed);
        ZKModalResponder script;
        // loadProject's result must match the row: true when the copy opens.
        QCOMPARE(window.loadProject(path), opens);
        // The header says what is edited, as whom, also when it fails after.
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("la_msg"))->text(),
                 QStringLiteral("Offline copy of 'Shared'' - editing as 'bob'"));
        if (!opens) {
            // The failure notice has two lines: the reason and what to do.
            QCOMPARE(script.messages(),
                     QStringList{QStringLiteral("Failed to open project, corrupted file (offline user not set)\n"
                                                "Please open online project and save it again")});
            QVERIFY(!window.project()->isValid());
            QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
            QVERIFY(window.projectFilePath().isEmpty());
            return;
        }
        QCOMPARE(script.count(), 0);
        // An opened copy works in online mode 1 as its offline user, drawing on that user's
        // timeline and with nothing unsaved.
        QCOMPARE(state->onlineMode(), 1);
        QCOMPARE(state->activeUser(), QStringLiteral("bob"));
        QCOMPARE(state->displayedTimelineUsers(), displayed);
        QCOMPARE(state->activeDrawingTimeline(), window.project()->timelines()->currentUserTimeline()->id().text());
        QVERIFY(!window.hasUnsavedChanges());
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        // The window title ends with the project title and the file name in brackets.
        QVERIFY(window.windowTitle().endsWith(QStringLiteral(" [Shared - offline.klpr]")));
    }

    // A file whose timeline cannot be read and whose embedded video has a
    // name that cannot be restored opens with what it holds; the user is told
    // once, in one box, after the wait overlay; the unread timeline goes
    // back into the file unchanged on save.
    void damagedPartsAreToldOnce()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/damaged.klpr");
        const QByteArray damaged = QByteArrayLiteral("CMP0 not a digest, not a stream");
        {
            ZKProject::Project project;
            // A fixed id and a list with a good timeline and "Lost", whose entry holds bytes that
            // cannot be read.
            project.setId(ZKProject::Id(QStringLiteral("P")));
            project.setTitle(QStringLiteral("Damaged"), false);
            project.resetWithEmptyTimeline();
            const ZKProject::Id good = project.timelineIds().first();
            project.setTimelineIds({good, ZKProject::Id(QStringLiteral("Lost"))});
            QVERIFY(ZKLocalFileStorage(path).save(&project, false));
            ZKPackageFile package;
            QVERIFY(package.load(path));
            package.insert(QStringLiteral("timelines/Lost.json"), damaged);
            package.insert(QStringLiteral("embvideo_.."), QByteArrayLiteral("VIDEO"));
            QVERIFY(package.save(path, ZKPackageFile::OwnFormat, 0));
        }
        // The one box must name both problems in this order: the unread timeline, then the missing
        // video.
        const QString told =
            QStringLiteral("These timelines could not be read and are not shown:\n  Lost\n"
                           "They are kept unchanged in the project file.\n\n"
                           "The embedded video could not be restored.\n"
                           "The project was opened without its video.");

        KEMainWindow window;
        window.resize(1200, 800);
        window.show();
        {
            ZKModalResponder script;
            bool overlayGone = false;
            // Records whether the overlay was already gone when the box appeared, proving the box
            // comes after the wait.
            script.onShown = [&](QWidget *box) {
                overlayGone = !window.waitWidget()->isActive();
                box->adjustSize();
                ZKTest::grabWidget(box, QStringLiteral("damaged_project_notice"));
            };
            // The load succeeds with what the file holds, telling everything in one box.
            QVERIFY(window.loadProject(path));
            QCOMPARE(script.messages(), QStringList{told});
            QVERIFY(overlayGone);
        }
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        QCOMPARE(window.project()->title(), QStringLiteral("Damaged"));
        // Only the good timeline is loaded and the video path stays empty, yet nothing counts as
        // unsaved.
        QCOMPARE(window.project()->timelines()->timelineCount(), 1);
        QVERIFY(window.project()->videoPath().isEmpty());
        QVERIFY(!window.hasUnsavedChanges());

        // Saving tells nothing and keeps the unread timeline byte for byte.
        const QString again = ZKTest::scratchDir() + QStringLiteral("/damaged-again.klpr");
        {
            ZKModalResponder script;
            // Saving to a new file shows no box at all.
            QVERIFY(window.saveProject(again));
            QCOMPARE(script.count(), 0);
        }
        ZKPackageFile written;
        QVERIFY(written.load(again));
        // The unread timeline is written back byte for byte, though the project never held it.
        QCOMPARE(written.value(QStringLiteral("timelines/Lost.json")), damaged);
    }

    // A project file another program wrote otherwise, its checksums valid,
    // opens through the window's open road with a notice of what could not
    // be read or had to be repaired; Save keeps every entry the file held,
    // and Add Label adds to the project's own timeline.
    void damagedButChecksummedFileIsToldAndKept_data()
    {
        // Each row damages the saved file in one way that leaves its checksums valid.
        QTest::addColumn<QString>("damage");
        QTest::newRow("timeline_ids renamed") << QStringLiteral("timeline_ids renamed");
        QTest::newRow("listed timeline missing") << QStringLiteral("listed timeline missing");
        QTest::newRow("segment id renamed") << QStringLiteral("segment id renamed");
    }
    void damagedButChecksummedFileIsToldAndKept()
    {
        QFETCH(QString, damage);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/damaged-by-another.klpr");
        const QString original = ZKTest::scratchDir() + QStringLiteral("/damaged-by-another-as-opened.klpr");
        QFile::remove(path);
        QFile::remove(original);
        QString timelineId;
        {
            KEMainWindow writer;
            // The writer's project has the media and, on the user's own timeline, three segments
            // per label and one utterance.
            makeProject(writer, QStringLiteral("Coded"), m_media);
            ZKProject::Timeline *own = writer.project()->timelines()->currentUserTimeline();
            QVERIFY(own);
            timelineId = own->id().text();
            int serial = 0;
            for (ZKProject::Label *label : own->labels()) {
                // The serial runs over all labels, so segments never overlap: serial 4 spans 8.0
                // to 9.5 s.
                for (int i = 0; i < 3; ++i, ++serial) {
                    ZKProject::Segment *segment = label->addSegment();
                    segment->setStart(serial * 2.0);
                    segment->setEnd(serial * 2.0 + 1.5);
                }
            }
            own->addUtteranceAt(1.0)->setText(QStringLiteral("hello"));
            QVERIFY(writer.saveProject(path));
        }

        // The entry name of the own timeline, which two of the damages name.
        const QString entry = ZKLocalFileStorage::timelineEntryName(timelineId);
        QList<QStringList> steps;
        QString told;
        if (damage == QLatin1String("timeline_ids renamed")) {
            // The key listing the timelines is renamed in the project document, so the project
            // lists none of them.
            steps = {{"rename", "project.json", "", "timeline_ids", "timeline_idz"}};
            told = QStringLiteral("These timelines are in the project file but not listed in the project, and are "
                                  "not shown:\n  %1\nThey are kept unchanged in the project file.")
                       .arg(timelineId);
        } else if (damage == QLatin1String("listed timeline missing")) {
            // The listed timeline's entry is removed from the file.
            steps = {{"remove", entry}};
            told = QStringLiteral("These timelines are listed in the project but missing from the project file:\n  %1")
                       .arg(timelineId);
        } else {
            // The first segment of the first label loses its id key, so loading must give it a new
            // id.
            steps = {{"rename", entry, "labels.0.segments.0", "id", "id_"}};
            told = QStringLiteral("In these timelines, labels, segments, utterances or segment groups without a "
                                  "usable id were given new ids:\n  %1")
                       .arg(timelineId);
        }
        QString errors;
        QVERIFY2(ZKTest::editProjectFile(path, steps, &errors), qPrintable(errors));
        // A copy of the file as it will be opened, to compare with the file after Save.
        QVERIFY(QFile::copy(path, original));

        KEMainWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            ZKModalResponder script;
            script.onShown = [&](QWidget *box) {
                box->adjustSize();
                const QString name = QString(damage).replace(QLatin1Char(' '), QLatin1Char('_'));
                ZKTest::grabWidget(box, QStringLiteral("damaged_by_another_") + name);
            };
            QVERIFY(window.loadProject(path));
            // Exactly the one box expected for the row's damage.
            QCOMPARE(script.messages(), QStringList{told});
        }
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));

        // Save, as the user presses it: over the file, without a word.
        {
            ZKModalResponder script;
            // onSaveProject writes over the open file as File > Save would, with no box.
            QVERIFY(window.onSaveProject());
            QCOMPARE(script.count(), 0);
        }
        // Each entry of the opened file has its fate after the save; every line must end in ":
        // bytes" or ": content", apart from the one saying that the project document lists all
        // timelines, which must appear.
        const QStringList fate = ZKTest::projectFileFate(original, path);
        QVERIFY2(fate.contains(QStringLiteral("project.json: lists all")), qPrintable(fate.join(QLatin1Char('\n'))));
        for (const QString &line : fate)
            QVERIFY2(line.endsWith(QLatin1String(": bytes")) || line.endsWith(QLatin1String(": content")) ||
                         line == QLatin1String("project.json: lists all"),
                     qPrintable(line));
        // The timeline the project no longer lists comes back as it was.
        if (damage == QLatin1String("timeline_ids renamed"))
            QVERIFY(fate.contains(entry + QStringLiteral(": bytes")));

        // Add Label adds to the timeline the project opened with to work in.
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QVERIFY(own);
        const qsizetype labels = own->labels().size();
        auto *addLabel = window.findChild<QPushButton *>(QStringLiteral("btn_addLabel"));
        QVERIFY(addLabel);
        // Once the video is open.
        QTRY_VERIFY_WITH_TIMEOUT(addLabel->isVisible() && addLabel->isEnabled(), 30000);
        QTest::mouseClick(addLabel, Qt::LeftButton);
        // The click adds exactly one label to the timeline the project opened with.
        QCOMPARE(own->labels().size(), labels + 1);
    }

    // A project edited as a named user (an offline copy of an online
    // project, or a local one with that user) whose file lost the user's
    // timeline (the list of timelines damaged, or the user's listed but
    // missing) opens with a new timeline of the user's to work in: it is the
    // drawing timeline and has the project's labels as empty rows; Add Label
    // adds to it, Save writes it, and the file opens with it again.
    void userGetsOwnTimelineAfterDamage_data()
    {
        // Rows run over an offline copy (online id 77) and a local project (-1), each with one of
        // two damages; labels is how many label rows the user's new timeline must have.
        QTest::addColumn<qint64>("onlineId");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("labels");
        // With the timeline list renamed no timeline is listed, so the new timeline has no labels
        // to take.
        QTest::newRow("offline copy, timeline_ids renamed") << qint64(77) << QStringLiteral("timeline_ids renamed") << 0;
        // Here the other two timelines stay listed, and the 4 matches the labels they share.
        QTest::newRow("offline copy, own listed timeline missing")
            << qint64(77) << QStringLiteral("own listed timeline missing") << 4;
        QTest::newRow("local project, timeline_ids renamed")
            << qint64(-1) << QStringLiteral("timeline_ids renamed") << 0;
        QTest::newRow("local project, own listed timeline missing")
            << qint64(-1) << QStringLiteral("own listed timeline missing") << 4;
    }
    void userGetsOwnTimelineAfterDamage()
    {
        QFETCH(qint64, onlineId);
        QFETCH(QString, damage);
        QFETCH(int, labels);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/user-damaged.klpr");
        const QString video = ZKTest::scratchDir() + QStringLiteral("/user-damaged-video.mkv");
        QFile::remove(path);
        QFile::remove(video);
        // The video is copied to a name of its own, so the file can embed it.
        QVERIFY(QFile::copy(m_media, video));
        // Timelines of dora (the user), anna and bob with the same four
        // labels and a segment on each, the video embedded.
        QString lostId;
        {
            ZKProject::Project project;
            project.setId(ZKProject::createId());
            project.setTitle(QStringLiteral("Shared"), false);
            project.setOnlineId(onlineId);
            project.setOwner(ZKProject::Id(QStringLiteral("anna")));
            // The owner is anna but the copy is edited as dora, who owns the first timeline.
            project.setOfflineUser(QStringLiteral("dora"));
            project.setVideoPath(video, false);
            project.setEmbeddedVideoPath(video);
            QList<ZKProject::Id> ids;
            ZKProject::Timeline *first = nullptr;
            for (const QString &owner : {QStringLiteral("dora"), QStringLiteral("anna"), QStringLiteral("bob")}) {
                auto *timeline = new ZKProject::Timeline;
                timeline->setId(ZKProject::createId());
                timeline->setOwner(ZKProject::Id(owner));
                // Only dora's timeline gets the default labels; anna's and bob's copy each label
                // by its id, so all three share the same label ids.
                if (!first) {
                    timeline->createDefaultLabels();
                    first = timeline;
                } else {
                    for (const ZKProject::Label *label : first->labels())
                        timeline->addLabel(label->id())->copyFrom(label);
                }
                project.timelines()->addTimeline(timeline, false);
                ids << timeline->id();
            }
            for (const ZKProject::Id &id : ids) {
                int serial = 0;
                // One segment per label per timeline; the serial is raised after the end is set,
                // so label 2 spans 4.0 to 5.5 s.
                for (ZKProject::Label *label : project.timelines()->timeline(id)->labels()) {
                    ZKProject::Segment *segment = label->addSegment();
                    segment->setStart(serial * 2.0);
                    segment->setEnd(serial++ * 2.0 + 1.5);
                }
            }
            project.setTimelineIds(ids);
            // dora's timeline, the one the damage takes away.
            lostId = ids.first().text();
            QVERIFY(ZKLocalFileStorage(path).save(&project, false));
        }
        QList<QStringList> steps;
        QString told;
        if (damage == QLatin1String("timeline_ids renamed")) {
            steps = {{"rename", "project.json", "", "timeline_ids", "timeline_idz"}};
            // Only the start of the message is checked, because the unlisted timelines that follow
            // it are not checked in any order.
            told = QStringLiteral("These timelines are in the project file but not listed in the project");
        } else {
            steps = {{"remove", ZKLocalFileStorage::timelineEntryName(lostId)}};
            // The removed timeline is the only one listed as missing, so the whole line is known.
            told = QStringLiteral("These timelines are listed in the project but missing from the project file:\n  ")
                   + lostId;
        }
        QString errors;
        QVERIFY2(ZKTest::editProjectFile(path, steps, &errors), qPrintable(errors));

        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            ZKModalResponder script;
            QVERIFY(window.loadProject(path));
            // Exactly one box, starting with the row's text.
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.messages().value(0).startsWith(told), qPrintable(script.messages().join(QLatin1Char('\n'))));
        }
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        ZKProject::State *state = window.project()->state();
        QCOMPARE(state->activeUser(), QStringLiteral("dora"));
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QVERIFY(own);
        // The user's new timeline is dora's, with a new id, listed in the project and used for
        // drawing.
        QCOMPARE(own->owner().text(), QStringLiteral("dora"));
        QVERIFY(own->id().text() != lostId);
        QVERIFY(window.project()->timelineIds().contains(own->id()));
        QCOMPARE(state->activeDrawingTimeline(), own->id().text());
        QCOMPARE(int(own->labels().size()), labels);
        // In an offline copy only the user's own timeline is shown: whether
        // the user may see the others' is not known until it is opened online.
        QCOMPARE(state->displayedTimelineUsers(), onlineId != -1 ? QStringList{"dora"} : QStringList{});
        // The new timeline must not count as an unsaved change on its own.
        QVERIFY(!window.hasUnsavedChanges());
        auto *view = window.findChild<ZKTimelineWidget *>();
        // The view's rows follow the labels a little later, hence the polling.
        QTRY_COMPARE(int(view->labelIds().size()), labels);

        // Add Label adds to the user's timeline, which gets a row for it.
        auto *addLabel = window.findChild<QPushButton *>(QStringLiteral("btn_addLabel"));
        QVERIFY(addLabel);
        // Usable only once the video is open, up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(addLabel->isVisible() && addLabel->isEnabled(), 30000);
        QTest::mouseClick(addLabel, Qt::LeftButton);
        QCOMPARE(int(own->labels().size()), labels + 1);
        // The new label gets a row in the view as well as in the timeline, and the project becomes
        // unsaved.
        QTRY_COMPARE(int(view->labelIds().size()), labels + 1);
        QVERIFY(window.hasUnsavedChanges());
        ZKTest::grabWidget(&window, QStringLiteral("kemainwindow_user_timeline_after_damage"));

        // Save, as the user presses it: over the file, without a word.
        {
            ZKModalResponder script;
            // Saving over the file shows no box.
            QVERIFY(window.onSaveProject());
            QCOMPARE(script.count(), 0);
        }
        ZKProject::Project again;
        QVERIFY(readProject(path, &again));
        // A freshly read project has its offline user set as the active user, so
        // currentUserTimeline finds dora's timeline as the window did.
        again.state()->setActiveUser(again.offlineUser());
        const ZKProject::Timeline *reread = again.timelines()->currentUserTimeline();
        QVERIFY(reread);
        // The timeline saved is the new one, with the added label.
        QCOMPARE(reread->id(), own->id());
        QCOMPARE(int(reread->labels().size()), labels + 1);
    }

    void openFileTakesOnlyOtherProjectFiles()
    {
        // An upper-case extension, which openFile still takes as a project file.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/open-once.KLPR");
        {
            KEMainWindow writer;
            makeProject(writer, QStringLiteral("Once"));
            QVERIFY(writer.saveProject(path));
        }
        KEMainWindow window;
        // Counts the loads that actually start.
        QSignalSpy waits(window.waitWidget(), &ZKWaitWidget::waitStarted);
        // The video is not a project file: openFile returns false and no load starts.
        QVERIFY(!window.openFile(m_media));
        QCOMPARE(waits.count(), 0);
        QVERIFY(window.openFile(path));
        QCOMPARE(window.project()->title(), QStringLiteral("Once"));
        QCOMPARE(waits.count(), 1);
        // The open project by another spelling of its path: nothing happens.
        QVERIFY(!window.openFile(QFileInfo(path).absolutePath() + QStringLiteral("/./open-once.KLPR")));
        QCOMPARE(waits.count(), 1);
        // Loading it directly opens it again.
        QVERIFY(window.loadProject(path));
        QCOMPARE(waits.count(), 2);
    }

    // A project opened through File > Open Project, or a new one, starts
    // with transcribing off, and the next "Enable Transcribing" turns
    // looping on again, whatever the project before left.
    void transcribingStartsOverWithAnotherProject_data()
    {
        // Two workflows, each with transcribing left on or off by the project before.
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<bool>("transcribing");
        for (const char *workflow : {"open", "new"}) {
            QTest::addRow("%s, transcribing on", workflow) << workflow << true;
            QTest::addRow("%s, transcribing off", workflow) << workflow << false;
        }
    }
    void transcribingStartsOverWithAnotherProject()
    {
        QFETCH(QString, workflow);
        QFETCH(bool, transcribing);
        // Removed so showWithSavedProjects writes it fresh.
        const QString other = ZKTest::scratchDir() + QStringLiteral("/transcribing-other.klpr");
        QFile::remove(other);

        KEMainWindow window;
        showWithSavedProjects(window, other);
        // The helper's failed checks only leave the helper, so the test stops here.
        if (QTest::currentTestFailed())
            return;

        auto *panel = window.findChild<ZKTranscriptionControl *>();
        QVERIFY(panel);
        auto *transcribingBox = panel->findChild<QCheckBox *>(QStringLiteral("chb_enableTranscribing"));
        auto *loopBox = panel->findChild<QCheckBox *>(QStringLiteral("chb_loopEnabled"));
        QAction *transcribingAction = ZKActions::action(ZKActions::EnableTranscribing);
        QAction *loopAction = ZKActions::action(ZKActions::EnableLooping);
        // Once the video is open.
        QTRY_VERIFY_WITH_TIMEOUT(transcribingBox->isVisible() && transcribingBox->isEnabled(), 30000);
        // The user turns transcribing on (looping comes on with it) and looping off.
        QTest::mouseClick(transcribingBox, Qt::LeftButton);
        QVERIFY(transcribingAction->isChecked());
        QVERIFY(loopAction->isChecked());
        QTest::mouseClick(loopBox, Qt::LeftButton);
        QVERIFY(!loopAction->isChecked());
        if (!transcribing) {
            // Off again: the panel remembers looping as off.
            QTest::mouseClick(transcribingBox, Qt::LeftButton);
            QVERIFY(!transcribingAction->isChecked());
        }

        ZKModalResponder script;
        // filePath answers the open dialog; otherDialog answers the New project dialog with the
        // same video and the title "Next".
        script.filePath = other;
        // The new project plays the same video.
        script.otherDialog = [this](QWidget *modal) {
            modal->findChild<PWFileInput *>(QStringLiteral("mw_videofile"))->setFilename(m_media);
            // The title answer is built and applied at once to the same dialog, after the video is
            // set.
            newProjectTitled(QStringLiteral("Next"))(modal);
        };
        if (workflow == QLatin1String("open"))
            ZKActions::action(ZKActions::OpenProject)->trigger();
        else
            ZKActions::action(ZKActions::NewProject)->trigger();
        QCOMPARE(window.project()->title(), workflow == QLatin1String("open") ? QStringLiteral("Other")
                                                                              : QStringLiteral("Next"));
        // "Before" was marked saved, so no question and no other box appears.
        QCOMPARE(script.messages(), QStringList());

        QVERIFY(!transcribingAction->isChecked());
        QVERIFY(!transcribingBox->isChecked());
        // While transcribing is off, no new utterance can be started.
        QVERIFY(!ZKActions::action(ZKActions::StartNewUtterance)->isEnabled());
        QVERIFY(!loopAction->isChecked());
        // The next "Enable Transcribing" turns looping on.
        QTRY_VERIFY_WITH_TIMEOUT(transcribingBox->isVisible() && transcribingBox->isEnabled(), 30000);
        // Transcribing turned on again brings looping back, although the user had turned it off
        // before.
        QTest::mouseClick(transcribingBox, Qt::LeftButton);
        QVERIFY(transcribingAction->isChecked());
        QVERIFY(loopAction->isChecked());
        QVERIFY(ZKActions::action(ZKActions::StartNewUtterance)->isEnabled());
    }

    // Paused with looping on, File > Open Project of another project: the
    // other project starts at its own beginning with looping off; the
    // player is never sent to the loop of the project before.
    void openingAnotherProjectLeavesTheLoopBehind()
    {
        const QString other = ZKTest::scratchDir() + QStringLiteral("/loop-other.klpr");
        QFile::remove(other);

        KEMainWindow window;
        showWithSavedProjects(window, other);
        if (QTest::currentTestFailed())
            return;

        auto *panel = window.findChild<ZKTranscriptionControl *>();
        QVERIFY(panel);
        auto *transcribingBox = panel->findChild<QCheckBox *>(QStringLiteral("chb_enableTranscribing"));
        QAction *loopAction = ZKActions::action(ZKActions::EnableLooping);
        ZKVideoPlayer *player = window.player();
        ZKProject::State *state = window.project()->state();
        // The box is usable and the player decoding, each within 30 s, before the loop is set up.
        QTRY_VERIFY_WITH_TIMEOUT(transcribingBox->isVisible() && transcribingBox->isEnabled(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding() && state->mediaDuration() > 0.0, 30000);
        // Transcribing on brings looping on; the loop goes forward to 3.5 s
        // (as its forward button moves it) and the player is paused there.
        QTest::mouseClick(transcribingBox, Qt::LeftButton);
        QVERIFY(loopAction->isChecked());
        QVERIFY(state->isLoopEnabled());
        // The playing player takes the loop over at the window's next tick.
        QTRY_VERIFY_WITH_TIMEOUT(player->isLoopEnabled(), 10000);
        // The loop start is set first, then the player is paused and sent to the same 3.5 s.
        state->setLoopStart(3.5);
        player->setPaused(true);
        player->seekTo(3.5);
        // Settled within 0.15 s of 3.5, not busy, paused and no longer pausing after the seek,
        // with the player's loop at 3.5, so the old loop is fully in force before the other
        // project opens.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->position() - 3.5) < 0.15 && !player->isBusy(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused() && !player->isPausingAfterSeek(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player->isLoopEnabled() && player->loopStart() == 3.5, 5000);

        // Created just before the open, so only seeks from the open onwards are recorded; it lasts
        // until the end of the test.
        SeekRecorder recorder;
        ZKModalResponder script;
        script.filePath = other;
        ZKActions::action(ZKActions::OpenProject)->trigger();
        QCOMPARE(window.project()->title(), QStringLiteral("Other"));
        QCOMPARE(script.messages(), QStringList());

        // Right after the open, looping is off everywhere and the loop start is back at 0.
        QVERIFY(!loopAction->isChecked());
        QVERIFY(!state->isLoopEnabled());
        QCOMPARE(state->loopStart(), 0.0);
        QVERIFY(!player->isLoopEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(player->isDecoding() && state->mediaDuration() > 0.0, 30000);
        // Some ticks of the window's update timer (100 ms each), which moves
        // a paused player into the loop.
        QTest::qWait(1500);
        QVERIFY(!loopAction->isChecked());
        QVERIFY(!state->isLoopEnabled());
        QVERIFY(!player->isLoopEnabled());
        // Every recorded seek stays below 0.5 s, far from the old loop at 3.5 s.
        for (const double seek : recorder.seeks())
            QVERIFY2(seek < 0.5, qPrintable(QStringLiteral("seek to %1").arg(seek)));
        // From the new project's start: not yet at the old loop.
        QVERIFY2(player->position() < 3.0, qPrintable(QString::number(player->position())));
    }

    // Save As offers the title as the name; "playground" typed is written as
    // "playground.klpr", which File > Open Project then lists.
    void saveAsAddsTheExtension_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("offered");
        QTest::newRow("title") << "Playground" << "Playground.klpr";
        // Each character a file name cannot take becomes "_": "3/4" gives "3_4", the colon gives
        // "_", and "\"2\"?" gives "_2__".
        QTest::newRow("title with characters no file name takes")
            << "Interview 3/4: day \"2\"?" << "Interview 3_4_ day _2__.klpr";
    }
    void saveAsAddsTheExtension()
    {
        QFETCH(QString, title);
        QFETCH(QString, offered);
        // A folder per row from its data tag, emptied first; the open dialog's listing at the end
        // depends on the dialogs starting here.
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/save-as-") + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString filter = QStringLiteral("Kelvane Project Files (*.klpr)");
        setDialogPath(filter, folder);

        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, title);

        QString shown;
        {
            // The offered name is read, then replaced by typing, as a user would: select all,
            // delete, type "playground", Return.
            ZKModalAnswer answer([&](QWidget *modal) {
                auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                shown = edit->text();
                edit->setFocus();
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, QStringLiteral("playground"));
                QTest::keyClick(edit, Qt::Key_Return);
            });
            ZKActions::action(ZKActions::SaveProjectAs)->trigger();
            // Exactly one modal, the save dialog.
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(shown, offered);
        const QString written = folder + QStringLiteral("/playground.klpr");
        QCOMPARE(window.projectFilePath(), written);
        QVERIFY(QFileInfo::exists(written));
        // The file gets the extension and nothing is written under the bare name.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/playground")));

        // Saved again under another name: the open file's name is offered.
        {
            ZKModalAnswer answer([&](QWidget *modal) {
                shown = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                // The second Save As is only looked at and then rejected, so nothing is saved
                // again.
                static_cast<QDialog *>(modal)->reject();
            });
            ZKActions::action(ZKActions::SaveProjectAs)->trigger();
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(shown, QStringLiteral("playground.klpr"));

        // The open dialog, filtered to project files, lists it.
        QStringList listed;
        {
            ZKModalAnswer answer([&](QWidget *modal) {
                auto *list = modal->findChild<QListView *>(QStringLiteral("listView"));
                (void)QTest::qWaitFor([&] {
                    listed.clear();
                    const QAbstractItemModel *model = list->model();
                    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
                        listed << model->index(row, 0, list->rootIndex()).data().toString();
                    return !listed.isEmpty();
                }, 10000);
                static_cast<QDialog *>(modal)->reject();
            });
            ZKActions::action(ZKActions::OpenProject)->trigger();
            QCOMPARE(answer.count(), 1);
        }
        // Only the project file is listed, so the filter applies.
        QCOMPARE(listed, QStringList{QStringLiteral("playground.klpr")});
    }

    // A save that cannot be written (the disk refuses it, or the folder is
    // read-only), by File > Save Project and by Save As: the box names the
    // reason and the path; the file on disk stays byte for byte, Save As
    // leaves nothing at the new name, and the project stays unsaved at its
    // file: the title keeps it, the recent projects do not take the failed
    // path, and closing still asks.
    void failedSaveKeepsTheProjectUnsaved_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("reason");
        // Two actions times two refusals give four rows; the reasons are the system's texts for a
        // file too large and a denied permission.
        for (const int action : {int(ZKActions::SaveProject), int(ZKActions::SaveProjectAs)}) {
            const char *name = action == ZKActions::SaveProject ? "save" : "save as";
            QTest::addRow("%s: the disk refuses", name) << action << "limit" << "File too large";
            QTest::addRow("%s: read-only folder", name) << action << "read-only" << "Permission denied";
        }
    }
    void failedSaveKeepsTheProjectUnsaved()
    {
        QFETCH(int, action);
        QFETCH(QString, refusal);
        QFETCH(QString, reason);
        // Runs of non-word characters in the tag become "-": "save as: the disk refuses" gives
        // "save-as-the-disk-refuses".
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/failed-save-")
                               + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString base = folder + QStringLiteral("/base.klpr");
        const QString renamed = folder + QStringLiteral("/renamed.klpr");
        // Save writes over base.klpr; Save As writes to renamed.klpr, the path the responder gives
        // its dialog.
        const QString target = action == ZKActions::SaveProject ? base : renamed;

        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, QStringLiteral("Base"));
        // Saved once, then changed, so the project has a file and unsaved changes when the save is
        // refused.
        QVERIFY(window.saveProject(base));
        window.project()->setDescription(QStringLiteral("changed"));
        QVERIFY(window.hasUnsavedChanges());
        QByteArray before;
        QVERIFY(readFile(base, before));
        const QString title = window.windowTitle();
        QVERIFY(title.contains(QStringLiteral("base.klpr")));
        // The title and recent projects before the failure, to show the failure leaves both as
        // they were.
        const QStringList recent = window.settings()->recentProjects.recentProjects;
        QCOMPARE(recent.last(), QDir::toNativeSeparators(base));

        QStringList messages;
        {
            ZKModalResponder script;
            script.filePath = renamed;
            if (refusal == QLatin1String("read-only")) {
                // Owner read and search only: the folder can be entered but nothing can be written
                // in it.
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
                // Write permission comes back at the end of this block, even when a check fails,
                // so later steps can write and remove the folder.
                const auto restore = qScopeGuard([&] {
                    QFile::setPermissions(folder,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                });
                ZKTest::PermissionChecks checks;
                // The row fails at once when the checks are not active, rather than passing
                // without a refusal.
                QVERIFY(checks.isActive());
                ZKActions::action(action)->trigger();
            } else {
                ZKTest::WriteLimit full(0);
                // Likewise the limit must be active, or the save would not be refused.
                QVERIFY(full.isActive());
                ZKActions::action(action)->trigger();
            }
            // Copied while the responder still lives.
            messages = script.messages();
        }
        // One box, naming the native path of the file that could not be written and the reason.
        QCOMPARE(messages, QStringList{QStringLiteral("Failed to save project\n\nThe project file could not be "
                                                      "written:\n  %1\nReason: %2")
                                           .arg(QDir::toNativeSeparators(target), reason)});
        QByteArray after;
        QVERIFY(readFile(base, after));
        // The file on disk keeps every byte it had before.
        QCOMPARE(after, before);
        // The folder holds only base.klpr, hidden entries included: no leftover file under any
        // other name.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("base.klpr")});
        // The project stays unsaved at base.klpr, with the same title and recent projects.
        QVERIFY(window.hasUnsavedChanges());
        QCOMPARE(window.projectFilePath(), base);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.settings()->recentProjects.recentProjects, recent);

        // Closing asks about the changes; Cancel keeps the window.
        {
            ZKModalResponder script;
            script.messageButton = QMessageBox::Cancel;
            // Closing asks the question, and Cancel keeps the window open.
            QVERIFY(!window.close());
            QCOMPARE(script.messages(), QStringList{kQuestion});
        }
        QVERIFY(window.isVisible());

        // Saved again where it can be written, it is saved.
        QVERIFY(window.saveProject(target));
        QVERIFY(!window.hasUnsavedChanges());
        QCOMPARE(window.projectFilePath(), target);
    }

    // A project file named relative to the working folder, as on the command
    // line, is opened, kept and remembered by its absolute path: the recent
    // projects list it once, beside the same file opened by its absolute
    // path, and the entry opens it from any working folder.
    void relativePathIsRememberedAbsolute()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/relative");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/p")));
        const QString absolute = folder + QStringLiteral("/p/base.klpr");
        const QString native = QDir::toNativeSeparators(absolute);
        const QString working = QDir::currentPath();
        // The working folder is put back when the test ends, even when a check fails.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(working); });

        KEMainWindow window;
        // Cleared so the recent projects can be compared as a whole.
        window.settings()->recentProjects.recentProjects.clear();
        QVERIFY(QDir::setCurrent(folder));
        makeProject(window, QStringLiteral("Base"));
        // Saved as named relative to the working folder.
        QVERIFY(window.saveProject(QStringLiteral("p/base.klpr")));
        QVERIFY(QFileInfo::exists(absolute));
        QCOMPARE(window.projectFilePath(), absolute);
        QCOMPARE(window.settings()->recentProjects.recentProjects, QStringList{native});
        // Closed without a question, so the next open starts clean.
        window.onCloseProject(false);

        // Opened as the command line names it, then by its absolute path.
        QVERIFY(window.openFile(QStringLiteral("p/base.klpr")));
        QCOMPARE(window.projectFilePath(), absolute);
        QCOMPARE(window.settings()->recentProjects.recentProjects, QStringList{native});
        // The same file by its absolute path is the open file, so openFile refuses it.
        QVERIFY(!window.openFile(absolute));
        // loadProject with a roundabout spelling opens it again, still under the absolute path and
        // without a second recent entry.
        QVERIFY(window.loadProject(QStringLiteral("./p/../p/base.klpr")));
        QCOMPARE(window.projectFilePath(), absolute);
        QVERIFY(window.loadProject(absolute));
        QCOMPARE(window.settings()->recentProjects.recentProjects, QStringList{native});
        window.onCloseProject(false);

        // From another working folder the menu entry opens it.
        QVERIFY(QDir::setCurrent(ZKTest::scratchDir()));
        QMenu *menu = window.recentProjectsMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("1. ") + native);
        ZKModalResponder script;
        menu->actions().first()->trigger();
        QCOMPARE(script.messages(), QStringList());
        QCOMPARE(window.project()->title(), QStringLiteral("Base"));
        QCOMPARE(window.projectFilePath(), absolute);
    }

    void recentProjectsMenu()
    {
        const QString folder = ZKTest::scratchDir();
        KEMainWindow window;
        // Cleared so the menu shows only what this test adds.
        window.settings()->recentProjects.recentProjects.clear();
        const QString first = folder + QStringLiteral("/recent-first.klpr");
        const QString second = folder + QStringLiteral("/recent-second.klpr");
        makeProject(window, QStringLiteral("First"));
        QVERIFY(window.saveProject(first));
        makeProject(window, QStringLiteral("Second"));
        QVERIFY(window.saveProject(second));

        QMenu *menu = window.recentProjectsMenu();
        QStringList texts;
        for (QAction *entry : menu->actions())
            texts << entry->text();
        // Newest first, numbered from 1, each with the native path.
        QCOMPARE(texts, (QStringList{QStringLiteral("1. ") + QDir::toNativeSeparators(second),
                                     QStringLiteral("2. ") + QDir::toNativeSeparators(first)}));
        // The action's data holds the native path it opens.
        QCOMPARE(menu->actions().at(1)->data().toString(), QDir::toNativeSeparators(first));

        // The second entry opens the older project.
        menu->actions().at(1)->trigger();
        QCOMPARE(window.project()->title(), QStringLiteral("First"));
        QCOMPARE(window.projectFilePath(), first);
        // Pending deferred deletions are delivered before the menu is read, so only the rebuilt
        // entries remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The project just opened moves to the top.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("1. ") + QDir::toNativeSeparators(first));

        // At most ten, newest first.
        for (int i = 0; i < 12; ++i)
            window.settings()->recentProjects.addProject(folder + QStringLiteral("/many-%1.klpr").arg(i));
        window.updateRecentProjectsMenu();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(menu->actions().size(), 10);
        for (int n = 1; n <= 10; ++n) {
            const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/many-%1.klpr").arg(12 - n));
            QCOMPARE(menu->actions().at(n - 1)->text(), QStringLiteral("%1. %2").arg(n).arg(path));
        }
    }

    void undoAndRedoAtTheEnds()
    {
        KEMainWindow window;
        makeProject(window, QStringLiteral("History"));
        ZKProjectHistory *history = window.history();
        // One snapshot of the project as it is: index 0.
        history->clear();
        history->addSnapshotIfNeeded();
        QCOMPARE(history->count(), 1);

        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        ZKProject::Label *added = own->addLabel();
        added->setName(QStringLiteral("Added"));
        const QString labelId = added->id().text();
        history->addSnapshotIfNeeded();
        // The second snapshot adds nothing, as the project did not change between the two calls:
        // two snapshots in all, at index 1.
        history->addSnapshotIfNeeded();
        QCOMPARE(history->count(), 2);
        QCOMPARE(history->currentIndex(), 1);
        QVERIFY(ZKActions::action(ZKActions::Undo)->isEnabled());
        QVERIFY(!ZKActions::action(ZKActions::Redo)->isEnabled());

        QSignalSpy restored(history, &ZKProjectHistory::snapshotRestored);
        // Redo at the last snapshot restores that snapshot again.
        ZKActions::action(ZKActions::Redo)->setEnabled(true);
        ZKActions::action(ZKActions::Redo)->trigger();
        // Redo at the end restores the last snapshot again: one restore, the index stays at 1, the
        // label stays.
        QCOMPARE(restored.count(), 1);
        QCOMPARE(history->currentIndex(), 1);
        QVERIFY(own->label(labelId));

        // Undo goes back to index 0 without the label; Undo is then disabled and Redo enabled.
        ZKActions::action(ZKActions::Undo)->trigger();
        QCOMPARE(restored.count(), 2);
        QCOMPARE(history->currentIndex(), 0);
        QVERIFY(!own->label(labelId));
        QVERIFY(!ZKActions::action(ZKActions::Undo)->isEnabled());
        QVERIFY(ZKActions::action(ZKActions::Redo)->isEnabled());

        // Undo at the first snapshot restores it again.
        window.undo();
        QCOMPARE(restored.count(), 3);
        QCOMPARE(history->currentIndex(), 0);
        QVERIFY(!own->label(labelId));

        window.redo();
        QCOMPARE(history->currentIndex(), 1);
        QVERIFY(own->label(labelId));
    }

    void clearTimelineAndTranscript()
    {
        KEMainWindow window;
        makeProject(window, QStringLiteral("Clear"));
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QVERIFY(!own->labels().isEmpty());
        // A segment and two utterances, so both kinds of clearing have something to remove.
        own->labels().first()->addSegment()->setEnd(3.0);
        own->addUtterance()->setStart(1.0);
        own->addUtterance()->setStart(2.0);

        // Without a timeline of the current user nothing is cleared.
        window.project()->state()->setActiveUser(QStringLiteral("zed"));
        window.onResetTimelineTriggered();
        window.onResetTranscriptTriggered();
        QCOMPARE(own->utterances().size(), 2);
        QVERIFY(!own->labels().isEmpty());
        // Back to the empty user, whose timeline the clearing actions act on.
        window.project()->state()->setActiveUser(QString());

        QVERIFY(ZKActions::action(ZKActions::ClearTimeline)->isEnabled());
        // Clearing the timeline removes every label but leaves the utterances.
        ZKActions::action(ZKActions::ClearTimeline)->trigger();
        QVERIFY(own->labels().isEmpty());
        QCOMPARE(own->utterances().size(), 2);

        QSignalSpy utterances(own, &ZKProject::Timeline::utterancesChanged);
        // Clearing the transcript removes both utterances with a single change signal, not one per
        // utterance.
        ZKActions::action(ZKActions::ClearTranscript)->trigger();
        QVERIFY(own->utterances().isEmpty());
        QCOMPARE(utterances.count(), 1);
    }

    void projectDetails_data()
    {
        // Rows give the online id (-1 for local), the owner, the session user and the buttons the
        // details dialog must show.
        QTest::addColumn<qint64>("onlineId");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("buttons");

        QTest::newRow("local") << qint64(-1) << "" << "bob" << QStringList{"OK", "Cancel"};
        // The owner "Bob" with the user "bob" counts as the user's own project: the dialog can be
        // edited.
        QTest::newRow("online, own") << qint64(5) << "Bob" << "bob" << QStringList{"OK", "Cancel"};
        // Another owner's online project shows only Close.
        QTest::newRow("online, another owner") << qint64(5) << "alice" << "bob" << QStringList{"Close"};
    }

    void projectDetails()
    {
        QFETCH(qint64, onlineId);
        QFETCH(QString, owner);
        QFETCH(QString, user);
        QFETCH(QStringList, buttons);

        KEMainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        makeProject(window, QStringLiteral("Details"));
        window.project()->setOnlineId(onlineId);
        window.project()->setOwner(ZKProject::Id(owner));
        window.session()->setUser(user);

        QStringList shown;
        bool overlayUp = false;
        bool windowEnabled = false;
        ZKModalResponder script;
        // Records whether the overlay was up and the window enabled while the dialog is shown, and
        // the visible button texts without their "&" marks.
        script.otherDialog = [&](QWidget *modal) {
            overlayUp = window.waitWidget()->isActive();
            windowEnabled = window.isEnabled();
            const auto *box = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            for (QAbstractButton *button : box->buttons()) {
                if (button->isVisibleTo(modal))
                    shown << button->text().remove(QLatin1Char('&'));
            }
            auto *title = modal->findChild<QLineEdit *>(QStringLiteral("le_title"));
            // An editable title is renamed and confirmed; a read-only one is dismissed.
            if (!title->isReadOnly()) {
                title->setText(QStringLiteral("Renamed"));
                box->button(QDialogButtonBox::Ok)->click();
            } else {
                static_cast<QDialog *>(modal)->reject();
            }
        };
        ZKActions::action(ZKActions::ProjectDetails)->trigger();
        // Exactly one modal, the Project Details dialog.
        QCOMPARE(script.count(), 1);
        QCOMPARE(script.seen().first(), QStringLiteral("ZKProjectDlg: Project Details"));
        // Both lists are sorted, so the button order does not matter.
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
        // The overlay is up while the dialog is shown, yet the window stays enabled; afterwards
        // the overlay is down.
        QVERIFY(overlayUp);
        QVERIFY(windowEnabled);
        QVERIFY(!window.waitWidget()->isActive());
        // The title changes only where the dialog could be edited.
        QCOMPARE(window.project()->title(),
                 buttons.size() == 1 ? QStringLiteral("Details") : QStringLiteral("Renamed"));
    }
};

// QTEST_MAIN creates the widget application itself before the tests run.
QTEST_MAIN(TestKEMainWindowProject)
#include "tst_kemainwindowproject.moc"
