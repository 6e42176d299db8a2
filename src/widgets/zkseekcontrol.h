#pragma once

#include "zkthumbnailgenerator.h"
#include "zkvideoplayer.h"
#include "zkvideosplittersegment.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class ZKThumbnailWidget;

namespace Ui {
class ZKSeekControl;
}

// The seek bar of the player row: progress in blue, the parts of an online
// video already downloaded in yellow along the top, and the time as text. A
// press or drag asks for a seek; when the mouse rests 100 ms over the bar, a
// 128-pixel picture of that 10-second step of the video pops up above the
// pointer. The picture is a window of its own that floats above every other:
// it goes as soon as the pointer leaves the bar, the bar's window loses the
// activation (to another window or application) or a modal dialog blocks it,
// and it is not shown while another window is active. Disabled (while a live preview drives the player) it shows only
// "Movie Builder Preview".
//
// Preview mode (a non-empty clip list): the bar stands for the clips of one
// media file joined end to end. Its length is their total length, a press
// seeks the player itself into the clip under the mouse, and the tick makes
// playback jump from the end of one clip to the start of the next and stops
// the player after the last.
class ZKSeekControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;
    static constexpr int kHoverMs = 100;
    static constexpr int kHideMs = 200;
    static constexpr int kThumbnailStepSeconds = 10;
    static constexpr int kThumbnailWidth = 128;
    // A preview jump has landed once the player's seek is over and the
    // position is this close to its target (the position is the target from
    // the seek on, before its first picture has arrived).
    static constexpr double kJumpLandingSeconds = 2.0;
    static constexpr int kJumpWaitMs = 10000;
    static constexpr int kJumpPollMs = 10;

    explicit ZKSeekControl(QWidget *parent = nullptr);
    ~ZKSeekControl() override;

    void setPlayer(ZKVideoPlayer *player);
    ZKVideoPlayer *player() const { return m_player; }

    // Only start and end of each clip are read. An empty list ends preview mode.
    void setPreviewSegments(const QList<ZKVideoSplitterSegment> &segments);
    QList<ZKVideoSplitterSegment> previewSegments() const { return m_previewSegments; }
    bool isPreviewMode() const { return !m_previewSegments.isEmpty(); }
    // Sum of the clip lengths.
    double previewTotalSeconds() const { return m_previewTotalSeconds; }
    // The clip preview playback is in; -1 before the first and after the last.
    int previewIndex() const { return m_previewIndex; }
    bool isTickTimerActive() const { return m_tickTimer.isActive(); }

    // The time the bar stands for over its width, in seconds: the media
    // duration, or in preview mode the total length of the clips.
    double lengthSeconds() const;
    // The position the progress and the time text show, in seconds; in
    // preview mode the position within the joined clips (0 outside them).
    double displayPosition() const;
    // The media time under a point of the bar (x clamped to the bar); in
    // preview mode a time inside the clip under the point.
    double timeAtX(const QPointF &point) const;

    ZKThumbnailWidget *thumbnailPopup() const { return m_thumbnailPopup; }
    ZKThumbnailGenerator *thumbnailGenerator() { return &m_thumbnailGenerator; }

signals:
    void seekRequested(double seconds);

public slots:
    void onTimer();
    void onThumbnailReady(int time);
    void onThumbHoverTimer();
    void onThumbHideTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void hideThumbnail();
    // false while another window of the program is active or a modal window
    // other than the bar's own blocks it.
    bool mayShowThumbnail() const;
    void seekAt(const QPointF &point);
    bool isMediaOpen() const;
    // Index of the first clip holding the time, or -1.
    int clipIndexAt(double seconds) const;
    // false when the bar was destroyed while it waited for a jump.
    bool previewTick();
    // Seeks to the clip's start and processes events until playback is
    // there, the player stops, the clip list changes or the bar is
    // destroyed; at most kJumpWaitMs. false when the bar was destroyed.
    bool jumpTo(int clipIndex);

    QPointer<ZKVideoPlayer> m_player;
    QTimer m_tickTimer;
    bool m_dragging = false;
    ZKThumbnailWidget *m_thumbnailPopup = nullptr; // child window of the bar
    ZKThumbnailGenerator m_thumbnailGenerator;
    QTimer m_hoverTimer;
    QTimer m_hideTimer;
    QList<ZKVideoSplitterSegment> m_previewSegments;
    double m_previewTotalSeconds = 0.0;
    int m_previewIndex = -1;
    quint64 m_previewGeneration = 0; // counts setPreviewSegments calls
    bool m_waitingForJump = false;
    std::unique_ptr<Ui::ZKSeekControl> m_ui;
};
