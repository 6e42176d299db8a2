/*
 * Lets QSpinBox handle each key press first, then marks it accepted even when the spin box ignored
 * it, so it is not passed on.
 */
#include "zkspinbox.h"

#include <QKeyEvent>

ZKSpinBox::ZKSpinBox(QWidget *parent) : QSpinBox(parent)
{
    setKeyboardModifierMask(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void ZKSpinBox::keyPressEvent(QKeyEvent *event)
{
    QSpinBox::keyPressEvent(event);
    event->accept();
}
