#include "zktabbarbutton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

ZKTabBarButton::ZKTabBarButton(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

double ZKTabBarButton::outlineBottom() const
{
    return height() - (m_selected ? 2 : 5);
}

QRectF ZKTabBarButton::textRect() const
{
    return QRectF(QPointF(0, 0), QPointF(width() - 2, outlineBottom())).adjusted(kTextMargin, 0, -kTextMargin, 0);
}

void ZKTabBarButton::mousePressEvent(QMouseEvent *event)
{
    // The owner may delete the tab from the signal: nothing touches it afterwards.
    event->accept();
    if (event->buttons() & Qt::LeftButton)
        emit clicked();
    else if (event->buttons() & Qt::RightButton)
        emit rightClicked();
}

void ZKTabBarButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ZKTabBarButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ZKTabBarButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QColor fill = m_fillColor;
    QColor border = m_borderColor;
    if (m_hovered) {
        fill = fill.darker(kHoverDarkerFactor);
        border = border.lighter(kHoverLighterFactor);
    }
    const int w = width();
    const int h = height();

    QPainter painter(this);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());

    // The outline starts one tab height above the tab, so the clip cuts its
    // upper corners off and only the lower ones show rounded.
    const QRectF outline(QPointF(0, -h), QPointF(w - 2, outlineBottom()));
    QPen pen(m_selected ? border.darker(kSelectedBorderDarkerFactor) : border, m_selected ? 2 : 1, Qt::SolidLine,
             Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, kCornerRadius, kCornerRadius);

    const QRectF box = textRect();
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideMiddle, int(box.width()));
    painter.setPen(m_textColor);
    painter.drawText(box, Qt::AlignCenter, shown);

    // One whole pixel row, not blended with the antialiasing.
    painter.fillRect(QRect(0, 0, w, 1), m_selected ? Qt::white : Qt::black);
}
