/*
 * Tests the action registry reached through ZKActions: lookup by id, the list of all actions, each
 * action's group, title and check state, forced re-creation, translated titles and icon paths. It
 * also tests the icon resources and the tinting helpers tintedImage and tintedPixmap. All tests
 * share one process-wide registry, so their order matters. The first test must run before anything
 * else looks up an action. Tests that change actions or install a translator re-create the
 * registry with force before returning, so later tests see default titles and states again.
 */
#include "zkactions.h"
#include "zkicons.h"
#include "zkimagetint.h"
#include "zktestutils.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Translates only texts marked as action titles.
class TitleTranslator : public QTranslator
{
public:
    // Only the QObject context with the "Action title" disambiguation is translated, by putting
    // "T:" in front of the source text, so "About" becomes "T:About"; every other text gets the
    // empty string, which counts as no translation and leaves it in its source form.
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        Q_UNUSED(n)
        if (qstrcmp(context, "QObject") == 0 && qstrcmp(disambiguation, "Action title") == 0)
            return QStringLiteral("T:") + QString::fromLatin1(sourceText);
        return QString();
    }
    // This translator loads no message file, so without this override it would report itself as
    // empty.
    bool isEmpty() const override { return false; }
};

} // namespace

// Each slot is one test; tableRows_data feeds its rows to tableRows, one run per row.
class TestZKActions : public QObject
{
    Q_OBJECT

private slots:
    void firstLookupCreatesTheWholeRegistry();
    void unknownIdGivesNull();
    void tableRows_data();
    void tableRows();
    void forcedRecreateKeepsObjectsAndShortcuts();
    void titlesAreTranslatedAsActionTitles();
    void iconPaths();
    void everyIconResourceLoads();
    void tintingKeepsAlpha();
    void tintingScalesKeepingAspect();
};

// One lookup must build the whole registry, and every action in it is checked for no parent,
// widget-with-children shortcut context, no shortcut, a non-null icon and a name equal to its
// text.
void TestZKActions::firstLookupCreatesTheWholeRegistry()
{
    // Nothing has touched the registry before this test.
    ZKActions::Action *undo = ZKActions::action(ZKActions::Undo);
    QVERIFY(undo);
    // The Undo enumerator must resolve to the action with id 61.
    QCOMPARE(undo->id, 61);
    const QList<ZKActions::Action *> all = ZKActions::actions();
    QCOMPARE(all.size(), 67);
    QSet<int> ids;
    for (ZKActions::Action *action : all) {
        ids.insert(action->id);
        QCOMPARE(action->parent(), nullptr);
        QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(!action->icon().isNull());
        QCOMPARE(action->name, action->text());
        // Lookup by id must return the very object held in the list, so list and lookup share one
        // set of actions.
        QCOMPARE(ZKActions::action(action->id), action);
    }
    // 67 distinct ids over 67 actions proves that no two actions share an id.
    QCOMPARE(ids.size(), 67);
}

void TestZKActions::unknownIdGivesNull()
{
    // Ids 0, 60 and 71 name no action, so lookup gives null instead of creating one.
    QCOMPARE(ZKActions::action(0), nullptr);
    QCOMPARE(ZKActions::action(60), nullptr);
    QCOMPARE(ZKActions::action(71), nullptr);
    // Setting an icon for an id without an action is ignored: no path is stored and the count
    // stays at 67.
    ZKActions::setIcon(60, QString::fromLatin1(ZKIcons::save));
    QCOMPARE(ZKActions::iconPath(60), QString());
    QCOMPARE(ZKActions::actions().size(), 67);
}

// Each row gives an id with the group, English title, checkable flag and initial check state the
// registry must assign; rows are named after their ids.
void TestZKActions::tableRows_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");

    QTest::newRow("23") << 23 << "Transcription" << "Enable Transcribing" << true << false;
    QTest::newRow("69") << 69 << "Transcription" << "Copy To Clipboard (HTML Table)" << false << false;
    QTest::newRow("12") << 12 << "Playback" << "Toggle Playback" << false << false;
    QTest::newRow("38") << 38 << "File" << "Save Project As..." << false << false;
    QTest::newRow("70") << 70 << "File" << "Export Transcript (Excel)" << false << false;
    QTest::newRow("18") << 18 << "Application" << "Close Application" << false << false;
    QTest::newRow("64") << 64 << "Help" << "Check for updates" << false << false;
    QTest::newRow("42") << 42 << "Online" << "Edit Project's Users" << false << false;
    QTest::newRow("46") << 46 << "View" << "Fullscreen" << true << false;
    // Among these rows only Labels and Waveforms are expected to start checked.
    QTest::newRow("49") << 49 << "View" << "Labels" << true << true;
    QTest::newRow("67") << 67 << "View" << "Waveforms" << true << true;
    QTest::newRow("66") << 66 << "View" << "Drawings Label" << true << false;
    QTest::newRow("53") << 53 << "Tools" << "Simulate Crash" << false << false;
    QTest::newRow("62") << 62 << "Edit" << "Redo" << false << false;
}

void TestZKActions::tableRows()
{
    QFETCH(int, id);
    QFETCH(QString, group);
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    ZKActions::Action *action = ZKActions::action(id);
    // QVERIFY ends the row here, so a missing action is never dereferenced below.
    QVERIFY(action);
    QCOMPARE(action->group, group);
    QCOMPARE(action->text(), title);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
}

// After text, shortcut, check state and icon are changed, a forced re-create must keep the same
// objects and restore text, check state and icon, yet leave the user's shortcut in place.
void TestZKActions::forcedRecreateKeepsObjectsAndShortcuts()
{
    ZKActions::Action *labels = ZKActions::action(ZKActions::Labels);
    ZKActions::Action *playback = ZKActions::action(ZKActions::TogglePlayback);
    // The spy connects before the re-create, to prove that existing connections outlive it.
    QSignalSpy triggered(playback, &QAction::triggered);
    playback->setShortcut(QKeySequence(QStringLiteral("CTRL+SHIFT+SPACE")));
    playback->setText(QStringLiteral("renamed"));
    labels->setChecked(false);
    playback->setIcon(QIcon());

    ZKActions::createActions(true);

    QCOMPARE(ZKActions::action(ZKActions::Labels), labels);
    QCOMPARE(ZKActions::action(ZKActions::TogglePlayback), playback);
    QCOMPARE(ZKActions::actions().size(), 67);
    QCOMPARE(playback->text(), QStringLiteral("Toggle Playback"));
    QCOMPARE(playback->shortcut(), QKeySequence(QStringLiteral("CTRL+SHIFT+SPACE")));
    QVERIFY(labels->isChecked());
    QVERIFY(!playback->icon().isNull());
    // Connections made before the re-create still work.
    playback->trigger();
    // One trigger after the re-create gives exactly one signal, so no connection was lost or
    // doubled.
    QCOMPARE(triggered.count(), 1);

    // Without force nothing changes.
    playback->setText(QStringLiteral("renamed"));
    // Without force the call leaves the existing registry untouched, so the renamed text stays.
    ZKActions::createActions();
    QCOMPARE(playback->text(), QStringLiteral("renamed"));
    // Forced again so later tests see the default title.
    ZKActions::createActions(true);
}

// A translator installed before a forced re-create must change an action's text and name, but not
// its group, which stays the untranslated "Help".
void TestZKActions::titlesAreTranslatedAsActionTitles()
{
    // The translator lives on the stack, so it must be removed before the function returns while
    // the application still holds a pointer to it.
    TitleTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ZKActions::createActions(true);
    ZKActions::Action *about = ZKActions::action(ZKActions::About);
    QCOMPARE(about->text(), QStringLiteral("T:About"));
    QCOMPARE(about->name, QStringLiteral("T:About"));
    QCOMPARE(about->group, QStringLiteral("Help"));
    QCoreApplication::removeTranslator(&translator);
    // After removal, forcing again brings back the English text for the tests that follow.
    ZKActions::createActions(true);
    QCOMPARE(about->text(), QStringLiteral("About"));
}

void TestZKActions::iconPaths()
{
    // Actions without a picture of their own, such as Waveforms, map to the empty icon resource.
    QCOMPARE(ZKActions::iconPath(ZKActions::Waveforms), QStringLiteral(":/empty_icon.png"));
    QCOMPARE(ZKActions::iconPath(ZKActions::DrawingsLabel), QStringLiteral(":/empty_icon.png"));
    QCOMPARE(ZKActions::iconPath(ZKActions::OpenOnlineVideo), QStringLiteral(":/empty_icon.png"));
    QCOMPARE(ZKActions::iconPath(ZKActions::SaveProjectAs), QStringLiteral(":/material_icons/ic_save_black_48dp.png"));
    QCOMPARE(ZKActions::iconPath(ZKActions::EnableTranscribing),
             QStringLiteral(":/material_icons/ic_subtitles_black_48dp.png"));
    QCOMPARE(ZKActions::iconPath(ZKActions::TogglePlayback),
             QStringLiteral(":/material_icons/ic_video_collection_black_48dp.png"));
    // An unknown id gives an empty path.
    QCOMPARE(ZKActions::iconPath(999), QString());

    // The registry's icons are tinted black: every visible pixel is black.
    const QImage image = ZKActions::action(ZKActions::Undo)->icon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 0) {
                ++visible;
                // Masking off the alpha byte leaves the RGB bits, which must all be zero for
                // black.
                QCOMPARE(pixel & 0x00ffffffu, 0u);
            }
        }
    }
    // At least one visible pixel is required, so a fully transparent icon cannot pass.
    QVERIFY(visible > 0);
}

// Every icon path constant must load from the resources as a 48x48 image.
void TestZKActions::everyIconResourceLoads()
{
    const char *paths[] = {
        ZKIcons::emptyIcon,       ZKIcons::filterCenterFocus, ZKIcons::audiotrack,      ZKIcons::save,
        ZKIcons::folderOpen,      ZKIcons::fileDownload,      ZKIcons::fileUpload,      ZKIcons::playlistAdd,
        ZKIcons::localMovies,     ZKIcons::cancel,            ZKIcons::settings,        ZKIcons::archive,
        ZKIcons::accountBox,      ZKIcons::exitToApp,         ZKIcons::fullscreen,      ZKIcons::fullscreenExit,
        ZKIcons::cloudUpload,     ZKIcons::info,              ZKIcons::group,           ZKIcons::undo,
        ZKIcons::redo,            ZKIcons::sync,              ZKIcons::cloudQueue,      ZKIcons::keyboard,
        ZKIcons::textsms,         ZKIcons::comment,           ZKIcons::myLibraryMusic,  ZKIcons::queueMusic,
        ZKIcons::repeat,          ZKIcons::insertDriveFile,   ZKIcons::subtitles,       ZKIcons::clearAll,
        ZKIcons::arrowForward,    ZKIcons::arrowBack,         ZKIcons::visibility,      ZKIcons::bugReport,
        ZKIcons::contentCopy,     ZKIcons::layersClear,       ZKIcons::videoCollection, ZKIcons::volumeUp,
        ZKIcons::volumeDown,      ZKIcons::callMade,          ZKIcons::callReceived,    ZKIcons::fastForward,
        ZKIcons::fastRewind,      ZKIcons::clear,             ZKIcons::receipt,         ZKIcons::report,
        ZKIcons::videocam,        ZKIcons::videocamOff,       ZKIcons::poll,            ZKIcons::translate,
        ZKIcons::cached,          ZKIcons::edit,              ZKIcons::cropSquare,      ZKIcons::gesture,
    };
    // Checking the count fails the test if an entry is dropped from the list.
    QCOMPARE(int(std::size(paths)), 56);
    for (const char *path : paths) {
        const QImage image{QString::fromLatin1(path)};
        QVERIFY2(!image.isNull(), path);
        QCOMPARE(image.size(), QSize(48, 48));
    }
}

// Tinting replaces each pixel's colour but keeps its alpha: half-transparent black becomes
// half-transparent red and opaque white becomes opaque red.
void TestZKActions::tintingKeepsAlpha()
{
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(0, 0, 0, 128));     // half-transparent black
    source.setPixel(1, 0, qRgba(10, 200, 30, 0));   // fully transparent
    source.setPixel(2, 0, qRgba(255, 255, 255, 255));
    // The source is saved to a PNG file because the tinting helpers read from a path.
    const QString path = ZKTest::scratchDir() + QStringLiteral("/tint.png");
    QVERIFY(source.save(path, "PNG"));

    // A size of (-1, -1) keeps the file's own 3x1 size.
    const QImage tinted = tintedImage(path, QColor(255, 0, 0), QSize(-1, -1));
    QCOMPARE(tinted.size(), QSize(3, 1));
    QCOMPARE(tinted.pixel(0, 0), qRgba(255, 0, 0, 128));
    QCOMPARE(qAlpha(tinted.pixel(1, 0)), 0);
    QCOMPARE(tinted.pixel(2, 0), qRgba(255, 0, 0, 255));

    // A negative width also keeps the image at 3x1, so the height of 5 is not applied.
    const QPixmap pixmap = tintedPixmap(path, QColor(0, 0, 255), QSize(-1, 5));
    QCOMPARE(pixmap.size(), QSize(3, 1));
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0), qRgba(0, 0, 255, 128));

    // A missing file gives a null image rather than a blank 4x4 one.
    QVERIFY(tintedImage(ZKTest::scratchDir() + QStringLiteral("/missing.png"), Qt::black, QSize(4, 4)).isNull());
}

void TestZKActions::tintingScalesKeepingAspect()
{
    // The square 48x48 icon is fitted inside the 24x12 box keeping its aspect, so the smaller side
    // wins and the result is 12x12.
    const QImage scaled = tintedImage(QString::fromLatin1(ZKIcons::save), Qt::white, QSize(24, 12));
    QCOMPARE(scaled.size(), QSize(12, 12));
    // A zero-width box gives a zero-width result.
    QCOMPARE(tintedImage(QString::fromLatin1(ZKIcons::save), Qt::white, QSize(0, 10)).width(), 0);
}

// QTEST_MAIN builds the application object that pixmaps and installed translators need.
QTEST_MAIN(TestZKActions)
#include "tst_zkactions.moc"
