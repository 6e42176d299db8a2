/*
 * Paints the stored picture stretched over the widget's whole rectangle, and paints nothing while
 * the picture is null.
 */
#include "zkthumbnailwidget.h"

#include <QPainter>

ZKThumbnailWidget::ZKThumbnailWidget(QWidget *parent) : QWidget(parent) {}

void ZKThumbnailWidget::setImage(const QImage &image)
{
    m_image = image;
}

void ZKThumbnailWidget::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_image);
}
