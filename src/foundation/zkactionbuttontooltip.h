#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>

// Tooltip of a button bound to an action: its text, and its shortcut in parentheses.
inline QString actionButtonToolTip(const QAction *action)
{
    QString tip = action->text();
    const QKeySequence keys = action->shortcut();
    if (!keys.isEmpty())
        tip += QStringLiteral(" (") + keys.toString(QKeySequence::PortableText) + QLatin1Char(')');
    return tip;
}
