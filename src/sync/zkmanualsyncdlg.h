#pragma once

#include "zksamples.h"
#include "zksync.h"
#include "zkwaitwidgetwithprogress.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QAbstractButton;
class ZKAudioOutSamples;
class ZKSamplesWidget;
class ZKSyncManualRefineDlg;

namespace Ui {
class ZKManualSyncDlg;
}

// "Add audio track with manual sync": shows the primary recording, the
// secondary recording and the secondary as synchronised onto the primary as
// three waveform views. The user lines the two recordings up by lettered
// marker pairs, placed by hand or by the automatic synchronisation, listens
// to them, fine-tunes single pairs by ear, warps the secondary onto the
// primary time axis ("Align Marker(s)") and applies the result, which merges
// it into the primary media file as an extra audio stream or in place of one
// of its audio streams. Nothing but the media file and its backup changes.
class ZKManualSyncDlg : public QDialog
{
    Q_OBJECT

public:
    // Marker pairs are named "A" to "Z", then "0" to "8".
    static constexpr int kMarkerCount = 35;
    // Below this correlation the result of the automatic synchronisation is
    // shown as unreliable and Apply asks before merging it (values measured
    // beside the definition).
    static const double kReliableCorrelation;

    explicit ZKManualSyncDlg(QWidget *parent = nullptr);
    ~ZKManualSyncDlg() override;

    // Synchronises an audio file with the media file and adds it to the media
    // file as one more audio stream. True when that was done.
    bool runForAudioFile(const QString &primaryPath, const QString &audioPath, const QString &backupPath);
    // Synchronises the secondary audio stream of a media file with its
    // primary one and puts the result in place of the secondary stream.
    // Streams count the file's audioStreamCount audio streams from 0.
    bool runForStreams(const QString &mediaPath, int audioStreamCount, int primaryStream, int secondaryStream,
                       const QString &backupPath);
    // Loads both recordings and runs the dialog; true when it ended accepted,
    // that is after a successful merge. False without showing the dialog
    // when loading failed or was cancelled (the loader has told the user).
    bool run(const QString &primaryPath, int primaryStream, const QString &secondaryPath, int secondaryStream,
             const QString &backupPath);
    // The part of run() before the dialog is shown: stores the paths, loads
    // both tracks and prepares the views.
    bool load(const QString &primaryPath, int primaryStream, const QString &secondaryPath, int secondaryStream,
              const QString &backupPath);

    // The ffmpeg program of the loading and the merge; empty for the default.
    void setProgramPath(const QString &path);

    const ZKSamples &primaryTrack() const { return m_primary; }
    const ZKSamples &secondaryTrack() const { return m_secondary; }
    const ZKSamples &syncedTrack() const { return m_synced; }
    ZKAudioOutSamples *player() const { return m_player; }
    ZKSyncManualRefineDlg *refineDialog() const { return m_refineDlg; }
    QStringList markerLabels() const { return m_markerLabels; }
    QString selectedMarker() const { return m_selectedMarker; }
    bool isAutoSyncRunning() const { return m_autoSyncWatcher != nullptr; }
    // Correlation of the last automatic synchronisation's result, -1 when no
    // pair of that result is left unchanged.
    double autoSyncCorrelation() const;
    // Whether pairs of an automatic result below kReliableCorrelation are
    // left unchanged: Apply then asks first.
    bool isAutoSyncUnreliable() const;
    // How well the two tracks match at the pairs (primary, secondary time in
    // seconds): the median over the pairs of the envelope correlation of the
    // 5 s around each, as the fine-tune dialog measures one pair; 0 when no
    // such window lies inside both tracks.
    static double pairsCorrelation(const ZKSamples &primary, const ZKSamples &secondary,
                                   const QList<QPair<double, double>> &pairsSeconds);

    // The automatic synchronisation of the two tracks; runs on a pool thread.
    QList<ZKSync::SyncInfo> computeSyncPoints();
    // Adds a marker pair near time t of view, its partner placed on partner
    // by the neighbouring pairs. False when nothing was added.
    bool addMarker(double t, ZKSamplesWidget *view, ZKSamplesWidget *partner);
    void alignViews(ZKSamplesWidget *view);
    // Plays the view's track from t; a null view only stops.
    void playFrom(ZKSamplesWidget *view, double t);
    ZKSamplesWidget *viewForButton(QAbstractButton *button) const;

signals:
    void startWait(const QString &text);
    void endWait();
    void setProgress(int value, int minimum, int maximum);

public slots:
    void stopPlayback();
    void onSyncClicked();
    void onRefineDialogChanged();
    void onTimer();
    void onSamplesRightClicked(double t, const QString &markerName);
    void fineTuneSelectedMarker();
    void onFineTuneActionTriggered();
    void onAutoRefineRequested();
    void onSamplesDoubleClicked(double t, const QString &markerName);
    void updateAlignCombo();
    void onPpsOffsetChanged();
    void onAlignComboChanged();
    void onPlayButtonClicked();
    void updateButtons();
    void onApplyClicked();
    void onAutoSync();
    void onStartWait(const QString &text);
    void onEndWait();
    void onAutoSyncConcFinished();
    void onWaitCancelClicked();
    void onAddMarkerClicked();
    void onAutoSyncInfoClicked();

    // Every ending of the dialog waits for a running automatic
    // synchronisation, which reads the dialog's tracks.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Cancels a running automatic synchronisation and waits for its end.
    void waitForAutoSync();
    void setMarkerTime(ZKSamplesWidget *view, const QString &key, double t);
    // Primary and secondary time of every pair, in primary time order.
    QList<QPair<double, double>> markerPairs() const;
    QString programPath() const;
    // Shows or hides the correlation of the automatic result beside "Auto Sync".
    void updateAutoSyncResult();
    // The pair of the key no longer is what the automatic synchronisation placed.
    void forgetAutoSyncPair(const QString &key);

    QStringList m_markerLabels;
    ZKWaitWidgetWithProgress m_overlay;
    QString m_primaryPath;
    int m_primaryStream = -1;
    int m_audioStreamCount = -1;
    QString m_secondaryPath;
    int m_secondaryStream = -1;
    QString m_backupPath;
    QString m_selectedMarker;
    ZKSyncManualRefineDlg *m_refineDlg = nullptr;
    ZKSamples m_primary;
    ZKSamples m_secondary;
    ZKSamples m_synced;
    QTimer m_timer;
    ZKAudioOutSamples *m_player = nullptr;
    QIcon m_playIcon;
    QIcon m_pauseIcon;
    QMenu m_fineTuneMenu;
    ZKSync::CancelFlag m_cancel{false};
    Ui::ZKManualSyncDlg *m_ui = nullptr;

    QFutureWatcher<QList<ZKSync::SyncInfo>> *m_autoSyncWatcher = nullptr;
    bool m_aligning = false;
    bool m_refineConnected = false;
    // Keys of the pairs the last automatic synchronisation placed that were
    // not changed by hand since, and the correlation of that result.
    QSet<QString> m_autoSyncKeys;
    double m_autoSyncCorrelation = -1.0;
    QString m_programPath;
};
