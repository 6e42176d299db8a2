#pragma once

#include <QRect>
#include <QWidget>

class QCheckBox;

// A painted vertical volume slider from 0 to 2.0 (1.0 is the media's own
// level), with an optional check box in its bottom-right corner that switches
// its audio on and off. While the audio is off the slider reads 0 but keeps
// its stored volume. Used in the player's volume popup and on its own.
class ZKVolumeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit ZKVolumeSlider(QWidget *parent = nullptr);
    ~ZKVolumeSlider() override;

    // Ignored while the user drags or turns the wheel.
    void setVolume(double volume);
    // The stored volume while the audio is on, else 0.
    double volume() const;
    double storedVolume() const { return m_volume; }
    double maximum() const { return m_maximum; }
    bool isAudioEnabled() const { return m_audioEnabled; }

    void setAudioCheckBoxVisible(bool visible);
    bool isAudioCheckBoxVisible() const { return m_checkBoxVisible; }
    // true makes the slider a frameless translucent popup window; false does nothing.
    void setPopupMode(bool popup);
    void setShowScale(bool show) { m_showScale = show; }
    bool showScale() const { return m_showScale; }

    // Geometry: the check box's square (empty while hidden), the track span
    // and the conversions between y and volume.
    QRect checkBoxRect() const;
    int trackSpan() const;
    double valueAtY(double y) const;
    int yAtVolume(double volume) const;

    QCheckBox *checkBox() const { return m_checkBox; }

public slots:
    void setAudioEnabled(bool on);

signals:
    void volumeChanged(double volume);
    void audioToggled(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Clamps, stores, repaints and emits when the value differs.
    void applyVolume(double volume);

    bool m_checkBoxVisible = false;
    double m_volume = 1.0;
    double m_maximum = 2.0;
    bool m_busy = false;
    bool m_showScale = false;
    QCheckBox *m_checkBox = nullptr;
    bool m_audioEnabled = true;
    bool m_applying = false;
};
