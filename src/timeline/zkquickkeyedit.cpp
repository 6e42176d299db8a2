/*
 * A one-character line edit for a label's hot key that edits inside its own event loop, like the
 * other popup editors. edit() stores the current, allowed and used keys, then waits in
 * ZKPopupEvents::runLocalLoop. onTextEdited() reduces every edit to a single allowed upper-case
 * character, and the loop's exit code becomes *confirmed.
 */
#include "zkquickkeyedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolTip>

#include "zkpopupevents.h"

namespace {

QString keyText(QChar key)
{
    // The null character stands for no key and shows as empty text.
    return key.isNull() ? QString() : QString(key);
}

} // namespace

ZKQuickKeyEdit::ZKQuickKeyEdit(QWidget *parent) : QLineEdit(parent), m_loop(std::make_shared<QEventLoop>())
{
    connect(this, &QLineEdit::textEdited, this, &ZKQuickKeyEdit::onTextEdited);
}

ZKQuickKeyEdit::~ZKQuickKeyEdit()
{
    endLoop(0);
}

QChar ZKQuickKeyEdit::edit(QChar currentKey, const QSet<QChar> &allowedKeys, const QSet<QChar> &usedKeys,
                           bool *confirmed)
{
    m_currentKey = currentKey;
    m_allowedKeys = allowedKeys;
    m_usedKeys = usedKeys;
    setText(keyText(currentKey));
    show();
    setFocus(Qt::OtherFocusReason);
    int result = 0;
    if (!ZKPopupEvents::runLocalLoop(this, m_loop, &result)) {
        // Destroyed with its parent while waiting: nothing was confirmed.
        if (confirmed)
            *confirmed = false;
        return QChar();
    }

    const QString current = text();
    if (confirmed)
        *confirmed = result == 1 && !current.isEmpty();
    // The first character, which onTextEdited() keeps as the only one.
    return current.isEmpty() ? QChar() : current.at(0);
}

bool ZKQuickKeyEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_loop->isRunning()) {
        if (ZKPopupEvents::isPressOutside(this, event)) {
            endLoop(1);
            ZKPopupEvents::repostMouseEvent(watched, event);
            return true;
        }
        if (ZKPopupEvents::isEscape(event)) {
            endLoop(0);
            return true;
        }
        if (ZKPopupEvents::isReturnOrEnter(event)) {
            endLoop(1);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void ZKQuickKeyEdit::keyPressEvent(QKeyEvent *event)
{
    // Any modifier, Shift included, keeps the key out of the text; the ignored event goes on to
    // the parent.
    if (event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ZKQuickKeyEdit::onTextEdited()
{
    QString edited = text();
    // Only the last typed character counts: typing "b" after "A" gives "Ab", which is reduced to
    // "B".
    if (edited.size() > 1)
        edited = edited.right(1);
    edited = edited.toUpper();

    if (!edited.isEmpty()) {
        const QChar key = edited.at(0);
        // A refused key brings back the previous one and beeps; the tooltip appears only when the
        // refused key belongs to another label.
        if (!m_allowedKeys.isEmpty() && !m_allowedKeys.contains(key)) {
            if (m_usedKeys.contains(key))
                QToolTip::showText(mapToGlobal(QPoint(0, 0)), tr("Key '%1' is assigned to another label").arg(key),
                                   this);
            edited = keyText(m_currentKey);
            QApplication::beep();
        }
        // Remembered as the key to fall back on after the next refused one.
        m_currentKey = edited.isEmpty() ? QChar() : edited.at(0);
    }
    // Deleting the character leaves the text empty and m_currentKey unchanged.
    setText(edited.toUpper());
}

void ZKQuickKeyEdit::endLoop(int result)
{
    if (m_loop->isRunning())
        m_loop->exit(result);
}
