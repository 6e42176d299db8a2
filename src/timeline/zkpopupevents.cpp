/*
 * Helpers for the popup editors: event tests for presses outside, double clicks and the Escape and
 * Return keys, reposting of a press that closed a popup, and the local loop, which runs while the
 * editor filters every application event.
 */
#include "zkpopupevents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "zkglobalkeysblocker.h"

namespace ZKPopupEvents {

bool isPressOutside(const QWidget *editor, const QEvent *event)
{
    if (!editor || event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    // Mapped from the global position because the filter sees events addressed to any widget,
    // whose local positions refer to that widget.
    const QPoint local = editor->mapFromGlobal(mouse->globalPosition().toPoint());
    return !editor->rect().contains(local);
}

bool isSecondClick(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    return static_cast<const QMouseEvent *>(event)->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
}

static int pressedKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return 0;
    // Events that are not key presses give 0, which matches none of the keys tested.
    return static_cast<const QKeyEvent *>(event)->key();
}

bool isEscape(const QEvent *event)
{
    return pressedKey(event) == Qt::Key_Escape;
}

bool isReturnOrEnter(const QEvent *event)
{
    const int key = pressedKey(event);
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void repostMouseEvent(QObject *receiver, const QEvent *event)
{
    if (!receiver)
        return;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    // A copy is posted because the filter consumes the original; the copy is delivered later from
    // the event queue.
    QCoreApplication::postEvent(receiver, mouse->clone());
}

bool runLocalLoop(QWidget *editor, std::shared_ptr<QEventLoop> loop, int *result)
{
    qApp->installEventFilter(editor);
    // The loop may outlive the editor, which the shared pointer passed in allows; the QPointer
    // tells afterwards whether the editor still exists.
    const QPointer<QWidget> self(editor);
    {
        // The blocker's scope ends before the check below, so the global keys are switched on
        // again even when the editor was destroyed.
        const ZKGlobalKeysBlocker keysOff;
        *result = loop->exec();
    }
    if (!self)
        return false;
    qApp->removeEventFilter(editor);
    editor->hide();
    editor->deleteLater();
    return true;
}

} // namespace ZKPopupEvents
