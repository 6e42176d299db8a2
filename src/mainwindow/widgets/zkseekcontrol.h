#pragma once

#include "zkthumbnailgenerator.h"
#include "zkvideoplayer.h"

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
// pointer. Disabled (while a live preview drives the player) it shows only
// "Movie Builder Preview".
class ZKSeekControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;
    static constexpr int kHoverMs = 100;
    static constexpr int kHideMs = 200;
    static constexpr int kThumbnailStepSeconds = 10;
    static constexpr int kThumbnailWidth = 128;

    explicit ZKSeekControl(QWidget *parent = nullptr);
    ~ZKSeekControl() override;

    void setPlayer(ZKVideoPlayer *player);
    ZKVideoPlayer *player() const { return m_player; }

    // The time the bar stands for over its width, in seconds: the media duration.
    double lengthSeconds() const;
    // The position the progress and the time text show, in seconds.
    double displayPosition() const;
    // The time under a point of the bar (x clamped to the bar).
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

private:
    void seekAt(const QPointF &point);
    bool isMediaOpen() const;

    QPointer<ZKVideoPlayer> m_player;
    QTimer m_tickTimer;
    bool m_dragging = false;
    ZKThumbnailWidget *m_thumbnailPopup = nullptr; // child window of the bar
    ZKThumbnailGenerator m_thumbnailGenerator;
    QTimer m_hoverTimer;
    QTimer m_hideTimer;
    std::unique_ptr<Ui::ZKSeekControl> m_ui;
};
