/*
 * Checks that ZKShortcutEdit turns one key press into shortcut text. Each data row gives a key,
 * its modifier flags and the text expected. capture sends one raw press to an edit that already
 * holds text, then compares the edit's text and the static shortcutText result with that row. Rows
 * where only a modifier or lock key is pressed expect an empty field. keyPressIsConsumed checks
 * that the press is accepted, and grabs a picture of the shown edit.
 */
#include <QtTest>

#include "zkgrab.h"
#include "zkshortcutedit.h"

class TestZKShortcutEdit : public QObject
{
    Q_OBJECT

private slots:
    void capture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");

        // The flags are plain ints so they can be or-ed into the int column; capture casts them
        // back to Qt::KeyboardModifiers.
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("ctrl+shift+e") << int(Qt::Key_E) << (ctrl | shift) << "Ctrl+Shift+E";
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << "A";
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << shift << "";
        QTest::newRow("control alone") << int(Qt::Key_Control) << ctrl << "";
        QTest::newRow("alt alone") << int(Qt::Key_Alt) << alt << "";
        QTest::newRow("meta alone") << int(Qt::Key_Meta) << int(Qt::MetaModifier) << "";
        QTest::newRow("caps lock") << int(Qt::Key_CapsLock) << 0 << "";
        QTest::newRow("num lock") << int(Qt::Key_NumLock) << 0 << "";
        QTest::newRow("scroll lock") << int(Qt::Key_ScrollLock) << 0 << "";
        QTest::newRow("alt gr") << int(Qt::Key_AltGr) << 0 << "";
        QTest::newRow("f5") << int(Qt::Key_F5) << 0 << "F5";
        QTest::newRow("ctrl+return") << int(Qt::Key_Return) << ctrl << "Ctrl+Return";
        QTest::newRow("ctrl+shift+up") << int(Qt::Key_Up) << (ctrl | shift) << "Ctrl+Shift+Up";
        // The key code is the shifted character, but the text names the unshifted one: Key_Greater
        // with Shift reads "Shift+.".
        QTest::newRow("shift with the period key") << int(Qt::Key_Greater) << shift << "Shift+.";
        QTest::newRow("shift with the comma key") << int(Qt::Key_Less) << shift << "Shift+,";
        QTest::newRow("shift with 1") << int(Qt::Key_Exclam) << shift << "Shift+1";
        QTest::newRow("shift with /") << int(Qt::Key_Question) << shift << "Shift+/";
        QTest::newRow("ctrl+shift+]") << int(Qt::Key_BraceRight) << (ctrl | shift) << "Ctrl+Shift+]";
        QTest::newRow("ctrl+shift+'") << int(Qt::Key_QuoteDbl) << (ctrl | shift) << "Ctrl+Shift+'";
        QTest::newRow("ctrl+shift+;") << int(Qt::Key_Colon) << (ctrl | shift) << "Ctrl+Shift+;";
        QTest::newRow("period") << int(Qt::Key_Period) << 0 << ".";
        // The keypad flag never shows in the text: Ctrl plus keypad 5 reads "Ctrl+5".
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << keypad << "Enter";
        QTest::newRow("keypad 5 with ctrl") << int(Qt::Key_5) << (ctrl | keypad) << "Ctrl+5";
        QTest::newRow("ctrl+space") << int(Qt::Key_Space) << ctrl << "Ctrl+Space";
    }

    void capture()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);

        ZKShortcutEdit edit;
        // With non-empty text to start from, the empty-text rows show that a lone modifier or lock
        // key empties the field rather than leaving it.
        edit.setText(QStringLiteral("previous"));
        // Sent as the window system delivers it (QTest cannot type every key, AltGr for one).
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(&edit, &press);
        // The whole text is replaced; nothing is typed.
        QCOMPARE(edit.text(), text);
        // The static helper must agree with what the widget shows for the same key and modifiers.
        QCOMPARE(ZKShortcutEdit::shortcutText(key, Qt::KeyboardModifiers(modifiers)), text);
    }

    void keyPressIsConsumed()
    {
        ZKShortcutEdit edit;
        // Unlike the capture rows, this event carries the text "E", which must not end up typed
        // into the field.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("E"));
        QApplication::sendEvent(&edit, &press);
        // An accepted key event is not passed on to the parent widget.
        QVERIFY(press.isAccepted());
        QCOMPARE(edit.text(), QStringLiteral("Ctrl+Shift+E"));
        edit.show();
        ZKTest::grabWidget(&edit, QStringLiteral("zkshortcutedit"));
    }
};

QTEST_MAIN(TestZKShortcutEdit)
#include "tst_zkshortcutedit.moc"
