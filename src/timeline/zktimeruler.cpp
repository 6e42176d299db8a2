/*
 * Paints a time axis by choosing the smallest candidate spacing whose labels land more than the
 * minimum label distance apart, filling the band and then stepping through labelled times from the
 * first one after the offset to the right edge. Each labelled time gets a dashed grid line, its
 * sub-ticks and a label. A label just before the first one is pinned to the left edge, and the
 * sub-ticks past the last label are added at the end. Pixel positions pass through clampToInt so
 * that huge scales or offsets stay defined, and an exposed rectangle culls work outside the
 * repaint.
 */
#include "zktimeruler.h"

#include "zkappinfo.h"
#include "zkutils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <climits>
#include <cmath>

namespace {

// (int)value, kept inside the int range so far-off positions stay defined.
int clampToInt(double value)
{
    // NaN has no int value, so it maps to the far left like any large negative.
    if (std::isnan(value))
        return INT_MIN;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

QPen dashedPen(const QColor &color, qreal widthPx)
{
    return QPen(QBrush(color), widthPx, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

ZKTimeRuler::ZKTimeRuler()
    : m_steps{{5, 1},   {10, 2},  {15, 0},  {20, 0},  {30, 0},   {60, 0},
              {120, 0}, {300, 0}, {600, 0}, {900, 0}, {1200, 0}, {3600, 0}}
{
}

int ZKTimeRuler::minimumLabelSpacing()
{
    // At a uiScale of 2 this gives 300 pixels.
    return static_cast<int>(150 * uiScale());
}

int ZKTimeRuler::stepIndex(int minSpacingPx) const
{
    // With 10 pixels per second and a minimum of 150, the products are 50, 100, 150 and 200, and
    // 150 is not strictly wider, so index 3 (20 s, no sub-ticks) is chosen.
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_steps.at(i).step * m_pixelsPerSecond > minSpacingPx)
            return i;
    }
    return -1;
}

double ZKTimeRuler::firstLabelTime(int stepS) const
{
    // A zero, negative or NaN offset starts the labels at time 0.
    if (!(m_offset > 0))
        return 0.0;
    // With an offset of 25 and a step of 20, floor(1.25) + 1 = 2 gives the first label at 40.
    return (std::floor(m_offset / stepS) + 1) * stepS;
}

bool ZKTimeRuler::hoursHidden() const
{
    // A duration of 0 (not yet known) keeps the hours shown.
    return m_duration > 0 && m_duration < 3600;
}

QString ZKTimeRuler::labelText(double timeS) const
{
    QString text = formatTime(timeS, false);
    // This drops the first three characters of the formatted time.
    if (hoursHidden())
        text.remove(0, 3);
    return text;
}

void ZKTimeRuler::paint(QPainter *painter, const QRect &rect, const QRect &exposed) const
{
    const int index = stepIndex(minimumLabelSpacing());
    // A scale so small that no spacing is wide enough paints nothing, not even the band.
    if (index < 0)
        return;
    const Step spacing = m_steps.at(index);
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();

    painter->fillRect(QRect(QPoint(left, top), QPoint(right, top + m_height - 1)), Qt::black);
    painter->setPen(QPen(Qt::lightGray, 1));
    painter->drawLine(QPoint(left, top + m_height - 1), QPoint(right, top + m_height - 1));

    const auto subTickX = [&](double t, int s) {
        // A sub-tick s seconds before the label t falls between the previous label and this one.
        return clampToInt((t - s - m_offset) * m_pixelsPerSecond + left);
    };
    // A line 1.5 pixels wide covers its column and one on either side.
    const bool culled = exposed.isValid();
    const auto drawVertical = [&](int x) {
        if (culled && (x < exposed.left() - 3 || x > exposed.right() + 3))
            return;
        painter->drawLine(QPoint(x, top + m_height), QPoint(x, bottom));
    };
    const auto drawLabel = [&](const QRect &box, int flags, const QString &text) {
        if (culled && !box.adjusted(-2, -2, 2, 2).intersects(exposed))
            return;
        painter->drawText(box, flags, text);
    };

    const double t0 = firstLabelTime(spacing.step);
    // At an offset the label before the first one may still reach into the
    // band: it is shown at the left edge, without its grid line.
    if (m_offset > 0) {
        const double before = t0 - spacing.step;
        const QString text = labelText(before);
        const int textWidth = painter->fontMetrics().boundingRect(text).width();
        const double x = (before - m_offset) * m_pixelsPerSecond + left;
        if (x + textWidth > left) {
            const QRect textRect(left, top, textWidth * 2, m_height);
            painter->setPen(dashedPen(QColor(200, 200, 200), 1));
            drawLabel(textRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("  ") + text);
        }
    }
    double t = t0;
    for (qint64 k = 1;; ++k) {
        const double x = (t - m_offset) * m_pixelsPerSecond + left;
        // The loop stops at the first label past the right edge or at a NaN position; t then holds
        // that label for the trailing sub-ticks.
        if (!(x >= 0 && x <= right))
            break;
        const int ix = clampToInt(x);

        painter->setPen(dashedPen(Qt::gray, 1.5));
        drawVertical(ix);

        painter->setPen(dashedPen(QColor(200, 200, 200), 1));
        if (spacing.subStep > 0) {
            for (int s = spacing.subStep; s < spacing.step; s += spacing.subStep) {
                const int xs = subTickX(t, s);
                // Sub-ticks within 3 pixels of the left edge are skipped so they do not crowd the
                // border.
                if (xs > left + 3)
                    drawVertical(xs);
            }
        }

        QString text = labelText(t);
        QRect textRect = painter->fontMetrics().boundingRect(text);
        // The box is twice the text width and centred on the grid line, so the label sits over its
        // tick.
        textRect.setWidth(textRect.width() * 2);
        textRect.setHeight(m_height);
        textRect.moveCenter(QPoint(ix, textRect.center().y()));
        textRect.moveTop(top);
        // A label that would start left of the rectangle is pinned to the edge and indented by two
        // spaces.
        if (textRect.left() < left) {
            textRect.moveLeft(left);
            text.prepend(QStringLiteral("  "));
            drawLabel(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            drawLabel(textRect, Qt::AlignCenter, text);
        }

        // Each time is computed from t0 rather than added to, so rounding does not build up over
        // many labels.
        t = t0 + static_cast<double>(k) * spacing.step;
    }

    // The sub-ticks between the last label and the right edge; when no label
    // fitted, those left of the rectangle are not painted.
    if (spacing.subStep > 0) {
        for (int s = spacing.subStep; s < spacing.step; s += spacing.subStep) {
            const int xs = subTickX(t, s);
            // These fill the gap before the first label past the edge, kept 3 pixels off the right
            // border.
            if (xs < right - 3 && xs >= left)
                drawVertical(xs);
        }
    }
}
