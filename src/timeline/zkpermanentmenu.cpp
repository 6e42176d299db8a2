/*
 * Keeps the menu open after an entry is chosen by disabling the entry during QMenu's own release
 * handling, then enabling it again and triggering it directly.
 */
#include "zkpermanentmenu.h"

#include <QAction>
#include <QMouseEvent>

ZKPermanentMenu::ZKPermanentMenu(QWidget *parent) : QMenu(parent) {}

ZKPermanentMenu::ZKPermanentMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {}

void ZKPermanentMenu::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *action = actionAt(event->position().toPoint());
    if (!action || !action->isEnabled() || action->isSeparator() || action->menu()) {
        QMenu::mouseReleaseEvent(event);
        return;
    }
    // A disabled entry does not close the menu on release.
    action->setEnabled(false);
    QMenu::mouseReleaseEvent(event);
    action->setEnabled(true);
    // Triggered only after it is enabled again, so the action's handlers see it enabled.
    action->trigger();
}
