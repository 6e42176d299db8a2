/*
 * Each setter stores its value and then emits changed() through notify(), which always carries all
 * three stored values together.
 */
#include "zksyncprogress.h"

namespace ZKSync {

Progress::Progress(QObject *parent) : QObject(parent)
{
}

void Progress::setCurrent(int current)
{
    m_current = current;
    notify();
}

void Progress::setTotal(int total)
{
    m_total = total;
    notify();
}

void Progress::setText(const QString &text)
{
    m_text = text;
    notify();
}

void Progress::notify()
{
    emit changed(m_current, m_total, m_text);
}

} // namespace ZKSync
