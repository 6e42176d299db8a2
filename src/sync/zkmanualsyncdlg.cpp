/*
 * Lets the user align a secondary audio track with a primary and write the result. load() decodes
 * both tracks with ZKManualSamplesLoader into two sample views; markers placed by hand, by
 * addMarker(), or by Auto Sync on a worker thread form pairs that share a unique name across the
 * two views. onSyncClicked() warps the secondary by the marker pairs into m_synced, shown in the
 * third view, and onApplyClicked() merges it with ZKManualSyncMerge. One player serves every
 * preview, and a 50 ms timer moves the play cursors; m_autoSyncKeys remembers which pairs Auto
 * Sync placed so their correlation can be shown and checked before applying.
 */
#include "zkmanualsyncdlg.h"

#include "ui_zkmanualsyncdlg.h"
#include "zkappinfo.h"
#include "zkaudiooutsamples.h"
#include "zkcompress.h"
#include "zklogstream.h"
#include "zkmanualsamplesloader.h"
#include "zkmanualsyncmerge.h"
#include "zkmessagebox.h"
#include "zksampleswidget.h"
#include "zksyncmanualrefinedlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The marker of the key in both views; false when either view lacks it.
bool markerPair(const ZKSamplesWidget *primary, const ZKSamplesWidget *secondary, const QString &key,
                const ZKSamplesWidget::Marker **a, const ZKSamplesWidget::Marker **b)
{
    *a = primary->marker(key);
    *b = secondary->marker(key);
    // Both pointers are still written when either is null, so callers can only use them on true.
    return *a && *b;
}

const int kTimerMs = 50;
const int kSamplesPerBin = 100;
// Markers of one view keep this far apart; a taken place moves the new marker on.
const double kMarkerGapS = 0.2;
// The step by which addMarker() moves a new marker off a taken place.
const double kMarkerStepS = 5.0;
// A tuned secondary marker keeps this far from its neighbours and the track ends.
const double kRefineMarginS = 0.5;
// Length of the window around a pair over which the tracks' match is measured,
// as the fine-tune dialog's default loop.
const double kMatchWindowS = 5.0;
const int kMatchStride = 4;
// The combo's two fixed entries carry these values; every other entry carries a marker's key.
const QString kDontAlign = QStringLiteral("DA");
const QString kAlignOneToOne = QStringLiteral("1-1");

// Labels A to Z, then 0 to 8: 35 in all, which bounds the markers of one view.
QStringList makeMarkerNames()
{
    QStringList names;
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QString(QLatin1Char(c));
    for (char c = '0'; c <= '8'; ++c)
        names << QString(QLatin1Char(c));
    return names;
}

double durationOf(const ZKSamples &track)
{
    // 44100 samples at 22050 Hz give 2.0 s; a track without a sample rate gives 0.
    return track.sampleRate > 0 ? double(track.count) / track.sampleRate : 0.0;
}

bool isAllZero(const ZKSamples &track)
{
    // A track without data counts as silent.
    if (!track.data)
        return true;
    return std::all_of(track.data, track.data + track.count, [](qint16 sample) { return sample == 0; });
}

// A correlation as the whole percent the dialogs show, truncated toward zero.
QString percentText(double coefficient)
{
    // 0.937 shows as 93%, -0.456 as -45%, and 1.3 is clamped to 100%.
    return QString::number(qint64(std::clamp(coefficient, -1.0, 1.0) * 100.0)) + QLatin1Char('%');
}

} // namespace

// Measured with pairsCorrelation on generated pairs of 40 to 170 s (a
// secondary offset by -7.5 to +12.3 s, on a clock 200 ppm fast, band-limited,
// MP3 and mixed with pink noise): every correct result of synthetic speech
// gave 0.93 to 0.94 and of music-like notes 0.996, also when the secondary
// ended 70 s early. Every result on stationary noise was wrong by 3 to 87 s
// and gave 0.08 to 0.12: one pink noise recorded twice, offset and mixed with
// independent noise of up to 3 times its amplitude, and two unrelated white or
// pink noise recordings (0.07 to 0.10); speech buried under noise of about
// its own level came out 14 s wrong at 0.13. A search that finds nothing
// still returns the best of its many tries, so a wrong result lands around
// 0.1; the threshold lies well above that and leaves room for real rooms,
// where a right result correlates less than synthetic speech.
const double ZKManualSyncDlg::kReliableCorrelation = 0.5;

// The wait signals are queued because computeSyncPoints() emits them from a pool thread; the queue
// delivers them on the dialog's thread.
ZKManualSyncDlg::ZKManualSyncDlg(QWidget *parent)
    : QDialog(parent), m_markerLabels(makeMarkerNames()), m_ui(new Ui::ZKManualSyncDlg)
{
    connect(this, &ZKManualSyncDlg::endWait, this, &ZKManualSyncDlg::onEndWait, Qt::QueuedConnection);
    connect(this, &ZKManualSyncDlg::startWait, this, &ZKManualSyncDlg::onStartWait, Qt::QueuedConnection);
    connect(&m_overlay, &ZKWaitWidgetWithProgress::cancelClicked, this, &ZKManualSyncDlg::onWaitCancelClicked);
    connect(this, &ZKManualSyncDlg::setProgress, &m_overlay, &ZKWaitWidgetWithProgress::setProgress,
            Qt::QueuedConnection);
    // The player is a raw pointer deleted by the destructor, after the timer that reads it has
    // stopped.
    m_player = new ZKAudioOutSamples;
    m_refineDlg = new ZKSyncManualRefineDlg(this);
    m_ui->setupUi(this);

    const double scale = uiScale();
    m_ui->la_logo->setFixedSize(m_ui->la_logo->minimumSize() * scale);
    // The logo keeps its proportions inside the label's band.
    m_ui->la_logo->setScaledContents(false);
    m_ui->la_logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                                 .scaled(m_ui->la_logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Every tool button gets a 10-point font; only buttons with a minimum height get their height
    // scaled.
    const QList<QToolButton *> toolButtons = findChildren<QToolButton *>();
    for (QToolButton *button : toolButtons) {
        QFont font = button->font();
        font.setPointSize(10);
        button->setFont(font);
        if (button->minimumHeight() != 0)
            button->setFixedHeight(int(button->minimumHeight() * scale));
    }
    for (ZKVolumeSlider *slider : {m_ui->mw_vol1, m_ui->mw_vol2, m_ui->mw_vol3})
        slider->setAudioCheckBoxVisible(true);

    m_ui->la_asinfo->setToolTip(
        tr("Auto Sync is recommended when soundtracks are similar\nand were recorded of the same event of "
           "overlapping times +/- 10%.\nIf soundtracks are dissimilar (i.e., commentary tracks,\npartial "
           "overlapping soundtracks, etc), then manual synchronizing\nis recommended."));

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    updateButtons();
    updateAutoSyncResult();
    setWindowTitle(tr("Add audio track with manual sync"));
    m_playIcon = QIcon(QStringLiteral(":/media-play.png"));
    m_pauseIcon = QIcon(QStringLiteral(":/media-pause.png"));
    for (QToolButton *button : {m_ui->btn_play1, m_ui->btn_play2, m_ui->btn_play3})
        button->setIcon(m_playIcon);
    // Fills the combo so that "Don't align" is current from the start.
    updateAlignCombo();

    m_ui->widget_3->setTitle(tr("Secondary track synchronized"));
    m_ui->widget_3->setMessage(
        tr("Please use Auto-sync option or add markers, tune them and click \"Align Marker(s)\" button"));

    m_ui->chb_alignSynced->setChecked(true);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &ZKManualSyncDlg::onTimer);
    // The timer runs for the dialog's whole life; the destructor stops it before the player goes.
    m_timer.start();

    connect(m_ui->btn_sync, &QToolButton::clicked, this, &ZKManualSyncDlg::onSyncClicked);
    // Only the primary and secondary views offer the marker menu; the synchronised view takes part
    // in playback and alignment only.
    for (ZKSamplesWidget *view : {m_ui->widget, m_ui->widget_2})
        connect(view, &ZKSamplesWidget::rightClicked, this, &ZKManualSyncDlg::onSamplesRightClicked);
    for (ZKSamplesWidget *view : {m_ui->widget, m_ui->widget_2, m_ui->widget_3}) {
        connect(view, &ZKSamplesWidget::doubleClicked, this, &ZKManualSyncDlg::onSamplesDoubleClicked);
        connect(view, &ZKSamplesWidget::ppsChanged, this, &ZKManualSyncDlg::onPpsOffsetChanged);
        connect(view, &ZKSamplesWidget::offsetChanged, this, &ZKManualSyncDlg::onPpsOffsetChanged);
    }
    connect(m_ui->comboBox, &QComboBox::currentIndexChanged, this, &ZKManualSyncDlg::onAlignComboChanged);
    for (QToolButton *button : {m_ui->btn_play1, m_ui->btn_play2, m_ui->btn_play3})
        connect(button, &QToolButton::clicked, this, &ZKManualSyncDlg::onPlayButtonClicked);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_apply, &QPushButton::clicked, this, &ZKManualSyncDlg::onApplyClicked);
    connect(m_ui->btn_autosync, &QToolButton::clicked, this, &ZKManualSyncDlg::onAutoSync);
    connect(m_ui->btn_addMarkers, &QToolButton::clicked, this, &ZKManualSyncDlg::onAddMarkerClicked);
}

// Playback stops before the worker is cancelled and awaited; the watcher is disconnected so its
// end is not queued to a dialog being destroyed.
ZKManualSyncDlg::~ZKManualSyncDlg()
{
    m_timer.stop();
    stopPlayback();
    // The worker reads the tracks: it has to end before they go.
    if (m_autoSyncWatcher) {
        m_cancel.store(true);
        m_autoSyncWatcher->disconnect(this);
        m_autoSyncWatcher->waitForFinished();
        delete m_autoSyncWatcher;
        m_autoSyncWatcher = nullptr;
    }
    delete m_ui;
    delete m_player;
    delete m_refineDlg;
}

void ZKManualSyncDlg::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString ZKManualSyncDlg::programPath() const
{
    return m_programPath;
}

bool ZKManualSyncDlg::runForAudioFile(const QString &primaryPath, const QString &audioPath,
                                      const QString &backupPath)
{
    // -1 marks tracks from separate files; onApplyClicked() passes the stream count only when both
    // paths are the same.
    m_audioStreamCount = -1;
    return run(primaryPath, -1, audioPath, -1, backupPath);
}

bool ZKManualSyncDlg::runForStreams(const QString &mediaPath, int audioStreamCount, int primaryStream,
                                    int secondaryStream, const QString &backupPath)
{
    m_audioStreamCount = audioStreamCount;
    // Both tracks come from the same file, told apart by their audio stream numbers.
    return run(mediaPath, primaryStream, mediaPath, secondaryStream, backupPath);
}

bool ZKManualSyncDlg::run(const QString &primaryPath, int primaryStream, const QString &secondaryPath,
                          int secondaryStream, const QString &backupPath)
{
    if (!load(primaryPath, primaryStream, secondaryPath, secondaryStream, backupPath))
        return false;
    // The dialog is shown only when both tracks were loaded.
    return exec() == QDialog::Accepted;
}

bool ZKManualSyncDlg::load(const QString &primaryPath, int primaryStream, const QString &secondaryPath,
                           int secondaryStream, const QString &backupPath)
{
    m_primaryPath = primaryPath;
    m_primaryStream = primaryStream;
    m_secondaryPath = secondaryPath;
    m_secondaryStream = secondaryStream;
    m_backupPath = backupPath;

    // The player may still point into m_primary and m_secondary, which the loader is about to
    // replace.
    stopPlayback();
    {
        // Scoped so that the loader, whose destructor waits for its task, is gone before the views
        // are filled.
        ZKManualSamplesLoader loader(this);
        loader.setProgramPath(programPath());
        // On failure the loader has already shown its error, and the buffers are left as they
        // were.
        if (!loader.load(primaryPath, primaryStream, &m_primary, secondaryPath, secondaryStream, &m_secondary))
            return false;
    }

    auto title = [](const QString &kind, const QString &path, int stream) {
        QString text = kind + QStringLiteral(" : ") + QFileInfo(path).fileName();
        // Stream -1, a separate audio file, gets no number in its title.
        if (stream >= 0)
            text += tr(" (Audio #%1)").arg(stream);
        return text;
    };
    m_ui->widget->setTitle(title(tr("Primary audio stream"), primaryPath, primaryStream));
    m_ui->widget_2->setTitle(title(tr("Secondary audio stream"), secondaryPath, secondaryStream));
    m_ui->widget->setSamples(m_primary, kSamplesPerBin);
    m_ui->widget_2->setSamples(m_secondary, kSamplesPerBin);

    // Without sound in the primary there is nothing to search: the secondary
    // is taken one to one from its start.
    if (isAllZero(m_primary)) {
        m_ui->btn_autosync->setEnabled(false);
        // With no other marker, the partner takes the same time, so the pair is 0 s ↔ 0 s and the
        // warp takes the secondary from its start.
        addMarker(0.0, m_ui->widget, m_ui->widget_2);
        onSyncClicked();
    }
    return true;
}

QList<ZKSync::SyncInfo> ZKManualSyncDlg::computeSyncPoints()
{
    // These callbacks run on the worker thread and only emit signals, which queued connections
    // carry to the interface thread.
    ZKSync::AutoSyncReport report;
    report.startWait = [this](const QString &text) { emit startWait(text); };
    report.setProgress = [this](int value, int minimum, int maximum) { emit setProgress(value, minimum, maximum); };
    report.endWait = [this]() { emit endWait(); };
    // The views belong to the interface thread: their markers go there, and
    // are gone before the result arrives.
    auto removeMarkers = [this]() {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                m_ui->widget->clearMarkers();
                m_ui->widget_2->clearMarkers();
                m_autoSyncKeys.clear();
                updateAutoSyncResult();
                updateButtons();
                updateAlignCombo();
            },
            Qt::QueuedConnection);
    };
    // Runs on a pool thread started by onAutoSync(); m_cancel is the flag that Cancel and
    // waitForAutoSync() set.
    return ZKSync::autoSyncPoints(m_primary, m_secondary, &m_cancel, report, removeMarkers);
}

// Example: t = 10 with a marker at 10.1 fails the gap and moves r to 15, which is checked again. A
// place too close on both sides moves r twice in one step, 10 s in all. Running past the end
// restarts once from 0, and a second run past the end fails.
bool ZKManualSyncDlg::addMarker(double t, ZKSamplesWidget *view, ZKSamplesWidget *partner)
{
    // A free place at least kMarkerGapS from the view's markers, searched in
    // steps of kMarkerStepS up to the end, then once more from 0 s.
    double r = t;
    bool found = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        if (pass == 1)
            r = 0.0;
        while (r <= view->duration()) {
            bool moved = false;
            const ZKSamplesWidget::Marker *before = view->markerBefore(r, true);
            if (before && r - before->time < kMarkerGapS) {
                r += kMarkerStepS;
                moved = true;
            }
            const ZKSamplesWidget::Marker *after = view->markerAfter(r, true);
            if (after && after->time - r < kMarkerGapS) {
                r += kMarkerStepS;
                moved = true;
            }
            if (!moved) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        showMessage(tr("Failed to add marker (not enough empty space)"));
        return false;
    }

    // The partner keeps the spacing of the neighbouring pair.
    const ZKSamplesWidget::Marker *before = view->markerBefore(r, false);
    const ZKSamplesWidget::Marker *after = view->markerAfter(r, false);
    const ZKSamplesWidget::Marker *beforePartner = before ? partner->marker(before->name) : nullptr;
    const ZKSamplesWidget::Marker *afterPartner = after ? partner->marker(after->name) : nullptr;
    double m = r;
    // Between two pairs the partner keeps the distance to the earlier pair: pairs 10↔12 and 30↔31
    // with r = 20 give m = 20 − 10 + 12 = 22. When that passes the later partner, say at 21, the
    // midpoint (12 + 21) / 2 = 16.5 is used instead.
    if (before && after) {
        // A neighbour without a partner leaves no spacing to copy: nothing is added and no message
        // is shown.
        if (!beforePartner || !afterPartner)
            return false;
        m = r - before->time + beforePartner->time;
        if (m > afterPartner->time)
            m = (afterPartner->time + beforePartner->time) / 2;
    } else if (before) {
        if (!beforePartner)
            return false;
        m = r - before->time + beforePartner->time;
    } else if (after) {
        if (!afterPartner)
            return false;
        m = r - after->time + afterPartner->time;
    }

    QString label;
    // Takes the first label unused in this view, so a removed marker's label is reused.
    for (const QString &candidate : std::as_const(m_markerLabels)) {
        if (view->markersWithLabel(candidate).isEmpty()) {
            label = candidate;
            break;
        }
    }
    if (label.isEmpty()) {
        showMessage(tr("Failed to add marker, maximum number of markers exceeded!\nMaximum number of markers per "
                       "track is ")
                    + QString::number(m_markerLabels.size()));
        return false;
    }

    ZKSamplesWidget::Marker marker;
    // The same new name goes to both markers; this name is the key that pairs them everywhere
    // else.
    marker.name = createUniqueId();
    marker.label = label;
    marker.color = Qt::black;
    marker.time = r;
    view->setMarker(marker);
    // A partner time past its track's end becomes 1 s before the end, say 62 s on a 60 s track
    // gives 59 s; a negative one becomes 0.
    if (m > partner->duration())
        m = partner->duration() - 1.0;
    if (m < 0)
        m = 0.0;
    marker.time = m;
    partner->setMarker(marker);
    // The align combo is not rebuilt here; the callers that need its entries rebuild it.
    updateButtons();
    return true;
}

void ZKManualSyncDlg::onAddMarkerClicked()
{
    ZKSamplesWidget *primary = m_ui->widget;
    ZKSamplesWidget *secondary = m_ui->widget_2;
    // A play cursor exactly at 0 counts as no cursor, like -1 when nothing plays.
    if (primary->playPosition() > 0) {
        addMarker(primary->playPosition(), primary, secondary);
    } else if (secondary->playPosition() > 0) {
        addMarker(secondary->playPosition(), secondary, primary);
    } else {
        double t = primary->timeAt(primary->width() / 2);
        if (t > primary->duration())
            t = primary->duration() - 1.0;
        addMarker(t, primary, secondary);
    }
    updateAlignCombo();
}

void ZKManualSyncDlg::onSamplesRightClicked(double t, const QString &markerName)
{
    auto *view = qobject_cast<ZKSamplesWidget *>(sender());
    if (view != m_ui->widget && view != m_ui->widget_2)
        return;
    ZKSamplesWidget *partner = view == m_ui->widget ? m_ui->widget_2 : m_ui->widget;

    QMenu menu;
    QAction *add = nullptr;
    QAction *fineTune = nullptr;
    QAction *remove = nullptr;
    QAction *removeAll = nullptr;
    // A click on empty space offers adding, a click on a marker offers tuning and removing it.
    if (markerName.isEmpty()) {
        add = menu.addAction(tr("Add marker here"));
    } else {
        fineTune = menu.addAction(tr("Preview and fine tune this marker"));
        remove = menu.addAction(tr("Remove marker"));
    }
    if (view->markerCount() > 0)
        removeAll = menu.addAction(tr("Remove all markers"));
    if (menu.isEmpty())
        return;
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (chosen == fineTune) {
        m_selectedMarker = markerName;
        fineTuneSelectedMarker();
    } else if (chosen == remove) {
        // Removes the pair by its shared key from both views, and drops it from the Auto Sync
        // pairs.
        m_ui->widget->removeMarker(markerName);
        m_ui->widget_2->removeMarker(markerName);
        forgetAutoSyncPair(markerName);
        updateButtons();
    } else if (chosen == add) {
        addMarker(t, view, partner);
    } else if (chosen == removeAll) {
        // Also empties m_autoSyncKeys, which hides the correlation label.
        m_ui->widget->clearMarkers();
        m_ui->widget_2->clearMarkers();
        m_autoSyncKeys.clear();
        updateAutoSyncResult();
        updateButtons();
    }
    updateAlignCombo();
}

void ZKManualSyncDlg::setMarkerTime(ZKSamplesWidget *view, const QString &key, double t)
{
    // Does nothing when the view has no marker of that key; update() repaints the moved marker.
    if (ZKSamplesWidget::Marker *marker = view->marker(key)) {
        marker->time = t;
        view->update();
    }
}

void ZKManualSyncDlg::onFineTuneActionTriggered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The key was stored in the action's data by updateButtons().
    const QString key = action->data().toString();
    if (key.isEmpty())
        return;
    m_selectedMarker = key;
    fineTuneSelectedMarker();
}

void ZKManualSyncDlg::fineTuneSelectedMarker()
{
    const ZKSamplesWidget::Marker *a = nullptr;
    const ZKSamplesWidget::Marker *b = nullptr;
    if (!markerPair(m_ui->widget, m_ui->widget_2, m_selectedMarker, &a, &b))
        return;
    const double aTime = a->time;
    const double bTime = b->time;

    // b stays half a second from its neighbours and from the track's ends.
    const ZKSamplesWidget::Marker *before = m_ui->widget_2->markerBefore(bTime, false);
    const ZKSamplesWidget::Marker *after = m_ui->widget_2->markerAfter(bTime, false);
    // The dialog's offset is b − a. With a = 30, b = 32 and secondary neighbours at 20 and 50, the
    // range is −9.5 to 19.5, which keeps b between 20.5 and 49.5.
    const double lower = (before ? before->time : 0.0) + kRefineMarginS - aTime;
    const double upper = (after ? after->time : durationOf(m_secondary)) - kRefineMarginS - aTime;
    m_refineDlg->setOffsetRange(lower, upper);

    stopPlayback();
    // The preview plays both tracks together, with the secondary shifted by the marker offset.
    m_player->setTracks(&m_primary, &m_secondary);
    // The offset is set before the preview is computed, so playback starts at the pair as it
    // stands.
    m_refineDlg->setOffset(bTime - aTime);
    onRefineDialogChanged();
    if (!m_player->isOpen()) {
        m_player->open(-1, m_primary.sampleRate, 2);
        m_player->setMode(1);
    }
    m_player->start();

    // Connected on the first fine-tune only and kept for the dialog's life.
    if (!m_refineConnected) {
        connect(m_refineDlg, &ZKSyncManualRefineDlg::changed, this, &ZKManualSyncDlg::onRefineDialogChanged);
        connect(m_refineDlg, &ZKSyncManualRefineDlg::autoRefineRequested, this,
                &ZKManualSyncDlg::onAutoRefineRequested);
        m_refineConnected = true;
    }
    // The preview moves b while the dialog is open; cancelling puts it back, and accepting keeps
    // the tuned time and drops the pair from the Auto Sync pairs.
    if (m_refineDlg->exec() != QDialog::Accepted)
        setMarkerTime(m_ui->widget_2, m_selectedMarker, bTime);
    else
        forgetAutoSyncPair(m_selectedMarker);
    stopPlayback();
}

void ZKManualSyncDlg::onRefineDialogChanged()
{
    const ZKSamplesWidget::Marker *a = nullptr;
    const ZKSamplesWidget::Marker *b = nullptr;
    if (!markerPair(m_ui->widget, m_ui->widget_2, m_selectedMarker, &a, &b))
        return;
    const double aTime = a->time;
    const double secondaryS = durationOf(m_secondary);
    double offset = m_refineDlg->offset();
    // The secondary marker is kept on its track: with a = 10, an offset of −12 would put it at −2
    // s, so it becomes −9.9 and the marker sits at 0.1 s.
    if (aTime + offset > secondaryS)
        offset = secondaryS - aTime;
    if (aTime + offset < 0)
        offset = 0.1 - aTime;

    const double loopS = m_refineDlg->loopDuration();
    const double rate = m_primary.sampleRate;
    // A loop of loopS seconds centred on a: with a = 10, a 5 s loop and 22050 Hz it spans samples
    // 165375 to 275625, clipped to the primary.
    qint64 start = std::max<qint64>(0, qint64((aTime - loopS / 2) * rate));
    qint64 end = std::min<qint64>(m_primary.count - 1, qint64((aTime + loopS / 2) * rate));
    // The offset in samples: primary sample i plays against secondary sample i + d.
    const double d = rate * offset;
    double correlation = 0.0;

    const qint64 shift = std::llabs(qint64(d));
    if (shift < m_primary.count && shift < m_secondary.count) {
        // The bounds shrink so that the secondary index stays between 0 and its last sample.
        if (start + d < 0)
            start = qint64(-d);
        if (end + d >= m_secondary.count)
            end = qint64(m_secondary.count - 1 - d);
        // Near the secondary's end the bounds can cross: the loop is then
        // empty, the player silent and the correlation 0.
        m_player->setLoop(start, end);
        m_player->setSecondaryOffset(qint64(d));
        m_player->setVolume1(m_refineDlg->volume1());
        m_player->setVolume2(m_refineDlg->volume2());
        setMarkerTime(m_ui->widget_2, m_selectedMarker, aTime + offset);

        // The offset is read back from the player, so the correlation measures exactly what is
        // heard.
        const qint64 o = m_player->secondaryOffset();
        ZKSamples envelopeA;
        ZKSamples envelopeB;
        // smoothSamples takes int bounds, so longer positions leave the correlation at 0.
        if (start <= INT_MAX && end <= INT_MAX && start + o >= INT_MIN && end + o <= INT_MAX
            && ZKSync::smoothSamples(m_primary, ZKSync::kEnvelopeWindow, envelopeA, int(start), int(end))
            && ZKSync::smoothSamples(m_secondary, ZKSync::kEnvelopeWindow, envelopeB, int(start + o), int(end + o))) {
            correlation = ZKSync::correlationAt(envelopeA, 0, envelopeB, 0, int(envelopeA.count - 1), 4);
        }
    }
    // Out of range shifts report a correlation of 0.
    m_refineDlg->setCorrelation(correlation);
}

void ZKManualSyncDlg::onAutoRefineRequested()
{
    const ZKSamplesWidget::Marker *a = nullptr;
    const ZKSamplesWidget::Marker *b = nullptr;
    if (!markerPair(m_ui->widget, m_ui->widget_2, m_selectedMarker, &a, &b))
        return;
    const double aTime = a->time;
    const double bTime = b->time;
    double offset = 0.0;
    if (aTime < 0 || bTime < 0) {
        // With a marker at a negative time the offset puts the secondary marker at 0 s.
        offset = -aTime;
    } else {
        const double loopS = m_refineDlg->loopDuration();
        const double rate = m_primary.sampleRate;
        const qint64 primaryStart = std::max<qint64>(0, qint64((aTime - loopS / 2) * rate));
        const qint64 primaryEnd = std::min<qint64>(m_primary.count - 1, qint64((aTime + loopS / 2) * rate));
        // The secondary excerpt reaches loopS on each side of b, twice the primary's half-loop, so
        // the primary excerpt can slide within it.
        const qint64 secondaryStart = std::max<qint64>(0, qint64((bTime - loopS) * rate));
        const qint64 secondaryEnd = std::min<qint64>(m_secondary.count - 1, qint64((bTime + loopS) * rate));
        ZKSamples envelopeA;
        ZKSamples envelopeB;
        if (primaryEnd > INT_MAX || secondaryEnd > INT_MAX
            || !ZKSync::smoothSamples(m_primary, ZKSync::kEnvelopeWindow, envelopeA, int(primaryStart),
                                      int(primaryEnd))
            || !ZKSync::smoothSamples(m_secondary, ZKSync::kEnvelopeWindow, envelopeB, int(secondaryStart),
                                      int(secondaryEnd)))
            return;
        // A secondary excerpt no longer than the primary one leaves nothing
        // to search: the offset stays.
        if (envelopeB.count <= envelopeA.count)
            return;
        qint64 bestPos = -1;
        double bestCorrelation = -1.0;
        ZKSync::fineAlign(envelopeA, envelopeB, 0, envelopeA.count, 0, envelopeB.count - envelopeA.count, &bestPos,
                          &bestCorrelation);
        if (bestPos < 0)
            return;
        // bestPos is where the primary excerpt starts in the secondary one; adding half its length
        // gives the centre. With 110250 entries, bestPos 33075 and secondaryStart 352800: (55125 +
        // 33075 + 352800) / 22050 = 20.0 s.
        const double secondaryTime = double(envelopeA.count / 2 + bestPos + secondaryStart) / rate;
        offset = secondaryTime - aTime;
    }
    m_refineDlg->setOffset(offset);
    // The preview and correlation are recomputed for the found offset.
    onRefineDialogChanged();
}

void ZKManualSyncDlg::onSamplesDoubleClicked(double t, const QString &markerName)
{
    Q_UNUSED(markerName)
    if (auto *view = qobject_cast<ZKSamplesWidget *>(sender()))
        playFrom(view, t);
}

ZKSamplesWidget *ZKManualSyncDlg::viewForButton(QAbstractButton *button) const
{
    if (button == m_ui->btn_play1)
        return m_ui->widget;
    if (button == m_ui->btn_play2)
        return m_ui->widget_2;
    if (button == m_ui->btn_play3)
        return m_ui->widget_3;
    return nullptr;
}

void ZKManualSyncDlg::onPlayButtonClicked()
{
    ZKSamplesWidget *view = viewForButton(qobject_cast<QAbstractButton *>(sender()));
    if (!view)
        return;
    // A button whose view is playing stops all playback; otherwise playback starts at the view's
    // left edge.
    if (view->playPosition() >= 0)
        playFrom(nullptr, 0.0);
    else
        playFrom(view, view->timeAt(0));
}

// Every cursor is cleared first, so only the view chosen here shows one.
void ZKManualSyncDlg::playFrom(ZKSamplesWidget *view, double t)
{
    for (ZKSamplesWidget *each : {m_ui->widget, m_ui->widget_2, m_ui->widget_3})
        each->setPlayPosition(-1);
    m_player->stop();
    const ZKSamples *first = nullptr;
    const ZKSamples *second = nullptr;
    if (view == m_ui->widget) {
        first = &m_primary;
    } else if (view == m_ui->widget_2) {
        first = &m_secondary;
    } else if (view == m_ui->widget_3 && m_synced.count > 0) {
        first = &m_primary;
        second = &m_synced;
    }
    m_player->setTracks(first, second);
    // A null view, or a synced view with nothing synced, leaves the player stopped and without
    // tracks.
    if (!first)
        return;
    if (!m_player->isOpen()) {
        m_player->open(-1, first->sampleRate, 2);
        m_player->setMode(1);
    }
    // The whole track loops and playback starts at t: 3.5 s at 22050 Hz is sample 77175.
    m_player->setSecondaryOffset(0);
    m_player->setLoop(0, first->count);
    m_player->setPosition(qint64(first->sampleRate * t));
    m_player->start();
}

void ZKManualSyncDlg::stopPlayback()
{
    m_player->stop();
    // Without tracks, onTimer() moves no cursor.
    m_player->setTracks(nullptr, nullptr);
    for (ZKSamplesWidget *view : {m_ui->widget, m_ui->widget_2, m_ui->widget_3})
        view->setPlayPosition(-1);
}

void ZKManualSyncDlg::onTimer()
{
    const ZKSamples *first = m_player->primaryTrack();
    const ZKSamples *second = m_player->secondaryTrack();
    // Every position uses the primary's rate; the loader decodes both tracks at the same rate.
    const double rate = m_primary.sampleRate;
    if (first && rate > 0) {
        qint64 position = m_player->position();
        // Stopped, or not yet played: the loop begins there.
        if (position < 0)
            position = m_player->loopStart();
        const double primaryS = position / rate;
        const double secondaryS = (position + m_player->secondaryOffset()) / rate;
        // The playing mode is read from which tracks the player holds; volumes are read from the
        // sliders on every tick, so a moved slider is heard within 50 ms.
        if (first == &m_primary && second == &m_secondary) {
            // The fine-tune preview: its volumes are those of the fine-tune dialog.
            m_ui->widget_2->setPlayPosition(secondaryS);
            m_ui->widget->setPlayPosition(primaryS);
        } else if (first == &m_primary && second == &m_synced) {
            m_player->setVolume1(m_ui->mw_vol1->volume());
            m_player->setVolume2(m_ui->mw_vol3->volume());
            m_ui->widget_3->setPlayPosition(secondaryS);
            m_ui->widget->setPlayPosition(primaryS);
        } else if (first == &m_secondary) {
            m_player->setVolume1(m_ui->mw_vol2->volume());
            // Playing the secondary alone puts it in the first track, so its position is the first
            // track's.
            m_ui->widget_2->setPlayPosition(primaryS);
        } else if (first == &m_primary) {
            m_player->setVolume1(m_ui->mw_vol1->volume());
            m_ui->widget->setPlayPosition(primaryS);
        }
    }
    for (QToolButton *button : {m_ui->btn_play1, m_ui->btn_play2, m_ui->btn_play3}) {
        const bool playing = viewForButton(button)->playPosition() >= 0;
        const QIcon &icon = playing ? m_pauseIcon : m_playIcon;
        // Comparing cache keys avoids setting the icon anew on every tick.
        if (button->icon().cacheKey() != icon.cacheKey())
            button->setIcon(icon);
    }
    update();
}

void ZKManualSyncDlg::updateAlignCombo()
{
    QComboBox *combo = m_ui->comboBox;
    // Blocked so that rebuilding the entries does not trigger alignViews().
    const QSignalBlocker blocker(combo);
    const QString current = combo->currentData().toString();
    combo->clear();
    combo->addItem(tr("Don't align"), kDontAlign);
    combo->addItem(tr("Align 1-1"), kAlignOneToOne);
    const QStringList keys = m_ui->widget->markerNames(true);
    for (const QString &key : keys) {
        const ZKSamplesWidget::Marker *marker = m_ui->widget->marker(key);
        combo->addItem(tr("Align using marker") + tr(" \"%1\"").arg(marker ? marker->label : QString()), key);
    }
    // Nothing chosen yet: the first entry, "Don't align", stays current.
    if (!current.isEmpty())
        combo->setCurrentIndex(combo->findData(current));
}

void ZKManualSyncDlg::onPpsOffsetChanged()
{
    // alignViews() moves views whose change signals are not all blocked; this flag keeps those
    // signals from starting another alignment.
    if (m_aligning)
        return;
    if (auto *view = qobject_cast<ZKSamplesWidget *>(sender()))
        alignViews(view);
}

void ZKManualSyncDlg::onAlignComboChanged()
{
    alignViews(m_ui->widget);
}

void ZKManualSyncDlg::alignViews(ZKSamplesWidget *view)
{
    if (!view)
        return;
    ZKSamplesWidget *primary = m_ui->widget;
    ZKSamplesWidget *secondary = m_ui->widget_2;
    ZKSamplesWidget *synced = m_ui->widget_3;
    const bool keepSynced = m_ui->chb_alignSynced->isChecked();
    const QString mode = m_ui->comboBox->currentData().toString();
    const bool previous = m_aligning;
    m_aligning = true;

    // An empty mode, with no entry current, aligns nothing, like "Don't align".
    if (!mode.isEmpty() && mode != kDontAlign) {
        // Scrolling the synchronised view first moves the primary, which is then aligned as if it
        // had been moved.
        if (keepSynced && view == synced) {
            primary->setPps(view->pps());
            primary->setOffset(view->offset());
            view = primary;
        }
        ZKSamplesWidget *partner = view == primary ? secondary : primary;
        const QSignalBlocker blocker(partner);
        partner->setPps(view->pps());
        if (mode == kAlignOneToOne) {
            partner->setOffset(view->offset());
        } else {
            const ZKSamplesWidget::Marker *own = view->marker(mode);
            const ZKSamplesWidget::Marker *other = partner->marker(mode);
            // Each marker of the pair then lies the same distance from its own view's offset: a
            // primary offset of 5 with the pair at 10 and 12 gives the secondary an offset of 7.
            if (own && other)
                partner->setOffset(view->offset() + other->time - own->time);
        }
    }

    // The synchronised view shares the primary's time axis.
    if (keepSynced) {
        // A moved secondary lets the synchronised view copy the primary; a moved synchronised view
        // makes the primary follow it.
        ZKSamplesWidget *moved = view == secondary ? primary : view;
        ZKSamplesWidget *follower = moved == synced ? primary : synced;
        const QSignalBlocker blocker(follower);
        follower->setPps(moved->pps());
        follower->setOffset(moved->offset());
    }
    m_aligning = previous;
}

void ZKManualSyncDlg::updateButtons()
{
    // Sync needs at least one marker; Apply needs a synced track.
    m_ui->btn_sync->setEnabled(m_ui->widget->markerCount() > 0);
    m_ui->btn_apply->setEnabled(m_synced.count > 0);
    // The menu's actions belong to the menu and are deleted with it on clear(), taking their
    // connections along.
    m_fineTuneMenu.clear();
    const QStringList keys = m_ui->widget->markerNames(true);
    for (const QString &key : keys) {
        const ZKSamplesWidget::Marker *marker = m_ui->widget->marker(key);
        QAction *action = m_fineTuneMenu.addAction(tr("Marker ") + (marker ? marker->label : QString()));
        action->setData(key);
        connect(action, &QAction::triggered, this, &ZKManualSyncDlg::onFineTuneActionTriggered);
    }
    m_ui->btn_fineTune->setEnabled(!keys.isEmpty());
    m_ui->btn_fineTune->setMenu(&m_fineTuneMenu);
}

QList<QPair<double, double>> ZKManualSyncDlg::markerPairs() const
{
    QList<QPair<double, double>> pairs;
    const QStringList keys = m_ui->widget->markerNames(true);
    for (const QString &key : keys) {
        const ZKSamplesWidget::Marker *a = m_ui->widget->marker(key);
        const ZKSamplesWidget::Marker *b = m_ui->widget_2->marker(key);
        // A marker missing from the secondary view gives no pair.
        if (a && b)
            pairs.append(qMakePair(a->time, b->time));
    }
    return pairs;
}

void ZKManualSyncDlg::onSyncClicked()
{
    m_overlay.start(tr("Synchronizing tracks..."), this, false, false);
    stopPlayback();
    const QList<ZKSync::SyncInfo> points =
        ZKSync::markerSyncPoints(markerPairs(), m_primary.sampleRate, m_primary.count, m_secondary.count);
    m_synced.clear();
    // The synced track has the primary's length; when it cannot be allocated it stays empty and
    // Apply stays disabled.
    if (m_synced.resize(m_primary.count)) {
        m_synced.sampleRate = m_primary.sampleRate;
        m_synced.channels = 1;
        ZKSync::warpSamples(points, m_secondary, m_synced, nullptr);
    } else {
        ZKLOG(0) << "No memory for the synchronized track of" << m_primary.count << "samples";
    }
    m_ui->widget_3->setSamples(m_synced, kSamplesPerBin);
    updateButtons();
    m_overlay.stop();
}

void ZKManualSyncDlg::onApplyClicked()
{
    stopPlayback();
    // The warning appears only while Auto Sync pairs remain and their correlation is weak; No is
    // the default answer.
    if (isAutoSyncUnreliable()
        && askQuestion(tr("Auto Sync found only a weak match of the two tracks\n(correlation %1): the "
                          "synchronized track may be out of sync.\nDo you want to apply it anyway?")
                           .arg(percentText(m_autoSyncCorrelation)),
                       tr("Apply"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // The stream number and count go to the merge only when both tracks come from one file; for
    // separate files -1 is passed.
    const bool sameFile = m_primaryPath == m_secondaryPath;
    ZKManualSyncMerge merge(this);
    merge.setProgramPath(programPath());
    // The dialog closes only when the merge succeeded.
    if (merge.run(m_primaryPath, m_backupPath, m_synced, sameFile ? m_secondaryStream : -1,
                  sameFile ? m_audioStreamCount : -1))
        accept();
}

void ZKManualSyncDlg::onAutoSync()
{
    // Only one Auto Sync runs at a time.
    if (m_autoSyncWatcher)
        return;
    if (m_ui->widget->markerCount() > 0
        && askQuestion(tr("This will remove all existing marks,\ndo you want to proceed?"), tr("Auto Sync"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    stopPlayback();
    // Cleared here, not by the task: a Cancel pressed before the task
    // starts must not be lost.
    m_cancel.store(false);
    // The watcher is deleted by onAutoSyncConcFinished() or the destructor; its end is queued to
    // this thread.
    m_autoSyncWatcher = new QFutureWatcher<QList<ZKSync::SyncInfo>>;
    connect(m_autoSyncWatcher, &QFutureWatcher<QList<ZKSync::SyncInfo>>::finished, this,
            &ZKManualSyncDlg::onAutoSyncConcFinished, Qt::QueuedConnection);
    m_autoSyncWatcher->setFuture(QtConcurrent::run(&ZKManualSyncDlg::computeSyncPoints, this));
}

void ZKManualSyncDlg::onStartWait(const QString &text)
{
    m_overlay.start(text, this, true, true);
}

void ZKManualSyncDlg::onEndWait()
{
    m_overlay.stop();
}

void ZKManualSyncDlg::onWaitCancelClicked()
{
    m_cancel.store(true);
}

void ZKManualSyncDlg::onAutoSyncConcFinished()
{
    QFutureWatcher<QList<ZKSync::SyncInfo>> *watcher = m_autoSyncWatcher;
    // Cleared first, so that the loop in waitForAutoSync() ends.
    m_autoSyncWatcher = nullptr;
    m_overlay.stop();
    if (!watcher)
        return;
    watcher->deleteLater();
    // A cancelled run places no markers.
    if (m_cancel.load())
        return;
    // A run without a result places no markers.
    const QList<ZKSync::SyncInfo> points = watcher->future().resultCount() > 0 ? watcher->result()
                                                                              : QList<ZKSync::SyncInfo>();
    const double rate = m_primary.sampleRate;
    QList<QPair<double, double>> placed;
    m_autoSyncKeys.clear();
    // At most 35 pairs are placed; positions in samples become seconds, so 441000 at 22050 Hz is
    // 20 s.
    for (int i = 0; i < points.size() && i < m_markerLabels.size() && rate > 0; ++i) {
        ZKSamplesWidget::Marker marker;
        marker.name = createUniqueId();
        marker.label = m_markerLabels.at(i);
        marker.color = Qt::black;
        marker.time = points.at(i).posA / rate;
        m_ui->widget->setMarker(marker);
        marker.time = points.at(i).posB / rate;
        m_ui->widget_2->setMarker(marker);
        m_autoSyncKeys.insert(marker.name);
        placed.append(qMakePair(points.at(i).posA / rate, points.at(i).posB / rate));
    }
    // Measured on the pairs just placed; pairs removed or tuned later change only m_autoSyncKeys,
    // not this value.
    m_autoSyncCorrelation = pairsCorrelation(m_primary, m_secondary, placed);
    updateAutoSyncResult();
    updateButtons();
    updateAlignCombo();
    // A single pair is left for the user to sync.
    if (m_ui->widget->markerCount() > 1)
        onSyncClicked();
}

void ZKManualSyncDlg::onAutoSyncInfoClicked()
{
}

double ZKManualSyncDlg::pairsCorrelation(const ZKSamples &primary, const ZKSamples &secondary,
                                         const QList<QPair<double, double>> &pairsSeconds)
{
    // Tracks of different rates cannot be compared and give 0.
    const int rate = primary.sampleRate;
    if (rate <= 0 || secondary.sampleRate != rate)
        return 0.0;
    // A 5 s window at 22050 Hz gives half = 55125: a pair at 20 s ↔ 21.3 s starts its windows at
    // samples 385875 and 414540.
    const qint64 half = qint64(kMatchWindowS / 2 * rate);
    QList<double> correlations;
    for (const QPair<double, double> &pair : pairsSeconds) {
        const qint64 startA = qint64(pair.first * rate) - half;
        const qint64 startB = qint64(pair.second * rate) - half;
        // Windows that run past either track's end or past the int range are skipped.
        if (startA < 0 || startB < 0 || startA + 2 * half > primary.count || startB + 2 * half > secondary.count
            || startA + 2 * half > INT_MAX || startB + 2 * half > INT_MAX)
            continue;
        ZKSamples envelopeA;
        ZKSamples envelopeB;
        if (!ZKSync::smoothSamples(primary, ZKSync::kEnvelopeWindow, envelopeA, int(startA), int(startA + 2 * half))
            || !ZKSync::smoothSamples(secondary, ZKSync::kEnvelopeWindow, envelopeB, int(startB),
                                      int(startB + 2 * half)))
            continue;
        // Without the ends that the envelope leaves 0 in both: on steady noise
        // they alone would make the two windows look alike.
        const int edge = ZKSync::kEnvelopeWindow / 2;
        correlations.append(ZKSync::correlationAt(envelopeA, edge, envelopeB, edge,
                                                  int(envelopeA.count) - 2 * edge, kMatchStride));
    }
    if (correlations.isEmpty())
        return 0.0;
    std::sort(correlations.begin(), correlations.end());
    // The median, the upper one of an even count: 0.2, 0.6, 0.9, 0.95 give 0.9.
    return correlations.at(correlations.size() / 2);
}

double ZKManualSyncDlg::autoSyncCorrelation() const
{
    // -1 when no Auto Sync pair remains.
    return m_autoSyncKeys.isEmpty() ? -1.0 : m_autoSyncCorrelation;
}

bool ZKManualSyncDlg::isAutoSyncUnreliable() const
{
    // Only Auto Sync pairs count; markers placed by hand are never judged unreliable.
    return !m_autoSyncKeys.isEmpty() && m_autoSyncCorrelation < kReliableCorrelation;
}

void ZKManualSyncDlg::forgetAutoSyncPair(const QString &key)
{
    // Once the last Auto Sync pair is gone the label hides.
    m_autoSyncKeys.remove(key);
    updateAutoSyncResult();
}

void ZKManualSyncDlg::updateAutoSyncResult()
{
    QLabel *label = m_ui->la_autosyncResult;
    // With no Auto Sync pairs left there is no correlation to show.
    if (m_autoSyncKeys.isEmpty()) {
        label->clear();
        label->setToolTip(QString());
        label->setVisible(false);
        return;
    }
    const QString correlation = tr("Correlation: %1").arg(percentText(m_autoSyncCorrelation));
    if (isAutoSyncUnreliable()) {
        label->setText(correlation + tr(" - unreliable, check the markers"));
        label->setToolTip(tr("The two tracks match only weakly at the markers that Auto Sync placed,\nthe "
                             "offset it found may be wrong. Listen to the markers (Fine Tune...)\nor place them "
                             "by hand before applying."));
        label->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0); font-weight: bold;"));
    } else {
        label->setText(correlation);
        label->setToolTip(QString());
        label->setStyleSheet(QString());
    }
    label->setVisible(true);
}

void ZKManualSyncDlg::waitForAutoSync()
{
    if (!m_autoSyncWatcher)
        return;
    // The cancel flag makes the task stop early; the loop handles events until the queued end
    // arrives.
    m_cancel.store(true);
    // The watcher's end reaches onAutoSyncConcFinished, which drops it.
    while (m_autoSyncWatcher)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ZKManualSyncDlg::done(int result)
{
    // Whether by accept or reject, the worker has ended and playback stopped before the dialog
    // closes.
    waitForAutoSync();
    stopPlayback();
    QDialog::done(result);
}

void ZKManualSyncDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape never closes the dialog.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void ZKManualSyncDlg::closeEvent(QCloseEvent *event)
{
    // Closing through the window's button stops playback and the worker the same way.
    stopPlayback();
    waitForAutoSync();
    QDialog::closeEvent(event);
}
