#pragma once

#include "zkvolumepopup.h"

#include <QWidget>

// The volume button of the player row: a speaker, crossed while every audio
// stream is silent; a left press opens the volume popup above it. Re-emits
// every change of the popup's sliders.
class ZKVolumeControl : public QWidget
{
    Q_OBJECT

public:
    explicit ZKVolumeControl(QWidget *parent = nullptr);
    ~ZKVolumeControl() override;

    // Rebuilds the popup only when the count differs from its slider count.
    void setStreamCount(int count);
    int streamCount() const { return m_popup.count(); }
    void setVolume(int i, double volume) { m_popup.setVolume(i, volume); }
    double volume(int i) const { return m_popup.volume(i); }
    void setAudioEnabled(int i, bool on) { m_popup.setAudioEnabled(i, on); }
    bool isAudioEnabled(int i) const { return m_popup.isAudioEnabled(i); }

    ZKVolumePopup *popup() { return &m_popup; }
    bool isHovered() const { return m_hovered; }
    // The image the button shows now.
    QString iconPath() const;

public slots:
    void showPopup();

signals:
    void volumeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placePopup();

    ZKVolumePopup m_popup; // a window of its own, no parent widget
    bool m_hovered = false;
};
