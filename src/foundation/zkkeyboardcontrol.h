#pragma once

#include <Qt>

// Second base of the program's editor widgets (next to their Qt widget class):
// marks them as editors and holds the keyboard modifiers they claim.
class ZKKeyboardControl
{
public:
    ZKKeyboardControl();
    virtual ~ZKKeyboardControl();

    Qt::KeyboardModifiers keyboardModifierMask() const { return m_keyboardModifierMask; }
    void setKeyboardModifierMask(Qt::KeyboardModifiers modifiers) { m_keyboardModifierMask = modifiers; }

private:
    Qt::KeyboardModifiers m_keyboardModifierMask = Qt::NoModifier;
};
