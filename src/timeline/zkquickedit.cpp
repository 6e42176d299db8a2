/*
 * A line edit that edits in place inside its own event loop. edit() shows and focuses it, then
 * waits in ZKPopupEvents::runLocalLoop while eventFilter() watches every application event. The
 * loop's exit code, 1 to confirm or 0 to cancel, becomes *confirmed.
 */
#include "zkquickedit.h"

#include <QFocusEvent>

#include "zkpopupevents.h"

ZKQuickEdit::ZKQuickEdit(QWidget *parent) : QLineEdit(parent), m_loop(std::make_shared<QEventLoop>())
{
    connect(this, &QLineEdit::editingFinished, this, &ZKQuickEdit::onEditingFinished);
}

ZKQuickEdit::~ZKQuickEdit()
{
    // Destroying the editor ends a waiting edit as cancelled.
    endLoop(0);
}

QString ZKQuickEdit::edit(bool *confirmed)
{
    show();
    setFocus(Qt::OtherFocusReason);
    int result = 0;
    if (!ZKPopupEvents::runLocalLoop(this, m_loop, &result)) {
        // Destroyed with its parent while waiting: nothing was confirmed.
        if (confirmed)
            *confirmed = false;
        return QString();
    }
    if (confirmed)
        *confirmed = result == 1;
    return text();
}

bool ZKQuickEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_loop->isRunning()) {
        if (ZKPopupEvents::isPressOutside(this, event)) {
            // A press outside keeps the typed text as confirmed and still reaches the widget that
            // was clicked.
            endLoop(1);
            ZKPopupEvents::repostMouseEvent(watched, event);
            return true;
        }
        if (ZKPopupEvents::isEscape(event)) {
            endLoop(0);
            return true;
        }
        // Losing the focus confirms, whether or not the text changed.
        if (watched == this && event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            endLoop(1);
    }
    return QLineEdit::eventFilter(watched, event);
}

void ZKQuickEdit::onEditingFinished()
{
    // Reached through editingFinished(), which Return or Enter raise; either confirms the edit.
    endLoop(1);
}

void ZKQuickEdit::endLoop(int result)
{
    if (m_loop->isRunning())
        m_loop->exit(result);
}
