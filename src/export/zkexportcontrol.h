#pragma once

#include "zkexportbin.h"
#include "zkproject.h"
#include "zkprojectid.h"
#include "zkvideoplayer.h"
#include "zkvideosplittersegment.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ZKSegmentListWidget;
class ZKTabBar;

namespace ZKProject {
class SegmentGroup;
class Timeline;
} // namespace ZKProject

namespace Ui {
class ZKExportControl;
}

// The movie builder panel under the timelines: preset tabs (one read-only tab
// per label of the active user, one editable custom preset per segment group
// of the active user's timeline), the strip of the chosen preset's clips, the
// export button bound to the movie export action and a time scale for the
// strip's zoom. It also previews the joined movie on the main player: a movie
// clock running at the player's speed is mapped through the strip to source
// times every 100 ms, and the player is sought only when it drifts 0.3 s away.
class ZKExportControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPlayIntervalMs = 100;
    static constexpr double kSeekDriftS = 0.3;
    static constexpr int kPlayButtonSizePx = 20;

    // Wall-clock seconds; the preview's movie clock reads time only through it.
    using Clock = std::function<double()>;

    explicit ZKExportControl(QWidget *parent = nullptr);
    ~ZKExportControl() override;

    void setProject(ZKProject::Project *project);
    void setBin(ZKExportBin *bin);
    void setPlayer(ZKVideoPlayer *player);
    void setClock(Clock clock);

    QList<ZKVideoSplitterSegment> clips() const;
    QString currentPresetName() const;
    void deleteSelectedSegments();

    bool isPlaying() const { return m_playing; }
    double moviePos() const { return m_moviePos; }
    ZKSegmentListWidget *segmentList() const;
    ZKTabBar *tabBar() const;
    QRect playButtonRect() const;
    int leftWidth() const { return m_leftWidth; }

signals:
    void segmentHovered(ZKProject::Id id);
    void livePreviewStarted();
    void livePreviewFinished();

public slots:
    void updatePresets();
    void startPlayback(double movieTimeS);
    void startPlayback();
    void stopPlayback();
    void onPresetSelected();
    void onRemoveClicked();
    void onAddClicked();
    void refreshCurrentPreset();
    void onSegmentsChangedByUser();
    void updateActions();
    void onSegmentRightClicked(int index);
    void onTimeScaleChanged();
    void onTabRightClicked(int index);
    void onPlaybackTimer();
    void onDoubleClicked();
    void onSegmentHovered(ZKProject::Id id);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ZKProject::Timeline *currentUserTimeline() const;
    // No tab and no clip: the project holds no presets of the user's.
    void clearPresets();
    ZKProject::SegmentGroup *currentGroup() const;
    QString currentData() const;
    void retranslate();
    void updateDuration();
    void addPresetToBin(int index);
    bool confirmRemoval(const QString &groupName);
    double now() const;

    bool m_playing = false;
    double m_startTime = 0.0;
    QTimer m_playTimer;
    double m_moviePos = 0.0;
    int m_leftWidth = 150;
    bool m_playButtonHovered = false;
    QString m_previewPreset;
    QPointer<ZKProject::Project> m_project;
    QPointer<ZKExportBin> m_bin;
    QPointer<ZKVideoPlayer> m_player;
    std::unique_ptr<Ui::ZKExportControl> m_ui;
    Clock m_clock;
};
