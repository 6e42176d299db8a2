/*
 * Holds a row of volume sliders, one per audio stream, in a frameless popup window and funnels the
 * changes of all of them into one volumeChanged signal. Accessors taking an index forward to
 * slider i and treat an index outside the list as absent. The last non-zero volume any slider
 * reported is kept for a stream switched back on at 0.
 */
#include "zkvolumepopup.h"

#include "zkappinfo.h"
#include "zkvolumeslider.h"

#include <QHBoxLayout>

ZKVolumePopup::ZKVolumePopup(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuildSliders(1);
}

ZKVolumePopup::~ZKVolumePopup() = default;

void ZKVolumePopup::rebuildSliders(int count)
{
    // The new sliders start from their own defaults, so volumes and switches must be set again
    // after a rebuild.
    qDeleteAll(m_sliders);
    m_sliders.clear();
    const double scale = uiScale();
    int totalWidth = 0;
    for (int i = 0; i < count; ++i) {
        auto *slider = new ZKVolumeSlider;
        slider->setAudioCheckBoxVisible(true);
        slider->setPopupMode(true);
        slider->setShowScale(i == 0);
        // Widths scale with the interface but the height does not; at scale 1.5, three streams
        // give 97 + 37 + 37 = 171 pixels.
        const int width = int((i == 0 ? kFirstSliderWidth : kSliderWidth) * scale);
        slider->setFixedWidth(width);
        totalWidth += width;
        m_layout->addWidget(slider);
        slider->setToolTip(tr("Audio stream #") + QString::number(i + 1));
        m_sliders << slider;
        connect(slider, &ZKVolumeSlider::volumeChanged, this, &ZKVolumePopup::onSliderVolumeChanged);
        connect(slider, &ZKVolumeSlider::audioToggled, this, &ZKVolumePopup::onSliderAudioToggled);
    }
    setFixedWidth(totalWidth);
    setFixedHeight(kHeight);
}

ZKVolumeSlider *ZKVolumePopup::slider(int i) const
{
    return i >= 0 && i < m_sliders.size() ? m_sliders.at(i) : nullptr;
}

void ZKVolumePopup::setVolume(int i, double volume)
{
    if (ZKVolumeSlider *s = slider(i))
        s->setVolume(volume);
}

double ZKVolumePopup::volume(int i) const
{
    const ZKVolumeSlider *s = slider(i);
    return s ? s->volume() : 0.0;
}

void ZKVolumePopup::setAudioEnabled(int i, bool on)
{
    ZKVolumeSlider *s = slider(i);
    if (!s)
        return;
    s->setAudioEnabled(on);
    // Also covers a slider already on at 0, for which the slider emits no toggle.
    if (on && s->volume() == 0.0)
        s->setVolume(m_lastVolume);
}

bool ZKVolumePopup::isAudioEnabled(int i) const
{
    const ZKVolumeSlider *s = slider(i);
    return s && s->isAudioEnabled();
}

void ZKVolumePopup::onSliderVolumeChanged(double volume)
{
    // Zero is not recorded: after 0.8 and then 0, the last volume stays 0.8.
    if (volume != 0.0)
        m_lastVolume = volume;
    emit volumeChanged();
}

void ZKVolumePopup::onSliderAudioToggled(bool on)
{
    auto *s = qobject_cast<ZKVolumeSlider *>(sender());
    if (s && on && s->volume() == 0.0)
        s->setVolume(m_lastVolume);
}
