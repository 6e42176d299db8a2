/*
 * Tests an editor that wraps text itself by inserting line-separator characters as soft breaks
 * once a line passes maxLineWidth characters. It also tests the CATextFormatWidget bar that floats
 * above the editor with an underline toggle and three arrow buttons. shownText renders the
 * document with markers for soft breaks, hard breaks and paragraphs. committed exports the text
 * through documentToSimpleHtml with soft breaks skipped. EditorFixture builds a shown, focused
 * window so key clicks reach the editor. The tests cover wrap points, cursor placement, undo
 * grouping of re-wraps, pasting, loading, format-bar state and placement, height fitting, the
 * context menu and the bar's own form.
 */
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

#include "catextformatwidget.h"
#include "zkplaintextedit.h"
#include "zkutterancetext.h"

namespace {

// The editor's characters: "|" for a soft break, "/" for a hard line break,
// "\n" between paragraphs.
QString shownText(const QTextDocument *document)
{
    QString text;
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    // characterCount includes the trailing paragraph separator that every QTextDocument has, so
    // the loop stops one short of it.
    for (int i = 0; i < document->characterCount() - 1; ++i) {
        const QChar c = document->characterAt(i);
        // A cursor at i + 1 reports the format of the character at i, which isSoftBreak needs to
        // tell a soft break from a hard one.
        cursor.setPosition(i + 1);
        if (c == QChar::LineSeparator)
            text += isSoftBreak(c, cursor.charFormat()) ? u'|' : u'/';
        else if (c == QChar::ParagraphSeparator)
            text += u'\n';
        else
            text += c;
    }
    return text;
}

QString committed(const ZKPlainTextEdit *edit)
{
    // In Automatic mode, unformatted text comes back plain (paragraphs joined by "\r"), while any
    // formatting yields a <body> fragment, as the tests below show.
    return documentToSimpleHtml(edit->document(), SoftBreaks::Skip, SimpleHtmlMode::Automatic);
}

struct EditorFixture
{
    QWidget window;
    ZKPlainTextEdit *edit = nullptr;

    // The default width of 10 characters is the one all the wrap expectations below are computed
    // for.
    explicit EditorFixture(int maxLineWidth = 10)
    {
        window.resize(500, 400);
        edit = new ZKPlainTextEdit(&window);
        edit->setGeometry(20, 80, 300, 100);
        edit->setMaxLineWidth(maxLineWidth);
        window.show();
        window.activateWindow();
        edit->setFocus();
        // Waits for the window to become active so that the key and mouse events sent by the tests
        // are delivered to the editor.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void setCursor(int position)
    {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
    }

    void select(int from, int to)
    {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    QToolButton *button(const char *name) const
    {
        // The buttons are found by object name: toolButton is underline, toolButton_2 up,
        // toolButton_4 left and toolButton_3 right, as formatBarForm checks.
        return edit->formatBar()->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    void click(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void undoKey() const { QTest::keySequence(edit, QKeySequence::Undo); }
    void redoKey() const { QTest::keySequence(edit, QKeySequence::Redo); }
};

} // namespace

class TestZKPlainTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void typingWraps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");

        // Each row is typed at width 10. "hello world" is 11 characters, so the break goes after
        // the blank. A word with no break point, like "abcdefghijkl", is cut after ten characters.
        QTest::newRow("after a blank") << "hello world" << "hello |world";
        QTest::newRow("after a hyphen") << "abcd-efghij" << "abcd-|efghij";
        QTest::newRow("after a full stop") << "one.twothree" << "one.|twothree";
        QTest::newRow("after a comma") << "one,twothree" << "one,|twothree";
        QTest::newRow("long word cut at the width") << "abcdefghijkl" << "abcdefghij|kl";
        QTest::newRow("three lines") << "hello world again" << "hello |world |again";
    }

    void typingWraps()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        EditorFixture f;
        QTest::keyClicks(f.edit, typed);
        QCOMPARE(shownText(f.edit->document()), shown);
        // The cursor ends after the last character, and the count includes the inserted soft-break
        // characters.
        QCOMPARE(f.edit->textCursor().position(), f.edit->document()->characterCount() - 1);
        // The committed text equals exactly what was typed; soft breaks never leak out.
        QCOMPARE(committed(f.edit), typed);
    }

    void cursorStaysBehindTheTypedCharacter()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("hello world"));
        f.setCursor(3);
        QTest::keyClicks(f.edit, QStringLiteral("X"));
        // Inserting at 3 shifts the text but keeps the break, and the cursor sits right after the
        // X.
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("helXlo |world"));
        QCOMPARE(f.edit->textCursor().position(), 4);
        // Typing that pushes the next word onto a new line: the cursor follows.
        f.setCursor(7);
        QTest::keyClicks(f.edit, QStringLiteral("abcd "));
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("helXlo |abcd world"));
        QCOMPARE(f.edit->textCursor().position(), 13);
    }

    void shiftReturnMakesAParagraph()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("ab"));
        QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(f.edit, QStringLiteral("cd"));
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("ab\ncd"));
        QCOMPARE(f.edit->document()->blockCount(), 2);
        // Shift+Return starts a new block rather than a line break, and the paragraph is committed
        // as "\r".
        QCOMPARE(committed(f.edit), QStringLiteral("ab\rcd"));
    }

    void backspaceAfterASoftBreak()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("hello world"));
        // Position 7 is right after the soft break. Backspace removes the break and the blank
        // before it, leaving "helloworld" (10 characters), which fits on one line.
        f.setCursor(7);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("helloworld"));
        QCOMPARE(f.edit->textCursor().position(), 5);
        // Both deletions and the re-wrap are undone together.
        f.undoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello |world"));
    }

    void backspaceAfterAHardBreak()
    {
        EditorFixture f;
        f.edit->setRichText(QStringLiteral("<body>ab<br>cd</body>"));
        // A <br> loads as a hard break, shown as "/".
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("ab/cd"));
        f.setCursor(3);
        // Backspace after a hard break removes only that break; the text is not re-wrapped.
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("abcd"));
        QCOMPARE(f.edit->textCursor().position(), 2);
    }

    void undoAndRedoTakeTheReWrapAlong()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("hello worl"));
        QTest::keyClick(f.edit, Qt::Key_D);
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello |world"));
        // Each undo step here takes away one typed character together with any re-wrap it caused,
        // and redo brings the wrap back with the character.
        f.undoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello worl"));
        f.undoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello wor"));
        f.redoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello worl"));
        f.redoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello |world"));
    }

    // Undo and redo called directly (the context menu's entries) keep the
    // steps that can be redone: a text wrapped already is not written again.
    void menuUndoKeepsRedo()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("hello worl"));
        QTest::keyClick(f.edit, Qt::Key_D);
        // Calling undo and redo directly must leave the redo step available, rather than losing it
        // to a re-wrap run after the undo.
        f.edit->undo();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello worl"));
        QVERIFY(f.edit->document()->isRedoAvailable());
        f.edit->redo();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello |world"));
        f.edit->undo();
        f.edit->undo();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello wor"));
    }

    void pastingIsOneUndoStep()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("ab "));
        QApplication::clipboard()->setText(QStringLiteral("cdefgh ijkl"));
        // "ab cdefgh ijkl" is 14 characters, so the break falls after "ab cdefgh " (10
        // characters). Both the paste and its wrap undo as one step.
        f.edit->paste();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("ab cdefgh |ijkl"));
        f.undoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("ab "));
        f.redoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("ab cdefgh |ijkl"));
    }

    void undoRightAfterLoadingChangesNothing()
    {
        EditorFixture f;
        const QString stored = QStringLiteral("<body><b>abc</b> defgh ijkl</body>");
        // Loading wraps the text but leaves nothing to undo, and the committed form equals the
        // stored HTML: the bold is kept and the soft break is dropped.
        f.edit->setRichText(stored);
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("abc defgh |ijkl"));
        QVERIFY(!f.edit->document()->isUndoAvailable());
        f.undoKey();
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("abc defgh |ijkl"));
        QCOMPARE(committed(f.edit), stored);
    }

    void symbolButtons_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("richForm");

        // In Rich mode, each arrow is written as a numeric character entity inside <body>.
        QTest::newRow("up") << QByteArray("toolButton_2") << QStringLiteral("\u2191") << "<body>ab&#8593;</body>";
        QTest::newRow("left") << QByteArray("toolButton_4") << QStringLiteral("\u2190") << "<body>ab&#8592;</body>";
        QTest::newRow("right") << QByteArray("toolButton_3") << QStringLiteral("\u2192") << "<body>ab&#8594;</body>";
    }

    void symbolButtons()
    {
        QFETCH(QByteArray, button);
        QFETCH(QString, character);
        QFETCH(QString, richForm);
        EditorFixture f;
        f.edit->setFormatBarEnabled(true);
        f.edit->setRichText(QStringLiteral("ab"));
        f.edit->moveCursor(QTextCursor::End);
        f.click(button.constData());
        // In Automatic mode, an inserted arrow carries no formatting, so the committed text stays
        // plain.
        QCOMPARE(committed(f.edit), QStringLiteral("ab") + character);
        QCOMPARE(documentToSimpleHtml(f.edit->document(), SoftBreaks::Skip, SimpleHtmlMode::Rich), richForm);
        // The bar takes no focus: typing goes on in the editor.
        QCOMPARE(QApplication::focusWidget(), f.edit);
        QTest::keyClick(f.edit, Qt::Key_C);
        QCOMPARE(committed(f.edit), QStringLiteral("ab") + character + u'c');
    }

    void underlineToggleFormatsWhatIsTypedNext()
    {
        EditorFixture f;
        f.edit->setFormatBarEnabled(true);
        f.edit->setRichText(QStringLiteral("ab"));
        f.edit->moveCursor(QTextCursor::End);
        // With nothing selected, the toggle only sets the format for what is typed next.
        f.click("toolButton");
        QVERIFY(f.edit->formatBar()->isUnderlineChecked());
        QTest::keyClicks(f.edit, QStringLiteral("cd"));
        f.click("toolButton");
        QVERIFY(!f.edit->formatBar()->isUnderlineChecked());
        QTest::keyClicks(f.edit, QStringLiteral("e"));
        QCOMPARE(committed(f.edit), QStringLiteral("<body>ab<u>cd</u>e</body>"));
        f.click("toolButton_2");
        // The arrow inserted after unchecking lands outside the underline.
        QCOMPARE(committed(f.edit), QStringLiteral("<body>ab<u>cd</u>e&#8593;</body>"));
    }

    void selectionChecksTheToggle_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("checked");

        // Only "b" (positions 1 to 2) is underlined. Any selection that covers it checks the
        // toggle, in either direction, and selections that avoid it leave the toggle unchecked.
        QTest::newRow("the underlined character") << 1 << 2 << true;
        QTest::newRow("ending with it") << 0 << 2 << true;
        QTest::newRow("starting with it") << 1 << 3 << true;
        QTest::newRow("all") << 0 << 3 << true;
        QTest::newRow("before it") << 0 << 1 << false;
        QTest::newRow("after it") << 2 << 3 << false;
        QTest::newRow("backwards over it") << 2 << 1 << true;
    }

    void selectionChecksTheToggle()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, checked);
        EditorFixture f;
        f.edit->setFormatBarEnabled(true);
        f.edit->setRichText(QStringLiteral("<body>a<u>b</u>c</body>"));
        // The toggle starts in the opposite state, so the selection must actively set it.
        f.edit->formatBar()->setUnderlineChecked(!checked);
        f.select(from, to);
        QCOMPARE(f.edit->formatBar()->isUnderlineChecked(), checked);
        // An empty selection unchecks it.
        f.select(1, 1);
        f.select(2, 2);
        QVERIFY(!f.edit->formatBar()->isUnderlineChecked());
    }

    void underlineOnASelectionKeepsBold()
    {
        EditorFixture f;
        f.edit->setFormatBarEnabled(true);
        f.edit->setRichText(QStringLiteral("<body><b>a</b>b</body>"));
        f.select(0, 2);
        f.click("toolButton");
        // Underlining a selection wraps it in <u> and keeps the bold inside. Toggling again
        // removes only the underline.
        QCOMPARE(committed(f.edit), QStringLiteral("<body><u><b>a</b>b</u></body>"));
        f.select(0, 2);
        QVERIFY(f.edit->formatBar()->isUnderlineChecked());
        f.click("toolButton");
        QCOMPARE(committed(f.edit), QStringLiteral("<body><b>a</b>b</body>"));
    }

    void committedTextHasNoSoftBreaks()
    {
        EditorFixture f;
        QTest::keyClicks(f.edit, QStringLiteral("hello world again"));
        QVERIFY(shownText(f.edit->document()).contains(u'|'));
        QCOMPARE(committed(f.edit), QStringLiteral("hello world again"));
        f.edit->selectAll();
        f.edit->setFormatBarEnabled(true);
        f.click("toolButton");
        // The underlined export also has no soft breaks, even though the displayed text holds two.
        QCOMPARE(committed(f.edit), QStringLiteral("<body><u>hello world again</u></body>"));
    }

    void largestWidthNeverBreaks()
    {
        // The largest int width must never force a break in a 27-character line.
        EditorFixture f(2147483647);
        QTest::keyClicks(f.edit, QStringLiteral("hello world again and again"));
        QCOMPARE(shownText(f.edit->document()), QStringLiteral("hello world again and again"));
    }

    void formatBarFollowsOnlyWhileEnabled()
    {
        EditorFixture f;
        CATextFormatWidget *bar = f.edit->formatBar();
        // The bar is a child of the window, not of the editor, so it can sit above the editor's
        // top edge.
        QCOMPARE(bar->parentWidget(), &f.window);
        QVERIFY(!bar->isVisible());
        const QPoint barPosition = bar->pos();
        f.edit->move(60, 150);
        QVERIFY(!bar->isVisible());
        // While disabled, the bar stays hidden and does not follow the editor's moves.
        QCOMPARE(bar->pos(), barPosition);

        f.edit->setFormatBarEnabled(true);
        QVERIFY(bar->isVisible());
        f.edit->move(70, 160);
        // When enabled, the bar sits at the editor's x, with its bottom on the editor's top edge,
        // and keeps a size of 120 by 30.
        QCOMPARE(bar->pos(), QPoint(70, 160 - bar->height()));
        QCOMPARE(bar->size(), QSize(120, 30));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);

        f.edit->hide();
        // Hiding the editor hides the bar, and a disabled bar stays hidden when the editor is
        // shown again.
        QVERIFY(!bar->isVisible());
        f.edit->setFormatBarEnabled(false);
        f.edit->show();
        f.edit->move(80, 170);
        QVERIFY(!bar->isVisible());

        QPointer<CATextFormatWidget> guard(bar);
        // Deleting the editor deletes the bar too, even though the window is the bar's parent.
        delete f.edit;
        QVERIFY(guard.isNull());
    }

    void heightFitsTheText()
    {
        EditorFixture f;
        f.edit->setRichText(QStringLiteral("a"));
        f.edit->resizeHeightToFit();
        const int oneLine = f.edit->height();
        QVERIFY(oneLine > 0);
        f.edit->setRichText(QStringLiteral("a\rb\rc"));
        f.edit->resizeHeightToFit();
        // Three paragraphs need at least two more line spacings than one.
        QVERIFY(f.edit->height() >= oneLine + 2 * f.edit->fontMetrics().lineSpacing());
        QCOMPARE(f.edit->verticalScrollBar()->value(), 0);
        // Every line fits inside the frame: nothing to scroll.
        f.edit->setFrameStyle(QFrame::WinPanel);
        f.edit->setRichText(QStringLiteral("a\rb\rc\rd\re\rf"));
        f.edit->resizeHeightToFit();
        QTRY_COMPARE(f.edit->verticalScrollBar()->maximum(), 0);
        // The minimum fit height fixes the editor at 300: its height, minimum and maximum all
        // become 300.
        f.edit->setMinimumFitHeight(300);
        f.edit->resizeHeightToFit();
        QCOMPARE(f.edit->height(), 300);
        QCOMPARE(f.edit->minimumHeight(), 300);
        QCOMPARE(f.edit->maximumHeight(), 300);
    }

    void rightClickShowsTheContextMenuOnly()
    {
        EditorFixture f;
        f.edit->setRichText(QStringLiteral("abcdef"));
        f.setCursor(1);
        bool shown = false;
        QTimer closer;
        // The context menu runs its own loop inside the click, so a timer polls every 20 ms to
        // record the menu's actions and close it.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = !menu->actions().isEmpty();
                menu->close();
            }
        });
        closer.start(20);
        QTextCursor atFive(f.edit->document());
        atFive.setPosition(5);
        QTest::mouseClick(f.edit->viewport(), Qt::RightButton, Qt::NoModifier, f.edit->cursorRect(atFive).center());
        QVERIFY(shown);
        // The right click at position 5 shows the menu but does not move the cursor away from 1.
        QCOMPARE(f.edit->textCursor().position(), 1);
    }

    void formatBarForm()
    {
        CATextFormatWidget bar;
        QCOMPARE(bar.objectName(), QStringLiteral("CATextFormatWidget"));
        const QStringList names{"toolButton", "toolButton_2", "toolButton_4", "toolButton_3"};
        const QStringList texts{"u", QStringLiteral("\u2191"), QStringLiteral("\u2190"), QStringLiteral("\u2192")};
        for (int i = 0; i < names.size(); ++i) {
            auto *button = bar.findChild<QToolButton *>(names.at(i));
            QVERIFY(button);
            QCOMPARE(button->text(), texts.at(i));
            QCOMPARE(button->font().family(), QStringLiteral("Arial"));
            QCOMPARE(button->font().pointSize(), 11);
            // Only the underline button is bold, underlined and checkable.
            QCOMPARE(button->font().bold(), i == 0);
            QCOMPARE(button->font().underline(), i == 0);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QCOMPARE(button->isCheckable(), i == 0);
        }

        QSignalSpy underline(&bar, &CATextFormatWidget::underline);
        QSignalSpy inserted(&bar, &CATextFormatWidget::insertCharacter);
        bar.setUnderlineChecked(true);
        QVERIFY(bar.isUnderlineChecked());
        // Setting the check state from code emits no underline signal.
        QCOMPARE(underline.count(), 0);
        bar.findChild<QToolButton *>(QStringLiteral("toolButton"))->click();
        QCOMPARE(underline.count(), 1);
        // A click toggles the check from true to false and reports the new state.
        QCOMPARE(underline.at(0).at(0).toBool(), false);
        for (int i = 1; i < names.size(); ++i)
            bar.findChild<QToolButton *>(names.at(i))->click();
        QCOMPARE(inserted.count(), 3);
        // The arrow buttons emit their characters in the order they were clicked: up, left, right.
        QCOMPARE(inserted.at(0).at(0).value<QChar>(), QChar(0x2191));
        QCOMPARE(inserted.at(1).at(0).value<QChar>(), QChar(0x2190));
        QCOMPARE(inserted.at(2).at(0).value<QChar>(), QChar(0x2192));

        // Black at alpha 200 over the widget, a gray outline.
        bar.resize(200, 30);
        const QImage image = bar.grab().toImage();
        const QColor inside = image.pixelColor(190, 15);
        // The inside is tested only as dark, since black at alpha 200 over the widget blends with
        // the background, while the edge columns are exactly gray.
        QVERIFY2(inside.red() < 80 && inside.green() < 80 && inside.blue() < 80, qPrintable(inside.name()));
        QCOMPARE(image.pixelColor(0, 15), QColor(Qt::gray));
        QCOMPARE(image.pixelColor(199, 15), QColor(Qt::gray));
    }
};

QTEST_MAIN(TestZKPlainTextEdit)
#include "tst_zkplaintextedit.moc"
