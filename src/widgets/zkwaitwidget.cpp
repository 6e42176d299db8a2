#include "zkwaitwidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

ZKWaitWidget::ZKWaitWidget(QWidget *parent) : QWidget(parent)
{
    m_freezeTimer.setObjectName(QStringLiteral("freezeTimer"));
    m_freezeTimer.setParent(this);
    m_freezeTimer.setSingleShot(true);
    m_freezeTimer.setInterval(freezeDelayMs);
    connect(&m_freezeTimer, &QTimer::timeout, this, &ZKWaitWidget::onTimer);
    // The overlay paints its own translucent background.
    setAutoFillBackground(false);
}

bool ZKWaitWidget::start(const QString &text, QWidget *target, bool disableTarget)
{
    if (!target)
        return false;
    emit waitStarted();
    // An overlay moved to another widget leaves the first one as stop() would.
    if (m_active && m_target && m_target != target)
        releaseTarget(m_target);
    target->setUpdatesEnabled(true);
    // The picture is taken anew, of the target as it is once this start took effect.
    unfreeze();

    m_target = target;
    setParent(target);
    show();
    raise();
    activateWindow();
    if (disableTarget)
        target->setEnabled(false);
    m_active = true;
    m_text = text;
    coverTarget();
    target->installEventFilter(this);
    m_freezeTimer.start();
    update();
    return true;
}

bool ZKWaitWidget::stop()
{
    m_freezeTimer.stop();
    unfreeze();
    emit waitFinished();
    if (m_target) {
        m_target->setUpdatesEnabled(true);
        m_target->setEnabled(true);
        m_target->setFocus(Qt::OtherFocusReason);
    }
    m_active = false;
    hide();
    setParent(nullptr);
    if (m_target)
        m_target->removeEventFilter(this);
    return true;
}

void ZKWaitWidget::onTimer()
{
    if (m_target && m_active)
        freeze();
}

void ZKWaitWidget::freeze()
{
    // The target is grabbed without the overlay, which paints nothing
    // meanwhile and is not taken for opaque, so the widgets under it are drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_grabbing = true;
    QPixmap picture = m_target->grab();
    m_grabbing = false;
    m_picture = picture;
    // From now on the overlay covers the target wholly: what changes under
    // it is neither seen nor painted.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    update();
}

void ZKWaitWidget::unfreeze()
{
    m_picture = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZKWaitWidget::releaseTarget(QWidget *target)
{
    target->setUpdatesEnabled(true);
    target->setEnabled(true);
    target->removeEventFilter(this);
}

void ZKWaitWidget::coverTarget()
{
    if (m_target)
        setGeometry(0, 0, m_target->width(), m_target->height());
}

bool ZKWaitWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::Resize) {
        coverTarget();
        // A picture of the old size no longer fits: the target shows through
        // the veil while it settles, then is frozen again.
        if (m_active && isFrozen()) {
            unfreeze();
            m_freezeTimer.start();
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZKWaitWidget::showEvent(QShowEvent *event)
{
    coverTarget();
    QWidget::showEvent(event);
}

void ZKWaitWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    if (m_grabbing)
        return;
    QPainter painter(this);
    if (isFrozen()) {
        const QSize shown = m_picture.deviceIndependentSize().toSize();
        if (shown.width() < width() || shown.height() < height())
            painter.fillRect(rect(), Qt::black);
        painter.drawPixmap(0, 0, m_picture);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, 200));
    // The text keeps a margin from the target's edges. It is drawn large;
    // lines wider than the target wrap between words, and a text that still
    // does not fit (a long word, a low target) is drawn smaller.
    const QRect area = rect().adjusted(kTextMarginPx, kTextMarginPx, -kTextMarginPx, -kTextMarginPx);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    for (int pixelSize = kTextPixelSize;; pixelSize -= 2) {
        font.setPixelSize(pixelSize);
        const QRect needed = QFontMetrics(font).boundingRect(area, flags, m_text);
        if (pixelSize <= kSmallestTextPixelSize
            || (needed.width() <= area.width() && needed.height() <= area.height()))
            break;
    }
    painter.setFont(font);
    painter.setPen(QColor(Qt::lightGray));
    painter.drawText(area, flags, m_text);
}
