/*
 * Checks how the main window keeps its view state in settings.ini: which views are on, the
 * player's size, the transcript's width, the timeline's height, the playback volume and the
 * waveforms' height. Each test starts with no settings file, since init removes it. Helpers either
 * write a "User Interface" group before a window exists or read the file back after the window is
 * gone, so what gets checked is the window's own load on its first show and its own write. The
 * last test checks the start and working pages, the start buttons' sizes and some grabbed pixel
 * colours.
 */
#include <QtTest>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zklayoutsettle.h"
#include "zktestutils.h"
#include "zktimelinecontrol.h"
#include "zkutils.h"

namespace {

QString settingsPath()
{
    // The test and the window share this file, so removing it in init gives each test a window
    // with no stored state.
    return dataDir() + QStringLiteral("/settings.ini");
}

QSplitter *splitter(KEMainWindow &window, const char *name)
{
    // Finds the splitter by object name among all of the window's descendants.
    return window.findChild<QSplitter *>(QString::fromLatin1(name));
}

QStringList checkedViews()
{
    QStringList views;
    // Walks the ids in this fixed order and keeps the checked ones as strings, so the result can
    // be compared directly with the string lists the settings hold, in that same order.
    for (int id : {66, 49, 48, 47, 67}) {
        if (ZKActions::action(id)->isChecked())
            views << QString::number(id);
    }
    return views;
}

// Makes the window's project valid, so that the working page shows.
void openProject(KEMainWindow &window)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Views"), false);
    // Sets an id and a title, then emits changed by hand so that the window reacts to the now
    // valid project; startPageAndWorkingPage shows that this switches the stack to pgWorking.
    emit project->changed();
}

void showAt(KEMainWindow &window, const QSize &size)
{
    window.resize(size);
    window.show();
    // Waiting for exposure makes the first show happen, which is when the window reads its stored
    // view state; viewStateRoundTrip checks that nothing is read before it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void saveGrab(const QImage &image, const QString &name)
{
    const QString grabs = qEnvironmentVariable("KELVANE_GRAB_DIR");
    // Grabs are written only when KELVANE_GRAB_DIR is set, so a normal run leaves no files behind.
    if (!grabs.isEmpty())
        image.save(grabs + QLatin1Char('/') + name);
}

// Stores a "User Interface" group into settings.ini before a window reads it.
void writeViewState(const QStringList &views, const QSize &player, int transcriptWidth, int timelineHeight)
{
    // QSettings writes the group out when file is destroyed at the end of this function, which is
    // before the window that reads it is built.
    QSettings file(settingsPath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("User Interface"));
    file.setValue(QStringLiteral("enabledViews"), views);
    file.setValue(QStringLiteral("playerSize"), player);
    file.setValue(QStringLiteral("transcriptControlWidth"), transcriptWidth);
    file.setValue(QStringLiteral("timelineControlHeight"), timelineHeight);
    // Volume 0.4 and waveforms height 55 are written with every call; unreadableViewsAreSkipped
    // checks that they are still read when the view list is partly unreadable.
    file.setValue(QStringLiteral("playbackVolume"), 0.4);
    file.setValue(QStringLiteral("waveformsHeight"), 55);
    file.endGroup();
}

} // namespace

class TestKEMainWindowView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(settingsPath());
    }

    void viewStateRoundTrip()
    {
        QSize playerSize;
        int transcriptWidth = 0;
        int timelineHeight = 0;
        {
            KEMainWindow window;
            openProject(window);
            showAt(window, QSize(1280, 800));
            // These are the defaults, before anything is changed.
            QCOMPARE(checkedViews(), (QStringList{"49", "48", "47", "67"}));
            // Triggering Waveforms and checking DrawingsLabel turn the list into 66, 49, 48, 47,
            // the list compared after the hide.
            ZKActions::action(ZKActions::Waveforms)->trigger();
            ZKActions::action(ZKActions::DrawingsLabel)->setChecked(true);
            window.player()->setDefaultVolume(0.7);
            window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->setWaveformsHeight(64);
            splitter(window, "splitter")->setSizes({700, 500});
            // The sizes are read after the hide, so they are the values the hide stored in memory.
            window.hide();
            playerSize = window.findChild<QWidget *>(QStringLiteral("mw_playerControl"))->size();
            transcriptWidth = window.findChild<QWidget *>(QStringLiteral("mw_transcript"))->width();
            timelineHeight = window.findChild<QWidget *>(QStringLiteral("mw_timeline"))->height();
            QVERIFY2(transcriptWidth > 300, qPrintable(QString::number(transcriptWidth)));
            // Saved on the hide, in memory.
            QCOMPARE(window.settings()->uiSettings.enabledViews, (QStringList{"66", "49", "48", "47"}));
            QCOMPARE(window.settings()->uiSettings.playerSize, playerSize);
        }
        // Written at exit; read back by another reader.
        {
            // This reader opens the file after the window's scope has closed, so it sees what the
            // window wrote when it went away.
            QSettings file(settingsPath(), QSettings::IniFormat);
            file.beginGroup(QStringLiteral("User Interface"));
            QCOMPARE(file.value(QStringLiteral("enabledViews")).toStringList(), (QStringList{"66", "49", "48", "47"}));
            QCOMPARE(file.value(QStringLiteral("playerSize")).toSize(), playerSize);
            QCOMPARE(file.value(QStringLiteral("transcriptControlWidth")).toInt(), transcriptWidth);
            QCOMPARE(file.value(QStringLiteral("timelineControlHeight")).toInt(), timelineHeight);
            QCOMPARE(file.value(QStringLiteral("playbackVolume")).toDouble(), 0.7);
            QCOMPARE(file.value(QStringLiteral("waveformsHeight")).toInt(), 64);
        }

        KEMainWindow again;
        openProject(again);
        // Nothing is read before the first show.
        QCOMPARE(checkedViews(), (QStringList{"49", "48", "47", "67"}));
        showAt(again, QSize(1280, 800));
        // The first show of the new window replaces the defaults with the stored list.
        QCOMPARE(checkedViews(), (QStringList{"66", "49", "48", "47"}));
        QCOMPARE(again.player()->defaultVolume(), 0.7);
        QCOMPARE(again.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->waveformsHeight(), 64);
        // The height of 64 comes back while the waveforms stay hidden, so height and visibility
        // are kept apart.
        QVERIFY(!again.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->isWaveformsVisible());
        // The player side keeps its width (the splitter shares out what the window has).
        QTRY_VERIFY(qAbs(again.findChild<QWidget *>(QStringLiteral("mw_transcript"))->width() - transcriptWidth) <= 2);
    }

    void noStoredViewsGiveTheDefaults()
    {
        {
            KEMainWindow window;
            openProject(window);
            showAt(window, QSize(1024, 700));
            // Turns the four default views off, leaving none checked.
            for (int id : {49, 48, 47, 67})
                ZKActions::action(id)->trigger();
            QVERIFY2(checkedViews().isEmpty(), qPrintable(checkedViews().join(',')));
        }
        {
            QSettings file(settingsPath(), QSettings::IniFormat);
            // The key is written with an empty list, and yet the next window comes up with the
            // four defaults.
            QVERIFY(file.contains(QStringLiteral("User Interface/enabledViews")));
            QVERIFY(file.value(QStringLiteral("User Interface/enabledViews")).toStringList().isEmpty());
        }
        KEMainWindow again;
        showAt(again, QSize(1024, 700));
        QCOMPARE(checkedViews(), (QStringList{"49", "48", "47", "67"}));
    }

    void unreadableViewsAreSkipped()
    {
        // "x" and " 9q" do not read as ids and are dropped, so only 48 is checked, while the
        // group's other values, including the negative sizes, go in next to them.
        writeViewState({QStringLiteral("x"), QStringLiteral("48"), QStringLiteral(" 9q")}, QSize(-1, -1), -1, -1);
        KEMainWindow window;
        showAt(window, QSize(1024, 700));
        QCOMPARE(checkedViews(), QStringList{"48"});
        QCOMPARE(window.player()->defaultVolume(), 0.4);
        QCOMPARE(window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->waveformsHeight(), 55);
    }

    void collapsedPaneKeepsItsSize()
    {
        // Transcript off: the horizontal splitter keeps the collapsed pane.
        writeViewState({QStringLiteral("49"), QStringLiteral("48"), QStringLiteral("67")}, QSize(500, 200), 400, 400);
        KEMainWindow window;
        openProject(window);
        showAt(window, QSize(1280, 800));
        QCOMPARE(checkedViews(), (QStringList{"49", "48", "67"}));
        // With the transcript off, the horizontal splitter's last pane is collapsed to 0.
        QTRY_COMPARE(splitter(window, "splitter")->sizes().last(), 0);
        // The vertical splitter took the stored proportion, 200 to 400.
        const QList<int> vertical = splitter(window, "splitter_2")->sizes();
        QCOMPARE(vertical.size(), 2);
        // A stored player height of 200 and a timeline height of 400 give a 1:2 split, so doubling
        // the first size must land within 6 pixels of the second; for example, 233 and 467 give
        // 466 against 467.
        QVERIFY2(qAbs(vertical.at(0) * 2 - vertical.at(1)) <= 6, qPrintable(QStringLiteral("%1 %2")
                                                                                     .arg(vertical.at(0))
                                                                                     .arg(vertical.at(1))));
    }

    // This window is never given a project, so the working page never shows, and the stored sizes
    // of 500x300, 400 and 200 are still in the file after the window is gone.
    void sizesStayUntilTheWorkingPageShowed()
    {
        writeViewState({QStringLiteral("49")}, QSize(500, 300), 400, 200);
        {
            KEMainWindow window;
            showAt(window, QSize(1024, 700));
        }
        QSettings file(settingsPath(), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("User Interface"));
        QCOMPARE(file.value(QStringLiteral("playerSize")).toSize(), QSize(500, 300));
        QCOMPARE(file.value(QStringLiteral("transcriptControlWidth")).toInt(), 400);
        QCOMPARE(file.value(QStringLiteral("timelineControlHeight")).toInt(), 200);
    }

    void secondShowDoesNotReload()
    {
        KEMainWindow window;
        showAt(window, QSize(1024, 700));
        window.hide();
        // Changes the in-memory settings between shows; if the second show loaded them again, the
        // views would become 48 and the volume 0.2.
        window.settings()->uiSettings.enabledViews = QStringList{QStringLiteral("48")};
        window.settings()->uiSettings.playbackVolume = 0.2;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(checkedViews(), (QStringList{"49", "48", "47", "67"}));
        // 1.0 is the volume the window has when no file is stored.
        QCOMPARE(window.player()->defaultVolume(), 1.0);
        // The hide saved the views again.
        window.hide();
        // The second hide overwrites the in-memory list with the views that are actually checked.
        QCOMPARE(window.settings()->uiSettings.enabledViews, (QStringList{"49", "48", "47", "67"}));
    }

    void startPageAndWorkingPage()
    {
        KEMainWindow window;
        showAt(window, QSize(1280, 800));
        auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pgStart"));

        // The start buttons get one width, wide enough for every text.
        const QList<QPushButton *> buttons{window.findChild<QPushButton *>(QStringLiteral("btn_newProject")),
                                           window.findChild<QPushButton *>(QStringLiteral("btn_openProject")),
                                           window.findChild<QPushButton *>(QStringLiteral("btn_browseOnline"))};
        // A fixed width shows as the minimum equal to the maximum; QTRY waits because that width
        // is set after the show.
        QTRY_COMPARE(buttons.at(0)->minimumWidth(), buttons.at(0)->maximumWidth());
        // The page takes that width once its layout has settled.
        QString unsettled = ZKTest::settleLayout(&window);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        for (QPushButton *button : buttons) {
            QVERIFY(button->width() >= 550);
            QCOMPARE(button->width(), buttons.at(0)->width());
            QVERIFY(button->height() >= 100);
            // Each text plus 40 pixels of margin must fit inside its button.
            QVERIFY(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 40 <= button->width());
        }
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("Start New Project"));
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("Open Existing Project"));

        const QImage start = window.grab().toImage();
        saveGrab(start, QStringLiteral("window_start.png"));
        auto *header = window.findChild<QWidget *>(QStringLiteral("mw_header"));
        // This is a point 3 pixels below the middle of the header's top edge, mapped into window
        // coordinates because the grab covers the whole window.
        const QPoint inHeader = header->mapTo(&window, QPoint(header->width() / 2, 3));
        QCOMPARE(start.pixelColor(inHeader), QColor(0, 109, 185));
        const QPoint inPage = pages->mapTo(&window, QPoint(5, pages->height() - 5));
        QCOMPARE(start.pixelColor(inPage), QColor(202, 202, 202));

        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Playground study"), false);
        // The file path feeds the window title, which shows the project title and the file's name.
        project->state()->setProjectFilePath(QStringLiteral("/projects/playground.klpr"), false);
        emit project->changed();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pgWorking"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kelvane 1.1.0 [Playground study - playground.klpr]"));
        // The working page is laid out before its picture and its splitter handle's place are read.
        unsettled = ZKTest::settleLayout(&window);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        const QImage working = window.grab().toImage();
        saveGrab(working, QStringLiteral("window_working.png"));
        // The splitter handles are grey.
        auto *horizontal = splitter(window, "splitter");
        // This is the centre of the first handle, in window coordinates, so that the grabbed image
        // can be sampled there.
        const QPoint handle = horizontal->handle(1)->mapTo(&window, horizontal->handle(1)->rect().center());
        QCOMPARE(working.pixelColor(handle), QColor(89, 89, 89));
        saveGrab(header->grab().toImage(), QStringLiteral("header_working.png"));
    }
};

QTEST_MAIN(TestKEMainWindowView)
#include "tst_kemainwindowview.moc"
