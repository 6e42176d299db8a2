/*
 * Draws the speaker button and owns the volume popup; each change the popup reports is passed on
 * as volumeChanged and also repaints the button, so its icon follows the sliders. A left press
 * puts the popup's bottom-right corner on the button's top-right corner and shows it.
 */
#include "zkvolumecontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

ZKVolumeControl::ZKVolumeControl(QWidget *parent) : QWidget(parent), m_popup(nullptr)
{
    connect(&m_popup, &ZKVolumePopup::volumeChanged, this, &ZKVolumeControl::volumeChanged);
    // Repaints so the speaker turns crossed when the last audible stream drops to 0, and back.
    connect(&m_popup, &ZKVolumePopup::volumeChanged, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
}

ZKVolumeControl::~ZKVolumeControl() = default;

void ZKVolumeControl::setStreamCount(int count)
{
    if (count != m_popup.count())
        m_popup.rebuildSliders(count);
}

QString ZKVolumeControl::iconPath() const
{
    for (int i = 0; i < m_popup.count(); ++i) {
        // A stream whose audio is switched off reads 0 here, so it counts as silent; with no
        // streams the crossed speaker is shown.
        if (m_popup.volume(i) != 0.0)
            return QStringLiteral(":/volume_medium.png");
    }
    return QStringLiteral(":/volume_off.png");
}

void ZKVolumeControl::placePopup()
{
    const QPoint topRight = mapToGlobal(QPoint(width(), 0));
    // Example: the button's top-right at global (130, 500) and a popup 90 by 150 give (40, 350),
    // just above the button.
    m_popup.move(topRight.x() - m_popup.width(), topRight.y() - m_popup.height());
}

void ZKVolumeControl::showPopup()
{
    placePopup();
    m_popup.show();
    // Showing can settle the popup's size.
    placePopup();
}

void ZKVolumeControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showPopup();
}

void ZKVolumeControl::enterEvent(QEnterEvent *event)
{
    Q_UNUSED(event);
    m_hovered = true;
    repaint();
}

void ZKVolumeControl::leaveEvent(QEvent *event)
{
    Q_UNUSED(event);
    m_hovered = false;
    repaint();
}

void ZKVolumeControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QRect frame(QPoint(0, 0), QPoint(w - 2, h - 2));
    painter.fillRect(frame, m_hovered ? Qt::darkBlue : Qt::black);
    painter.setPen(Qt::gray);
    painter.drawRect(frame);
    const QPixmap icon(iconPath());
    if (icon.isNull())
        return;
    const QPixmap scaled = icon.scaled(QSize(w - 1, h - 1), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap((w - scaled.width()) / 2, (h - scaled.height()) / 2, scaled);
}
