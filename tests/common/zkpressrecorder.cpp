#include "zkpressrecorder.h"

#include <QMouseEvent>

ZKPressRecorder::ZKPressRecorder(QWidget *parent) : QWidget(parent) {}

// Appends each press's widget-local position, rounded to whole pixels, and accepts it.
void ZKPressRecorder::mousePressEvent(QMouseEvent *event)
{
    m_presses.append(event->position().toPoint());
    event->accept();
}
