#include "zkshortcutedit.h"

#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// The unshifted key of a symbol typed with Shift on the US layout.
int unshiftedKey(int key)
{
    switch (key) {
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    case '_': return '-';
    case '+': return '=';
    case '{': return '[';
    case '}': return ']';
    case '|': return '\\';
    case ':': return ';';
    case '"': return '\'';
    case '<': return ',';
    case '>': return '.';
    case '?': return '/';
    case '~': return '`';
    default: return key;
    }
}

// Modifier and lock keys: pressed alone they make no shortcut.
bool isModifierKey(int key)
{
    if (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock)
        return true;
    switch (key) {
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

} // namespace

ZKShortcutEdit::ZKShortcutEdit(QWidget *parent) : QLineEdit(parent) {}

QString ZKShortcutEdit::shortcutText(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys that type a character carry it as their key code (letters in
    // upper case); the others (function keys, arrows, Return) keep their code.
    if (isModifierKey(key))
        return QString();
    const int character = key < 128 ? unshiftedKey(key) : key;
    const QKeyCombination combination(modifiers & ~Qt::KeypadModifier, Qt::Key(character));
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

void ZKShortcutEdit::keyPressEvent(QKeyEvent *event)
{
    setText(shortcutText(event->key(), event->modifiers()));
    event->accept();
}
