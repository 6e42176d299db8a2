/*
 * A vertical speed scale in a frameless translucent popup. A press inside it starts a drag, and
 * moves during the drag and wheel steps feed setSpeed, which snaps, clamps, stores and emits.
 * speedToY and yToSpeed map the upper half linearly from 1.0 to the maximum, and the lower half
 * linearly from 1.0 down toward 1 / maximum, each half with its own scale.
 */
#include "zkspeedpopup.h"

#include "ui_zkspeedpopup.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ZKSpeedPopup::ZKSpeedPopup(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ZKSpeedPopup>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

ZKSpeedPopup::~ZKSpeedPopup() = default;

void ZKSpeedPopup::setSpeed(double speed)
{
    // The comparison runs before snapping and clamping, so from 1.0 an input of 1.05 still passes,
    // snaps to 1.0 and emits again.
    if (speed == m_speed)
        return;
    if (speed > 0.9 && speed < 1.1)
        speed = 1.0;
    if (speed > m_maximum)
        speed = m_maximum;
    if (speed < 1.0 / m_maximum)
        speed = 1.0 / m_maximum;
    m_speed = speed;
    update();
    emit speedChanged(speed);
}

int ZKSpeedPopup::speedToY(double speed) const
{
    const int span = height() - 10;
    const double half = span * 0.5;
    if (speed >= 1.0)
        return int(half - (speed - 1.0) * (span / 2) / (m_maximum - 1.0)) + 5;
    // With height 160 and maximum 2: speed 0.5 gives 75 + 0.5 * 75 / 0.5 + 5 = 155, which is
    // height - 5.
    return int(half + (1.0 - speed) * half / (1.0 / m_maximum)) + 5;
}

double ZKSpeedPopup::yToSpeed(double y) const
{
    const double d = y - 5.0;
    const double c = (height() - 10) * 0.5;
    if (d < c)
        return 1.0 + (c - d) * (m_maximum - 1.0) / c;
    // With height 160, y = 155 gives d = 150 and c = 75, so 1 - 75 / 150 = 0.5. Points beyond the
    // scale give out-of-range speeds, which setSpeed clamps.
    return 1.0 - (d - c) / (c * m_maximum);
}

void ZKSpeedPopup::mousePressEvent(QMouseEvent *event)
{
    // A press outside a popup window closes it.
    QWidget::mousePressEvent(event);
    if (!rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        setSpeed(yToSpeed(event->position().y()));
    }
}

void ZKSpeedPopup::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_dragging = false;
}

void ZKSpeedPopup::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        setSpeed(yToSpeed(event->position().y()));
}

void ZKSpeedPopup::wheelEvent(QWheelEvent *event)
{
    // Touchpad phase events and horizontal scrolls carry no vertical step.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // One step scales by 1.1 or 0.9 whatever the delta size. From 1.0 this gives 1.1 or 0.9, and
    // neither snaps because the snap bounds are strict. From 1.1, a step down gives 0.99, which
    // snaps back to 1.0.
    setSpeed(m_speed * (delta > 0 ? 1.1 : 0.9));
}

void ZKSpeedPopup::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QRect frame(QPoint(0, 0), QPoint(w - 2, h - 2));
    painter.fillRect(frame, QColor(0, 0, 0, 150));
    painter.setPen(Qt::gray);
    painter.drawRect(frame);

    const QFontMetrics metrics = painter.fontMetrics();
    const QString low = QStringLiteral("0.5");
    const int wMax = qMax(metrics.horizontalAdvance(low), metrics.horizontalAdvance(QStringLiteral("2")));
    const int hMax = qMax(metrics.boundingRect(low).height(), metrics.boundingRect(QStringLiteral("2")).height());
    const int labelWidth = wMax + 3; // the column runs from x = 10 to x = wMax + 13
    const int yLow = speedToY(1.0 / m_maximum);
    const int yHigh = speedToY(m_maximum);
    const Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter;
    // The 0.5 label sits with its bottom edge on the low end of the scale, the 2.0 label with its
    // top edge on the high end, and 1.0 is centred between them.
    painter.drawText(QRect(10, yLow - hMax, labelWidth, hMax), align, low);
    painter.drawText(QRect(10, yHigh, labelWidth, hMax), align, QStringLiteral("2.0"));
    const int yMiddle = (yLow + yHigh) / 2;
    painter.drawText(QRect(10, yMiddle - hMax / 2, labelWidth, hMax), align, QStringLiteral("1.0"));

    const int scaleX = wMax + 19;
    painter.setPen(QPen(Qt::gray, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(scaleX, yLow, scaleX, yHigh);

    const int markerY = speedToY(m_speed);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(scaleX, markerY, w - 5, markerY);
}

void ZKSpeedPopup::hideEvent(QHideEvent *event)
{
    Q_UNUSED(event);
}
