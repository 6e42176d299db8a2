/*
 * Handles its own keys, then accepts every key event, so none propagates to the parent.
 */
#include "zkcombobox.h"

#include <QKeyEvent>

ZKComboBox::ZKComboBox(QWidget *parent) : QComboBox(parent)
{
    setKeyboardModifierMask(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void ZKComboBox::keyPressEvent(QKeyEvent *event)
{
    QComboBox::keyPressEvent(event);
    event->accept();
}
