#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class ZKVolumeSlider;

// The window that the volume button opens: one slider per audio stream of
// the media, each with its audio check box. The first slider carries the
// percent scale. A stream switched on again while at 0 comes back at the last
// non-zero volume any slider reported.
class ZKVolumePopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 150;
    static constexpr int kFirstSliderWidth = 65;
    static constexpr int kSliderWidth = 25;

    explicit ZKVolumePopup(QWidget *parent = nullptr);
    ~ZKVolumePopup() override;

    // Deletes every slider (and with it each stream's volume and switch) and
    // builds count new ones.
    void rebuildSliders(int count);
    int count() const { return int(m_sliders.size()); }
    // Slider i, or null outside the list.
    ZKVolumeSlider *slider(int i) const;

    // Out-of-range indexes are ignored; their volume reads 0 and their audio off.
    void setVolume(int i, double volume);
    double volume(int i) const;
    void setAudioEnabled(int i, bool on);
    bool isAudioEnabled(int i) const;

    double lastVolume() const { return m_lastVolume; }

signals:
    void volumeChanged();

public slots:
    void onSliderVolumeChanged(double volume);
    void onSliderAudioToggled(bool on);

private:
    QList<ZKVolumeSlider *> m_sliders;
    double m_lastVolume = 1.0;
    QHBoxLayout *m_layout = nullptr;
};
