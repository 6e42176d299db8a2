/*
 * Keeps the speed popup as a member window and reads the speed from it for painting. The popup's
 * speedChanged is re-emitted and also repaints the button, so the label follows every change. A
 * left press places the popup above the button in screen coordinates and shows it. Hovering only
 * changes the fill colour.
 */
#include "zkspeedcontrol.h"

#include <QMouseEvent>
#include <QPainter>

ZKSpeedControl::ZKSpeedControl(QWidget *parent) : QWidget(parent), m_popup(nullptr)
{
    connect(&m_popup, &ZKSpeedPopup::speedChanged, this, &ZKSpeedControl::speedChanged);
    // A repaint is needed on each change because paintEvent reads the speed from the popup, not
    // from a copy.
    connect(&m_popup, &ZKSpeedPopup::speedChanged, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
}

ZKSpeedControl::~ZKSpeedControl() = default;

void ZKSpeedControl::showPopup()
{
    // Screen coordinates, because the popup has no parent widget and is placed as a window of its
    // own.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const int w = width();
    // 60 x 150 just above the button, its right edge one pixel right of the button's.
    m_popup.setGeometry(
        QRect(QPoint(topLeft.x() + w - 59, topLeft.y() - 151), QPoint(topLeft.x() + w, topLeft.y() - 2)));
    m_popup.show();
}

void ZKSpeedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showPopup();
}

void ZKSpeedControl::enterEvent(QEnterEvent *event)
{
    Q_UNUSED(event);
    m_hovered = true;
    repaint();
}

void ZKSpeedControl::leaveEvent(QEvent *event)
{
    Q_UNUSED(event);
    m_hovered = false;
    repaint();
}

void ZKSpeedControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRect frame(QPoint(0, 0), QPoint(width() - 2, height() - 2));
    painter.fillRect(frame, m_hovered ? Qt::darkBlue : Qt::black);
    painter.setPen(Qt::gray);
    painter.drawRect(frame);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_popup.speed(), 'f', 2));
}
