/*
 * A dark, translucent overlay laid over another widget during a long task. start() reparents it
 * into the covered widget, sizes it to that widget and installs an event filter on it so the
 * overlay follows its resizes. setProgress() updates the bar, and stop() hides the overlay, hands
 * the focus back and removes the filter. The covered widget is held by a QPointer, so one that was
 * destroyed reads as null.
 */
#include "zkwaitwidgetwithprogress.h"

#include "ui_zkwaitwidgetwithprogress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace {

// Alpha of the black shade, out of 255, so the covered widget stays faintly visible beneath it.
const int kShadeAlpha = 200;

} // namespace

ZKWaitWidgetWithProgress::ZKWaitWidgetWithProgress(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ZKWaitWidgetWithProgress)
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &ZKWaitWidgetWithProgress::cancelClicked);
    m_ui->pushButton->setText(tr("Cancel"));
    setStyleSheet(QStringLiteral(".QLabel{color:lightgray;font-size:20px;}\n.QPushButton{font-size:18px;padding:5px}\n"));
    // Starts hidden; only start() shows it.
    hide();
}

ZKWaitWidgetWithProgress::~ZKWaitWidgetWithProgress()
{
    if (m_covered)
        m_covered->removeEventFilter(this);
    delete m_ui;
}

QString ZKWaitWidgetWithProgress::text() const
{
    return m_ui->label->text();
}

bool ZKWaitWidgetWithProgress::start(const QString &text, QWidget *covered, bool showProgressBar, bool showCancelButton)
{
    emit waitStarted();
    m_ui->progressBar->setVisible(showProgressBar);
    m_ui->pushButton->setVisible(showCancelButton);
    m_ui->label->setText(text);

    // Moving to another covered widget drops the filter from the previous one, which would
    // otherwise keep resizing this overlay.
    if (m_covered && m_covered != covered)
        m_covered->removeEventFilter(this);
    m_covered = covered;
    if (covered) {
        setParent(covered);
        covered->update();
    }
    m_active = true;
    if (covered) {
        setGeometry(0, 0, covered->width(), covered->height());
        show();
        covered->installEventFilter(this);
    }
    // Pending events are processed and the overlay repainted at once, so it appears even when the
    // caller blocks right after start().
    QCoreApplication::processEvents();
    raise();
    repaint();
    if (m_covered)
        m_covered->update();
    return true;
}

bool ZKWaitWidgetWithProgress::stop()
{
    emit waitFinished();
    releaseKeyboard();
    releaseMouse();
    if (m_covered) {
        m_covered->setUpdatesEnabled(true);
        m_covered->setFocus(Qt::OtherFocusReason);
    }
    m_active = false;
    hide();
    if (m_covered)
        m_covered->removeEventFilter(this);
    return true;
}

void ZKWaitWidgetWithProgress::setProgress(int value, int minimum, int maximum)
{
    m_ui->progressBar->setRange(minimum, maximum);
    m_ui->progressBar->setValue(value);
    repaint();
}

void ZKWaitWidgetWithProgress::cover()
{
    if (!m_covered)
        return;
    // setParent() hides a widget, so the visibility is saved and restored around the reparenting.
    if (parentWidget() != m_covered) {
        const bool visible = isVisible();
        setParent(m_covered);
        setVisible(visible);
    }
    setGeometry(0, 0, m_covered->width(), m_covered->height());
}

bool ZKWaitWidgetWithProgress::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the covered widget stretches the overlay to match; the event itself passes on
    // unfiltered.
    if (watched == m_covered && event->type() == QEvent::Resize)
        cover();
    return QWidget::eventFilter(watched, event);
}

void ZKWaitWidgetWithProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    cover();
}

void ZKWaitWidgetWithProgress::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, kShadeAlpha));
}
