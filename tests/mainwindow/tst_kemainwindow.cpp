/*
 * Exercises the main window through its public surface: the menu bar, the stacked pages, the
 * global action registry, the session and the project. Each test slot builds its own window,
 * drives the project or session, then reads back menus, enabled action ids, pages and widget
 * states. The helpers flatten the menu bar into text lines so a whole tree compares in one step
 * against a list built from space-separated ids. The action registry is reached through static
 * calls, so its actions outlive any single window. The language tests switch the translation and
 * set it back to English at the end so the later tests see English texts.
 */
#include <QtTest>
#include <QDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include "kemainwindow.h"
#include "zkmodalresponder.h"
#include "pwlog.h"
#include "pwlogwidget.h"
#include "zkactions.h"
#include "zkactionbutton.h"
#include "zkdrawcontrol.h"
#include "zktimelinecontrol.h"
#include "zklanguage.h"
#include "zklogstream.h"
#include "zkmodalanswer.h"
#include "zkreportdialog.h"
#include "zksession.h"
#include "zktestutils.h"


namespace {

// The menu tree: a title line per menu, then one line per entry: the action
// id, "-" for a separator, ">" and the title for a submenu (its entries below,
// indented once more).
void serialiseMenu(const QMenu *menu, const QString &indent, QStringList &lines)
{
    // Only the direct entries are listed; a submenu adds one line with its title, and its own
    // entries are not walked.
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : entries) {
        if (entry->isSeparator()) {
            lines << indent + QLatin1Char('-');
        } else if (entry->menu()) {
            lines << indent + QLatin1Char('>') + entry->menu()->title();
        } else if (auto *action = qobject_cast<ZKActions::Action *>(entry)) {
            // Registry actions print their numeric id, so a translation leaves these lines
            // unchanged and only titles differ between languages.
            lines << indent + QString::number(action->id);
        } else {
            // Any other action is marked with "?" plus its text, so a stray plain QAction makes
            // the comparison fail visibly instead of vanishing.
            lines << indent + QLatin1Char('?') + entry->text();
        }
    }
}

// Each menu bar entry is expected to carry a menu; its title line is unindented and its entries
// are indented by two spaces.
QStringList menuTree(KEMainWindow &window)
{
    QStringList lines;
    const QList<QAction *> menus = window.menuBar()->actions();
    for (QAction *top : menus) {
        lines << top->menu()->title();
        serialiseMenu(top->menu(), QStringLiteral("  "), lines);
    }
    return lines;
}

// Mirrors menuTree's output. The index passed to titles.at() must match the position in
// kEnglishTitles and kGermanTitles, so both lists need the same order.
QStringList expectedTree(const QStringList &titles)
{
    // Titles in order: File, Recent projects, Online, Edit, View, Timeline,
    // Transcript, Playback, Playback Source, Available Drawings, Tools, Help.
    QStringList lines;
    // Splits a spec on single spaces and emits one indented line per token; for example "61 62 -
    // 24" gives four lines, the third being the separator marker "-".
    const auto add = [&lines](const QString &indent, const QString &spec) {
        for (const QString &item : spec.split(QLatin1Char(' ')))
            lines << indent + item;
    };
    lines << titles.at(0);
    add(QStringLiteral("  "), QStringLiteral("35 33"));
    lines << QStringLiteral("  >") + titles.at(1);
    add(QStringLiteral("  "), QStringLiteral("34 38 36 - 13 58 25 - 26 - 37 - 18"));
    lines << titles.at(2);
    add(QStringLiteral("  "), QStringLiteral("39 40 - 41 42 55 - 56 - 43 45 44"));
    lines << titles.at(3);
    add(QStringLiteral("  "), QStringLiteral("61 62 - 24"));
    lines << titles.at(4);
    add(QStringLiteral("  "), QStringLiteral("49 67 47 48 66 - 57 54 - 65 - 46"));
    lines << titles.at(5);
    add(QStringLiteral("  "), QStringLiteral("27 14 15 - 20"));
    lines << titles.at(6);
    add(QStringLiteral("  "), QStringLiteral("28 16 17 70 - 23 - 21 69 68 - 4 5 - 1 3 2 - 19"));
    lines << titles.at(7);
    add(QStringLiteral("  "), QStringLiteral("12 -"));
    // The Playback menu holds its two submenus after the first separator, and the remaining ids
    // follow them; the submenus' own entries are not part of the tree.
    lines << QStringLiteral("  >") + titles.at(8) << QStringLiteral("  >") + titles.at(9);
    add(QStringLiteral("  "), QStringLiteral("6 7 - 8 9 - 10 11 - 32"));
    lines << titles.at(10);
    add(QStringLiteral("  "), QStringLiteral("50 52 - 51 - 63 - 53"));
    lines << titles.at(11);
    add(QStringLiteral("  "), QStringLiteral("30 - 64 22"));
    return lines;
}

// Twelve titles, in the order expectedTree indexes them; index 1, 8 and 9 are submenu titles, the
// rest are menu bar titles.
const QStringList kEnglishTitles{"File",       "Recent projects", "Online",          "Edit ",
                                 "View",       "Timeline",        "Transcript",      "Playback",
                                 "Playback Source", "Available Drawings", "Tools", "Help"};
const QStringList kGermanTitles{"Datei",      "Zuletzt geöffnete Projekte", "Online",     "Bearbeiten ",
                                "Ansicht",    "Zeitleiste",                 "Transkript", "Wiedergabe",
                                "Wiedergabequelle", "Verfügbare Zeichnungen", "Werkzeuge", "Hilfe"};

// Returns the first direct submenu of the topIndex-th menu bar entry whose title matches exactly,
// or nullptr; topIndex must be a valid index, because at() is not bounds-checked in release
// builds. Index 0 is the first menu and index 6 the seventh in the bar.
QMenu *submenu(KEMainWindow &window, int topIndex, const QString &title)
{
    const QMenu *top = window.menuBar()->actions().at(topIndex)->menu();
    for (QAction *entry : top->actions()) {
        if (entry->menu() && entry->menu()->title() == title)
            return entry->menu();
    }
    return nullptr;
}

// Collects the ids of every registry action that reports itself enabled; the tests compare these
// sets with literal id sets.
QSet<int> enabledActionIds()
{
    QSet<int> ids;
    for (ZKActions::Action *action : ZKActions::actions()) {
        if (action->isEnabled())
            ids.insert(action->id);
    }
    return ids;
}

// Assumes the id exists in the registry, since the returned pointer is dereferenced without a
// check.
bool enabled(int id)
{
    return ZKActions::action(id)->isEnabled();
}

QString currentPage(KEMainWindow &window)
{
    // Reads the object name of the stacked widget's current page, which the tests expect to be
    // "pgStart" or "pgWorking".
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

// Makes the window's project valid (title and id), without a project file.
void makeValid(KEMainWindow &window, const QString &title = QStringLiteral("Interview"))
{
    // Gives the project a fresh id and a title, then raises changed() by hand so the window
    // re-evaluates its page, title and action states.
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(title, false);
    emit project->changed();
}

} // namespace

// Each slot is one test case run by QTest in declaration order; data slots with the _data suffix
// feed the rows of the slot with the same name.
class TestKEMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void logWindowIsAReceiverUntilTheWindowGoes()
    {
        // A QPointer turns null once the widget is deleted, which is how the test sees the log
        // widget go with the window.
        QPointer<PWLogWidget> logWidget;
        {
            KEMainWindow window;
            logWidget = window.logWidget();
            QVERIFY(logWidget);
            QCOMPARE(logWidget->windowTitle(), QStringLiteral("Log"));
            QVERIFY(PWLog::receivers().contains(logWidget.data()));
            QVERIFY(window.session());
        }
        // Leaving the block destroys the window; its log widget must be deleted and taken out of
        // the log's receiver list, leaving that list empty.
        QVERIFY(!logWidget);
        QVERIFY(PWLog::receivers().isEmpty());
    }

    void menuTreeFollowsTheActionTable()
    {
        KEMainWindow window;
        // Compares the full flattened tree, so any reordered, added or missing entry or separator
        // fails here.
        QCOMPARE(menuTree(window), expectedTree(kEnglishTitles));
        // Every entry is the registry's own action.
        for (QAction *top : window.menuBar()->actions()) {
            for (QAction *entry : top->menu()->actions()) {
                if (auto *action = qobject_cast<ZKActions::Action *>(entry))
                    QCOMPARE(action, ZKActions::action(action->id));
            }
        }
        // The File menu is index 0 and the Playback menu index 6; both submenus must carry an
        // icon.
        for (const QString &title : {QStringLiteral("Recent projects"), QStringLiteral("Playback Source")})
            QVERIFY(!submenu(window, title == QStringLiteral("Recent projects") ? 0 : 6, title)->icon().isNull());
        QVERIFY(!submenu(window, 6, QStringLiteral("Available Drawings"))->icon().isNull());
    }

    void languageSwitchesRebuildTheMenus()
    {
        // Loads the compiled translations from the build tree; setLanguage below fails without
        // them.
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        // A project whose media file exists, so that the Playback Source menu has an entry.
        const QString media = ZKTest::scratchDir() + QStringLiteral("/not-really-media.mkv");
        {
            // The file exists but holds no media, so the Playback Source menu gets an entry while
            // the player frame cannot play it.
            QFile file(media);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no media in here");
        }
        KEMainWindow window;
        // The player frame reports the unplayable file in a message box.
        ZKModalResponder errors;
        window.project()->setVideoPath(media, false);
        makeValid(window);
        QCOMPARE(submenu(window, 6, QStringLiteral("Playback Source"))->actions().size(), 1);

        // Deletes menus already queued for deletion, so the baseline count only holds live menus.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype menusBefore = window.menuBar()->findChildren<QMenu *>().size();
        // Switching back to German after English checks that a second rebuild behaves like the
        // first.
        const QStringList languages{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Deutsch")};
        for (const QString &language : languages) {
            QVERIFY(setLanguage(language));
            // Delivers the language change events; then the deferred deletes of the replaced menus
            // run before they are counted.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const bool german = language == QStringLiteral("Deutsch");
            const QStringList &titles = german ? kGermanTitles : kEnglishTitles;
            QCOMPARE(menuTree(window), expectedTree(titles));
            QMenu *source = submenu(window, 6, titles.at(8));
            QVERIFY(source);
            QCOMPARE(source->actions().size(), 1);
            QCOMPARE(source->actions().first()->text(),
                     german ? QStringLiteral("Lokale Quelle") : QStringLiteral("Local source"));
            // The number of menus stays at the baseline after each switch, so every rebuild
            // releases the menus it replaces.
            QCOMPARE(window.menuBar()->findChildren<QMenu *>().size(), menusBefore);
            // The start page keeps its texts, translated.
            auto *start = window.findChild<QPushButton *>(QStringLiteral("btn_browseOnline"));
            QCOMPARE(start->text(), german ? QStringLiteral("Online-Projekte durchsuchen")
                                           : QStringLiteral("Browse Online Projects"));
            // The title keeps the project title in brackets after each switch.
            QVERIFY(window.windowTitle().startsWith(QStringLiteral("Kelvane 1.1.0 [Interview]")));
        }
        // Restores English so the slots that follow compare English texts.
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCoreApplication::processEvents();
    }

    void freshWindowShowsTheStartPage()
    {
        KEMainWindow window;
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
        // The invalid-project set; Logout is in it but hidden while logged
        // out, and a hidden action reports itself disabled.
        const QSet<int> expected{33, 35, 57, 54, 46, 18, 24, 32, 39, 22, 30, 64, 51, 63};
        // With no valid project only this set is on; the hidden Logout action counts as disabled.
        QCOMPARE(enabledActionIds(), expected);
        QVERIFY(ZKActions::action(ZKActions::Login)->isVisible());
        QVERIFY(!ZKActions::action(ZKActions::Logout)->isVisible());
        // Setting a session id is enough to count as logged in: the set swaps 39 for 40 and gains
        // 43, 55 and 56.
        window.session()->setSessid(QStringLiteral("s-1"));
        QCOMPARE(enabledActionIds(), (QSet<int>{33, 35, 57, 54, 46, 18, 24, 32, 40, 22, 30, 64, 51, 63, 43, 55, 56}));
        QVERIFY(!ZKActions::action(ZKActions::Login)->isVisible());
        // Clearing the session id brings back exactly the logged-out set.
        window.session()->clearSessid();
        QCOMPARE(enabledActionIds(), expected);
        // Without a valid project the title is the bare application name and version, with no
        // brackets.
        QCOMPARE(window.windowTitle(), QStringLiteral("Kelvane 1.1.0"));
        // The start buttons are bound to their actions and keep their texts.
        auto *newProject = window.findChild<ZKActionButton *>(QStringLiteral("btn_newProject"));
        QCOMPARE(newProject->action(), ZKActions::action(ZKActions::NewProject));
        QVERIFY(!newProject->useActionIcon());
        auto *openProject = window.findChild<ZKActionButton *>(QStringLiteral("btn_openProject"));
        QCOMPARE(openProject->action(), ZKActions::action(ZKActions::OpenProject));
        // The browse button is not bound to an action, yet its text still follows the language.
        QCOMPARE(window.findChild<ZKActionButton *>(QStringLiteral("btn_browseOnline"))->action(), nullptr);
        QVERIFY(!ZKActions::action(ZKActions::DrawingTools)->isChecked());
        // isVisibleTo checks the status bar's own flag, so it holds even though the window is
        // never shown.
        QVERIFY(!window.statusBar()->isVisibleTo(&window));
    }

    void validProjectActionRules_data()
    {
        QTest::addColumn<QString>("videoPath");
        QTest::addColumn<qint64>("onlineId");
        QTest::addColumn<int>("videoId");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("owner");
        // Expected enabled states of 13, 58, 44, 45, 50, 52, 41, 42, 43, 55, 56 (1 or 0).
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("/nowhere/clip.mp4");
        // Local rows have online id -1 and a project file. With no media, the second token (58) is
        // off; with media it is on.
        QTest::newRow("local, no media") << QString() << qint64(-1) << -1 << false << false << true << QString()
                                         << QStringLiteral("1 0 0 0 1 1 0 0 0 0 0");
        QTest::newRow("local with media") << path << qint64(-1) << -1 << false << false << true << QString()
                                          << QStringLiteral("1 1 0 0 1 1 0 0 0 0 0");
        // Logging in on a local project enables 41 and the 43, 55, 56 group, while 42 and the 44,
        // 45 pair stay off.
        QTest::newRow("local, logged in") << path << qint64(-1) << -1 << false << true << true << QString()
                                          << QStringLiteral("1 1 0 0 1 1 1 0 1 1 1");
        // A video id or an embedded video on a local project turns 50 and 52 off.
        QTest::newRow("local, online video") << path << qint64(-1) << 12 << false << false << true << QString()
                                             << QStringLiteral("1 1 0 0 0 0 0 0 0 0 0");
        QTest::newRow("local, embedded video") << path << qint64(-1) << -1 << true << false << true << QString()
                                               << QStringLiteral("1 1 0 0 0 0 0 0 0 0 0");
        // An online project with nobody logged in has all eleven tracked actions off.
        QTest::newRow("online, logged out") << path << qint64(4) << 12 << false << false << false
                                            << QStringLiteral("alice") << QStringLiteral("0 0 0 0 0 0 0 0 0 0 0");
        // The owner differs from the session user only in letter case, and 42 is still on; a
        // different owner gets 42 off.
        QTest::newRow("online, owner") << path << qint64(4) << 12 << false << true << false << QStringLiteral("ALICE")
                                       << QStringLiteral("0 0 1 1 0 0 0 1 1 1 1");
        QTest::newRow("online, other user") << path << qint64(4) << 12 << false << true << false
                                            << QStringLiteral("bob") << QStringLiteral("0 0 1 1 0 0 0 0 1 1 1");
        QTest::newRow("offline copy of own") << path << qint64(4) << 12 << false << true << true
                                             << QStringLiteral("alice") << QStringLiteral("0 0 1 1 0 0 0 0 1 1 1");
        // An online id of 0 is treated as online: 44 and 45 are on, and the window title takes the
        // online form, since only -1 counts as local.
        QTest::newRow("online id 0") << QString() << qint64(0) << -1 << false << true << false
                                     << QStringLiteral("alice") << QStringLiteral("0 0 1 1 1 1 0 1 1 1 1");
    }

    void validProjectActionRules()
    {
        QFETCH(QString, videoPath);
        QFETCH(qint64, onlineId);
        QFETCH(int, videoId);
        QFETCH(bool, embedded);
        QFETCH(bool, loggedIn);
        QFETCH(bool, withFile);
        QFETCH(QString, owner);
        QFETCH(QString, expected);

        // The user name is set whether or not the row logs in; only a session id makes the session
        // count as logged in.
        KEMainWindow window;
        window.session()->setUser(QStringLiteral("alice"));
        if (loggedIn)
            window.session()->setSessid(QStringLiteral("s-1"));
        ZKProject::Project *project = window.project();
        project->setVideoPath(videoPath, false);
        project->setOnlineId(onlineId);
        project->setVideoId(videoId, false);
        project->setOwner(owner);
        if (embedded)
            project->setEmbeddedVideoPath(QStringLiteral("/nowhere/embedded.mp4"));
        if (withFile)
            project->state()->setProjectFilePath(QStringLiteral("/nowhere/p.klpr"), false);
        // A video id without its file asks for the online copy: the login
        // (logged out) or the link, which fails without a service.
        ZKModalAnswer closeOnlineQuestions([](QWidget *modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }, 4);
        // Called last so the single changed() signal sees every property set above.
        makeValid(window);

        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        const int ids[] = {13, 58, 44, 45, 50, 52, 41, 42, 43, 55, 56};
        QStringList states;
        for (int id : ids)
            states << (enabled(id) ? QStringLiteral("1") : QStringLiteral("0"));
        // Joining the states into one string makes a failing row print all eleven states at once.
        QCOMPARE(states.join(QLatin1Char(' ')), expected);
        // Everything else is enabled, but Drawing Tools without playing media.
        // The movie export follows the clips of the movie builder: none here.
        QVERIFY(!enabled(ZKActions::ExportMovieBuilderVideo));
        // Every action outside the tracked ids and the movie export is checked against the general
        // rule below.
        for (ZKActions::Action *action : ZKActions::actions()) {
            if (std::find(std::begin(ids), std::end(ids), action->id) != std::end(ids)
                || action->id == ZKActions::ExportMovieBuilderVideo)
                continue;
            // Undo and Redo follow the history: offered when there is a step
            // to go back or forward to.
            const ZKProjectHistory *history = window.history();
            if (action->id == ZKActions::Undo) {
                // currentIndex() > 0 means there is an earlier step to go back to; a fresh history
                // leaves Undo off.
                QCOMPARE(action->isEnabled(), history->currentIndex() > 0);
                continue;
            }
            if (action->id == ZKActions::Redo) {
                // Redo is on only when the current index is below the last entry, i.e. there is a
                // later step.
                QCOMPARE(action->isEnabled(), history->currentIndex() < history->count() - 1);
                continue;
            }
            // Login and Logout: the one hidden reports itself disabled.
            const bool expectedEnabled = action->id != ZKActions::DrawingTools
                                         && action->id != (loggedIn ? ZKActions::Login : ZKActions::Logout);
            QCOMPARE(action->isEnabled(), expectedEnabled);
        }
        QCOMPARE(ZKActions::action(ZKActions::Login)->isVisible(), !loggedIn);
        QCOMPARE(ZKActions::action(ZKActions::Logout)->isVisible(), loggedIn);

        // The header shows the title and the user.
        auto *header = window.findChild<QWidget *>(QStringLiteral("mw_header"));
        // The header's project button shows the title that makeValid set.
        QCOMPARE(header->findChild<QToolButton *>(QStringLiteral("btn_project"))->text(), QStringLiteral("Interview"));
        QCOMPARE(header->findChild<QToolButton *>(QStringLiteral("btn_user"))->text(),
                 loggedIn ? QStringLiteral("alice") : QStringLiteral("Not logged in"));

        // The window title.
        const QString expectedTitle = withFile ? QStringLiteral("Kelvane 1.1.0 [Interview - p.klpr]")
                                      : onlineId != -1 ? QStringLiteral("Kelvane 1.1.0 [Online Project: Interview]")
                                                       : QStringLiteral("Kelvane 1.1.0 [Interview]");
        QCOMPARE(window.windowTitle(), expectedTitle);

        // Logging out takes the online actions away again.
        if (loggedIn) {
            // Clearing the session id must switch the online actions off again and show Login in
            // place of Logout.
            window.session()->clearSessid();
            for (int id : {41, 42, 43, 44, 45, 55, 56})
                QVERIFY(!enabled(id));
            QVERIFY(ZKActions::action(ZKActions::Login)->isVisible());
            QCOMPARE(header->findChild<QToolButton *>(QStringLiteral("btn_user"))->text(),
                     QStringLiteral("Not logged in"));
        }
    }

    void panelsWaitForMedia()
    {
        KEMainWindow window;
        window.project()->setVideoPath(QStringLiteral("/nowhere/clip.mp4"), false);
        makeValid(window);
        auto *timeline = window.findChild<QWidget *>(QStringLiteral("mw_timeline"));
        auto *transcript = window.findChild<QWidget *>(QStringLiteral("mw_transcript"));
        auto *movieBuilder = window.findChild<QWidget *>(QStringLiteral("mw_export"));
        QMenu *source = submenu(window, 6, QStringLiteral("Playback Source"));
        QMenu *drawings = submenu(window, 6, QStringLiteral("Available Drawings"));
        // A project with a video path but no known duration keeps the panels, both Playback
        // submenus and Drawing Tools disabled.
        QVERIFY(!timeline->isEnabled() && !transcript->isEnabled() && !movieBuilder->isEnabled());
        QVERIFY(!source->isEnabled() && !drawings->isEnabled());
        QVERIFY(!enabled(ZKActions::DrawingTools));

        // A positive media duration is what enables them; here it is 8.0 seconds.
        window.project()->state()->setMediaDuration(8.0);
        QVERIFY(timeline->isEnabled() && transcript->isEnabled() && movieBuilder->isEnabled());
        QVERIFY(source->isEnabled() && drawings->isEnabled());
        QVERIFY(enabled(ZKActions::DrawingTools));

        // A busy or closing state holds the refresh back.
        window.project()->state()->setBusy(true);
        // clear() and changed() while busy would normally leave the working page, but the refresh
        // is held back.
        window.project()->clear();
        emit window.project()->changed();
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        // Closing is set before busy is cleared, so dropping busy alone still does not refresh.
        window.project()->state()->setClosing(true, false);
        window.project()->state()->setBusy(false);
        QCOMPARE(currentPage(window), QStringLiteral("pgWorking"));
        // Clearing closing lets the held refresh run: the cleared project is invalid, so the start
        // page and the start action set return.
        window.project()->state()->setClosing(false);
        QCOMPARE(currentPage(window), QStringLiteral("pgStart"));
        QCOMPARE(enabledActionIds(), (QSet<int>{33, 35, 57, 54, 46, 18, 24, 32, 39, 22, 30, 64, 51, 63}));
    }

    void viewActionsShowAndHidePanes()
    {
        KEMainWindow window;
        auto *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        auto *transcript = window.findChild<QWidget *>(QStringLiteral("mw_transcript"));
        auto *movieBuilder = window.findChild<QWidget *>(QStringLiteral("mw_export"));
        auto *drawControl = window.findChild<ZKDrawControl *>(QStringLiteral("mw_drawControl"));
        makeValid(window);
        // The window must be shown and exposed for isVisible() to report the panes' real state.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(timeline->isWaveformsVisible() && timeline->isControlsVisible());
        QVERIFY(movieBuilder->isVisible());
        QVERIFY(!drawControl->isVisible());

        // With only waveforms off the labels keep the timeline open, so its height stays
        // unbounded.
        ZKActions::action(ZKActions::Waveforms)->trigger();
        QVERIFY(!timeline->isWaveformsVisible());
        QCOMPARE(timeline->maximumHeight(), QWIDGETSIZE_MAX);
        // With labels off as well, the timeline is shut by a maximum height of 0; turning labels
        // back on lifts the cap again.
        ZKActions::action(ZKActions::Labels)->trigger();
        QVERIFY(!timeline->isControlsVisible());
        QCOMPARE(timeline->maximumHeight(), 0);
        ZKActions::action(ZKActions::Labels)->trigger();
        QCOMPARE(timeline->maximumHeight(), QWIDGETSIZE_MAX);

        ZKActions::action(ZKActions::Transcript)->trigger();
        // The transcript is shut by a zero maximum width rather than hidden, and triggering again
        // restores QWIDGETSIZE_MAX.
        QCOMPARE(transcript->maximumWidth(), 0);
        ZKActions::action(ZKActions::Transcript)->trigger();
        QCOMPARE(transcript->maximumWidth(), QWIDGETSIZE_MAX);

        ZKActions::action(ZKActions::MovieBuilder)->trigger();
        QVERIFY(!movieBuilder->isVisible());

        // The draw control follows Drawing Tools; hiding it switches drawing off.
        ZKActions::action(ZKActions::DrawingTools)->setChecked(true);
        window.updateViewsState();
        QVERIFY(drawControl->isVisible());
        drawControl->setDrawingEnabled(true);
        ZKActions::action(ZKActions::DrawingTools)->setChecked(false);
        window.updateViewsState();
        QVERIFY(!drawControl->isVisible());
        // Hiding the draw control also turns its drawing mode off, even though it was switched on
        // just before.
        QVERIFY(!drawControl->isDrawingEnabled());

        ZKActions::action(ZKActions::Fullscreen)->trigger();
        // The window state change completes asynchronously, so QTRY_VERIFY polls until it shows;
        // full screen also hides the menu bar.
        QTRY_VERIFY(window.isFullScreen());
        QVERIFY(!window.menuBar()->isVisible());
        ZKActions::action(ZKActions::Fullscreen)->trigger();
        QTRY_VERIFY(!window.isFullScreen());
        QVERIFY(window.menuBar()->isVisible());
    }

    void singleInstanceMessageRaisesMinimisedWindow()
    {
        KEMainWindow window;
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        // An empty message restores a minimised window.
        window.onSingleInstanceMessage(QString());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));

        window.showMinimized();
        // A message carrying a command-line switch restores it as well.
        window.onSingleInstanceMessage(QStringLiteral("--devel"));
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }

    void openFileIgnoresWhatIsNoProject_data()
    {
        QTest::addColumn<QString>("path");
        // Covers an empty path, a video, a timeline file and a switch; none of them opens as a
        // project.
        QTest::newRow("empty") << QString();
        QTest::newRow("video") << QStringLiteral("/tmp/movie.mp4");
        QTest::newRow("timeline") << QStringLiteral("/tmp/t.kltl");
        QTest::newRow("switch") << QStringLiteral("--devel");
    }

    void openFileIgnoresWhatIsNoProject()
    {
        QFETCH(QString, path);
        KEMainWindow window;
        // openFile reports false for each row, and no dialog is expected.
        QVERIFY(!window.openFile(path));
    }

    void logWindowTitleFollowsTheLanguage()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        KEMainWindow window;
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        QCoreApplication::processEvents();
        // The log window's title is retranslated with the rest of the window after the language
        // change events are processed.
        QCOMPARE(window.logWidget()->windowTitle(), QStringLiteral("Protokoll"));
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCoreApplication::processEvents();
        QCOMPARE(window.logWidget()->windowTitle(), QStringLiteral("Log"));
    }

    void sendReportDialogShowsTheFiles()
    {
        KEMainWindow window;
        const QStringList files{QStringLiteral("/x/a-b-c-d-e/crashdump.dmp"), QStringLiteral("/x/a-b-c-d-e/crashrpt.xml")};
        QStringList shownFiles;
        QByteArray logWhileShown;
        ZKSession *shownSession = nullptr;
        // Runs when a modal shows: it reads the log file at that moment, records the dialog's
        // attachments and session, then rejects it; other modals are ignored.
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<ZKReportDialog *>(modal);
            if (!dialog)
                return;
            QFile log(ZKTest::scratchDir() + QStringLiteral("/report.log"));
            if (log.open(QIODevice::ReadOnly))
                logWhileShown = log.readAll();
            shownFiles = dialog->attachments();
            shownSession = dialog->session();
            dialog->reject();
        });
        const QString logPath = ZKTest::scratchDir() + QStringLiteral("/report.log");
        // Removes any log left by an earlier run, so the content read later comes only from this
        // test.
        QFile::remove(logPath);
        QVERIFY(PWLog::init(logPath, PWLog::DefaultSizeLimitBytes));
        ZKLOG(0) << "Line before the report";
        QCoreApplication::processEvents(); // written, not yet flushed
        window.session()->setSessid(QStringLiteral("logged-in")); // no login first
        window.showSendReportDialog(files);
        // Exactly one report dialog must have been answered.
        QCOMPARE(answer.count(), 1);
        // The logged line is in the file while the dialog shows, so the log must reach the file
        // before the dialog opens; the content is printed if the check fails.
        QVERIFY2(logWhileShown.contains("Line before the report"), logWhileShown.constData());
        // Logging stops before the remaining checks, so the log file is released whatever they
        // find.
        PWLog::shutdown();
        QCOMPARE(shownFiles, files);
        // The dialog works with the window's own session, the one given a session id above.
        QCOMPARE(shownSession, window.session());
    }
};

// Generates the main function that creates the application object and runs every private slot of
// the test class.
QTEST_MAIN(TestKEMainWindow)
#include "tst_kemainwindow.moc"
