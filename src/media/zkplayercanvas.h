#pragma once

#include "zkdrawingcursor.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <limits>

class ZKDrawControl;
class ZKVideoDrawing;
class ZKVideoOverlayBase;
class ZKVideoPlayer;

// The widget the video is shown in. Every 30 ms it copies the frame due from
// the player and repaints; while the player hands out pictures more often
// than that (a fast speed, a high frame rate), it takes each one when it
// becomes due instead, as often as the screen refreshes. It paints the frame
// fitted and rotated, the drawing layer,
// status texts, the source label, the overlay, the drawing-space notice and,
// while the pointer is over it, a title strip with a close button. Everything
// is painted with QPainter. With drawing enabled on the toolbar a left drag
// adds points to the drawing; otherwise a left click emits clicked(), or
// closeButtonClicked() on the close button. Owns none of the objects handed
// to it.
class ZKPlayerCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 30;
    // Screen refresh rate assumed when the screen reports none.
    static constexpr double kFallbackRefreshRate = 60.0;

    explicit ZKPlayerCanvas(QWidget *parent = nullptr);
    ~ZKPlayerCanvas() override;

    void setPlayer(ZKVideoPlayer *player);
    ZKVideoPlayer *player() const { return m_player; }
    void setDrawing(ZKVideoDrawing *drawing);
    ZKVideoDrawing *drawing() const { return m_drawing; }
    void setDrawControl(ZKDrawControl *drawControl);
    ZKDrawControl *drawControl() const { return m_drawControl; }
    void setOverlay(ZKVideoOverlayBase *overlay);
    ZKVideoOverlayBase *overlay() const { return m_overlay; }

    void setPlaceholderImage(const QImage &image);
    QImage placeholderImage() const { return m_placeholder; }
    // Painter opacity of the whole canvas; 0 paints black only.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    void setCloseButtonPixmap(const QPixmap &pixmap) { m_closeButtonPixmap = pixmap; }
    QPixmap closeButtonPixmap() const { return m_closeButtonPixmap; }

    // Null without a close-button pixmap.
    QRect closeButtonRect() const;
    // Where the picture is drawn, in widget coordinates.
    QRect imageRect() const { return m_imageRect; }
    bool isShowingPlaceholder() const { return m_showingPlaceholder; }
    // Distinct frames painted since construction (a frame taken from the
    // player counts once, however often it is painted).
    qint64 paintedFrameCount() const { return m_paintedFrames; }
    // Milliseconds until the next refresh tick.
    int refreshTimerInterval() const { return m_refreshTimer.interval(); }
    ZKDrawingCursor cursor() const { return m_cursor; }

signals:
    void clicked();
    void closeButtonClicked();
    void readOnlyDrawAttempted();

public slots:
    void onTimer();
    void onVideoSourceChanged();
    void onVideoStarted();
    void onVideoFinished();
    void onWaitingOnData();
    void onDataReady();
    void onClearDrawingAll();
    void onClearDrawingFramePressed();
    void onClearDrawingFrameReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One refresh tick: takes the frame due and asks for a repaint.
    void refreshFrame();
    // Times the next tick: the regular interval, or the moment the next
    // picture becomes due while pictures come faster than that.
    void scheduleNextTick();
    double screenRefreshRate() const;
    void updateImageRect();
    void takePlaceholder();
    bool playerHasSource() const;
    bool isDrawingEnabled() const;
    double playerPosition() const;

    QPointer<ZKDrawControl> m_drawControl;
    QImage m_image;
    QTimer m_refreshTimer;
    QPointer<ZKVideoPlayer> m_player;
    ZKVideoOverlayBase *m_overlay = nullptr;
    QPointF m_lastStrokePoint = QPointF(0.0, 0.0);
    double m_opacity = 1.0;
    ZKDrawingCursor m_cursor;
    QPointer<ZKVideoDrawing> m_drawing;
    QImage m_placeholder;
    QRect m_imageRect = QRect(QPoint(0, 0), QPoint(-1, -1));
    bool m_strokeMade = false;
    // A left press with drawing on whose point is not in the drawing yet.
    bool m_strokePressPending = false;
    QPointF m_strokePressPoint = QPointF(0.0, 0.0);
    bool m_waitingOnData = false;
    double m_pixelAspect = 1.0;
    double m_rotation = 0.0;
    bool m_showingPlaceholder = false;
    bool m_clearFrameHeld = false;
    QPixmap m_closeButtonPixmap;
    QString m_title;
    bool m_pointerInside = false;
    bool m_overCloseButton = false;
    // Ring time of the last frame copied from the player (NaN: none).
    double m_lastFrameClock = std::numeric_limits<double>::quiet_NaN();
    // Frames copied, and the count painted when the last paint ran.
    qint64 m_copiedFrames = 0;
    qint64 m_copiedFramesPainted = 0;
    qint64 m_paintedFrames = 0;
    // Ticks follow the pictures' due times (instead of the regular interval).
    bool m_ticksFollowPictures = false;
    // Keeps picture ticks to the screen's refresh rate: the theoretical time
    // (ms on m_tickClock) of the next frame at that rate; one frame early is
    // allowed, so a late tick does not put the following ones late too.
    QElapsedTimer m_tickClock;
    double m_nextFrameAtMs = 0.0;
};
