/*
 * Draws the held byte ranges of a file as yellow bars on a black widget, scaling offsets by width
 * over size, and repaints when the file signals retrieved data.
 */
#include "zkfilesegmentswidget.h"

#include "zkfileinterface.h"

#include <QPainter>

ZKFileSegmentsWidget::ZKFileSegmentsWidget(QWidget *parent) : QWidget(parent) {}

void ZKFileSegmentsWidget::setFile(ZKFileInterface *file)
{
    if (m_file)
        disconnect(m_file, nullptr, this, nullptr);
    m_file = file;
    if (file)
        connect(file, &ZKFileInterface::dataRetrieved, this, qOverload<>(&QWidget::update));
    update();
}

void ZKFileSegmentsWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_file)
        return;
    const qint64 sizeBytes = m_file->size();
    if (sizeBytes <= 0)
        return;
    // Width 200 over 1000 bytes gives 0.2: range [100,599] draws at x 20 with width 99.
    const double scale = double(width()) / double(sizeBytes);
    const QList<ZKByteRange> ranges = m_file->segments();
    for (const ZKByteRange &range : ranges) {
        const int x = int(double(range.start) * scale);
        const int w = int(double(range.end - range.start) * scale);
        painter.fillRect(QRect(x, 0, w, height()), Qt::yellow);
    }
}
