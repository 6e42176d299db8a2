/*
 * Lays a translucent dark overlay with a large centred message over a target widget. start()
 * reparents the overlay onto the target, follows the target's resizes through an event filter and
 * may disable the target. stop() undoes each of these steps and gives the focus back to the
 * target.
 */
#include "zkwaitwidget.h"

#include "zkappinfo.h"

#include <QEvent>
#include <QPainter>

ZKWaitWidget::ZKWaitWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void ZKWaitWidget::start(QWidget *parent, const QString &text, ParentMode parentMode)
{
    // A second start() first ends the running wait, so waitFinished() is emitted before the new
    // waitStarted().
    if (m_waiting)
        stop();
    if (!parent)
        return;
    m_text = text;
    m_target = parent;
    if (parentWidget() != parent)
        setParent(parent);
    // The filter is removed in stop(); until then every resize of the target is copied to the
    // overlay.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // Only undo a disabling of our own.
    m_disabledTarget = parentMode == ParentMode::Disable && !parent->testAttribute(Qt::WA_ForceDisabled);
    if (m_disabledTarget)
        parent->setEnabled(false);
    m_waiting = true;
    // Raising puts the overlay above every sibling, including children the target gained after the
    // overlay was created.
    raise();
    show();
    update();
    emit waitStarted();
}

void ZKWaitWidget::stop()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    hide();
    // The target is held by a QPointer, so a target destroyed during the wait is skipped here, but
    // waitFinished() is still emitted.
    if (m_target) {
        m_target->removeEventFilter(this);
        if (m_disabledTarget)
            m_target->setEnabled(true);
        m_target->activateWindow();
        m_target->setFocus();
    }
    m_disabledTarget = false;
    emit waitFinished();
}

bool ZKWaitWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    return QWidget::eventFilter(watched, event);
}

void ZKWaitWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    QFont font = painter.font();
    font.setPointSizeF(28.0 * uiScale());
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}
