/*
 * Keeps the whole text in m_fullText and gives QLabel only its right-elided form, recomputed when
 * the text is set and after every resize; the size hints ask for the whole text's width but accept
 * a width of zero.
 */
#include "zkelidedlabel.h"

#include <QFontMetrics>

ZKLabel::ZKLabel(QWidget *parent) : QLabel(parent) {}

void ZKLabel::setText(const QString &text)
{
    m_fullText = text;
    refresh();
}

void ZKLabel::refresh()
{
    QLabel::setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, width()));
}

QSize ZKLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    hint.setWidth(fontMetrics().horizontalAdvance(m_fullText));
    return hint;
}

QSize ZKLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(0);
    return hint;
}

void ZKLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}
