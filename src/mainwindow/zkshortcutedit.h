#pragma once

#include <QLineEdit>

// A line edit that records the key combination pressed in it and shows it as
// portable key-sequence text. A shifted symbol is recorded by its unshifted
// key (Shift with the period key gives "Shift+."); a modifier or lock key
// pressed alone gives an empty text.
class ZKShortcutEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ZKShortcutEdit(QWidget *parent = nullptr);

    // The text a key press records.
    static QString shortcutText(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
