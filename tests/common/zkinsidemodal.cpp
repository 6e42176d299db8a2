/*
 * Two poll-driven helpers for tests that run modal windows. Each starts a 20 ms timer in its
 * constructor, and a QTimer fires in whatever event loop is running, so the polls reach inside the
 * exec call the test makes afterwards and inside nested loops. InsideModal waits for its dialog to
 * be the enabled, visible active modal window, runs the body once and closes the dialog.
 * MessageBoxAnswers clicks a button in each new message box until it has seen its quota.
 */
#include "zkinsidemodal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace ZKTest {

InsideModal::InsideModal(QDialog *dialog, std::function<void()> body, int result)
    : m_dialog(dialog), m_body(std::move(body)), m_result(result)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &InsideModal::onPoll);
    m_timer.start();
}

InsideModal::~InsideModal() = default;

void InsideModal::onPoll()
{
    // A QPointer that turned null because the dialog was destroyed counts as not running, so the
    // streak starts again at zero.
    const bool running = m_dialog && QApplication::activeModalWidget() == m_dialog && m_dialog->isVisible()
                         && m_dialog->isEnabled();
    // Seen twice in a row: a box that closed just now may have handed the
    // dialog back in the last turn of its own loop, before the dialog's run.
    m_readyPolls = running ? m_readyPolls + 1 : 0;
    if (m_readyPolls < 2)
        return;
    // The timer is stopped before the body runs, so a body that spins nested loops cannot trigger
    // a second run.
    m_timer.stop();
    m_ran = true;
    if (m_body)
        m_body();
    // If the body deleted the dialog, the QPointer is null; if the body already closed it, done()
    // is skipped.
    if (m_dialog && m_dialog->isVisible())
        m_dialog->done(m_result);
}

MessageBoxAnswers::MessageBoxAnswers(QStringList *texts, const QList<int> &buttons, int maxBoxes)
    : m_texts(texts), m_buttons(buttons), m_maxBoxes(maxBoxes)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswers::onPoll);
    m_timer.start();
}

MessageBoxAnswers::~MessageBoxAnswers() = default;

void MessageBoxAnswers::onPoll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // An answered box can still be the active modal window on the next poll before it closes;
    // skipping it avoids recording it and clicking it twice.
    for (const QPointer<QWidget> &answered : std::as_const(m_answered)) {
        if (answered == box)
            return;
    }
    m_answered << box;
    if (m_texts)
        *m_texts << box->text();
    m_lastDetailedText = box->detailedText();
    // The quota counts every box seen, including one that has none of the listed buttons, which
    // then stays open.
    if (++m_count >= m_maxBoxes)
        m_timer.stop();
    for (int code : std::as_const(m_buttons)) {
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(code))) {
            button->click();
            return;
        }
    }
}

} // namespace ZKTest
