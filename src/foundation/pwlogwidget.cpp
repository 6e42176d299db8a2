/*
 * Appends the line of each LogEvent posted to it to its text view and scrolls to the newest line;
 * other events go on to QWidget.
 */
#include "pwlogwidget.h"

#include <QScrollBar>

#include "pwlog.h"
#include "zkthreadchecker.h"
#include "ui_pwlogwidget.h"

PWLogWidget::PWLogWidget(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::PWLogWidget>())
{
    m_ui->setupUi(this);
}

PWLogWidget::~PWLogWidget() = default;

bool PWLogWidget::event(QEvent *event)
{
    // Log lines are posted from any thread.
    zkTakenOver(event);
    if (event->type() == PWLog::LogEvent::EventType) {
        const auto *logEvent = static_cast<PWLog::LogEvent *>(event);
        // Trimming removes the line end, since appendPlainText starts a line of its own.
        m_ui->pt_log->appendPlainText(logEvent->line().trimmed());
        QScrollBar *bar = m_ui->pt_log->verticalScrollBar();
        bar->setValue(bar->maximum());
        event->accept();
        return true;
    }
    return QWidget::event(event);
}
