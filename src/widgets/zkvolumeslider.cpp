/*
 * Paints a vertical track whose marker height stands for a volume from 0 to m_maximum, with an
 * optional percent scale and an audio check box child. Presses, drags and the wheel go through
 * applyVolume with m_busy set, which turns outside setVolume calls into no-ops meanwhile. The
 * check box and setAudioEnabled keep each other in step.
 */
#include "zkvolumeslider.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ZKVolumeSlider::ZKVolumeSlider(QWidget *parent) : QWidget(parent), m_checkBox(new QCheckBox(this))
{
    m_checkBox->setFocusPolicy(Qt::NoFocus);
    m_checkBox->setChecked(m_audioEnabled);
    m_checkBox->hide();
    // setAudioEnabled sets the box only when it differs, so this connection does not loop.
    connect(m_checkBox, &QCheckBox::toggled, this, &ZKVolumeSlider::setAudioEnabled);
}

ZKVolumeSlider::~ZKVolumeSlider() = default;

void ZKVolumeSlider::setVolume(double volume)
{
    if (m_busy)
        return;
    applyVolume(volume);
}

double ZKVolumeSlider::volume() const
{
    return m_audioEnabled ? m_volume : 0.0;
}

void ZKVolumeSlider::applyVolume(double volume)
{
    if (m_applying)
        return;
    m_applying = true;
    if (volume != m_volume) {
        // The stored value stays within 0 and m_maximum: -0.3 becomes 0.
        const double clamped = qBound(0.0, volume, m_maximum);
        m_volume = clamped;
        update();
        emit volumeChanged(clamped);
    }
    m_applying = false;
}

void ZKVolumeSlider::setAudioEnabled(bool on)
{
    if (on != m_audioEnabled) {
        m_audioEnabled = on;
        m_busy = true;
        // Reports the switched volume without touching m_volume; m_busy is held only while this
        // emits, so receivers of audioToggled may set the volume again.
        emit volumeChanged(on ? m_volume : 0.0);
        m_busy = false;
        emit audioToggled(on);
    }
    if (m_checkBox->isChecked() != on)
        m_checkBox->setChecked(on);
    update();
}

void ZKVolumeSlider::setAudioCheckBoxVisible(bool visible)
{
    m_checkBoxVisible = visible;
    m_checkBox->setGeometry(checkBoxRect());
    m_checkBox->setVisible(visible);
}

void ZKVolumeSlider::setPopupMode(bool popup)
{
    if (!popup)
        return;
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRect ZKVolumeSlider::checkBoxRect() const
{
    if (!m_checkBoxVisible)
        return QRect();
    return QRect(width() - 17, height() - 17, 15, 15);
}

int ZKVolumeSlider::trackSpan() const
{
    // The track starts at y = 5; 10 pixels are kept for margins, or 25 with the check box. A
    // 150-pixel slider with the box spans 125 pixels, from y = 5 to y = 130.
    return height() - (m_checkBoxVisible ? 25 : 10);
}

double ZKVolumeSlider::valueAtY(double y) const
{
    // With span 125 and maximum 2.0: y = 5 gives 2.0, y = 67.5 gives 1.0, y = 130 gives 0. Values
    // beyond these are clamped later by applyVolume.
    return (1.0 - (y - 5.0) / trackSpan()) * m_maximum;
}

int ZKVolumeSlider::yAtVolume(double volume) const
{
    // Truncates: 1.0 on a 125-pixel span gives int(62.5) + 5 = 67.
    return int((1.0 - volume / m_maximum) * trackSpan()) + 5;
}

void ZKVolumeSlider::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (!m_audioEnabled)
        return;
    const QPointF pos = event->position();
    if (!rect().contains(pos.toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A press level with the check box or below it leaves the volume to the box.
    if (m_checkBoxVisible && pos.y() >= checkBoxRect().top())
        return;
    // Stays set until the release, so the moves in between keep dragging the marker.
    m_busy = true;
    applyVolume(valueAtY(pos.y()));
}

void ZKVolumeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_busy = false;
}

void ZKVolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_busy)
        applyVolume(valueAtY(event->position().y()));
}

void ZKVolumeSlider::wheelEvent(QWheelEvent *event)
{
    // Touchpad phase events and horizontal scrolls carry no vertical step.
    const int delta = event->angleDelta().y();
    if (!m_audioEnabled || delta == 0)
        return;
    m_busy = true;
    // Steps by a tenth of the current value: 1.0 becomes 1.1 or 0.9; at 0 the wheel leaves it at
    // 0.
    applyVolume(m_volume * (delta > 0 ? 1.1 : 0.9));
    m_busy = false;
}

void ZKVolumeSlider::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QRect frame(QPoint(0, 0), QPoint(w - 2, h - 2));
    painter.fillRect(frame, QColor(0, 0, 0, 150));
    painter.setPen(Qt::gray);
    painter.drawRect(frame);

    const int y0 = yAtVolume(0.0);
    const int yTop = 5;
    int x = 10;
    if (m_showScale) {
        const QString zero = QStringLiteral("0%");
        const QString top = QString::number(int(m_maximum * 100)) + QLatin1Char('%');
        // The labels take the painter's font, made smaller where the slider
        // is too narrow for them, the track and the marker side by side.
        QFont labelFont = painter.font();
        // Room left beside the track and marker columns: a 65-pixel slider leaves 65 - 37 = 28
        // pixels.
        const int room = w - 2 - (22 + 10 + 3);
        auto widest = [&](const QFontMetrics &metrics) {
            return qMax(metrics.horizontalAdvance(zero), metrics.horizontalAdvance(top));
        };
        // Shrinks half a point at a time and stops at 5 points even if the labels still do not
        // fit.
        while (widest(QFontMetrics(labelFont)) > room && labelFont.pointSizeF() > 5.0)
            labelFont.setPointSizeF(labelFont.pointSizeF() - 0.5);
        painter.setFont(labelFont);
        const QFontMetrics metrics = painter.fontMetrics();
        const int wMax = widest(metrics);
        const int hMax = qMax(metrics.boundingRect(zero).height(), metrics.boundingRect(top).height());
        const int labelWidth = wMax; // the column runs from x = 10 to x = wMax + 9
        const Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter;
        painter.drawText(QRect(10, y0 - hMax, labelWidth, hMax), align, zero);
        painter.drawText(QRect(10, yTop, labelWidth, hMax), align, top);
        const int yNormal = yAtVolume(1.0);
        painter.drawText(QRect(10, yNormal - hMax / 2, labelWidth, hMax), align, QStringLiteral("100%"));
        // The separator lies 3 pixels right of the label column and the track 10 further.
        painter.drawLine(wMax + 12, 0, wMax + 12, h);
        x = wMax + 22;
    }

    if (!m_audioEnabled)
        painter.setOpacity(0.5);
    painter.setPen(QPen(Qt::gray, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(x, y0, x, yTop);
    if (m_audioEnabled) {
        const int y = yAtVolume(m_volume);
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(x, y, x + 10, y);
    }
}

void ZKVolumeSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box's square depends on the size, so it moves with each resize.
    m_checkBox->setGeometry(checkBoxRect());
}

void ZKVolumeSlider::hideEvent(QHideEvent *event)
{
    Q_UNUSED(event);
}
