#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QPainter;

// Paints a horizontal time axis into a rectangle of a widget being painted: a
// black band of labelled times along the top, and dashed grid lines from the
// band down to the bottom of the rectangle. A plain value object; the owner
// sets the scale, the time at the left edge and the media duration.
class ZKTimeRuler
{
public:
    // Seconds between two labelled ticks and between the unlabelled sub-ticks
    // inside one step (0: none).
    struct Step
    {
        int step = 0;
        int subStep = 0;
    };

    ZKTimeRuler();

    int height() const { return m_height; }
    void setHeight(int heightPx) { m_height = heightPx; }
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    void setPixelsPerSecond(double pixelsPerSecond) { m_pixelsPerSecond = pixelsPerSecond; }
    double offset() const { return m_offset; }
    void setOffset(double offsetS) { m_offset = offsetS; }
    double duration() const { return m_duration; }
    void setDuration(double durationS) { m_duration = durationS; }
    // Candidate label spacings, smallest first.
    const QList<Step> &steps() const { return m_steps; }

    // Paints the band, the labels and the grid. Leaves the last pen it used set
    // and does not save or restore the painter state. With an exposed rectangle
    // (the part of the widget being painted), labels and grid lines wholly
    // outside it are left out.
    void paint(QPainter *painter, const QRect &rect, const QRect &exposed = QRect()) const;

    // Smallest distance in pixels between two labels: (int)(150 x uiScale).
    static int minimumLabelSpacing();
    // Index in steps() of the first spacing wider than minSpacingPx pixels at
    // the current scale, or -1 when none is.
    int stepIndex(int minSpacingPx) const;
    // First labelled time at or after the left edge for a spacing of stepS.
    double firstLabelTime(int stepS) const;
    // Whether labels leave out the hours (a media shorter than an hour).
    bool hoursHidden() const;
    // Label text of a time: "hh:mm:ss", or "mm:ss" while the hours are hidden.
    QString labelText(double timeS) const;

private:
    int m_height = 15;
    double m_pixelsPerSecond = 10.0;
    double m_offset = 0.0;
    double m_duration = 0.0;
    QList<Step> m_steps;
};
