/*
 * Drives one progress row: setState() decides which parts show, setMessage() and setProgress()
 * fill them, and the stop button is passed on as cancel(). The constructor clears the message and
 * applies Pending, so a new row shows only its title and state, both greyed.
 */
#include "zkprogresswidget.h"

#include "ui_zkprogresswidget.h"

ZKProgressWidget::ZKProgressWidget(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ZKProgressWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->btn_stop, &QToolButton::clicked, this, &ZKProgressWidget::cancel);
    m_ui->la_message->clear();
    setState(Pending);
}

ZKProgressWidget::~ZKProgressWidget() = default;

void ZKProgressWidget::setTitle(const QString &text)
{
    m_ui->la_title->setText(text);
}

void ZKProgressWidget::setMessage(const QString &text)
{
    m_ui->la_message->setText(text);
    updateMessageVisibility();
}

void ZKProgressWidget::setProgress(int value, int maximum)
{
    // The maximum is set before the value so that, e.g., (5000, 10000) after a maximum of 100 is
    // not refused as out of range.
    m_ui->pb_progress->setMaximum(maximum);
    m_ui->pb_progress->setValue(value);
}

QString ZKProgressWidget::stateText(int state)
{
    switch (state) {
    case Pending:
        return tr("Pending");
    case Running:
        return tr("Running");
    case Done:
        return tr("Done");
    case Failed:
        return tr("Failed");
    // Unknown states get an empty status text.
    default:
        return QString();
    }
}

void ZKProgressWidget::setState(int state)
{
    m_state = state;
    const bool running = state == Running;
    m_ui->pb_progress->setVisible(running);
    m_ui->btn_stop->setVisible(running);
    m_ui->la_title->setEnabled(state != Pending);
    m_ui->la_status->setEnabled(state != Pending);
    m_ui->la_status->setText(stateText(state));
    // Message visibility depends on both the state and the text, so leaving Running hides a
    // message that is still set.
    updateMessageVisibility();
}

void ZKProgressWidget::updateMessageVisibility()
{
    m_ui->la_message->setVisible(m_state == Running && !m_ui->la_message->text().isEmpty());
}
