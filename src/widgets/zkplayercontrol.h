#pragma once

#include "zkglobalkeyhandler.h"
#include "zkvideoplayer.h"
#include "zkvideosplittersegment.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QToolButton;
class ZKDrawControl;
class ZKPlayerCanvas;
class ZKSeekControl;
class ZKSpeedControl;
class ZKVideoDrawing;
class ZKVideoOverlayBase;
class ZKVolumeControl;

namespace Ui {
class ZKPlayerControl;
}

// The player frame: the video canvas above one row of controls (play/pause,
// seek bar, volume and speed buttons). It mirrors the attached player's state
// in the controls and turns the controls into calls on the player. While the
// player has no media it shows a hint to drop or choose a file; a left press
// then asks for the media dialog and a dropped media file is offered with
// fileDropped(). The playback slots serve the main window's playback actions.
class ZKPlayerControl : public ZKGlobalKeyHandler
{
    Q_OBJECT

public:
    static constexpr double kSeekStepSeconds = 5.0;
    static constexpr double kSpeedStep = 0.1;
    static constexpr double kVolumeStep = 0.1;
    static constexpr double kMaximumSpeed = 2.0;
    static constexpr double kMinimumSpeed = 0.5;

    explicit ZKPlayerControl(QWidget *parent = nullptr);
    ~ZKPlayerControl() override;

    // May be null. Not owned.
    void setPlayer(ZKVideoPlayer *player);
    ZKVideoPlayer *player() const { return m_player; }

    void setDrawControl(ZKDrawControl *drawControl);
    void setDrawing(ZKVideoDrawing *drawing);
    void setOverlay(ZKVideoOverlayBase *overlay);
    void setCanvasTitle(const QString &title);
    void setCanvasCloseButtonPixmap(const QPixmap &pixmap);
    // The seek bar then stands for these clips of the media joined end to
    // end and plays them one after another; an empty list ends that.
    void setPreviewSegments(const QList<ZKVideoSplitterSegment> &segments);
    // false while a live preview drives the player: the seek bar shows its
    // preview look, the play/pause button hides and toggling is ignored.
    void setControlsEnabled(bool enabled);
    bool controlsEnabled() const { return m_controlsEnabled; }
    // 0 also squeezes the canvas to no width, so it never paints over an
    // overlay laid on the frame.
    void setCanvasOpacity(double opacity);

    ZKPlayerCanvas *canvas() const;
    ZKSeekControl *seekControl() const;
    ZKVolumeControl *volumeControl() const;
    ZKSpeedControl *speedControl() const;
    QToolButton *pauseButton() const;
    QImage placeholderImage() const { return m_placeholder; }

    // The first of the dropped files that is usable as media, with a
    // symbolic link replaced by its target; empty when there is none.
    static QString droppedMediaPath(const QList<QUrl> &urls);

signals:
    void fileDropped(QString path);
    void emptyPlayerClicked();
    void seekRequested(double seconds);
    void readOnlyDrawAttempted();
    void closeButtonClicked();

public slots:
    void onPlaybackSourceChanged();
    void onSpeedChanged(double speed);
    void onToggleClicked();
    void onPlayerStateChanged();
    void onVolumeChanged();
    void onPlaybackErrorRaised();
    void volumeUp();
    void volumeDown();
    void seekForward();
    void seekBackward();
    void speedUp();
    void speedDown();
    void togglePlayback();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool playerHasSource() const;
    void stepVolume(double step);
    void buildPlaceholder();
    void setRowVisible(bool canvasAndRow, bool pauseButton);

    QPointer<ZKVideoPlayer> m_player;
    bool m_controlsEnabled = true;
    QImage m_placeholder;
    std::unique_ptr<Ui::ZKPlayerControl> m_ui;
};
