/*
 * Drives a shown transcript view through mouse clicks, keys and signals, and checks what a user of
 * it would see. The `Fixture` builds a project with three utterances, the middle one owned by
 * another user, and puts the view in a top-level window. It waits until that window is active, so
 * that clicks and keys reach their widgets. The editing tests open the delegate's editor on a cell
 * and send keys, then commit with `commitEditedData` and read the stored utterance back. The
 * fixed-width typing tests check after each step that the editor's document equals a fresh wrap of
 * its own characters, using `isWrappedAt`, and that undo and redo pass through whole steps. Other
 * tests grab the viewport image to check where the playback markers are painted, or count rows and
 * timer ticks.
 */
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>

#include "catextformatwidget.h"
#include "zkgrab.h"
#include "zkplaintextedit.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptview.h"
#include "zkutterance.h"
#include "zkutterancetext.h"

using namespace ZKProject;

namespace {

// Creates a timeline with the given id and owner and hands it to the project's timeline group,
// which takes the pointer.
Timeline *addTimeline(Project &project, const char *id, const char *owner)
{
    auto *timeline = new Timeline;
    timeline->setId(Id(id));
    timeline->setOwner(Id(owner));
    project.timelines()->addTimeline(timeline, false);
    return timeline;
}

// Unlike the model tests' helper, this one emits no change signal; tests that add utterances after
// the view is set up call `resetModel` themselves.
Utterance *addUtterance(Timeline *timeline, const QString &id, double start, double end, const QString &text,
                        const QString &speaker = {})
{
    Utterance *utterance = timeline->addUtterance(Id(id));
    utterance->setStart(start);
    utterance->setEnd(end);
    utterance->setText(text);
    utterance->setSpeaker(speaker);
    return utterance;
}

// Accepts a color close to pure red, so the playback checks below can test single pixels of the
// painted markers.
bool isRed(const QColor &color)
{
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

// The active user "me" owns "tme", "bob" owns "tbob"; the view sits in a
// top-level window.
struct Fixture
{
    Project project;
    Timeline *mine = nullptr;
    Timeline *bobs = nullptr;
    // The window is the view's parent and is destroyed with the fixture; the project, declared
    // first, outlives both.
    QWidget window;
    ZKTranscriptView *view = nullptr;

    explicit Fixture(int utterances = 3, int displayMode = 0)
    {
        project.state()->setActiveUser(QStringLiteral("me"), false);
        mine = addTimeline(project, "tme", "me");
        bobs = addTimeline(project, "tbob", "bob");
        // Utterance i starts at 5·i s and lasts 4 s, with ids u0000, u0001, …; only u0001 (row 1)
        // goes to Bob's timeline, so rows 0 and 2 are the editable ones.
        for (int i = 0; i < utterances; ++i)
            addUtterance(i == 1 ? bobs : mine, QStringLiteral("u%1").arg(i, 4, 10, QChar(u'0')), i * 5.0,
                         i * 5.0 + 4, QStringLiteral("text %1").arg(i), QStringLiteral("S%1").arg(i));
        window.resize(900, 500);
        view = new ZKTranscriptView(&window);
        // The view sits 40 pixels below the window's top; its size fixes which rows lie in sight
        // for the tests below.
        view->setGeometry(0, 40, 900, 460);
        view->setProject(project.timelines());
        view->setMaxTextWidth(10);
        view->setDisplayMode(displayMode);
        // The view's setters come first and `resetModel` last, so the rows are built once with the
        // final width and display mode.
        view->resetModel();
        window.show();
        window.activateWindow();
        // Waits for the window to be active, so that clicks and key events sent later reach the
        // focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // Maps a column id to its position in the view, since the Author column shifts positions when
    // present.
    QModelIndex cell(int row, int columnId)
    {
        return view->transcriptModel()->index(row, view->columnPosition(columnId));
    }
    QPoint center(int row, int columnId) { return view->visualRect(cell(row, columnId)).center(); }
    void click(int row, int columnId, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, center(row, columnId));
    }
};


// A 109-character sentence whose first 77 characters end in "in the lab "; at width 80 the
// wrapping puts its one soft break there.
const QString kSentence = QStringLiteral("So we agreed that the second interview would take place next week in the lab "
                                         "and then we would compare notes.");

// Controls whether queued work, such as the editor fitting its height to its text, runs between
// keys or only after all of them.
enum class KeyDelivery {
    OneByOne, // the event loop runs after each key
    Together, // keys that arrive before the event loop runs again
};

// Sends keys to the widget: "<" Left, ">" Right, "^" Ctrl+Home, "$" Ctrl+End,
// "#" Backspace, "~" Delete, "/" Shift+Return, "{" and "}" the standard Undo
// and Redo; any other character is typed.
void sendKeys(QWidget *widget, const QString &keys, KeyDelivery delivery = KeyDelivery::OneByOne)
{
    for (QChar key : keys) {
        switch (key.unicode()) {
        case u'<':
            QTest::keyClick(widget, Qt::Key_Left);
            break;
        case u'>':
            QTest::keyClick(widget, Qt::Key_Right);
            break;
        case u'^':
            QTest::keyClick(widget, Qt::Key_Home, Qt::ControlModifier);
            break;
        case u'$':
            QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
            break;
        case u'#':
            QTest::keyClick(widget, Qt::Key_Backspace);
            break;
        case u'~':
            QTest::keyClick(widget, Qt::Key_Delete);
            break;
        case u'/':
            QTest::keyClick(widget, Qt::Key_Return, Qt::ShiftModifier);
            break;
        case u'{':
            QTest::keySequence(widget, QKeySequence::Undo);
            break;
        case u'}':
            QTest::keySequence(widget, QKeySequence::Redo);
            break;
        default:
            // Any other character is sent as a key click of its Latin-1 value, which types that
            // character.
            QTest::keyClick(widget, key.toLatin1());
            break;
        }
        if (delivery == KeyDelivery::OneByOne)
            QCoreApplication::processEvents();
    }
}

// The text without its soft breaks, as the delegate commits it.
QString committedText(const QTextDocument *document)
{
    // The text without its soft breaks, as the delegate commits it; this is the form stored in the
    // utterance.
    return documentToSimpleHtml(document, SoftBreaks::Skip, SimpleHtmlMode::Automatic);
}

// Whether the document holds its text wrapped at the width: its soft breaks
// where the wrapping puts them and no line longer than the width where a
// break is possible.
bool isWrappedAt(const QTextDocument *document, int width)
{
    // Re-wraps the document's characters from scratch at the width and compares the result,
    // character by character, with what the document now holds, including which characters are
    // soft breaks. A stale, missing or extra break fails the check.
    const RichTextCharList wrapped = wrapCharList(documentToCharList(document, QTextCursor()), width);
    const RichTextCharList shown = documentCharacters(document);
    // A different length already means a break was added or lost.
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

class TestZKTranscriptView : public QObject
{
    Q_OBJECT

private slots:
    void setUp()
    {
        Fixture f;
        QCOMPARE(f.view->transcriptModel()->rowCount(), 3);
        // Per-pixel scrolling in both directions, row-wise extended selection, and only Ctrl, Alt
        // and Meta counted as modifiers for keyboard handling.
        QCOMPARE(f.view->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QCOMPARE(f.view->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QCOMPARE(f.view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(f.view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.view->keyboardModifierMask(), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Offline the view shows Start, Duration, Speaker and Text, so Text is at 3 and the Author
        // column is missing (-1).
        QCOMPARE(f.view->columnPosition(ZKTranscriptColumnText), 3);
        QCOMPARE(f.view->columnPosition(ZKTranscriptColumnAuthor), -1);
        QCOMPARE(f.view->rowOfUtterance(QStringLiteral("u0002")), 2);
        // Column widths: Speaker at least 80 pixels, the last column up to the edge.
        QTRY_VERIFY(f.view->columnWidth(f.view->columnPosition(ZKTranscriptColumnSpeaker)) >= 80);
        const QHeaderView *header = f.view->horizontalHeader();
        // Column widths are set once the view has laid itself out, hence the waiting checks; the
        // last column may stop up to 3 pixels short of the header's edge.
        QTRY_VERIFY(f.view->columnWidth(3) >= header->width() - header->sectionPosition(3) - 3);
    }


    // Typing into the Text editor of the fixed-width mode as the view and its
    // delegate set it up (soft breaks at 80 characters, the framework's own
    // wrapping off) in panels of several widths: the framework handles each
    // key on a document that is laid out, the re-wrap follows as part of the
    // same undo step.
    void typingInTheFixedWidthEditor_data()
    {
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("together");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");

        // The widths range from narrow panels, where the 80-character line overflows the editor,
        // to 3,000 px, where it fits.
        for (int width : {200, 300, 400, 3000}) {
            const QByteArray name = QByteArray::number(width) + " px ";
            // The cursor starts at the end, so Left puts it before the final "." and the typed "s"
            // lands there: "notes." becomes "notess.".
            QTest::newRow(name + "left and a letter") << width << false << "<s" << kSentence.chopped(1) + u's' + u'.';
            QTest::newRow(name + "left and a letter before the height follows")
                << width << true << "<s" << kSentence.chopped(1) + u's' + u'.';
            // Two Lefts put the cursor before "s.", so the typed words go between "note" and "s.".
            QTest::newRow(name + "words before the height follows")
                << width << true << "<< many more words, and" << kSentence.chopped(2)
                                                                    + QStringLiteral(" many more words, ands.");
            // Typed at the end, the two marks join the last line without a new break.
            QTest::newRow(name + "letters at the end") << width << false << "!!" << kSentence + QStringLiteral("!!");
            // The soft break stands after "in the lab ", at 77: the cursor goes
            // just behind it, and Backspace takes it with the blank before it.
            QTest::newRow(name + "back over the soft break")
                << width << false << QStringLiteral("^") + QString(78, u'>') + QStringLiteral("#xw")
                << kSentence.left(76) + QStringLiteral("xw") + kSentence.mid(77);
            // Home, two Rights past "So", Shift+Return for a line break (committed as "\r"), then
            // two Deletes remove " w", so the rest resumes at index 4, "e agreed…".
            QTest::newRow(name + "line break and delete") << width << false << "^>>/~~" << QStringLiteral("So\r")
                                                                                 + kSentence.mid(4);
            // "ab" goes before "s.", Left steps back between them and "c" gives "acb"; two undos
            // and two redos must return to "noteacbs.".
            QTest::newRow(name + "undo and redo") << width << false << "<<ab<c{{}}" << kSentence.chopped(2)
                                                                                  + QStringLiteral("acbs.");
        }
    }

    void typingInTheFixedWidthEditor()
    {
        QFETCH(int, panelWidth);
        QFETCH(bool, together);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        // No fixture utterances: the single utterance is added afterwards with the longer
        // sentence, and `resetModel` picks it up.
        Fixture f(0, ZKTranscriptModel::FixedWidthDisplayMode);
        Utterance *utterance = addUtterance(f.mine, QStringLiteral("u"), 1, 2, kSentence);
        f.view->setMaxTextWidth(80);
        f.window.resize(panelWidth, 500);
        f.view->setGeometry(0, 40, panelWidth, 460);
        f.view->resetModel();
        QCoreApplication::processEvents();
        const QModelIndex cell = f.cell(0, ZKTranscriptColumnText);
        f.view->setCurrentIndex(cell);
        f.view->edit(cell);
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.view->transcriptDelegate()->currentEditor());
        QVERIFY(textEdit);
        QTRY_VERIFY(textEdit->isVisible());
        QCoreApplication::processEvents();
        // The editor does its own breaking: the framework's wrapping is off and soft breaks are
        // kept at 80 characters.
        QCOMPARE(textEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(textEdit->maxLineWidth(), 80);
        QCOMPARE(QApplication::focusWidget(), textEdit);
        QVERIFY(isWrappedAt(textEdit->document(), 80));
        // The editor opens with the cursor at the end; `characterCount` includes the document's
        // final paragraph separator, hence the −1.
        QCOMPARE(textEdit->textCursor().position(), textEdit->document()->characterCount() - 1);

        if (together) {
            // The editor as tall as its cell, as it is until its height has
            // followed its text, and keys that come before it does: the
            // cursor's line lies partly outside the editor.
            textEdit->setFixedHeight(textEdit->minimumFitHeight());
            sendKeys(textEdit, keys, KeyDelivery::Together);
            QCoreApplication::processEvents();
        } else {
            sendKeys(textEdit, keys);
        }
        // Whichever way the keys arrive, the breaks must be exactly where a fresh wrap puts them,
        // and the committed text must be the expected one.
        QVERIFY(isWrappedAt(textEdit->document(), 80));
        QCOMPARE(committedText(textEdit->document()), expected);
        QCoreApplication::processEvents();
        // Grabs the window under a name taken from the data tag, with its spaces turned into
        // hyphens.
        ZKTest::grabWidget(&f.window, QStringLiteral("transcript-editor-%1").arg(QString::fromLatin1(QTest::currentDataTag()))
                                          .replace(u' ', u'-'));
        // One undo per edit brings the loaded text back; as many redos the edited one.
        int undos = 0;
        // The count is capped at 100 so a broken undo stack cannot loop forever. Each intermediate
        // state must still be wrapped, which shows a re-wrap belongs to the undo step it follows.
        while (textEdit->document()->isUndoAvailable() && undos < 100) {
            sendKeys(textEdit, QStringLiteral("{"));
            QVERIFY(isWrappedAt(textEdit->document(), 80));
            ++undos;
        }
        // After every undo the loaded sentence is back, so opening the editor and its first wrap
        // leave nothing to undo.
        QCOMPARE(committedText(textEdit->document()), kSentence);
        sendKeys(textEdit, QString(undos, u'}'));
        QCOMPARE(committedText(textEdit->document()), expected);
        // Committing writes the text without its soft breaks into the utterance.
        f.view->commitEditedData();
        QCOMPARE(utterance->text(), expected);
    }

    // Random keys into the Text editor as the view sets it up, at several
    // panel widths, with the event loop running after each key or only now
    // and then: the editor never crashes, its text stays wrapped, every step
    // undoes and redoes as a whole, and the committed text opens again as it
    // was.
    void randomKeysKeepTheEditorSound_data()
    {
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<quint32>("seed");
        for (int width : {200, 400, 3000}) {
            for (quint32 seed : {1u, 2u, 3u})
                QTest::newRow(QByteArray::number(width) + " px seed " + QByteArray::number(seed)) << width << seed;
        }
    }

    void randomKeysKeepTheEditorSound()
    {
        QFETCH(int, panelWidth);
        QFETCH(quint32, seed);
        // 400 random keys, and 80 characters for both the editor's line width and the wrap check.
        constexpr int kKeys = 400;
        constexpr int kWidth = 80;
        Fixture f(0, ZKTranscriptModel::FixedWidthDisplayMode);
        Utterance *utterance = addUtterance(f.mine, QStringLiteral("u"), 1, 2, kSentence);
        f.view->setMaxTextWidth(kWidth);
        f.window.resize(panelWidth, 500);
        f.view->setGeometry(0, 40, panelWidth, 460);
        f.view->resetModel();
        QCoreApplication::processEvents();
        const QModelIndex cell = f.cell(0, ZKTranscriptColumnText);
        f.view->setCurrentIndex(cell);
        f.view->edit(cell);
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.view->transcriptDelegate()->currentEditor());
        QVERIFY(textEdit);
        QTRY_VERIFY(textEdit->isVisible());

        struct Key
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            char text;
        };
        // Printable characters, including the HTML-sensitive "<", "&" and "#", together with
        // cursor movement, selection, deletion, line breaks, undo, redo, select-all and the
        // clipboard keys.
        const QList<Key> keys{
            {Qt::Key_A, Qt::NoModifier, 'a'},         {Qt::Key_B, Qt::ShiftModifier, 'B'},
            {Qt::Key_Space, Qt::NoModifier, ' '},     {Qt::Key_Minus, Qt::NoModifier, '-'},
            {Qt::Key_Period, Qt::NoModifier, '.'},    {Qt::Key_Comma, Qt::NoModifier, ','},
            {Qt::Key_Less, Qt::NoModifier, '<'},      {Qt::Key_Ampersand, Qt::NoModifier, '&'},
            {Qt::Key_NumberSign, Qt::NoModifier, '#'}, {Qt::Key_Left, Qt::NoModifier, 0},
            {Qt::Key_Right, Qt::NoModifier, 0},       {Qt::Key_Up, Qt::NoModifier, 0},
            {Qt::Key_Down, Qt::NoModifier, 0},        {Qt::Key_Home, Qt::NoModifier, 0},
            {Qt::Key_End, Qt::NoModifier, 0},         {Qt::Key_Home, Qt::ControlModifier, 0},
            {Qt::Key_End, Qt::ControlModifier, 0},    {Qt::Key_PageUp, Qt::NoModifier, 0},
            {Qt::Key_PageDown, Qt::NoModifier, 0},    {Qt::Key_Left, Qt::ShiftModifier, 0},
            {Qt::Key_Right, Qt::ShiftModifier, 0},    {Qt::Key_Up, Qt::ShiftModifier, 0},
            {Qt::Key_Backspace, Qt::NoModifier, 0},   {Qt::Key_Delete, Qt::NoModifier, 0},
            {Qt::Key_Backspace, Qt::ControlModifier, 0}, {Qt::Key_Delete, Qt::ControlModifier, 0},
            {Qt::Key_Return, Qt::ShiftModifier, 0},   {Qt::Key_Z, Qt::ControlModifier, 0},
            {Qt::Key_Y, Qt::ControlModifier, 0},      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0},
            {Qt::Key_A, Qt::ControlModifier, 0},      {Qt::Key_X, Qt::ControlModifier, 0},
            {Qt::Key_V, Qt::ControlModifier, 0},      {Qt::Key_C, Qt::ControlModifier, 0},
        };
        // A known clipboard text, so Ctrl+V pastes words whose wrapping the checks can follow.
        QApplication::clipboard()->setText(QStringLiteral("pasted words, and more"));
        QRandomGenerator random(seed);
        for (int i = 0; i < kKeys; ++i) {
            const Key &key = keys.at(random.bounded(keys.size()));
            // Now and then the height fits the text again.
            if (random.bounded(8) == 0)
                QCoreApplication::processEvents();
            else if (random.bounded(16) == 0)
                textEdit->setFixedHeight(textEdit->minimumFitHeight());
            // The check after every key carries the key's number in its message, pointing to the
            // first key that left the document badly wrapped.
            QTest::keyClick(textEdit, key.key, key.modifiers);
            QVERIFY2(isWrappedAt(textEdit->document(), kWidth), qPrintable(QStringLiteral("key %1").arg(i)));
        }
        QCoreApplication::processEvents();

        const QString edited = committedText(textEdit->document());
        int undos = 0;
        // At most one undo per key plus one; if all undos bring back the loaded sentence, no edit
        // was lost from the undo stack.
        while (textEdit->document()->isUndoAvailable() && undos <= kKeys) {
            QTest::keySequence(textEdit, QKeySequence::Undo);
            QVERIFY(isWrappedAt(textEdit->document(), kWidth));
            ++undos;
        }
        // The same number of redos must rebuild exactly the text reached before undoing.
        QCOMPARE(committedText(textEdit->document()), kSentence);
        for (int i = 0; i < undos; ++i)
            QTest::keySequence(textEdit, QKeySequence::Redo);
        QCOMPARE(committedText(textEdit->document()), edited);
        f.view->commitEditedData();
        QCOMPARE(utterance->text(), edited);
        // Reopening the cell gives a new editor loaded from the stored text, which must read back
        // as it was committed.
        f.view->edit(cell);
        textEdit = qobject_cast<ZKPlainTextEdit *>(f.view->transcriptDelegate()->currentEditor());
        QVERIFY(textEdit);
        QCOMPARE(committedText(textEdit->document()), edited);
    }

    void displayModeFonts()
    {
        Fixture f(3, 1);
        // Display mode 1 switches the view to Courier New at 10 pt and passes that font on to the
        // vertical header, the delegate and the model.
        QCOMPARE(f.view->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(f.view->font().pointSize(), 10);
        QCOMPARE(f.view->verticalHeader()->font(), f.view->font());
        QCOMPARE(f.view->transcriptDelegate()->font(), f.view->font());
        QCOMPARE(f.view->transcriptModel()->font(), f.view->font());
        QCOMPARE(f.view->transcriptModel()->displayMode(), 1);
        QCOMPARE(f.view->transcriptDelegate()->displayMode(), 1);
        QCOMPARE(f.view->transcriptDelegate()->maxTextWidth(), 10);
        // Back in mode 0 the view and the delegate return to the application font.
        f.view->setDisplayMode(0);
        QCOMPARE(f.view->font(), QApplication::font());
        QCOMPARE(f.view->transcriptDelegate()->font(), QApplication::font());
        QCOMPARE(f.view->displayMode(), 0);
    }

    void leftClick_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("edits");

        QTest::newRow("plain click edits") << int(Qt::NoModifier) << true;
        QTest::newRow("ctrl only selects") << int(Qt::ControlModifier) << false;
        QTest::newRow("shift only selects") << int(Qt::ShiftModifier) << false;
    }

    void leftClick()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, edits);
        Fixture f;
        // A plain click on the Speaker cell opens its editor; with Ctrl or Shift it only selects.
        // Either way, row 2 becomes current and selected.
        f.click(2, ZKTranscriptColumnSpeaker, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.view->isEditing(), edits);
        QCOMPARE(f.view->currentIndex().row(), 2);
        QVERIFY(f.view->selectionModel()->isRowSelected(2, QModelIndex()));
        if (edits)
            QCOMPARE(f.view->editingIndex(), f.cell(2, ZKTranscriptColumnSpeaker));
    }

    void otherUsersRowOpensNoEditor()
    {
        Fixture f;
        // Row 1 is Bob's and its cells are read-only, so the click makes it current without
        // opening an editor.
        f.click(1, ZKTranscriptColumnText);
        QVERIFY(!f.view->isEditing());
        QCOMPARE(f.view->currentIndex().row(), 1);
    }

    void rightClick()
    {
        Fixture f;
        QSignalSpy clicked(f.view, &ZKTranscriptView::rightClicked);
        // A right click emits `rightClicked` with the cell under the pointer and never opens an
        // editor.
        QTest::mouseClick(f.view->viewport(), Qt::RightButton, Qt::NoModifier, f.center(1, ZKTranscriptColumnText));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<QModelIndex>(), f.cell(1, ZKTranscriptColumnText));
        // 5 pixels above the viewport's bottom lies below the three rows, so the signal carries an
        // invalid index.
        QTest::mouseClick(f.view->viewport(), Qt::RightButton, Qt::NoModifier,
                          QPoint(20, f.view->viewport()->height() - 5));
        QCOMPARE(clicked.count(), 2);
        QVERIFY(!clicked.at(1).at(0).value<QModelIndex>().isValid());
        QVERIFY(!f.view->isEditing());
    }

    void returnKeyEdits()
    {
        Fixture f;
        f.view->setCurrentIndex(f.cell(2, ZKTranscriptColumnText));
        f.view->setFocus();
        QTest::keyClick(f.view, Qt::Key_Return);
        QVERIFY(f.view->isEditing());
        QVERIFY(qobject_cast<ZKPlainTextEdit *>(f.view->transcriptDelegate()->currentEditor()));
    }

    void readOnly()
    {
        Fixture f;
        QSignalSpy closed(f.view, &ZKTranscriptView::editorClosed);
        f.click(0, ZKTranscriptColumnText);
        QVERIFY(f.view->isEditing());
        // Turning read-only on closes the open editor at once, with one `editorClosed`.
        f.view->setReadOnly(true);
        QVERIFY(f.view->isReadOnly());
        QVERIFY(!f.view->isEditing());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!f.view->editingIndex().isValid());

        // While read-only, neither a click nor Return opens an editor, but the current row still
        // follows the click.
        f.click(2, ZKTranscriptColumnSpeaker);
        QVERIFY(!f.view->isEditing());
        QCOMPARE(f.view->currentIndex().row(), 2);
        f.view->setFocus();
        QTest::keyClick(f.view, Qt::Key_Return);
        QVERIFY(!f.view->isEditing());

        f.view->setReadOnly(false);
        f.click(2, ZKTranscriptColumnSpeaker);
        QVERIFY(f.view->isEditing());
    }

    void commitAndRegainFocus()
    {
        Fixture f;
        QSignalSpy closed(f.view, &ZKTranscriptView::editorClosed);
        f.click(0, ZKTranscriptColumnText);
        QWidget *editor = f.view->transcriptDelegate()->currentEditor();
        QVERIFY(editor);
        // The editor opens with its cursor at the end, so "!" is appended: "text 0!".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        f.view->commitEditedData();
        // Closed at once, although the editor widget goes later.
        QVERIFY(!f.view->isEditing());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(f.mine->utterance(Id("u0000"))->text(), QStringLiteral("text 0!"));
        QTRY_VERIFY(f.view->hasFocus());
    }

    // The text editor lives on the window: it goes with the view.
    void textEditorGoesWithTheView()
    {
        Fixture f(3, 1);
        f.click(0, ZKTranscriptColumnText);
        QPointer<QWidget> editor = f.view->transcriptDelegate()->currentEditor();
        QVERIFY(editor);
        // The text editor's parent is the window, not the view's viewport, yet it and its format
        // bar are destroyed with the view, as the two guarded pointers show.
        QCOMPARE(editor->parentWidget(), &f.window);
        QPointer<CATextFormatWidget> bar = static_cast<ZKPlainTextEdit *>(editor.data())->formatBar();
        QVERIFY(bar && bar->isVisible());
        delete f.view;
        QVERIFY(editor.isNull());
        QVERIFY(bar.isNull());
    }

    void widthChangesAreCoalesced()
    {
        Fixture f;
        QSignalSpy updates(f.view->resizeUpdateTimer(), &QTimer::timeout);
        QTRY_VERIFY(!f.view->resizeUpdateTimer()->isActive());
        updates.clear();
        // Each width change restarts the 250 ms timer, so ten quick resizes give a single update.
        for (int i = 1; i <= 10; ++i) {
            f.view->resize(900 - i * 20, 460);
            QVERIFY(f.view->resizeUpdateTimer()->isActive());
        }
        QCOMPARE(f.view->resizeUpdateTimer()->interval(), 250);
        QTRY_COMPARE(updates.count(), 1);
        QVERIFY(!f.view->resizeUpdateTimer()->isActive());
        // A change of height alone starts nothing.
        f.view->resize(f.view->width(), 300);
        QVERIFY(!f.view->resizeUpdateTimer()->isActive());
        QCOMPARE(updates.count(), 1);
        // The update fitted the last column to the new width.
        const QHeaderView *header = f.view->horizontalHeader();
        QVERIFY(f.view->columnWidth(3) >= header->width() - header->sectionPosition(3) - 3);
    }

    void resetKeepsTheCurrentCell()
    {
        // A model reset keeps the current cell at the same row and column.
        Fixture f;
        f.view->setCurrentIndex(f.cell(2, ZKTranscriptColumnDuration));
        f.view->transcriptModel()->reset();
        QCOMPARE(f.view->currentIndex(), f.cell(2, ZKTranscriptColumnDuration));
        QVERIFY(!f.view->editingIndex().isValid());
    }

    void resetMakesTheEditedCellCurrent()
    {
        Fixture f;
        // With no current cell, the reset makes the cell under edit current and closes the editor.
        f.view->selectionModel()->clearCurrentIndex();
        QVERIFY(!f.view->currentIndex().isValid());
        f.view->edit(f.cell(2, ZKTranscriptColumnText));
        QVERIFY(f.view->isEditing());
        QVERIFY(!f.view->currentIndex().isValid());
        f.view->transcriptModel()->reset();
        QCOMPARE(f.view->currentIndex(), f.cell(2, ZKTranscriptColumnText));
        QVERIFY(!f.view->isEditing());
    }

    void snapshotRestoreHoldsPainting()
    {
        ZKProjectHistory history;
        // The view reaches the history through this global instance; the inner block ends the view
        // before the instance is cleared.
        ZKProjectHistory::setInstance(&history);
        {
            Fixture f;
            // Painting stops while a snapshot is restored, and resumes once the restore has ended,
            // possibly after further events run.
            emit history.snapshotAboutToBeRestored();
            QVERIFY(!f.view->updatesEnabled());
            emit history.snapshotRestored();
            QTRY_VERIFY(f.view->updatesEnabled());
        }
        ZKProjectHistory::setInstance(nullptr);
    }

    void selectedRowsInSelectionOrder()
    {
        Fixture f;
        QItemSelectionModel *selection = f.view->selectionModel();
        // Row 2 is selected before row 0, and the selected rows come back in that order, not
        // sorted by row.
        selection->select(f.cell(2, ZKTranscriptColumnText), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(f.cell(0, ZKTranscriptColumnText), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QVector<ZKTranscriptRow> rows = f.view->selectedTranscriptRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).utteranceId, QStringLiteral("u0002"));
        QCOMPARE(rows.at(1).utteranceId, QStringLiteral("u0000"));
    }

    void playbackBracket()
    {
        Fixture f;
        // A playback row gets a red bracket at the viewport's left edge: a vertical line at x 0
        // over the row's full height, and short horizontal strokes along its top and bottom.
        f.view->setPlaybackRows({1});
        // The cell at visual position 0 gives the row's top and bottom in viewport coordinates.
        const int column = f.view->horizontalHeader()->logicalIndex(0);
        const QRect cell = f.view->visualRect(f.view->transcriptModel()->index(1, column));
        QVERIFY(cell.height() > 10);
        const QImage image = f.view->viewport()->grab().toImage();
        for (int y : {cell.top(), cell.top() + 3, cell.center().y(), cell.bottom() - 3, cell.bottom()})
            QVERIFY2(isRed(image.pixelColor(0, y)), qPrintable(QString::number(y)));
        // The strokes reach at least x 5, but not x 9, and the bracket's inside at x 4 mid-row
        // stays unpainted.
        for (int x : {1, 3, 5}) {
            QVERIFY(isRed(image.pixelColor(x, cell.top())));
            QVERIFY(isRed(image.pixelColor(x, cell.bottom())));
        }
        // Four pixels above or below the row nothing is red, so the bracket covers that row alone.
        QVERIFY(!isRed(image.pixelColor(0, cell.top() - 4)));
        QVERIFY(!isRed(image.pixelColor(0, cell.bottom() + 4)));
        QVERIFY(!isRed(image.pixelColor(9, cell.top())));
        QVERIFY(!isRed(image.pixelColor(4, cell.center().y())));
    }

    void playbackGapLine_data()
    {
        QTest::addColumn<int>("gapRow");

        // A gap row of -1 draws the line above the first row, at y 0; a row past the last one (7
        // of 3) is drawn there too.
        QTest::newRow("above the first row") << -1;
        QTest::newRow("after the first row") << 0;
        QTest::newRow("after a row that does not exist") << 7;
    }

    void playbackGapLine()
    {
        QFETCH(int, gapRow);
        Fixture f;
        f.view->setPlaybackRows({});
        f.view->setPlaybackGapRow(gapRow);
        const int column = f.view->horizontalHeader()->logicalIndex(0);
        // The line runs at the bottom edge of the gap row, or at the top when the gap is above the
        // first row.
        const int y = gapRow == 0 ? f.view->visualRect(f.view->transcriptModel()->index(0, column)).bottom() : 0;
        const QImage image = f.view->viewport()->grab().toImage();
        for (int x : {0, 100, 500, image.width() - 1})
            QVERIFY2(isRed(image.pixelColor(x, y)), qPrintable(QString::number(x)));
        // The line spans the viewport's full width, with a short mark at x 0 reaching at least 3
        // pixels further down.
        QVERIFY(isRed(image.pixelColor(0, y + 3)));
        QVERIFY(!isRed(image.pixelColor(100, y + 3)));

        // `noPlaybackGapRow` removes the line.
        f.view->setPlaybackGapRow(ZKTranscriptView::noPlaybackGapRow);
        const QImage nothing = f.view->viewport()->grab().toImage();
        QVERIFY(!isRed(nothing.pixelColor(100, y)));
    }

    // Fitting rows measures only the rows in sight; the others keep the height
    // of their line numbers until they scroll in.
    void onlyRowsInSightAreMeasured()
    {
        Fixture f(0);
        // The 3,000 utterances arrive with the timeline's signals blocked; the single `resetModel`
        // builds them at once.
        const QSignalBlocker blocker(f.mine);
        for (int i = 0; i < 3000; ++i)
            addUtterance(f.mine, QStringLiteral("m%1").arg(i, 4, 10, QChar(u'0')), i, i + 0.5,
                         QStringLiteral("one\rtwo\rthree %1").arg(i));
        f.view->resetModel();
        QCOMPARE(f.view->transcriptModel()->rowCount(), 3000);
        // The last row's header hint, taken before any row is measured, is the height that
        // unmeasured rows keep.
        const int headerHeight = f.view->verticalHeader()->sectionSizeHint(2999);
        // Each text has three lines, so a measured row is more than twice that height; the fit
        // runs after the reset, hence the wait.
        QTRY_VERIFY(f.view->rowHeight(0) > headerHeight * 2);
        const int measured = f.view->rowHeight(0);
        int inSight = 0;
        for (int row = 0; row < 3000; ++row) {
            const int height = f.view->rowHeight(row);
            if (height == measured)
                ++inSight;
            else
                QCOMPARE(height, qMax(ZKTranscriptView::rowHeightOutOfSight,
                                      f.view->verticalHeader()->sectionSizeHint(row)));
        }
        // The rows whose top lay in sight before the fit, at their line-number height.
        QVERIFY(inSight * measured >= f.view->viewport()->height());
        QVERIFY(inSight <= (f.view->height() + 20) / headerHeight + 1);
        QVERIFY(f.view->rowHeight(2999) < measured);

        // Scrolling to the end brings unmeasured rows into sight, and the row at the viewport's
        // middle is then measured to the full height.
        f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->maximum());
        QTRY_COMPARE(f.view->rowHeight(f.view->rowAt(f.view->viewport()->height() / 2)), measured);
    }

    // Editing in place: a click, typing with live wrapping, the format bar,
    // Tab to the next cell, Return asks the panel to move on.
    void editInPlace()
    {
        Fixture f(1, 1);
        int moves = 0;
        // Committing in the handler closes the editor, as a panel would do when moving the edit
        // focus on.
        connect(f.view, &ZKTranscriptView::shouldMoveEditFocus, f.view, [&](int step) {
            moves += step;
            f.view->commitEditedData();
        });
        f.click(0, ZKTranscriptColumnSpeaker);
        QVERIFY(f.view->isEditing());
        // Ctrl+A selects the old speaker, so the typed "Ann" replaces it; Tab then commits it and
        // opens the Text cell of the same row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.view->transcriptDelegate()->currentEditor());
        QVERIFY(textEdit);
        QCOMPARE(f.view->editingIndex(), f.cell(0, ZKTranscriptColumnText));
        Utterance *utterance = f.mine->utterance(Id("u0000"));
        QCOMPARE(utterance->speaker(), QStringLiteral("Ann"));
        QTRY_VERIFY(textEdit->formatBar()->isVisible());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" and more"));
        // "text 0 and more" is 15 characters, more than the width of 10, so live wrapping has put
        // a soft break (a line separator) into it.
        QVERIFY(textEdit->document()->toRawText().contains(QChar::LineSeparator));
        // The format bar's button turns on underlining for what is typed next, so the "!" ends up
        // in `<u>` in the stored text.
        QTest::mouseClick(textEdit->formatBar()->findChild<QToolButton *>(QStringLiteral("toolButton")),
                          Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        // Return asks the panel to move on, by one step, and commits the text without its soft
        // break; at width 10 "text 0 and more!" takes two lines.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(moves, 1);
        QVERIFY(!f.view->isEditing());
        QCOMPARE(utterance->text(), QStringLiteral("<body>text 0 and more<u>!</u></body>"));
        QCOMPARE(f.view->transcriptModel()->rows().at(0).lineCount, 2);
    }
};

// QTEST_MAIN supplies `main`; the moc file is included because the test class with Q_OBJECT is
// declared in this source file.
QTEST_MAIN(TestZKTranscriptView)
#include "tst_zktranscriptview.moc"
