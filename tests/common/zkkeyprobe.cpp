/*
 * Appends each key code handed to the global handler and returns false for every one, whether or
 * not an editor receives it.
 */
#include "zkkeyprobe.h"

#include <QKeyEvent>

ZKKeyProbe::ZKKeyProbe(QWidget *parent) : ZKGlobalKeyHandler(parent) {}

bool ZKKeyProbe::globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor)
{
    Q_UNUSED(receiverIsEditor);
    m_keys.append(event->key());
    return false;
}
