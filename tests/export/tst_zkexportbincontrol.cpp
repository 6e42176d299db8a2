/*
 * Tests the ZKExportBinControl workshop window. The tests cover its form: names, title, style
 * sheet, child widgets and the size grip. They check that the Export and Clear buttons and the
 * tree follow the ZKExportBin given to setBin, and that a tree open request becomes
 * openLocalProject or openOnlineProject. They also check that hiding the previews narrows the
 * window to a fixed width while keeping its right edge, and that shown and closed arrive after
 * show and close. Every test builds its own window and bin and finds widgets by object name, so
 * renaming a widget in the form breaks these checks.
 */
#include <QtTest>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSizeGrip>

#include "zkebvideopreview.h"
#include "zkexportbin.h"
#include "zkexportbincontrol.h"
#include "zkexportbintreewidget.h"
#include "zkgrab.h"
#include "zkmediafixtures.h"
#include "zktestutils.h"
#include "zkvideoplayer.h"

namespace {

// Derives the project fields from the given uuid, e.g. "s1" gives prjUuid "prj-s1" and title
// "Study s1"; openProject relies on that "prj-" prefix when it checks the uuid sent with an online
// id. prjFile and prjOid are not set here, so callers set them where they matter.
ZKExportBinEntry entry(const QString &uuid)
{
    ZKExportBinEntry result;
    result.prjUuid = QStringLiteral("prj-") + uuid;
    result.prjTitle = QStringLiteral("Study ") + uuid;
    result.objUuid = uuid;
    result.objDesc = QStringLiteral("00:00:01 - 00:00:04 (Walk)");
    result.notes = QStringLiteral("first try");
    result.objType = ZKExportBinEntry::SegmentObject;
    result.duration = 3.25;
    return result;
}

// Yields null when no button has that name, so a renamed button makes the calling test crash at
// the dereference instead of failing a check.
QPushButton *button(ZKExportBinControl &window, const char *name)
{
    return window.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestZKExportBinControl : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKExportBinControl window;
        QCOMPARE(window.objectName(), QStringLiteral("ZKExportBinControl"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Multi-Project Workshop"));
        QVERIFY(window.styleSheet().contains(QStringLiteral("background: rgb(205,205,205);")));
        QVERIFY(window.styleSheet().contains(QStringLiteral("border: 2px solid black;")));
        QVERIFY(window.hasMouseTracking());
        QCOMPARE(window.minimumWidth(), 800);
        QVERIFY(window.findChild<ZKEBVideoPreview *>(QStringLiteral("widget")));
        QVERIFY(window.findChild<ZKEBVideoPreview *>(QStringLiteral("widget_2")));
        QVERIFY(window.findChild<ZKExportBinTreeWidget *>(QStringLiteral("tw_entries")));
        QCOMPARE(button(window, "btn_clear")->text(), QStringLiteral("Clear All"));
        QCOMPARE(button(window, "btn_export")->text(), QStringLiteral("Export"));
        QVERIFY(button(window, "btn_preview")->isHidden());
        auto *previews = window.findChild<QCheckBox *>(QStringLiteral("chb_previews"));
        QVERIFY(previews->isHidden());
        QVERIFY(previews->isChecked());
        // Found without a name: the window is expected to hold only this one QSizeGrip.
        QSizeGrip *grip = window.findChild<QSizeGrip *>();
        QVERIFY(grip);
        QCOMPARE(grip->size(), QSize(10, 10));

        // The entries go into the bin before setBin, and the tree still shows both at the end, so
        // setBin fills the tree from entries already present.
        ZKExportBin bin;
        bin.addEntry(entry("s1"), -1);
        ZKExportBinEntry label = entry("l1");
        label.objType = ZKExportBinEntry::LabelObject;
        label.objDesc = QStringLiteral("Walk");
        label.duration = -1;
        bin.addEntry(label, -1);
        window.setBin(&bin);
        window.resize(900, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Retried until the layout settles after exposure: x 2 and y height-12 put the 10x10 grip
        // just inside the 2 px border at the bottom left, e.g. at height 420 the grip spans y 408
        // to 417.
        QTRY_COMPARE_WITH_TIMEOUT(grip->pos(), QPoint(2, window.height() - 12), 20000);
        const QImage image = ZKTest::grabWidget(&window, QStringLiteral("workshop_window"));
        // The light grey face and the black border.
        QCOMPARE(image.pixelColor(image.width() / 2 + 100, image.height() - 6), QColor(205, 205, 205));
        // Column 0 lies on the 2 px border.
        QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(Qt::black));
        QCOMPARE(window.tree()->topLevelItemCount(), 2);
    }

    // Export and Clear are enabled only while the bin holds entries; the tree is handed the same
    // bin pointer as the window.
    void buttonsFollowEntries()
    {
        ZKExportBinControl window;
        ZKExportBin bin;
        window.setBin(&bin);
        QCOMPARE(window.bin(), &bin);
        QCOMPARE(window.tree()->bin(), &bin);
        QVERIFY(!button(window, "btn_export")->isEnabled());
        QVERIFY(!button(window, "btn_clear")->isEnabled());
        // The entry is added to the bin directly, not through the window, so the buttons and the
        // tree follow the bin's own changes.
        bin.addEntry(entry("s1"), -1);
        QVERIFY(button(window, "btn_export")->isEnabled());
        QVERIFY(button(window, "btn_clear")->isEnabled());
        QCOMPARE(window.tree()->topLevelItemCount(), 1);

        QSignalSpy exportRequested(&window, &ZKExportBinControl::exportRequested);
        button(window, "btn_export")->click();
        QCOMPARE(exportRequested.count(), 1);

        // Clear All empties the bin itself, not only the tree, which disables both buttons again.
        button(window, "btn_clear")->click();
        QCOMPARE(bin.count(), 0);
        QVERIFY(!button(window, "btn_export")->isEnabled());
        QVERIFY(!button(window, "btn_clear")->isEnabled());
        QCOMPARE(window.tree()->topLevelItemCount(), 0);
    }

    // A project file takes precedence over an online id: with both set only openLocalProject is
    // emitted. An online id of -1 and an empty path mean "none", so the last row emits nothing.
    void openProject_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("onlineId");
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("online");
        QTest::newRow("file and online id") << "/data/a.klpr" << 12 << "/data/a.klpr" << -1;
        QTest::newRow("file only") << "/data/a.klpr" << -1 << "/data/a.klpr" << -1;
        QTest::newRow("online only") << "" << 12 << "" << 12;
        QTest::newRow("neither") << "" << -1 << "" << -1;
    }

    void openProject()
    {
        QFETCH(QString, file);
        QFETCH(int, onlineId);
        QFETCH(QString, local);
        QFETCH(int, online);
        ZKExportBinControl window;
        ZKExportBin bin;
        window.setBin(&bin);
        bin.addEntry(entry("s0"), -1);
        ZKExportBinEntry item = entry("s1");
        item.prjFile = file;
        item.prjOid = onlineId;
        bin.addEntry(item, -1);
        QSignalSpy localSpy(&window, &ZKExportBinControl::openLocalProject);
        QSignalSpy onlineSpy(&window, &ZKExportBinControl::openOnlineProject);
        // The tree's open request reaches the window.
        emit window.tree()->openRequested(1);
        QCOMPARE(localSpy.count(), local.isEmpty() ? 0 : 1);
        if (!local.isEmpty())
            QCOMPARE(localSpy.first().first().toString(), local);
        QCOMPARE(onlineSpy.count(), online == -1 ? 0 : 1);
        if (online != -1) {
            const auto project = onlineSpy.first().first().value<ZKNet::KLID>();
            QCOMPARE(project.id, qint64(online));
            QCOMPARE(project.uuid, QStringLiteral("prj-s1"));
        }
        // Index 7 is past the two entries; the signal counts must not change, so an out-of-range
        // request is ignored.
        window.onOpenProjectRequested(7);
        QCOMPARE(localSpy.count() + onlineSpy.count(), (local.isEmpty() ? 0 : 1) + (online == -1 ? 0 : 1));
    }

    void hidingPreviewsKeepsRightEdge()
    {
        ZKExportBinControl window;
        ZKExportBin bin;
        window.setBin(&bin);
        window.setGeometry(100, 50, 900, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken after exposure, when the window manager has placed the window; the right edge must
        // survive both width changes below.
        const int right = window.geometry().right();
        const QString media = ZKTest::scratchDir() + QStringLiteral("/clip.mkv");
        QVERIFY(ZKMediaFixtures::makeIndexedLosslessVideo(media, 250, 25));
        for (int i = 0; i < 2; ++i) {
            window.preview(i)->player()->setSource(ZKVideoSource(media));
            window.preview(i)->player()->start(true);
            QTRY_VERIFY_WITH_TIMEOUT(window.preview(i)->player()->isRunning(), 20000);
        }

        // Hiding fixes the width at 500 through equal minimum and maximum widths and moves the
        // left edge by the lost width, e.g. 900 becomes 500 with the left edge 400 px further
        // right. It also stops both running players and unchecks the hidden checkbox.
        window.setPreviewVisible(false);
        QCOMPARE(window.width(), 500);
        QCOMPARE(window.minimumWidth(), 500);
        QCOMPARE(window.maximumWidth(), 500);
        QCOMPARE(window.geometry().right(), right);
        QVERIFY(window.preview(0)->isHidden());
        QVERIFY(window.preview(1)->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview(0)->player()->isRunning(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview(1)->player()->isRunning(), 20000);
        QVERIFY(!window.findChild<QCheckBox *>(QStringLiteral("chb_previews"))->isChecked());
        ZKTest::grabWidget(&window, QStringLiteral("workshop_window_no_previews"));

        // Showing again restores the 800 px minimum but not a fixed width, and the right edge
        // stays where it was.
        window.setPreviewVisible(true);
        QCOMPARE(window.minimumWidth(), 800);
        QVERIFY(window.width() >= 800);
        QCOMPARE(window.geometry().right(), right);
        QVERIFY(!window.preview(0)->isHidden());
    }

    void shownAndClosedSignals()
    {
        ZKExportBinControl window;
        QSignalSpy shown(&window, &ZKExportBinControl::shown);
        QSignalSpy closed(&window, &ZKExportBinControl::closed);
        window.show();
        // shown is not emitted inside show() but later from the event loop; closed likewise
        // follows close(), which also leaves both players paused.
        QVERIFY(shown.count() == 0);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
        window.close();
        QVERIFY(window.isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
        QVERIFY(window.preview(0)->player()->isPaused());
        QVERIFY(window.preview(1)->player()->isPaused());
    }
};

QTEST_MAIN(TestZKExportBinControl)
#include "tst_zkexportbincontrol.moc"
