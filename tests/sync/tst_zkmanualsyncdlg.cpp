/*
 * Checks ZKManualSyncDlg, which loads a primary and a secondary audio track and shows them in the
 * views named widget and widget_2, with the synchronised result in widget_3. The user pairs
 * markers across the two views by hand, through a menu or with Auto Sync. The pairs build the
 * synchronised track, drive how the views align, and feed the fine-tune dialog and the player; on
 * Apply the track is merged into the primary media file after a backup. initTestCase builds the
 * speech pair, two noise recordings, a silent video and a two-stream file once, and tests that
 * apply a merge work on fresh copies. ZKModalScript and MenuAnswer answer the modal windows and
 * pop-up menus that the dialog opens while a call blocks.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "zkaudiooutsamples.h"
#include "zkgrab.h"
#include "zkmanualsyncdlg.h"
#include "zkmediafixtures.h"
#include "zkmodalscript.h"
#include "zkshellscript.h"
#include "zksampleswidget.h"
#include "zkstreaminfo.h"
#include "zksyncchecks.h"
#include "zksyncfixtures.h"
#include "zksyncmanualrefinedlg.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"
#include "zkvolumeslider.h"

#include <memory>

using ZKSyncFixtures::PairSettings;

namespace {

// The rate of the dialog's tracks; marker times in seconds turn into sample positions through it.
const int kRate = 22050;
// The wait allowed for an Auto Sync run to end: 300000 ms, five minutes.
const int kLongWaitMs = 300000;

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// A fresh copy of a fixture in a folder of its own.
QString freshCopy(const QString &fixture, const QString &name)
{
    // The folder is named after the caller and emptied first, so a test never sees files of an
    // earlier run. The copy keeps the fixture's file name, which the view titles show.
    const QString folder = scratch(QStringLiteral("media_") + name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QFileInfo(fixture).fileName();
    // Empty when the copy fails.
    return QFile::copy(fixture, path) ? path : QString();
}

QString freshBackup(const QString &name)
{
    // The backup path the tests hand to the dialog: videoBackupDir(), then the name with
    // __before_add_audio.mp4. Removing it first lets a test check whether this run wrote it.
    const QString path = videoBackupDir() + QLatin1Char('/') + name + QStringLiteral("__before_add_audio")
                         + QStringLiteral(".mp4");
    QFile::remove(path);
    return path;
}

QList<ZKStreamInfo> streams(const QString &path)
{
    QList<ZKStreamInfo> list;
    ZKVideoDecoderBase::probeStreams(path, list);
    return list;
}

QList<ZKStreamInfo> audioStreams(const QString &path)
{
    QList<ZKStreamInfo> list = streams(path);
    // Keeps only the audio streams, whose count tells whether a merge added one.
    list.removeIf([](const ZKStreamInfo &stream) { return stream.type != ZKStreamInfo::Audio; });
    return list;
}

// The index-th audio stream as the loader extracts it.
bool extractStream(const QString &media, int index, ZKSamples *samples)
{
    // Extracts the stream as mono at kRate, the format of the dialog's own tracks, so the two can
    // be compared with the same checks.
    const QString wav = scratch(QStringLiteral("stream_%1.wav").arg(index));
    QFile::remove(wav);
    return ZKTest::runFfmpeg({QStringLiteral("-i"), media, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(index),
                              QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                              QString::number(kRate), wav})
           && loadSamplesFromWav(wav, samples);
}

ZKSamplesWidget *view(ZKManualSyncDlg &dlg, const char *name)
{
    return dlg.findChild<ZKSamplesWidget *>(QString::fromLatin1(name));
}

template<typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

void placePair(ZKManualSyncDlg &dlg, const QString &key, const QString &label, double a, double b)
{
    // Writes the pair straight into the two views under one key, which is what ties the two
    // markers together. The dialog's buttons, combo box and menu are not updated, so tests call
    // updateButtons() or updateAlignCombo() when they need them.
    ZKSamplesWidget::Marker marker;
    marker.name = key;
    marker.label = label;
    // Black, the colour addMarker() gives a new pair.
    marker.color = Qt::black;
    marker.time = a;
    view(dlg, "widget")->setMarker(marker);
    marker.time = b;
    view(dlg, "widget_2")->setMarker(marker);
}

// The marker pairs as sync points, in primary time order.
QList<ZKSync::SyncInfo> pairsAsPoints(ZKManualSyncDlg &dlg)
{
    QList<ZKSync::SyncInfo> points;
    ZKSamplesWidget *primary = view(dlg, "widget");
    ZKSamplesWidget *secondary = view(dlg, "widget_2");
    const QStringList keys = primary->markerNames(true);
    for (const QString &key : keys) {
        ZKSync::SyncInfo point;
        point.sampleRate = kRate;
        // Seconds become sample positions at kRate: a marker at 1.5 s gives 33075.
        point.posA = primary->marker(key)->time * kRate;
        point.posB = secondary->marker(key)->time * kRate;
        points << point;
    }
    return points;
}

// The action of the "Fine Tune..." menu for a marker key.
QAction *fineTuneAction(ZKManualSyncDlg &dlg, const QString &key)
{
    // Entries carry the marker key as data; the result is null when no entry holds the key.
    const QList<QAction *> actions = child<QToolButton>(&dlg, "btn_fineTune")->menu()->actions();
    for (QAction *action : actions) {
        if (action->data().toString() == key)
            return action;
    }
    return nullptr;
}

bool sameImage(const QIcon &icon, const QString &resource)
{
    // Icons have no equality, so both are rendered at 16 × 16 and compared as images.
    return icon.pixmap(16, 16).toImage() == QIcon(resource).pixmap(16, 16).toImage();
}

// Answers the next pop-up menu: records its entries and chooses the one
// with the text (none: closes the menu).
struct MenuAnswer
{
    QStringList entries;
    QString choice;
    // Polls every 20 ms, because a menu runs its own event loop inside the call that opens it. The
    // MenuAnswer must therefore exist before that call.
    QTimer timer;

    explicit MenuAnswer(const QString &text) : choice(text)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // No pop-up is open yet, so the next tick tries again.
            if (!menu)
                return;
            // The timer stops before acting, so each MenuAnswer answers one menu only.
            timer.stop();
            QAction *chosen = nullptr;
            const QList<QAction *> actions = menu->actions();
            for (QAction *action : actions) {
                // Every entry is recorded, chosen or not, so tests can compare the full menu.
                entries << action->text();
                if (action->text() == choice)
                    chosen = action;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                // Return triggers the active action, as a user pressing the key would.
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // When no entry matches, as with an empty choice, the menu closes without
                // triggering anything.
                menu->close();
            }
        });
        timer.start();
    }
};

} // namespace

class TestZKManualSyncDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void endToEnd();
    void addMarker_data();
    void addMarker();
    void addMarkerButton();
    void contextMenu_data();
    void contextMenu();
    void alignViews();
    void silentPrimary();
    void onePairOneToOne();
    void twoStreamsOfOneFile();
    void loadFailureShowsNothing_data();
    void loadFailureShowsNothing();
    void escapeDoesNotClose();
    void closeDuringAutoSync_data();
    void closeDuringAutoSync();
    void playback();
    void fineTuneRange_data();
    void fineTuneRange();
    void fineTuneCancelRestores_data();
    void fineTuneCancelRestores();
    void fineTunePlayerFollows();
    void autoRefine();
    void identicalExcerptsCorrelate();
    void offsetNearSecondaryEnd();
    void autoSyncReliability_data();
    void autoSyncReliability();
    void autoSyncWarningFollowsPairs_data();
    void autoSyncWarningFollowsPairs();

private:
    // A dialog with the two 40 s noise recordings loaded.
    std::unique_ptr<ZKManualSyncDlg> loadNoise();

    // Shared by every addMarker row, so the noise is loaded once; each row clears the markers
    // first.
    std::unique_ptr<ZKManualSyncDlg> m_markerDlg;
    // Settings of the speech pair, used again to check where pairs and shifts should fall.
    PairSettings m_settings;
    QString m_speechPrimary;
    QString m_speechSecondary;
    QString m_speechVideo;
    QString m_noiseA;
    QString m_noiseB;
    QString m_silentVideo;
    QString m_twoStreams;
};

void TestZKManualSyncDlg::initTestCase()
{
    QString log;
    const QString folder = ZKTest::scratchDir();
    // Builds the speech pair from m_settings, which later checks compare the placed pairs against.
    QVERIFY2(ZKSyncFixtures::makePair(folder, QStringLiteral("speech"), m_settings, &m_speechPrimary,
                                      &m_speechSecondary, &log),
             qPrintable(log.right(2000)));
    // The primary inside a short video: H.264 (MPEG-4 part 2 without libx264) and the AAC copied.
    m_speechVideo = scratch(QStringLiteral("speech_video.mp4"));
    const QString codec = ZKMediaFixtures::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264")
                                                                                 : QStringLiteral("mpeg4");
    // A grey video as long as the primary, at 5 frames per second, with the primary's audio copied
    // unchanged, so a primary can be read from a video file.
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("color=c=gray:s=160x120:r=5:d=%1").arg(m_settings.primarySeconds),
                                QStringLiteral("-i"), m_speechPrimary, QStringLiteral("-map"), QStringLiteral("0:v"),
                                QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c:v"), codec,
                                QStringLiteral("-c:a"), QStringLiteral("copy"), m_speechVideo},
                               &log),
             qPrintable(log.right(2000)));

    // Two unrelated noise recordings of 40 s, stored losslessly.
    m_noiseA = scratch(QStringLiteral("noise_a.wav"));
    m_noiseB = scratch(QStringLiteral("noise_b.wav"));
    // Different seeds give two unrelated recordings, which the reliability tests expect Auto Sync
    // to rate as unreliable.
    for (const auto &[path, seed] : {std::pair{m_noiseA, 11}, std::pair{m_noiseB, 22}}) {
        QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("anoisesrc=color=white:amplitude=0.3:sample_rate=%1:seed=%2:d=40")
                                        .arg(kRate)
                                        .arg(seed),
                                    QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path},
                                   &log),
                 qPrintable(log.right(2000)));
    }
    m_silentVideo = scratch(QStringLiteral("silent.mkv"));
    // 100 frames at 25 frames per second and no audio; silentPrimary expects 4 s of silence from
    // it.
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_silentVideo, 100, 25, &log), qPrintable(log));
    m_twoStreams = scratch(QStringLiteral("twostreams.mp4"));
    // Two audio streams, at 440 Hz and 660 Hz, both 48 kHz, in one MP4.
    QVERIFY2(ZKMediaFixtures::makeTones(m_twoStreams, 3.0, {440, 660}, 48000, false,
                                        {QStringLiteral("-c:a"), QStringLiteral("aac")}, &log),
             qPrintable(log));
    QCOMPARE(audioStreams(m_twoStreams).size(), 2);
}

void TestZKManualSyncDlg::cleanupTestCase()
{
    // The shared dialog is destroyed here, while the application still exists.
    m_markerDlg.reset();
}

std::unique_ptr<ZKManualSyncDlg> TestZKManualSyncDlg::loadNoise()
{
    auto dlg = std::make_unique<ZKManualSyncDlg>();
    // Returns null when loading fails, which the tests check with QVERIFY before use.
    if (!dlg->load(m_noiseA, -1, m_noiseB, -1, freshBackup(QStringLiteral("noise"))))
        return nullptr;
    return dlg;
}

void TestZKManualSyncDlg::form()
{
    ZKManualSyncDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Add audio track with manual sync"));
    QCOMPARE(dlg.size(), QSize(786, 525));
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    // The 26 letters and the digits 0 to 8 make 35 labels, the same limit that addMarker's refusal
    // message states.
    QCOMPARE(dlg.markerLabels().size(), ZKManualSyncDlg::kMarkerCount);
    QCOMPARE(dlg.markerLabels().first(), QStringLiteral("A"));
    QCOMPARE(dlg.markerLabels().at(25), QStringLiteral("Z"));
    QCOMPARE(dlg.markerLabels().at(26), QStringLiteral("0"));
    QCOMPARE(dlg.markerLabels().last(), QStringLiteral("8"));

    QCOMPARE(child<QToolButton>(&dlg, "btn_autosync")->text(), QStringLiteral("Auto Sync"));
    QCOMPARE(child<QToolButton>(&dlg, "btn_addMarkers")->text(), QStringLiteral("Add Markers"));
    QCOMPARE(child<QToolButton>(&dlg, "btn_fineTune")->text(), QStringLiteral("Fine Tune..."));
    QCOMPARE(child<QToolButton>(&dlg, "btn_fineTune")->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(child<QToolButton>(&dlg, "btn_sync")->text(), QStringLiteral("Align Marker(s)"));
    QCOMPARE(child<QPushButton>(&dlg, "btn_apply")->text(), QStringLiteral("Apply"));
    QCOMPARE(child<QPushButton>(&dlg, "btn_cancel")->text(), QStringLiteral("Cancel"));
    QCOMPARE(child<QLabel>(&dlg, "label")->text(), QStringLiteral("Align Track View:"));
    QCOMPARE(child<QCheckBox>(&dlg, "chb_alignSynced")->text(), QStringLiteral("Keep aligned with primary track"));
    QVERIFY(child<QCheckBox>(&dlg, "chb_alignSynced")->isChecked());
    QVERIFY(child<QLabel>(&dlg, "la_asinfo")->toolTip().startsWith(
        QStringLiteral("Auto Sync is recommended when soundtracks are similar\n")));
    QCOMPARE(child<QToolButton>(&dlg, "btn_play1")->font().pointSize(), 10);
    // The Auto Sync button is laid out at its minimum height.
    QCOMPARE(child<QToolButton>(&dlg, "btn_autosync")->height(), child<QToolButton>(&dlg, "btn_autosync")->minimumHeight());
    QVERIFY(sameImage(child<QToolButton>(&dlg, "btn_play2")->icon(), QStringLiteral(":/media-play.png")));
    // The logo is shown undistorted inside its label.
    {
        QLabel *logo = child<QLabel>(&dlg, "la_logo");
        // With scaled contents the picture fills the label; otherwise it is drawn at the pixmap's
        // own size.
        const QSize shown = logo->hasScaledContents() ? logo->size() : logo->pixmap().size();
        const QSize picture = QPixmap(QStringLiteral(":/logo.png")).size();
        QVERIFY(!picture.isEmpty());
        // Cross-multiplied aspect ratios may differ by about a pixel of rounding: a 200 × 100
        // picture shown at 101 × 50 gives |101·100 − 50·200| = 100, within the allowed 200.
        QVERIFY2(qAbs(shown.width() * picture.height() - shown.height() * picture.width())
                     <= qMax(picture.width(), picture.height()),
                 qPrintable(QStringLiteral("%1x%2 of a %3x%4 picture")
                                .arg(shown.width()).arg(shown.height()).arg(picture.width()).arg(picture.height())));
        // The shown picture fits inside the label.
        QVERIFY(shown.width() <= logo->width() && shown.height() <= logo->height());
    }

    QCOMPARE(view(dlg, "widget_3")->title(), QStringLiteral("Secondary track synchronized"));
    QCOMPARE(view(dlg, "widget_3")->message(),
             QStringLiteral("Please use Auto-sync option or add markers, tune them and click \"Align Marker(s)\" button"));
    QComboBox *combo = child<QComboBox>(&dlg, "comboBox");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Don't align"));
    // Item data names the mode; entries added later hold a marker key, as alignViews shows.
    QCOMPARE(combo->itemData(0).toString(), QStringLiteral("DA"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Align 1-1"));
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("1-1"));
    // Nothing can be aligned, applied or tuned before tracks and pairs exist.
    QVERIFY(!child<QToolButton>(&dlg, "btn_sync")->isEnabled());
    QVERIFY(!child<QPushButton>(&dlg, "btn_apply")->isEnabled());
    QVERIFY(!child<QToolButton>(&dlg, "btn_fineTune")->isEnabled());
}

void TestZKManualSyncDlg::endToEnd()
{
    const QString media = freshCopy(m_speechVideo, QStringLiteral("endtoend"));
    // Hash of the untouched copy, compared later with the backup.
    const QString original = fileMd5Hex(media);
    const QString backup = freshBackup(QStringLiteral("endtoend"));
    ZKManualSyncDlg dlg;
    {
        ZKModalScript script;
        // The loader modal is left to run; the script only grabs a screenshot of it.
        script.add(QStringLiteral("ZKManualSamplesLoader"),
                   [](QWidget *loader) { ZKTest::grabWidget(loader, QStringLiteral("manualsync_loading")); });
        QVERIFY(dlg.load(media, -1, m_speechSecondary, -1, backup));
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    }
    QCOMPARE(dlg.primaryTrack().sampleRate, kRate);
    QVERIFY(view(dlg, "widget")->title().endsWith(QStringLiteral(" : speech_video.mp4")));
    QCOMPARE(view(dlg, "widget_2")->title(), QStringLiteral("Secondary audio stream : speech_secondary.mp3"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    child<QToolButton>(&dlg, "btn_autosync")->click();
    // Auto Sync keeps running in the background after the click returns.
    QVERIFY(dlg.isAutoSyncRunning());
    // The overlay covers the dialog while the search runs.
    auto activeOverlay = [&dlg]() {
        auto *overlay = dlg.findChild<ZKWaitWidgetWithProgress *>();
        return overlay && overlay->isActive() ? overlay : nullptr;
    };
    // Waits for either the overlay or the end of the run, because a quick run may finish before
    // the overlay is seen.
    QTRY_VERIFY_WITH_TIMEOUT(activeOverlay() || !dlg.isAutoSyncRunning(), kLongWaitMs);
    if (ZKWaitWidgetWithProgress *overlay = activeOverlay()) {
        // The overlay spans the dialog's whole rectangle.
        QCOMPARE(overlay->geometry(), dlg.rect());
        ZKTest::grabWidget(&dlg, QStringLiteral("manualsync_autosync_running"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isAutoSyncRunning(), kLongWaitMs);
    QVERIFY(!activeOverlay());

    // The pairs match the truth.
    ZKSamplesWidget *primaryView = view(dlg, "widget");
    // At least 4 pairs are placed, and never more than there are labels.
    QVERIFY(primaryView->markerCount() >= 4);
    QVERIFY(primaryView->markerCount() <= ZKManualSyncDlg::kMarkerCount);
    const QList<ZKSync::SyncInfo> points = pairsAsPoints(dlg);
    // Each pair must match the fixture's true offset within 3 ms; checked counts the pairs that
    // could be compared.
    const ZKSyncChecks::PointCheck pointCheck =
        ZKSyncChecks::checkPoints(m_settings, dlg.primaryTrack().count, dlg.secondaryTrack().count, kRate, points,
                                  0.003, true);
    qInfo("%d pairs, %d checked, worst %.3f ms", int(points.size()), pointCheck.checked,
          pointCheck.worstErrorS * 1000.0);
    QVERIFY(pointCheck.checked >= 4);
    QVERIFY2(pointCheck.failures.isEmpty(), qPrintable(pointCheck.failures));
    // The earliest pair in time order gets label A.
    QCOMPARE(primaryView->marker(primaryView->markerNames(true).first())->label, QStringLiteral("A"));
    // Two fixed modes plus one "Align using marker" entry per pair.
    QCOMPARE(child<QComboBox>(&dlg, "comboBox")->count(), 2 + primaryView->markerCount());
    QCOMPARE(child<QToolButton>(&dlg, "btn_fineTune")->menu()->actions().size(), primaryView->markerCount());

    // More than one pair: the synchronised track was made at once; "Align
    // Marker(s)" makes it again the same way.
    QCOMPARE(dlg.syncedTrack().count, dlg.primaryTrack().count);
    // Building again from the same pairs leaves the length unchanged.
    child<QToolButton>(&dlg, "btn_sync")->click();
    QCOMPARE(dlg.syncedTrack().count, dlg.primaryTrack().count);
    QCOMPARE(dlg.syncedTrack().channels, 1);
    const double secondaryS = double(dlg.secondaryTrack().count) / kRate;
    const ZKSyncChecks::ShiftCheck warp =
        ZKSyncChecks::checkShift(dlg.primaryTrack(), dlg.syncedTrack(), 0.005, [this, secondaryS](double t) {
            return ZKSyncChecks::secondaryCovers(m_settings, secondaryS, t);
        });
    qInfo("synchronised track: %d windows, worst %.3f ms", warp.windows, warp.worstShiftS * 1000.0);
    QVERIFY(warp.windows >= 3);
    QVERIFY2(warp.failures.isEmpty(), qPrintable(warp.failures));
    QVERIFY(child<QPushButton>(&dlg, "btn_apply")->isEnabled());
    ZKTest::grabWidget(&dlg, QStringLiteral("manualsync_markers_placed"));

    // Apply merges and ends the dialog accepted.
    ZKModalScript merge;
    // The merge window is expected and left to run on its own.
    merge.ignore(QStringLiteral("ZKManualSyncMerge"));
    child<QPushButton>(&dlg, "btn_apply")->click();
    QVERIFY2(merge.failure().isEmpty(), qPrintable(merge.failure()));
    // Apply ends the dialog accepted and hidden.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    // The file now has a second audio stream, and the backup's hash equals the hash taken before
    // the merge.
    QCOMPARE(audioStreams(media).size(), 2);
    QCOMPARE(fileMd5Hex(backup), original);

    // The new stream, read back, lines up with the file's first audio stream.
    ZKSamples first;
    ZKSamples added;
    // Both streams are read back from the file and must line up within 5 ms.
    QVERIFY(extractStream(media, 0, &first));
    QVERIFY(extractStream(media, 1, &added));
    const ZKSyncChecks::ShiftCheck merged =
        ZKSyncChecks::checkShift(first, added, 0.005, [this, secondaryS](double t) {
            return ZKSyncChecks::secondaryCovers(m_settings, secondaryS, t);
        });
    qInfo("merged stream: %d windows, worst %.3f ms", merged.windows, merged.worstShiftS * 1000.0);
    QVERIFY(merged.windows >= 3);
    QVERIFY2(merged.failures.isEmpty(), qPrintable(merged.failures));
}

void TestZKManualSyncDlg::addMarker_data()
{
    QTest::addColumn<QList<QPointF>>("pairs");
    QTest::addColumn<int>("generated"); // pairs at 1, 2, 3, ... s on both views
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("primaryFirst");
    QTest::addColumn<double>("expectedR");
    QTest::addColumn<double>("expectedM");
    QTest::addColumn<QString>("expectedLabel");
    QTest::addColumn<QString>("message");

    // Pair A at 10 s / 12 s, an offset of 2 s, and pair B at 20 s / 22.5 s, an offset of 2.5 s.
    const QList<QPointF> ab{{10, 12}, {20, 22.5}};
    // 15 s lies after A, so the partner takes A's offset: 15 + 2 = 17 s. Labels A and B are in
    // use, so the new pair gets C.
    QTest::newRow("between two pairs") << ab << 0 << 15.0 << true << 15.0 << 17.0 << "C" << QString();
    // 19.9 s is too close to the marker at 20 s. The row expects the new marker 5 s later, at 24.9
    // s, with its partner at 24.9 + 2.5 = 27.4 s.
    QTest::newRow("next to a marker: 5 s later")
        << ab << 0 << 19.9 << true << 24.9 << 27.4 << "C" << QString();
    // After B the partner takes B's offset: 25 + 2.5 = 27.5 s.
    QTest::newRow("after the last pair") << ab << 0 << 25.0 << true << 25.0 << 27.5 << "C" << QString();
    // Before A the first pair's offset applies: 4 + 2 = 6 s.
    QTest::newRow("before the first pair") << ab << 0 << 4.0 << true << 4.0 << 6.0 << "C" << QString();
    QTest::newRow("partner past the next partner: midway")
        << QList<QPointF>{{10, 12}, {20, 13}} << 0 << 15.0 << true << 15.0 << 12.5 << "C" << QString();
    // Started on the secondary at 17.5 s, after A's 12 s there, the partner on the primary is 17.5
    // − 2 = 15.5 s.
    QTest::newRow("secondary view first") << ab << 0 << 17.5 << false << 17.5 << 15.5 << "C" << QString();
    // Without pairs the partner takes the same time and the first label.
    QTest::newRow("empty views") << QList<QPointF>() << 0 << 7.25 << true << 7.25 << 7.25 << "A" << QString();
    QTest::newRow("partner past the secondary's end")
        << QList<QPointF>{{10, 35}} << 0 << 30.0 << true << 30.0 << 39.0 << "B" << QString();
    // 10 − 15 = −5 s is held at 0 s.
    QTest::newRow("partner before 0 s") << QList<QPointF>{{20, 5}} << 0 << 10.0 << true << 10.0 << 0.0 << "B"
                                        << QString();
    QTest::newRow("no gap before the end: wraps to 0 s")
        << QList<QPointF>{{30, 31}, {35, 36}, {40, 39.5}} << 0 << 30.0 << true << 0.0 << 1.0 << "D" << QString();
    QList<QPointF> everyFive;
    for (int s = 0; s <= 40; s += 5)
        everyFive << QPointF(s, s);
    // Markers every 5 s from 0 s to 40 s leave no room, so the add is refused with a message.
    QTest::newRow("no gap anywhere") << everyFive << 0 << 20.0 << true << -1.0 << -1.0 << QString()
                                     << "Failed to add marker (not enough empty space)";
    // The generated pairs sit at 1, 2, … 35 s, and the limit refuses a 36th.
    QTest::newRow("35 pairs: the 36th is refused")
        << QList<QPointF>() << 35 << 37.0 << true << -1.0 << -1.0 << QString()
        << "Failed to add marker, maximum number of markers exceeded!\nMaximum number of markers per track is 35";
    // The 35th pair gets the last label, 8.
    QTest::newRow("34 pairs: the 35th is the last label")
        << QList<QPointF>() << 34 << 37.0 << true << 37.0 << 37.0 << "8" << QString();
}

void TestZKManualSyncDlg::addMarker()
{
    QFETCH(QList<QPointF>, pairs);
    QFETCH(int, generated);
    QFETCH(double, t);
    QFETCH(bool, primaryFirst);
    QFETCH(double, expectedR);
    QFETCH(double, expectedM);
    QFETCH(QString, expectedLabel);
    QFETCH(QString, message);

    // Loaded on the first row and reused by the rows after it.
    if (!m_markerDlg)
        m_markerDlg = loadNoise();
    ZKManualSyncDlg *dlg = m_markerDlg.get();
    QVERIFY(dlg);
    ZKSamplesWidget *primary = view(*dlg, "widget");
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    QCOMPARE(primary->duration(), 40.0);
    // Each row starts from empty views.
    primary->clearMarkers();
    secondary->clearMarkers();
    // Labels follow markerLabels() in order, which makes the next free label predictable.
    for (int i = 0; i < pairs.size(); ++i)
        placePair(*dlg, QStringLiteral("k%1").arg(i), dlg->markerLabels().at(i), pairs.at(i).x(), pairs.at(i).y());
    for (int i = 0; i < generated; ++i)
        QVERIFY(dlg->addMarker(1.0 + i, primary, secondary));
    const QStringList before = primary->markerNames(false);

    ZKModalScript script;
    // Only a refused add opens a message box, which is answered with OK.
    if (!message.isEmpty())
        script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
    ZKSamplesWidget *first = primaryFirst ? primary : secondary;
    ZKSamplesWidget *partner = primaryFirst ? secondary : primary;
    const bool added = dlg->addMarker(t, first, partner);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    // isDone means that each scripted modal appeared.
    QVERIFY(script.isDone());

    if (!message.isEmpty()) {
        QVERIFY(!added);
        // seen records the class and text of each modal that showed.
        QCOMPARE(script.seen(), QStringList{QStringLiteral("QMessageBox|") + message});
        // A refused add changes neither view.
        QCOMPARE(primary->markerNames(false).size(), before.size());
        QCOMPARE(secondary->markerCount(), before.size());
        return;
    }
    QVERIFY(added);
    QCOMPARE(primary->markerCount(), before.size() + 1);
    QCOMPARE(secondary->markerCount(), before.size() + 1);
    QString key;
    // The new key is the only one not present before the add.
    for (const QString &name : primary->markerNames(false)) {
        if (!before.contains(name))
            key = name;
    }
    // New keys are 32 characters long.
    QCOMPARE(key.size(), 32);
    QCOMPARE(first->marker(key)->time, expectedR);
    // The partner's time comes from arithmetic, so it is compared within 1e-9 s.
    QVERIFY2(qAbs(partner->marker(key)->time - expectedM) < 1e-9,
             qPrintable(QString::number(partner->marker(key)->time, 'f', 12)));
    QCOMPARE(first->marker(key)->label, expectedLabel);
    QCOMPARE(partner->marker(key)->label, expectedLabel);
    QCOMPARE(first->marker(key)->color, QColor(Qt::black));
    // Unlike placePair, addMarker() updates the Align button and the fine-tune menu.
    QVERIFY(child<QToolButton>(dlg, "btn_sync")->isEnabled());
    QVERIFY(fineTuneAction(*dlg, key));
}

void TestZKManualSyncDlg::addMarkerButton()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    ZKSamplesWidget *primary = view(*dlg, "widget");
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    QToolButton *button = child<QToolButton>(dlg.get(), "btn_addMarkers");

    // Nothing plays: the primary time under the middle of its view.
    primary->setPps(20.0);
    primary->setOffset(3.0);
    // The expected time is read from the view under its middle pixel, at 20 pixels per second from
    // an offset of 3 s.
    const double middle = primary->timeAt(primary->width() / 2);
    button->click();
    QCOMPARE(primary->markerCount(), 1);
    const QString first = primary->markerNames(true).first();
    QCOMPARE(primary->marker(first)->time, middle);
    // The combo box gains an entry for the new pair.
    QCOMPARE(child<QComboBox>(dlg.get(), "comboBox")->count(), 3);
    QCOMPARE(child<QComboBox>(dlg.get(), "comboBox")->itemText(2), QStringLiteral("Align using marker \"A\""));

    // The secondary's play cursor wins when only it plays.
    secondary->setPlayPosition(30.0);
    button->click();
    QCOMPARE(secondary->markerCount(), 2);
    // The new pair's secondary marker sits at the secondary's cursor, 30 s.
    QVERIFY(!secondary->markersBetween(29.999, 30.001).isEmpty());
    // The primary's cursor comes first.
    primary->setPlayPosition(20.0);
    button->click();
    // With both cursors set, the primary's cursor at 20 s is used.
    QVERIFY(!primary->markersBetween(19.999, 20.001).isEmpty());
    // The menu lists the pairs in primary time order: C at 20 s, A at 20.5 s, B at 30 s.
    QStringList entries;
    for (const QAction *action : child<QToolButton>(dlg.get(), "btn_fineTune")->menu()->actions())
        entries << action->text();
    // The menu is ordered by primary time, not by the order of creation.
    QCOMPARE(entries, (QStringList{QStringLiteral("Marker C"), QStringLiteral("Marker A"), QStringLiteral("Marker B")}));
}

void TestZKManualSyncDlg::contextMenu_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<bool>("onMarker");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("entries");
    // Pairs left afterwards, counted from the two that the test places.
    QTest::addColumn<int>("pairsAfter");

    const QString add = QStringLiteral("Add marker here");
    const QString tune = QStringLiteral("Preview and fine tune this marker");
    const QString remove = QStringLiteral("Remove marker");
    const QString removeAll = QStringLiteral("Remove all markers");
    // Adding on empty space makes three pairs.
    QTest::newRow("empty place: add") << "widget" << false << add << QStringList{add, removeAll} << 3;
    QTest::newRow("secondary, empty place: add") << "widget_2" << false << add << QStringList{add, removeAll} << 3;
    // On a marker the menu also offers fine tuning, and removing the clicked pair leaves one.
    QTest::newRow("on a marker: remove") << "widget" << true << remove << QStringList{tune, remove, removeAll} << 1;
    QTest::newRow("secondary marker: remove")
        << "widget_2" << true << remove << QStringList{tune, remove, removeAll} << 1;
    // Removing all markers from either view clears both views.
    QTest::newRow("remove all") << "widget_2" << false << removeAll << QStringList{add, removeAll} << 0;
    // A menu closed without a choice leaves both pairs.
    QTest::newRow("closed without a choice") << "widget" << false << QString() << QStringList{add, removeAll} << 2;
}

void TestZKManualSyncDlg::contextMenu()
{
    QFETCH(QString, viewName);
    QFETCH(bool, onMarker);
    QFETCH(QString, choice);
    QFETCH(QStringList, entries);
    QFETCH(int, pairsAfter);
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    placePair(*dlg, QStringLiteral("p"), QStringLiteral("A"), 10.0, 11.0);
    placePair(*dlg, QStringLiteral("q"), QStringLiteral("B"), 20.0, 21.0);
    // placePair does not refresh the combo box, so it is rebuilt here and starts at four entries.
    dlg->updateAlignCombo();
    ZKSamplesWidget *clicked = view(*dlg, qPrintable(viewName));
    // The answer is armed before the signal, because the menu runs inside the emit.
    MenuAnswer answer(choice);
    // Emitted as the view would emit it for a right click at 30 s, either on pair p or on empty
    // space.
    emit clicked->rightClicked(30.0, onMarker ? QStringLiteral("p") : QString());
    QCOMPARE(answer.entries, entries);
    QCOMPARE(view(*dlg, "widget")->markerCount(), pairsAfter);
    QCOMPARE(view(*dlg, "widget_2")->markerCount(), pairsAfter);
    // The combo box follows the number of pairs: two modes plus one entry per pair.
    QCOMPARE(child<QComboBox>(dlg.get(), "comboBox")->count(), 2 + pairsAfter);
    if (choice == QStringLiteral("Add marker here"))
        QVERIFY(!clicked->markersBetween(29.999, 30.001).isEmpty());
    if (choice == QStringLiteral("Remove marker")) {
        // Removing a pair clears its marker on both views.
        QVERIFY(!view(*dlg, "widget")->marker(QStringLiteral("p")));
        QVERIFY(!view(*dlg, "widget_2")->marker(QStringLiteral("p")));
    }
    // A view without markers offers only adding.
    if (pairsAfter == 0) {
        MenuAnswer none{QString()};
        emit clicked->rightClicked(5.0, QString());
        QCOMPARE(none.entries, QStringList{QStringLiteral("Add marker here")});
    }
}

void TestZKManualSyncDlg::alignViews()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    ZKSamplesWidget *primary = view(*dlg, "widget");
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    ZKSamplesWidget *synced = view(*dlg, "widget_3");
    QComboBox *combo = child<QComboBox>(dlg.get(), "comboBox");
    QCheckBox *keep = child<QCheckBox>(dlg.get(), "chb_alignSynced");
    // This pair puts the secondary 3 s ahead of the primary.
    placePair(*dlg, QStringLiteral("m"), QStringLiteral("A"), 10.0, 13.0);
    // Builds the synchronised view; the combo box is then rebuilt with the pair's entry.
    dlg->onSyncClicked();
    dlg->updateAlignCombo();
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("Align using marker \"A\""));

    // "Don't align": only the synchronised view follows the primary.
    combo->setCurrentIndex(0);
    QCOMPARE(combo->currentData().toString(), QStringLiteral("DA"));
    secondary->setPps(100.0);
    secondary->setOffset(1.0);
    primary->setPps(100.0);
    primary->setOffset(4.0);
    // The secondary keeps its own offset, while the synchronised view copies the primary's offset
    // and zoom.
    QCOMPARE(secondary->offset(), 1.0);
    QCOMPARE(synced->offset(), 4.0);
    QCOMPARE(synced->pps(), 100.0);

    // One to one, both ways.
    combo->setCurrentIndex(1);
    primary->setOffset(5.0);
    // One to one copies offset and zoom to the secondary.
    QCOMPARE(secondary->offset(), 5.0);
    QCOMPARE(secondary->pps(), 100.0);
    secondary->setOffset(6.0);
    // Moving the secondary moves the primary, and the synchronised view follows the primary.
    QCOMPARE(primary->offset(), 6.0);
    QCOMPARE(synced->offset(), 6.0);

    // By the marker: the secondary runs 3 s ahead.
    combo->setCurrentIndex(2);
    QCOMPARE(secondary->offset(), 9.0); // the combo's change aligns at once
    primary->setOffset(2.0);
    // The secondary follows the primary: 2 + 3 = 5 s.
    QCOMPARE(secondary->offset(), 5.0);
    secondary->setOffset(8.0);
    // The primary follows the secondary: 8 − 3 = 5 s.
    QCOMPARE(primary->offset(), 5.0);
    // Moving the synchronised view moves the primary, and the secondary with it.
    synced->setOffset(3.0);
    QCOMPARE(primary->offset(), 3.0);
    QCOMPARE(secondary->offset(), 6.0);

    // Without "Keep aligned", the synchronised view goes its own way.
    keep->setChecked(false);
    primary->setOffset(7.0);
    QCOMPARE(synced->offset(), 3.0);
    // The secondary still follows the primary: 7 + 3 = 10 s.
    QCOMPARE(secondary->offset(), 10.0);
    // A combo rebuilt keeps its choice while the pair exists.
    dlg->updateAlignCombo();
    QCOMPARE(combo->currentData().toString(), QStringLiteral("m"));
}

void TestZKManualSyncDlg::silentPrimary()
{
    ZKManualSyncDlg dlg;
    QVERIFY(dlg.load(m_silentVideo, -1, m_noiseB, -1, freshBackup(QStringLiteral("silent"))));
    // The silent primary becomes 4 s of samples at kRate.
    QCOMPARE(dlg.primaryTrack().count, qint64(4 * kRate));
    // Auto Sync is disabled for a silent primary.
    QVERIFY(!child<QToolButton>(&dlg, "btn_autosync")->isEnabled());
    ZKSamplesWidget *primaryView = view(dlg, "widget");
    // Loading alone places a single pair at 0 s on both views.
    QCOMPARE(primaryView->markerCount(), 1);
    const QString key = primaryView->markerNames(false).first();
    QCOMPARE(primaryView->marker(key)->time, 0.0);
    QCOMPARE(view(dlg, "widget_2")->marker(key)->time, 0.0);
    QCOMPARE(primaryView->marker(key)->label, QStringLiteral("A"));
    // The secondary one to one from its start (the warp leaves sample 0 silent).
    const ZKSamples &synced = dlg.syncedTrack();
    QCOMPARE(synced.count, dlg.primaryTrack().count);
    // From sample 1 on, the synchronised track equals the secondary.
    QVERIFY(std::equal(synced.data + 1, synced.data + synced.count, dlg.secondaryTrack().data + 1));
    // Apply is ready without any further step.
    QVERIFY(child<QPushButton>(&dlg, "btn_apply")->isEnabled());
    QVERIFY(view(dlg, "widget_3")->duration() > 0.0);
}

void TestZKManualSyncDlg::onePairOneToOne()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    placePair(*dlg, QStringLiteral("one"), QStringLiteral("A"), 1.0, 2.5);
    // Buttons are refreshed after placePair, so Align can be clicked.
    dlg->updateButtons();
    child<QToolButton>(dlg.get(), "btn_sync")->click();
    const ZKSamples &synced = dlg->syncedTrack();
    const ZKSamples &secondary = dlg->secondaryTrack();
    QCOMPARE(synced.count, dlg->primaryTrack().count);
    // 2.5 − 1.0 = 1.5 s, which is 33075 samples at kRate.
    const qint64 shift = qint64(1.5 * kRate);
    // Synchronised sample i equals secondary sample i + 33075 until the secondary runs out.
    const qint64 last = secondary.count - shift;
    // The secondary shifted by 1.5 s, sample for sample, up to its end; then silence.
    QVERIFY(std::equal(synced.data, synced.data + last, secondary.data + shift));
    QVERIFY(std::all_of(synced.data + last + 1, synced.data + synced.count, [](qint16 s) { return s == 0; }));
}

void TestZKManualSyncDlg::twoStreamsOfOneFile()
{
    const QString media = freshCopy(m_twoStreams, QStringLiteral("twostreams"));
    const QString backup = freshBackup(QStringLiteral("twostreams"));
    const QList<ZKStreamInfo> before = streams(media);
    QStringList titles;
    ZKModalScript script;
    // The loader runs without an answer.
    script.ignore(QStringLiteral("ZKManualSamplesLoader"));
    // When the sync dialog shows as a modal, the script drives it like a user would.
    script.add(QStringLiteral("ZKManualSyncDlg"), [&titles](QWidget *modal) {
        auto *dlg = static_cast<ZKManualSyncDlg *>(modal);
        // Deferred so that the dialog's modal loop is running first: the script adds one marker
        // pair, aligns, and applies.
        ZKModalScript::later(dlg, [dlg, &titles]() {
            titles << view(*dlg, "widget")->title() << view(*dlg, "widget_2")->title();
            child<QToolButton>(dlg, "btn_addMarkers")->click();
            child<QToolButton>(dlg, "btn_sync")->click();
            child<QPushButton>(dlg, "btn_apply")->click();
        });
    });
    script.ignore(QStringLiteral("ZKManualSyncMerge"));
    ZKManualSyncDlg dlg;
    // Audio streams 0 and 1 of the same file, as the titles below show.
    QVERIFY(dlg.runForStreams(media, 2, 0, 1, backup));
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(titles, (QStringList{QStringLiteral("Primary audio stream : twostreams.mp4 (Audio #0)"),
                                  QStringLiteral("Secondary audio stream : twostreams.mp4 (Audio #1)")}));
    const QList<ZKStreamInfo> after = streams(media);
    // The stream count is unchanged, yet the second audio stream now runs at kRate: the
    // synchronised track took the secondary stream's place in the file.
    QCOMPARE(after.size(), before.size());
    const QList<ZKStreamInfo> audio = audioStreams(media);
    QCOMPARE(audio.size(), 2);
    QCOMPARE(audio.at(0).sampleRate, qint64(48000));
    QCOMPARE(audio.at(1).sampleRate, qint64(kRate));
    QVERIFY(QFileInfo::exists(backup));
}

void TestZKManualSyncDlg::loadFailureShowsNothing_data()
{
    QTest::addColumn<bool>("missingFile");
    QTest::newRow("missing secondary") << true;
    QTest::newRow("loader closed") << false;
}

void TestZKManualSyncDlg::loadFailureShowsNothing()
{
    QFETCH(bool, missingFile);
    ZKModalScript script;
    if (missingFile) {
        // A missing secondary is reported in a message box, which is answered with OK.
        script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
    } else {
        script.add(QStringLiteral("ZKManualSamplesLoader"), [](QWidget *loader) {
            // The loader is closed once its modal loop is running.
            ZKModalScript::later(loader, [loader]() { loader->close(); });
        });
    }
    ZKManualSyncDlg dlg;
    bool shown = false;
    QTimer watch;
    // Polls every 10 ms while runForAudioFile runs, so a dialog shown at any moment is caught.
    connect(&watch, &QTimer::timeout, [&dlg, &shown]() { shown = shown || dlg.isVisible(); });
    watch.start(10);
    // A slow ffmpeg keeps the loader up until the script closes it.
    const QString slow = ZKTest::writeShellScript(scratch(QStringLiteral("slow_ffmpeg.sh")),
                                                  "#!/bin/sh\necho 'Duration: 00:00:40.00, start'\nexec sleep 60\n");
    // Only the closing case needs the slow program; a missing file fails before any program runs.
    if (!missingFile)
        dlg.setProgramPath(slow);
    const QString secondary = missingFile ? scratch(QStringLiteral("nothing_here.mp3")) : m_noiseB;
    // The call reports failure, the dialog never shows, and the primary track stays empty.
    QVERIFY(!dlg.runForAudioFile(m_noiseA, secondary, freshBackup(QStringLiteral("failure"))));
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(script.isDone());
    QVERIFY(!shown);
    QCOMPARE(dlg.primaryTrack().count, qint64(0));
}

void TestZKManualSyncDlg::escapeDoesNotClose()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // Escape does not reject this dialog, even when sent to the Cancel button; only a click on
    // Cancel does.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QTest::keyClick(child<QPushButton>(dlg.get(), "btn_cancel"), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    child<QPushButton>(dlg.get(), "btn_cancel")->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
}

void TestZKManualSyncDlg::closeDuringAutoSync_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << "close";
    QTest::newRow("Cancel pressed with the keyboard") << "keyboard";
    QTest::newRow("reject") << "reject";
    QTest::newRow("destroyed") << "destroy";
}

void TestZKManualSyncDlg::closeDuringAutoSync()
{
    QFETCH(QString, how);
    auto dlg = std::make_unique<ZKManualSyncDlg>();
    QVERIFY(dlg->load(m_speechPrimary, -1, m_speechSecondary, -1, freshBackup(QStringLiteral("close"))));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // An existing pair at 50 s / 51 s makes Auto Sync ask before it removes the markers.
    placePair(*dlg, QStringLiteral("old"), QStringLiteral("A"), 50.0, 51.0);
    ZKModalScript script;
    // Yes lets the run start.
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Yes));
    child<QToolButton>(dlg.get(), "btn_autosync")->click();
    QVERIFY(script.isDone());
    QCOMPARE(script.seen(), QStringList{QStringLiteral(
                                "QMessageBox|This will remove all existing marks,\ndo you want to proceed?")});
    QVERIFY(dlg->isAutoSyncRunning());

    // The dialog is destroyed while the run is going; nothing more is checked in this case.
    if (how == QLatin1String("destroy")) {
        dlg.reset();
        return;
    }
    if (how == QLatin1String("close")) {
        QVERIFY(dlg->close());
    } else if (how == QLatin1String("keyboard")) {
        QPushButton *cancel = child<QPushButton>(dlg.get(), "btn_cancel");
        cancel->setFocus();
        // Space presses the focused Cancel button.
        QTest::keyClick(cancel, Qt::Key_Space);
    } else {
        dlg->reject();
    }
    // The run was cancelled and waited for: it placed no pair.
    QVERIFY(!dlg->isAutoSyncRunning());
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    // Only the old pair can be left, when the run had not removed it yet.
    QCoreApplication::processEvents();
    ZKSamplesWidget *primary = view(*dlg, "widget");
    QVERIFY(primary->markerCount() == 0
            || (primary->markerCount() == 1 && primary->marker(QStringLiteral("old"))));
    QCOMPARE(dlg->syncedTrack().count, qint64(0));
    dlg.reset();
}

void TestZKManualSyncDlg::playback()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    ZKSamplesWidget *primary = view(*dlg, "widget");
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    ZKSamplesWidget *synced = view(*dlg, "widget_3");
    ZKAudioOutSamples *player = dlg->player();

    // A double click on the primary view plays the primary alone, over a loop that spans the whole
    // track.
    emit primary->doubleClicked(2.0, QString());
    QCOMPARE(player->primaryTrack(), &dlg->primaryTrack());
    QVERIFY(!player->secondaryTrack());
    QCOMPARE(player->loopStart(), qint64(0));
    QCOMPARE(player->loopEnd(), dlg->primaryTrack().count);
    // The cursor moves past the clicked 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(primary->playPosition() > 2.05, 20000);
    // The primary's button shows pause while the other buttons show play.
    QVERIFY(sameImage(child<QToolButton>(dlg.get(), "btn_play1")->icon(), QStringLiteral(":/media-pause.png")));
    QVERIFY(sameImage(child<QToolButton>(dlg.get(), "btn_play2")->icon(), QStringLiteral(":/media-play.png")));
    // The primary volume follows its slider.
    child<ZKVolumeSlider>(dlg.get(), "mw_vol1")->setVolume(0.4);
    QTRY_COMPARE(player->volume1(), 0.4);

    // A play button of another view plays that view from its left edge.
    secondary->setOffset(12.0);
    child<QToolButton>(dlg.get(), "btn_play2")->click();
    QCOMPARE(player->primaryTrack(), &dlg->secondaryTrack());
    // Switching views stops the primary's cursor; -1 means no cursor.
    QCOMPARE(primary->playPosition(), -1.0);
    QTRY_VERIFY_WITH_TIMEOUT(secondary->playPosition() > 12.0, 20000);
    QTRY_VERIFY(sameImage(child<QToolButton>(dlg.get(), "btn_play1")->icon(), QStringLiteral(":/media-play.png")));
    // Its own button stops it.
    child<QToolButton>(dlg.get(), "btn_play2")->click();
    QVERIFY(!player->primaryTrack());
    QCOMPARE(secondary->playPosition(), -1.0);

    // Without a synchronised track its button plays nothing; with one, the
    // primary and the synchronised track play together.
    child<QToolButton>(dlg.get(), "btn_play3")->click();
    // With no synchronised track yet, nothing plays.
    QVERIFY(!player->primaryTrack());
    placePair(*dlg, QStringLiteral("p"), QStringLiteral("A"), 5.0, 6.0);
    // A pair and a build give the synchronised track.
    dlg->onSyncClicked();
    emit synced->doubleClicked(3.0, QString());
    QCOMPARE(player->primaryTrack(), &dlg->primaryTrack());
    QCOMPARE(player->secondaryTrack(), &dlg->syncedTrack());
    // No offset is needed, because the synchronised track is already aligned with the primary.
    QCOMPARE(player->secondaryOffset(), qint64(0));
    child<ZKVolumeSlider>(dlg.get(), "mw_vol3")->setVolume(1.7);
    // The synchronised view's slider sets the second volume.
    QTRY_COMPARE(player->volume2(), 1.7);
    QTRY_VERIFY_WITH_TIMEOUT(synced->playPosition() > 3.0 && primary->playPosition() > 3.0, 20000);
    QTRY_VERIFY(sameImage(child<QToolButton>(dlg.get(), "btn_play3")->icon(), QStringLiteral(":/media-pause.png")));
    dlg->stopPlayback();
    QVERIFY(!player->primaryTrack());
    QCOMPARE(synced->playPosition(), -1.0);
}

void TestZKManualSyncDlg::fineTuneRange_data()
{
    QTest::addColumn<bool>("neighbours");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    // Pair K at 20 s / 21 s; neighbours at 10/20 and 30/22 s.
    QTest::newRow("neighbours 1 s around b") << true << 0.5 << 1.5;
    // Without neighbours b ranges from 0.5 s to 39.5 s of the 40 s secondary, which gives offsets
    // from −19.5 to 19.5.
    QTest::newRow("no neighbours") << false << 0.5 - 20.0 << 40.0 - 0.5 - 20.0;
}

void TestZKManualSyncDlg::fineTuneRange()
{
    QFETCH(bool, neighbours);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    placePair(*dlg, QStringLiteral("K"), QStringLiteral("B"), 20.0, 21.0);
    if (neighbours) {
        placePair(*dlg, QStringLiteral("before"), QStringLiteral("A"), 10.0, 20.0);
        placePair(*dlg, QStringLiteral("after"), QStringLiteral("C"), 30.0, 22.0);
    }
    dlg->updateButtons();
    double low = 0;
    double high = 0;
    double shown = 0;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        auto *offset = child<QDoubleSpinBox>(modal, "sb_offset");
        low = offset->minimum();
        high = offset->maximum();
        shown = offset->value();
        ZKTest::grabWidget(modal, QStringLiteral("manualsync_finetune"));
        // Accepted later, so that the values are read while the dialog is still open.
        ZKModalScript::later(modal, [modal]() { static_cast<QDialog *>(modal)->accept(); });
    });
    QAction *action = fineTuneAction(*dlg, QStringLiteral("K"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Marker B"));
    action->trigger();
    QVERIFY(script.isDone());
    // Triggering the menu entry selects its pair.
    QCOMPARE(dlg->selectedMarker(), QStringLiteral("K"));
    QVERIFY2(qAbs(low - minimum) < 1e-3, qPrintable(QString::number(low)));
    QVERIFY2(qAbs(high - maximum) < 1e-3, qPrintable(QString::number(high)));
    QCOMPARE(shown, 1.0);
    // Accepted without a change: b stays, playback has stopped.
    QCOMPARE(view(*dlg, "widget_2")->marker(QStringLiteral("K"))->time, 21.0);
    QVERIFY(!dlg->player()->primaryTrack());
}

void TestZKManualSyncDlg::fineTuneCancelRestores_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("cancelled") << false;
    QTest::newRow("accepted") << true;
}

void TestZKManualSyncDlg::fineTuneCancelRestores()
{
    QFETCH(bool, accept);
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    // A time with several decimals, so that a restore shows exactly.
    const double bTime = 12.3456;
    placePair(*dlg, QStringLiteral("K"), QStringLiteral("A"), 10.0, bTime);
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    QList<double> seen;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        auto *offset = child<QDoubleSpinBox>(modal, "sb_offset");
        // Each offset moves b to 10 + offset at once: 12.5 s, 13 s and 11.75 s.
        for (double value : {2.5, 3.0, 1.75}) {
            offset->setValue(value);
            seen << secondary->marker(QStringLiteral("K"))->time;
        }
        // The right button moves b from 11.75 s to 11.8 s.
        child<QPushButton>(modal, "btn_right")->click();
        seen << secondary->marker(QStringLiteral("K"))->time;
        ZKModalScript::later(modal, [modal, accept]() {
            if (accept)
                static_cast<QDialog *>(modal)->accept();
            else
                child<QPushButton>(modal, "btn_cancel")->click();
        });
    });
    // Reached through the context menu this time.
    MenuAnswer menu(QStringLiteral("Preview and fine tune this marker"));
    emit view(*dlg, "widget")->rightClicked(10.0, QStringLiteral("K"));
    QVERIFY(script.isDone());
    // Every change moved b at once.
    QCOMPARE(seen.size(), 4);
    QVERIFY(qAbs(seen.at(0) - 12.5) < 1e-9);
    QVERIFY(qAbs(seen.at(1) - 13.0) < 1e-9);
    QVERIFY(qAbs(seen.at(2) - 11.75) < 1e-9);
    QVERIFY(qAbs(seen.at(3) - 11.8) < 1e-9);
    // Cancel puts b back to 12.3456 s, and accept keeps 11.8 s.
    QCOMPARE(secondary->marker(QStringLiteral("K"))->time, accept ? seen.at(3) : bTime);
    QVERIFY(!dlg->player()->primaryTrack());
}

void TestZKManualSyncDlg::fineTunePlayerFollows()
{
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    placePair(*dlg, QStringLiteral("K"), QStringLiteral("A"), 10.0, 12.0);
    dlg->updateButtons();
    ZKAudioOutSamples *player = dlg->player();
    ZKSamplesWidget *primary = view(*dlg, "widget");
    ZKSamplesWidget *secondary = view(*dlg, "widget_2");
    // At the start the dialog's own values apply: a 5 s loop.
    qint64 loopStart = -1;
    qint64 loopEnd = -1;
    qint64 offset = -1;
    double volume1 = -1;
    double volume2 = -1;
    bool tracks = false;
    bool cursors = false;
    qint64 startLoopStart = -1;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        // Read before any change: the loop starts 2.5 s before a = 10 s.
        startLoopStart = player->loopStart();
        tracks = player->primaryTrack() == &dlg->primaryTrack() && player->secondaryTrack() == &dlg->secondaryTrack();
        // Sets the loop length to 3 s, the volumes to 1.5 and 0.5, and the offset to 2.25 s.
        child<QDoubleSpinBox>(modal, "sb_duration")->setValue(3.0);
        child<QDoubleSpinBox>(modal, "sb_vol1")->setValue(1.5);
        child<QDoubleSpinBox>(modal, "sb_vol2")->setValue(0.5);
        child<QDoubleSpinBox>(modal, "sb_offset")->setValue(2.25);
        // After the next ticks of the dialog's timer, which moves the cursors.
        primary->setPlayPosition(-1);
        secondary->setPlayPosition(-1);
        // Polls until both cursors move again, which shows the player running with the new values,
        // and then cancels.
        auto *poll = new QTimer(modal);
        QObject::connect(poll, &QTimer::timeout, modal, [&, modal, poll]() {
            if (primary->playPosition() < 0 || secondary->playPosition() < 0)
                return;
            poll->stop();
            cursors = true;
            loopStart = player->loopStart();
            loopEnd = player->loopEnd();
            offset = player->secondaryOffset();
            volume1 = player->volume1();
            volume2 = player->volume2();
            static_cast<QDialog *>(modal)->reject();
        });
        poll->start(20);
    });
    fineTuneAction(*dlg, QStringLiteral("K"))->trigger();
    QVERIFY(script.isDone());
    QVERIFY(tracks);
    QVERIFY(cursors);
    // 10 − 5 / 2 = 7.5 s.
    QCOMPARE(startLoopStart, qint64(7.5 * kRate));
    // With a 3 s loop: 8.5 s to 11.5 s, centred on a.
    QCOMPARE(loopStart, qint64(8.5 * kRate));
    QCOMPARE(loopEnd, qint64(11.5 * kRate));
    // The spin box's offset, in samples.
    QCOMPARE(offset, qint64(2.25 * kRate));
    QCOMPARE(volume1, 1.5);
    QCOMPARE(volume2, 0.5);
}

void TestZKManualSyncDlg::autoRefine()
{
    // The same recording on both sides, the pair off by 0.3 s.
    ZKManualSyncDlg dlg;
    QVERIFY(dlg.load(m_speechPrimary, -1, m_speechPrimary, -1, freshBackup(QStringLiteral("refine"))));
    placePair(dlg, QStringLiteral("K"), QStringLiteral("A"), 60.0, 60.3);
    dlg.updateButtons();
    QString correlation;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        child<QPushButton>(modal, "btn_refine")->click();
        correlation = child<QLabel>(modal, "la_coeff")->text();
        ZKModalScript::later(modal, [modal]() { static_cast<QDialog *>(modal)->accept(); });
    });
    fineTuneAction(dlg, QStringLiteral("K"))->trigger();
    QVERIFY(script.isDone());
    const double offsetSamples = (view(dlg, "widget_2")->marker(QStringLiteral("K"))->time - 60.0) * kRate;
    qInfo("offset after Auto Refine: %.2f samples, correlation %s", offsetSamples, qPrintable(correlation));
    // Within 11 samples, about 0.5 ms at kRate.
    QVERIFY2(qAbs(offsetSamples) <= 11.0, qPrintable(QString::number(offsetSamples)));
}

void TestZKManualSyncDlg::identicalExcerptsCorrelate()
{
    ZKManualSyncDlg dlg;
    QVERIFY(dlg.load(m_speechPrimary, -1, m_speechPrimary, -1, freshBackup(QStringLiteral("identical"))));
    placePair(dlg, QStringLiteral("K"), QStringLiteral("A"), 60.0, 60.0);
    dlg.updateButtons();
    QString correlation;
    QString shifted;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        correlation = child<QLabel>(modal, "la_coeff")->text();
        child<QDoubleSpinBox>(modal, "sb_offset")->setValue(0.7);
        shifted = child<QLabel>(modal, "la_coeff")->text();
        ZKModalScript::later(modal, [modal]() { static_cast<QDialog *>(modal)->reject(); });
    });
    fineTuneAction(dlg, QStringLiteral("K"))->trigger();
    QVERIFY(script.isDone());
    // The same excerpt on both sides correlates fully, and a 0.7 s shift changes the figure.
    QCOMPARE(correlation, QStringLiteral("100%"));
    QVERIFY(shifted != correlation);
}

void TestZKManualSyncDlg::offsetNearSecondaryEnd()
{
    // An offset beyond the secondary's end puts b at the end; with a loop of
    // 0 s the loop's end then crosses its start: the player plays an empty
    // loop and the correlation shown is 0.
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    placePair(*dlg, QStringLiteral("K"), QStringLiteral("A"), 30.0, 39.5);
    dlg->updateButtons();
    QString correlation;
    qint64 loopStart = 0;
    qint64 loopEnd = 0;
    double bAfterBeyond = 0;
    ZKModalScript script;
    script.add(QStringLiteral("ZKSyncManualRefineDlg"), [&](QWidget *modal) {
        auto *refine = static_cast<ZKSyncManualRefineDlg *>(modal);
        child<QDoubleSpinBox>(modal, "sb_duration")->setValue(0.0);
        // Widens the range so that an offset past the end is accepted.
        refine->setOffsetRange(-100, 100);
        // b = 30 + 50 = 80 s, which is held at the 40 s end.
        refine->setOffset(50.0);
        bAfterBeyond = view(*dlg, "widget_2")->marker(QStringLiteral("K"))->time;
        correlation = child<QLabel>(modal, "la_coeff")->text();
        loopStart = dlg->player()->loopStart();
        loopEnd = dlg->player()->loopEnd();
        ZKModalScript::later(modal, [modal]() { static_cast<QDialog *>(modal)->reject(); });
    });
    fineTuneAction(*dlg, QStringLiteral("K"))->trigger();
    QVERIFY(script.isDone());
    QVERIFY2(loopEnd < loopStart, qPrintable(QStringLiteral("%1 %2").arg(loopStart).arg(loopEnd)));
    QCOMPARE(correlation, QStringLiteral("0%"));
    QCOMPARE(bAfterBeyond, 40.0);
    // Rejecting restores 39.5 s.
    QCOMPARE(view(*dlg, "widget_2")->marker(QStringLiteral("K"))->time, 39.5);
}

void TestZKManualSyncDlg::autoSyncReliability_data()
{
    // Content of a fixture pair (zksyncfixtures.h), or -1 for the two
    // unrelated noise recordings.
    QTest::addColumn<int>("content");
    QTest::addColumn<double>("noiseAmplitude");
    QTest::addColumn<bool>("unreliable");
    // The answer to the question of each press on Apply; none: Apply merges without one.
    QTest::addColumn<QList<int>>("answers");
    const int speech = int(ZKSyncFixtures::Content::Speech);
    const int music = int(ZKSyncFixtures::Content::Music);
    const int noise = int(ZKSyncFixtures::Content::Noise);
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("speech-like: no warning, Apply merges at once") << speech << 0.1 << false << QList<int>();
    QTest::newRow("music-like: no warning, Apply merges at once") << music << 0.1 << false << QList<int>();
    QTest::newRow("stationary noise: warning, No keeps the dialog, then Yes merges")
        << noise << 0.1 << true << QList<int>{no, yes};
    QTest::newRow("stationary noise, secondary mostly its own noise: Yes merges")
        << noise << 0.4 << true << QList<int>{yes};
    QTest::newRow("two unrelated noise recordings: No twice") << -1 << 0.0 << true << QList<int>{no, no};
}

void TestZKManualSyncDlg::autoSyncReliability()
{
    QFETCH(int, content);
    QFETCH(double, noiseAmplitude);
    QFETCH(bool, unreliable);
    QFETCH(QList<int>, answers);
    PairSettings settings;
    settings.content = ZKSyncFixtures::Content(content);
    settings.primarySeconds = 60.0;
    settings.offsetSeconds = 7.25;
    settings.noiseAmplitude = noiseAmplitude;
    // content + 1 turns -1 into 0, and the amplitude becomes whole hundredths, so the noise row is
    // named reliability_0_0.
    const QString name = QStringLiteral("reliability_%1_%2").arg(content + 1).arg(qRound(noiseAmplitude * 100));
    QString primaryMedia = m_noiseA;
    QString secondaryMedia = m_noiseB;
    QString log;
    // Only fixture rows build a pair; the noise row uses the two recordings.
    if (content >= 0) {
        QVERIFY2(ZKSyncFixtures::makePair(ZKTest::scratchDir(), name, settings, &primaryMedia, &secondaryMedia, &log),
                 qPrintable(log.right(2000)));
    }
    const QString media = freshCopy(primaryMedia, name);
    const QString original = fileMd5Hex(media);
    const QString backup = freshBackup(name);

    ZKManualSyncDlg dlg;
    QVERIFY(dlg.load(media, -1, secondaryMedia, -1, backup));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLabel *result = child<QLabel>(&dlg, "la_autosyncResult");
    QVERIFY(result);
    // The result label stays hidden until Auto Sync has run.
    QVERIFY(!result->isVisible());

    QTest::mouseClick(child<QToolButton>(&dlg, "btn_autosync"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isAutoSyncRunning(), kLongWaitMs);
    ZKSamplesWidget *primaryView = view(dlg, "widget");
    // More than one pair, so the synchronised track was built at once.
    QVERIFY(primaryView->markerCount() > 1);
    QCOMPARE(dlg.syncedTrack().count, dlg.primaryTrack().count);
    const QString first = primaryView->markerNames(true).first();
    const double correlation = dlg.autoSyncCorrelation();
    qInfo("correlation %.3f, offset of the first pair %.3f s (true offset %s)", correlation,
          view(dlg, "widget_2")->marker(first)->time - primaryView->marker(first)->time,
          content >= 0 ? "about 7.25 s" : "none");
    QCOMPARE(dlg.isAutoSyncUnreliable(), unreliable);
    // A run is unreliable exactly when its correlation is below kReliableCorrelation.
    QCOMPARE(correlation < ZKManualSyncDlg::kReliableCorrelation, unreliable);

    // The correlation is shown beside "Auto Sync", marked when unreliable.
    QVERIFY(result->isVisible());
    // Truncated to whole percent: 0.876 gives 87%.
    const QString percent = QString::number(qint64(correlation * 100.0)) + QLatin1Char('%');
    QVERIFY2(result->text().startsWith(QStringLiteral("Correlation: ") + percent), qPrintable(result->text()));
    QCOMPARE(result->text().contains(QStringLiteral("unreliable")), unreliable);
    QVERIFY(child<QPushButton>(&dlg, "btn_apply")->isEnabled());
    // Nothing of the top row is cut or covered.
    QToolButton *autoSync = child<QToolButton>(&dlg, "btn_autosync");
    // The label is wide enough for its text and sits between the logo and the Auto Sync button.
    QVERIFY(result->width() >= result->sizeHint().width());
    QVERIFY(result->geometry().right() < autoSync->geometry().left());
    QVERIFY(child<QLabel>(&dlg, "la_logo")->geometry().right() < result->geometry().left());
    ZKTest::grabWidget(&dlg, QStringLiteral("manualsync_autosync_") + name);

    const QString question = QStringLiteral("QMessageBox|Auto Sync found only a weak match of the two tracks\n"
                                            "(correlation %1): the synchronized track may be out of sync.\n"
                                            "Do you want to apply it anyway?")
                                 .arg(percent);
    // Without answers, Apply is pressed once and must not ask.
    const QList<int> presses = answers.isEmpty() ? QList<int>{-1} : answers;
    for (int answer : presses) {
        ZKModalScript script;
        if (answer >= 0) {
            script.add(QStringLiteral("QMessageBox"), [name, answer](QWidget *box) {
                ZKTest::grabWidget(box, QStringLiteral("manualsync_apply_question_") + name);
                ZKModalScript::clickStandardButton(answer)(box);
            });
        }
        script.ignore(QStringLiteral("ZKManualSyncMerge"));
        QTest::mouseClick(child<QPushButton>(&dlg, "btn_apply"), Qt::LeftButton);
        QVERIFY(script.isDone());
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
        QCOMPARE(script.seen(), answer >= 0 ? QStringList{question} : QStringList());
        // No merges nothing and writes no backup, and the synchronised track and the warning
        // remain.
        if (answer == QMessageBox::No) {
            // Nothing merged; the dialog stays open with its result.
            QVERIFY(dlg.isVisible());
            QCOMPARE(fileMd5Hex(media), original);
            QVERIFY(!QFileInfo::exists(backup));
            QCOMPARE(audioStreams(media).size(), 1);
            QCOMPARE(dlg.syncedTrack().count, dlg.primaryTrack().count);
            QVERIFY(dlg.isAutoSyncUnreliable());
        } else {
            // Yes, or a press with no question, merges: the dialog is accepted, the file has two
            // audio streams, and the backup equals the untouched file.
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
            QCOMPARE(audioStreams(media).size(), 2);
            QCOMPARE(fileMd5Hex(backup), original);
        }
    }
    // The dialog is still open after No twice: Cancel rejects it and the file stays untouched.
    if (dlg.isVisible()) {
        child<QPushButton>(&dlg, "btn_cancel")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(fileMd5Hex(media), original);
    }
}

void TestZKManualSyncDlg::autoSyncWarningFollowsPairs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("unreliableAfter");
    QTest::newRow("one pair fine-tuned and kept") << "tune one" << true;
    QTest::newRow("fine tune of every pair cancelled") << "cancel all" << true;
    QTest::newRow("a marker added by hand") << "add" << true;
    QTest::newRow("every pair fine-tuned and kept") << "tune all" << false;
    QTest::newRow("every pair removed one by one") << "remove each" << false;
    QTest::newRow("all markers removed") << "remove all" << false;
}

// The warning speaks of the pairs Auto Sync placed: it stays while any of
// them is left as placed, and goes once each was checked by ear or removed.
void TestZKManualSyncDlg::autoSyncWarningFollowsPairs()
{
    QFETCH(QString, change);
    QFETCH(bool, unreliableAfter);
    std::unique_ptr<ZKManualSyncDlg> dlg = loadNoise();
    QVERIFY(dlg);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // Auto Sync on the unrelated noise gives an unreliable result, which is checked below.
    dlg->onAutoSync();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isAutoSyncRunning(), kLongWaitMs);
    ZKSamplesWidget *primary = view(*dlg, "widget");
    const QStringList keys = primary->markerNames(true);
    QVERIFY(keys.size() > 1);
    QVERIFY(dlg->isAutoSyncUnreliable());

    // Opens the fine-tune dialog for one pair, accepting it when keep is set and rejecting it
    // otherwise.
    auto fineTune = [&dlg](const QString &key, bool keep) {
        ZKModalScript script;
        script.add(QStringLiteral("ZKSyncManualRefineDlg"), [keep](QWidget *modal) {
            ZKModalScript::later(modal, [modal, keep]() {
                keep ? static_cast<QDialog *>(modal)->accept() : static_cast<QDialog *>(modal)->reject();
            });
        });
        fineTuneAction(*dlg, key)->trigger();
        return script.isDone() && script.failure().isEmpty();
    };
    if (change == QLatin1String("tune one")) {
        // Only the second pair is checked, so the other Auto Sync pairs remain as they were
        // placed.
        QVERIFY(fineTune(keys.at(1), true));
    } else if (change == QLatin1String("cancel all") || change == QLatin1String("tune all")) {
        for (const QString &key : keys)
            QVERIFY(fineTune(key, change == QLatin1String("tune all")));
    } else if (change == QLatin1String("add")) {
        MenuAnswer answer(QStringLiteral("Add marker here"));
        // A new pair 1 s after the first leaves every Auto Sync pair as it was.
        emit primary->rightClicked(primary->marker(keys.first())->time + 1.0, QString());
        QCOMPARE(primary->markerCount(), keys.size() + 1);
    } else if (change == QLatin1String("remove each")) {
        for (const QString &key : keys) {
            MenuAnswer answer(QStringLiteral("Remove marker"));
            // Each pair is removed through its own context menu.
            emit primary->rightClicked(primary->marker(key)->time, key);
        }
        QCOMPARE(primary->markerCount(), 0);
    } else {
        MenuAnswer answer(QStringLiteral("Remove all markers"));
        emit primary->rightClicked(1.0, QString());
        QCOMPARE(primary->markerCount(), 0);
    }
    QCOMPARE(dlg->isAutoSyncUnreliable(), unreliableAfter);
    QLabel *result = child<QLabel>(dlg.get(), "la_autosyncResult");
    // The label hides once the warning no longer applies.
    QCOMPARE(result->isVisible(), unreliableAfter);
    QCOMPARE(result->text().contains(QStringLiteral("unreliable")), unreliableAfter);
}

QTEST_MAIN(TestZKManualSyncDlg)
#include "tst_zkmanualsyncdlg.moc"
