// Fuzz target of the utterance editor, set up as the transcript delegate sets
// it up in the fixed-width mode (the framework's wrapping off, soft breaks at
// the maximum line width, a window-panel frame, the format bar on). The first
// bytes choose the panel width, the line width and the text; every further
// byte is one action: a key (typing, moving, selecting, deleting, undo, redo,
// cut, copy, paste), the event loop running, the height falling behind the
// text or fitting it again, underline, a symbol of the format bar. After each
// action the text must be wrapped; at the end every step must undo back to
// the loaded text and redo to the edited one. A difference aborts.

#include "zkplaintextedit.h"
#include "zkutterancetext.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kSentence = QStringLiteral("So we agreed that the second interview would take place next week in the lab "
                                         "and then we would compare notes.");

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
};

const Key kKeys[] = {
    {Qt::Key_A, Qt::NoModifier, "a"},
    {Qt::Key_B, Qt::ShiftModifier, "B"},
    {Qt::Key_Space, Qt::NoModifier, " "},
    {Qt::Key_Minus, Qt::NoModifier, "-"},
    {Qt::Key_Period, Qt::NoModifier, "."},
    {Qt::Key_Comma, Qt::NoModifier, ","},
    {Qt::Key_Less, Qt::NoModifier, "<"},
    {Qt::Key_Ampersand, Qt::NoModifier, "&"},
    {Qt::Key_Semicolon, Qt::NoModifier, ";"},
    {Qt::Key_Tab, Qt::NoModifier, "\t"},
    {Qt::Key_Left, Qt::NoModifier, ""},
    {Qt::Key_Right, Qt::NoModifier, ""},
    {Qt::Key_Up, Qt::NoModifier, ""},
    {Qt::Key_Down, Qt::NoModifier, ""},
    {Qt::Key_Home, Qt::NoModifier, ""},
    {Qt::Key_End, Qt::NoModifier, ""},
    {Qt::Key_Home, Qt::ControlModifier, ""},
    {Qt::Key_End, Qt::ControlModifier, ""},
    {Qt::Key_PageUp, Qt::NoModifier, ""},
    {Qt::Key_PageDown, Qt::NoModifier, ""},
    {Qt::Key_Left, Qt::ShiftModifier, ""},
    {Qt::Key_Right, Qt::ShiftModifier, ""},
    {Qt::Key_Up, Qt::ShiftModifier, ""},
    {Qt::Key_Down, Qt::ShiftModifier, ""},
    {Qt::Key_Left, Qt::ControlModifier, ""},
    {Qt::Key_Right, Qt::ControlModifier, ""},
    {Qt::Key_Backspace, Qt::NoModifier, ""},
    {Qt::Key_Delete, Qt::NoModifier, ""},
    {Qt::Key_Backspace, Qt::ControlModifier, ""},
    {Qt::Key_Delete, Qt::ControlModifier, ""},
    {Qt::Key_Return, Qt::ShiftModifier, ""},
    {Qt::Key_Return, Qt::NoModifier, "\r"},
    {Qt::Key_Z, Qt::ControlModifier, ""},
    {Qt::Key_Y, Qt::ControlModifier, ""},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, ""},
    {Qt::Key_A, Qt::ControlModifier, ""},
    {Qt::Key_X, Qt::ControlModifier, ""},
    {Qt::Key_C, Qt::ControlModifier, ""},
    {Qt::Key_V, Qt::ControlModifier, ""},
    {Qt::Key_Insert, Qt::NoModifier, ""},
};
constexpr int kKeyCount = int(sizeof(kKeys) / sizeof(kKeys[0]));

void sendKey(QWidget *widget, const Key &key)
{
    const QString text = QString::fromLatin1(key.text);
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, text);
    QApplication::sendEvent(widget, &release);
}

QString committed(const QTextDocument *document)
{
    return documentToSimpleHtml(document, SoftBreaks::Skip, SimpleHtmlMode::Automatic);
}

void check(bool condition, const char *what, const QTextDocument *document)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(document->toRawText()));
    std::abort();
}

bool isWrappedAt(const QTextDocument *document, int width)
{
    const RichTextCharList wrapped = wrapCharList(documentToCharList(document, QTextCursor()), width);
    const RichTextCharList shown = documentCharacters(document);
    if (wrapped.size() != shown.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).character != wrapped.at(i).character
            || isSoftBreak(shown.at(i).character, shown.at(i).format)
                   != isSoftBreak(wrapped.at(i).character, wrapped.at(i).format))
            return false;
    }
    return true;
}

} // namespace

// fontconfig keeps a few bytes of its configuration to the end of the
// process; the leak check at exit is not about the editor.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: libFuzzer ends the process with exit(), after which
    // the framework's own globals are gone already.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 2000)
        return 0;
    static const int panelWidths[] = {200, 300, 400, 3000};
    static const int lineWidths[] = {80, 10, 1, 2147483647};
    const int panelWidth = panelWidths[data[0] % 4];
    const int lineWidth = lineWidths[(data[0] >> 2) % 4];
    const QString loaded = data[1] % 2 ? kSentence : QStringLiteral("<body><b>So</b> we <u>agreed</u> that</body>");

    QWidget window;
    window.resize(panelWidth + 40, 400);
    auto *edit = new ZKPlainTextEdit(&window);
    edit->setFrameStyle(QFrame::WinPanel);
    edit->setFormatBarEnabled(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setMaxLineWidth(lineWidth);
    edit->setFont(QFont(QStringLiteral("Courier New"), 10));
    edit->setRichText(loaded);
    edit->setGeometry(0, 40, panelWidth, 40);
    edit->setMinimumFitHeight(data[1] & 2 ? 40 : 20);
    window.show();
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    edit->resizeHeightToFit();
    QApplication::clipboard()->setText(data[1] & 4 ? QStringLiteral("<body>&lt;") : QStringLiteral("one two\nthree"));
    const QString loadedText = committed(edit->document());

    for (size_t i = 2; i < size; ++i) {
        const int action = data[i];
        if (action < kKeyCount * 5) {
            sendKey(edit, kKeys[action % kKeyCount]);
        } else if (action < kKeyCount * 5 + 8) {
            QCoreApplication::processEvents();
        } else if (action < kKeyCount * 5 + 12) {
            edit->setFixedHeight(edit->minimumFitHeight());
        } else if (action < kKeyCount * 5 + 16) {
            edit->resizeHeightToFit();
        } else if (action < kKeyCount * 5 + 20) {
            edit->onUnderlineToggled(action & 1);
        } else {
            edit->insertCharacter(QChar(0x2190 + action % 3));
        }
        check(isWrappedAt(edit->document(), lineWidth), "not wrapped", edit->document());
    }
    QCoreApplication::processEvents();
    check(isWrappedAt(edit->document(), lineWidth), "not wrapped", edit->document());

    const QString edited = committed(edit->document());
    int undos = 0;
    while (edit->document()->isUndoAvailable()) {
        sendKey(edit, Key{Qt::Key_Z, Qt::ControlModifier, ""});
        check(isWrappedAt(edit->document(), lineWidth), "not wrapped after undo", edit->document());
        check(++undos <= int(size) * 2, "undo does not end", edit->document());
    }
    check(committed(edit->document()) == loadedText, "undo does not bring the loaded text back", edit->document());
    for (int i = 0; i < undos; ++i)
        sendKey(edit, Key{Qt::Key_Y, Qt::ControlModifier, ""});
    check(committed(edit->document()) == edited, "redo does not bring the edited text back", edit->document());
    return 0;
}
