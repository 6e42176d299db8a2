/*
 * Maps pixels-per-second values to x positions logarithmically, between 10 to the minimum exponent
 * and 10 to the maximum exponent, over the width inset by 5 pixels on each side. A press starts a
 * drag and sets the value at once from the press position. Later moves update it until release,
 * and wheel steps multiply it by a fixed factor. Every change goes through store, which clamps,
 * repaints and emits.
 */
#include "zktimescalewidget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

ZKTimeScaleWidget::ZKTimeScaleWidget(QWidget *parent)
    : QWidget(parent)
{
    // The limits follow from the exponents, here 0.1 and 100.
    m_minimum = std::pow(10.0, m_minExponent);
    m_maximum = std::pow(10.0, m_maxExponent);
}

ZKTimeScaleWidget::~ZKTimeScaleWidget() = default;

double ZKTimeScaleWidget::clamped(double value) const
{
    if (!(value >= m_minimum)) // also NaN
        return m_minimum;
    if (value > m_maximum)
        return m_maximum;
    return value;
}

void ZKTimeScaleWidget::store(double value)
{
    m_value = clamped(value);
    update();
    emit valueChanged(m_value);
}

void ZKTimeScaleWidget::setValue(double value)
{
    store(value);
}

QRect ZKTimeScaleWidget::contentRect() const
{
    return QRect(5, 5, width() - 10, height() - 10);
}

int ZKTimeScaleWidget::positionOfValue(double value) const
{
    // For a width of 110 the span is 100, so a value of 1 gives (0 + 1) / 3 × 100 + 5 ≈ 38.
    return static_cast<int>((std::log10(clamped(value)) - m_minExponent) / (m_maxExponent - m_minExponent) * (width() - 10)
                            + 5);
}

double ZKTimeScaleWidget::valueAtX(int x) const
{
    const int span = width() - 10;
    // A widget 10 pixels wide or less has no span to divide by.
    if (span <= 0)
        return m_minimum;
    const int d = qBound(0, x - 5, span);
    return std::pow(10.0, m_minExponent + static_cast<double>(d) / span * (m_maxExponent - m_minExponent));
}

double ZKTimeScaleWidget::wheelFactor() const
{
    // A range of 3 decades gives 10^0.15 ≈ 1.41, so 20 wheel steps cross the whole range.
    return std::pow(10.0, (m_maxExponent - m_minExponent) / 20);
}

void ZKTimeScaleWidget::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    // Forwarding the press makes a plain click jump the marker to the clicked place.
    mouseMoveEvent(event);
}

void ZKTimeScaleWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_dragging = false;
}

void ZKTimeScaleWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    store(valueAtX(event->position().toPoint().x()));
}

void ZKTimeScaleWidget::wheelEvent(QWheelEvent *event)
{
    // The dominant direction's amount, as a one-axis wheel reports it.
    const QPoint angle = event->angleDelta();
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    const double factor = wheelFactor();
    // Positive amounts zoom in by the factor and others zoom out by it, then store clamps the
    // result.
    store(m_value * (delta > 0 ? factor : 1.0 / factor));
}

void ZKTimeScaleWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath ramp;
    // The triangle rises from the bottom left to the top right, showing the scale growing to the
    // right.
    ramp.moveTo(5, h - 6);
    ramp.lineTo(w - 6, 5);
    ramp.lineTo(w - 6, h - 6);
    ramp.closeSubpath();
    painter.fillPath(ramp, Qt::gray);
    painter.drawPath(ramp);

    // The marker is 5 pixels wide, centred on the value's position.
    painter.fillRect(QRect(positionOfValue(m_value) - 2, 5, 5, h - 10), Qt::black);
}
