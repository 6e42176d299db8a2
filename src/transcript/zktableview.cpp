/*
 * Lets QTableView handle each key press first, then accepts it either way, so it never propagates
 * further.
 */
#include "zktableview.h"

#include <QKeyEvent>

ZKTableView::ZKTableView(QWidget *parent) : QTableView(parent)
{
    setKeyboardModifierMask(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

ZKTableView::~ZKTableView() = default;

void ZKTableView::keyPressEvent(QKeyEvent *event)
{
    QTableView::keyPressEvent(event);
    event->accept();
}
