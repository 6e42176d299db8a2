/*
 * Tests the delegate that draws and edits the cells of the transcript table. The helpers build a
 * project with two users' timelines, utterances, labels and segments. `Fixture` connects one
 * `ZKTranscriptModel` and one `ZKTranscriptDelegate` to the same timelines, display mode and line
 * width, then shows them in a table view inside an active window. Each slot opens an editor the
 * way a user would, through `setCurrentIndex` and `edit`, and reads it back through
 * `currentEditor`. The slots then check the editor's kind and geometry, round trips through
 * `setEditorData` and `setModelData`, which keys emit `shouldMoveEditFocus`, and the colour bars
 * and text the delegate paints.
 */
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>

#include "catextformatwidget.h"
#include "zkcombobox.h"
#include "zklabel.h"
#include "zkplaintextedit.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zkspinbox.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptdelegate.h"
#include "zktranscriptmodel.h"
#include "zkutterance.h"
#include "zkutterancetext.h"

using namespace ZKProject;

namespace {

// Creates a timeline with the given id and owner and registers it with the project's timeline
// collection. Tests keep the returned pointer to add utterances and labels to it later.
Timeline *addTimeline(Project &project, const char *id, const char *owner)
{
    auto *timeline = new Timeline;
    timeline->setId(Id(id));
    timeline->setOwner(Id(owner));
    project.timelines()->addTimeline(timeline, false);
    return timeline;
}

// The speaker defaults to an empty string, so callers that do not care about speakers can leave it
// out.
Utterance *addUtterance(Timeline *timeline, const char *id, double start, double end, const QString &text,
                        const QString &speaker = {})
{
    Utterance *utterance = timeline->addUtterance(Id(id));
    utterance->setStart(start);
    utterance->setEnd(end);
    utterance->setText(text);
    utterance->setSpeaker(speaker);
    // The signal is emitted only after start, end, text and speaker are all set. Anything
    // connected to it therefore sees the finished utterance, never a half-filled one.
    emit timeline->utterancesChanged();
    return utterance;
}

// The label's colour is what `colourBars` reports and paints for segments of this label.
Label *addLabel(Timeline *timeline, const char *id, const QColor &color)
{
    Label *label = timeline->addLabel(Id(id));
    label->setColor(color, false);
    return label;
}

// The segment gets an empty `Id`; tests find it again through the returned pointer and
// `segment->id()`.
Segment *addSegment(Label *label, double start, double end)
{
    Segment *segment = label->addSegment(Id());
    segment->setStart(start, false);
    segment->setEnd(end, false);
    return segment;
}

// A table view that tells whether it is editing.
class TableView : public QTableView
{
public:
    using QTableView::QTableView;
    // `EditingState` holds only while an editor is open, so tests use this to tell whether `edit`
    // actually opened one.
    bool isEditing() const { return state() == EditingState; }
};

// A project of the active user "me" (timeline "tme") and of "bob" ("tbob"),
// shown in a plain table view with the transcript model and delegate.
struct Fixture
{
    // Declared before the model and the delegate, so the project is destroyed after both of them.
    Project project;
    Timeline *mine = nullptr;
    Timeline *bobs = nullptr;
    ZKTranscriptModel model;
    ZKTranscriptDelegate delegate;
    QWidget window;
    TableView *view = nullptr;

    // Display mode 1 is the fixed-width mode used by the text tests. The model and the delegate
    // are both given the same mode and a line width of 10, because the delegate's editors and
    // painting rely on the model showing the same layout.
    explicit Fixture(int displayMode = 0)
    {
        project.state()->setActiveUser(QStringLiteral("me"), false);
        mine = addTimeline(project, "tme", "me");
        bobs = addTimeline(project, "tbob", "bob");
        model.setProject(project.timelines());
        model.setDisplayMode(displayMode);
        model.setMaxTextWidth(10);
        delegate.setModel(&model);
        delegate.setProject(project.timelines());
        delegate.setDisplayMode(displayMode);
        delegate.setMaxTextWidth(10);
        delegate.setFont(QApplication::font());
        window.resize(800, 400);
        view = new TableView(&window);
        view->setGeometry(0, 40, 800, 360);
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        view->verticalHeader()->setDefaultSectionSize(40);
        window.show();
        window.activateWindow();
        // Editors only take keyboard focus in an active window. If activation fails, `QVERIFY`
        // returns from the constructor and the test reports the failure.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // Converts a column id into its current visible position. If the column is not shown,
    // `indexOf` gives -1 and the index is invalid.
    QModelIndex cell(int row, int columnId) { return model.index(row, int(model.visibleColumns().indexOf(columnId))); }

    // Makes the cell current before editing, as a user's click would. Returns the delegate's open
    // editor, or null when the delegate declined to create one.
    QWidget *open(int row, int columnId)
    {
        view->setCurrentIndex(cell(row, columnId));
        view->edit(cell(row, columnId));
        return delegate.currentEditor();
    }
};

} // namespace

class TestZKTranscriptDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Lists each editable column, with the editor class it should open. The Text column is covered
    // in both display modes.
    void editorKinds_data()
    {
        QTest::addColumn<int>("columnId");
        QTest::addColumn<int>("displayMode");
        QTest::addColumn<QString>("className");

        QTest::newRow("speaker") << int(ZKTranscriptColumnSpeaker) << 0 << "ZKComboBox";
        QTest::newRow("start") << int(ZKTranscriptColumnStart) << 0 << "QDateTimeEdit";
        QTest::newRow("duration") << int(ZKTranscriptColumnDuration) << 0 << "ZKSpinBox";
        QTest::newRow("text") << int(ZKTranscriptColumnText) << 0 << "ZKPlainTextEdit";
        QTest::newRow("text fixed width") << int(ZKTranscriptColumnText) << 1 << "ZKPlainTextEdit";
    }

    // Opens one editor per row of data and checks its class, parent, placement and settings. Only
    // the Text editor is a top-level overlay; the others sit in the viewport.
    void editorKinds()
    {
        QFETCH(int, columnId);
        QFETCH(int, displayMode);
        QFETCH(QString, className);
        Fixture f(displayMode);
        addUtterance(f.mine, "u", 1, 2, QStringLiteral("text"), QStringLiteral("Ann"));
        QWidget *editor = f.open(0, columnId);
        QVERIFY(editor);
        QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), className);
        // Every editor except the Text editor fills its own background; the Text editor is left
        // unfilled.
        QCOMPARE(editor->autoFillBackground(), columnId != ZKTranscriptColumnText);
        if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(editor)) {
            // On the top-level window, placed over the cell.
            QCOMPARE(textEdit->parentWidget(), &f.window);
            // The text editor is parented to the window, not the viewport, so its position is the
            // cell's top-left corner mapped from viewport coordinates into window coordinates.
            const QRect cell = f.view->visualRect(f.cell(0, columnId));
            QCOMPARE(textEdit->pos(), f.view->viewport()->mapTo(&f.window, cell.topLeft()));
            QCOMPARE(textEdit->width(), cell.width());
            QCOMPARE(textEdit->minimumFitHeight(), cell.height());
            QCOMPARE(textEdit->frameStyle(), int(QFrame::WinPanel));
            QCOMPARE(textEdit->isFormatBarEnabled(), displayMode == 1);
            QCOMPARE(textEdit->formatBar()->isVisible(), displayMode == 1);
            // Fixed-width mode limits lines to the fixture's width of 10. Any other mode gives the
            // largest `int` and wraps to the widget width instead.
            QCOMPARE(textEdit->maxLineWidth(), displayMode == 1 ? 10 : 2147483647);
            QCOMPARE(textEdit->lineWrapMode(),
                     displayMode == 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            QVERIFY(textEdit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            // The height fits as soon as the event loop is free.
            QTRY_COMPARE(textEdit->height(), qMax(textEdit->minimumFitHeight(), textEdit->height()));
        } else {
            QCOMPARE(editor->parentWidget(), f.view->viewport());
        }
        if (auto *combo = qobject_cast<ZKComboBox *>(editor)) {
            QVERIFY(combo->isEditable());
            QCOMPARE(combo->keyboardModifierMask(), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            const QRect cell = f.view->visualRect(f.cell(0, columnId));
            QCOMPARE(combo->geometry().left(), cell.left());
            // The combo box starts at the cell's left edge but is 20 pixels wider than the cell,
            // and it is centred vertically within one pixel.
            QCOMPARE(combo->width(), cell.width() + 20);
            QVERIFY(qAbs(combo->geometry().center().y() - cell.center().y()) <= 1);
        }
        if (auto *timeEdit = qobject_cast<QDateTimeEdit *>(editor)) {
            QCOMPARE(timeEdit->displayFormat(), QStringLiteral("hh:mm:ss.zzz"));
            // Never narrower than it needs to show the whole time.
            f.view->resizeColumnsToContents();
            // The option carries only the cell rectangle. After the columns are resized to their
            // contents, the editor must still be at least as wide as its own size hint.
            f.delegate.updateEditorGeometry(timeEdit, [&] {
                QStyleOptionViewItem option;
                option.rect = f.view->visualRect(f.cell(0, columnId));
                return option;
            }(), f.cell(0, columnId));
            QVERIFY(timeEdit->width() >= timeEdit->sizeHint().width());
            QCOMPARE(timeEdit->x(), f.view->visualRect(f.cell(0, columnId)).x());
        }
        if (auto *spinBox = qobject_cast<ZKSpinBox *>(editor)) {
            QCOMPARE(spinBox->suffix(), QStringLiteral("s"));
            QCOMPARE(spinBox->minimum(), 0);
            QCOMPARE(spinBox->maximum(), 1000);
            QCOMPARE(spinBox->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            QCOMPARE(spinBox->keyboardModifierMask(), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        }
    }

    // In online mode 1, asking for an editor on the Author column must return null and leave no
    // current editor behind.
    void authorHasNoEditor()
    {
        Fixture f;
        f.project.state()->setOnlineMode(1, false);
        addUtterance(f.mine, "u", 1, 2, QStringLiteral("text"));
        QStyleOptionViewItem option;
        QVERIFY(!f.delegate.createEditor(f.view->viewport(), option, f.cell(0, ZKTranscriptColumnAuthor)));
        QVERIFY(!f.delegate.currentEditor());
    }

    void speakerRoundTrip()
    {
        Fixture f;
        addUtterance(f.mine, "u1", 1, 2, QStringLiteral("a"), QStringLiteral("Ann"));
        addUtterance(f.bobs, "u2", 3, 4, QStringLiteral("b"), QStringLiteral("Bob"));
        auto *combo = qobject_cast<QComboBox *>(f.open(0, ZKTranscriptColumnSpeaker));
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // The combo box offers exactly the project's speaker list, which here includes Bob's
        // speaker from the other timeline.
        QCOMPARE(items, f.project.timelines()->speakers({}, {}));
        QCOMPARE(combo->currentText(), QStringLiteral("Ann"));

        // A speaker not among the items comes in as the last one.
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnSpeaker), QStringLiteral("Zed")));
        f.delegate.setEditorData(combo, f.cell(0, ZKTranscriptColumnSpeaker));
        QCOMPARE(combo->count(), items.size() + 1);
        QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("Zed"));
        QCOMPARE(combo->currentIndex(), combo->count() - 1);
        f.delegate.setEditorData(combo, f.cell(0, ZKTranscriptColumnSpeaker));
        QCOMPARE(combo->count(), items.size() + 1);

        // Text typed into the editable combo box is what `setModelData` stores, even when no item
        // matches it.
        combo->setEditText(QStringLiteral("Cy"));
        f.delegate.setModelData(combo, &f.model, f.cell(0, ZKTranscriptColumnSpeaker));
        QCOMPARE(f.mine->utterance(Id("u1"))->speaker(), QStringLiteral("Cy"));
    }

    void startRoundTrip()
    {
        Fixture f;
        // 3723.456 s is 1 h 2 min 3.456 s, which shows as `QTime(1, 2, 3, 456)`. Moving the time
        // one second later sets the start to 3724.456. The end moves with it from 3725.0 to
        // 3726.0, so the 1.544 s duration is kept.
        Utterance *utterance = addUtterance(f.mine, "u", 3723.456, 3725.0, QStringLiteral("a"));
        auto *timeEdit = qobject_cast<QDateTimeEdit *>(f.open(0, ZKTranscriptColumnStart));
        QVERIFY(timeEdit);
        QCOMPARE(timeEdit->time(), QTime(1, 2, 3, 456));
        QCOMPARE(timeEdit->text(), QStringLiteral("01:02:03.456"));
        timeEdit->setTime(QTime(1, 2, 4, 456));
        f.delegate.setModelData(timeEdit, &f.model, f.cell(0, ZKTranscriptColumnStart));
        QCOMPARE(utterance->start(), 3724.456);
        QCOMPARE(utterance->end(), 3726.0);
        QCOMPARE(f.model.data(f.cell(0, ZKTranscriptColumnStart)).toString(), QStringLiteral("01:02:04.456"));
    }

    // A start of a day or more does not fit the time editor: no editor opens
    // and the start stays.
    void startBeyondADayOpensNoEditor()
    {
        Fixture f;
        // 90000.5 s is more than the 86400 s in a day. The Duration editor of the same row still
        // opens normally.
        Utterance *utterance = addUtterance(f.mine, "u", 90000.5, 90002.0, QStringLiteral("a"));
        QVERIFY(!f.open(0, ZKTranscriptColumnStart));
        QVERIFY(!f.view->isEditing());
        QCOMPARE(utterance->start(), 90000.5);
        QVERIFY(f.open(0, ZKTranscriptColumnDuration));
    }

    void durationRoundTrip()
    {
        Fixture f;
        // The duration 22.7 - 10 = 12.7 shows as "12 s" and opens as 12. Setting the spin box to 0
        // leaves the end at 22.7. Setting it to 5 moves the end to 10 + 5 = 15.
        Utterance *utterance = addUtterance(f.mine, "u", 10, 22.7, QStringLiteral("a"));
        QCOMPARE(f.model.data(f.cell(0, ZKTranscriptColumnDuration)).toString(), QStringLiteral("12 s"));
        auto *spinBox = qobject_cast<QSpinBox *>(f.open(0, ZKTranscriptColumnDuration));
        QVERIFY(spinBox);
        QCOMPARE(spinBox->value(), 12);
        spinBox->setValue(0);
        f.delegate.setModelData(spinBox, &f.model, f.cell(0, ZKTranscriptColumnDuration));
        QCOMPARE(utterance->end(), 22.7);
        spinBox->setValue(5);
        f.delegate.setModelData(spinBox, &f.model, f.cell(0, ZKTranscriptColumnDuration));
        QCOMPARE(utterance->end(), 15.0);
    }

    // Covers rich text with crossed tags, two spaces and a numeric reference, a plain text with a
    // carriage return, and texts that fixed-width mode wraps inside the editor.
    void textRoundTrip_data()
    {
        QTest::addColumn<int>("displayMode");
        QTest::addColumn<QString>("stored");

        QTest::newRow("rich") << 0 << "<body><u><b>x</u>y</b>  z&#8593;</body>";
        QTest::newRow("plain with breaks") << 0 << "one\rtwo";
        QTest::newRow("wrapped in the editor") << 1 << "hello world again";
        QTest::newRow("rich wrapped in the editor") << 1 << "<body><b>hello</b> world again</body>";
    }

    void textRoundTrip()
    {
        QFETCH(int, displayMode);
        QFETCH(QString, stored);
        Fixture f(displayMode);
        Utterance *utterance = addUtterance(f.mine, "u", 1, 2, stored);
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.open(0, ZKTranscriptColumnText));
        QVERIFY(textEdit);
        if (displayMode == 1)
            QVERIFY(textEdit->document()->toRawText().contains(QChar::LineSeparator));
        QCOMPARE(textEdit->font(), f.delegate.font());
        // The stored text is cleared first. The later comparison therefore proves that
        // `setModelData` wrote the stored form back, with the line separators that fixed-width
        // wrapping added to the editor removed.
        utterance->setText(QString());
        f.delegate.setModelData(textEdit, &f.model, f.cell(0, ZKTranscriptColumnText));
        QCOMPARE(utterance->text(), stored);
    }

    void editHeightFitsTheWrappedText()
    {
        Fixture f;
        addUtterance(f.mine, "u", 1, 2, QStringLiteral("one\rtwo\rthree"));
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.open(0, ZKTranscriptColumnText));
        QVERIFY(textEdit);
        // Three lines separated by carriage returns. The editor's height must equal their
        // word-wrapped bounding height plus 10 pixels, and the text must stay scrolled to the top.
        f.delegate.updateEditHeight();
        const QRect bounds = QFontMetrics(textEdit->font())
                                 .boundingRect(textEdit->rect(), Qt::TextWordWrap, textEdit->toPlainText());
        QCOMPARE(textEdit->height(), bounds.height() + 10);
        QCOMPARE(textEdit->verticalScrollBar()->value(), 0);
    }

    // A spin box is the wrong editor kind for both the Text and the Speaker column, so
    // `setModelData` must leave both values unchanged.
    void editorOfTheWrongKindWritesNothing()
    {
        Fixture f;
        Utterance *utterance = addUtterance(f.mine, "u", 1, 2, QStringLiteral("keep"), QStringLiteral("Ann"));
        QSpinBox spinBox;
        f.delegate.setModelData(&spinBox, &f.model, f.cell(0, ZKTranscriptColumnText));
        f.delegate.setModelData(&spinBox, &f.model, f.cell(0, ZKTranscriptColumnSpeaker));
        QCOMPARE(utterance->text(), QStringLiteral("keep"));
        QCOMPARE(utterance->speaker(), QStringLiteral("Ann"));
    }

    // Keys typed into the open editor: which of them ask to move the edit focus.
    void keys_data()
    {
        // In every column, Return, keypad Enter and Ctrl+Return ask to move the edit focus. Plain
        // Tab asks only in the Text column. In the Text column, Shift+Return, Shift+Enter and
        // Backtab stay inside the editor, while Ctrl+Tab moves.
        QTest::addColumn<int>("columnId");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("moves");

        const int none = Qt::NoModifier;
        for (int columnId : {int(ZKTranscriptColumnSpeaker), int(ZKTranscriptColumnStart),
                             int(ZKTranscriptColumnDuration), int(ZKTranscriptColumnText)}) {
            // The row names come from the column header titles, for example "Text shift return".
            const QByteArray name = ZKTranscriptModel::headerTitle(columnId).toLatin1();
            const bool text = columnId == ZKTranscriptColumnText;
            QTest::newRow(name + " return") << columnId << int(Qt::Key_Return) << none << 1;
            QTest::newRow(name + " enter") << columnId << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
            QTest::newRow(name + " tab") << columnId << int(Qt::Key_Tab) << none << (text ? 1 : 0);
            QTest::newRow(name + " ctrl return") << columnId << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                                 << 1;
        }
        QTest::newRow("Text shift return") << int(ZKTranscriptColumnText) << int(Qt::Key_Return)
                                           << int(Qt::ShiftModifier) << 0;
        QTest::newRow("Text shift enter") << int(ZKTranscriptColumnText) << int(Qt::Key_Enter)
                                          << int(Qt::ShiftModifier | Qt::KeypadModifier) << 0;
        QTest::newRow("Text back tab") << int(ZKTranscriptColumnText) << int(Qt::Key_Backtab)
                                       << int(Qt::ShiftModifier) << 0;
        QTest::newRow("Text ctrl tab") << int(ZKTranscriptColumnText) << int(Qt::Key_Tab)
                                       << int(Qt::ControlModifier) << 1;
    }

    void keys()
    {
        QFETCH(int, columnId);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, moves);
        Fixture f;
        addUtterance(f.mine, "u", 1, 2, QStringLiteral("ab"), QStringLiteral("Ann"));
        addUtterance(f.mine, "v", 3, 4, QStringLiteral("cd"), QStringLiteral("Bea"));
        QWidget *editor = f.open(0, columnId);
        QVERIFY(editor);
        QSignalSpy moved(&f.delegate, &ZKTranscriptDelegate::shouldMoveEditFocus);
        // The key goes to whichever widget has focus, which may be a child of the editor, such as
        // a combo box's line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(moved.count(), moves);
        if (moves) {
            // Each emission carries the step 1.
            QCOMPARE(moved.at(0).at(0).toInt(), 1);
            // The panel moves on; the editor stays open until it does.
            QCOMPARE(f.delegate.currentEditor(), editor);
        }
        // Shift+Return inserts a paragraph break in the Text editor, so "ab" becomes two blocks.
        if (key == Qt::Key_Return && modifiers == Qt::ShiftModifier) {
            auto *textEdit = qobject_cast<ZKPlainTextEdit *>(editor);
            QCOMPARE(textEdit->document()->blockCount(), 2);
        }
    }

    // The filter takes the editors' focus-in events; they take typed keys all the same.
    void editorsTakeTypedKeys()
    {
        Fixture f;
        // The duration is 22 - 10 = 12, so one Up key press gives 13.
        Utterance *utterance = addUtterance(f.mine, "u", 10, 22, QStringLiteral("ab"), QStringLiteral("Ann"));

        QWidget *editor = f.open(0, ZKTranscriptColumnSpeaker);
        QVERIFY(editor->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Zoe"));
        QVERIFY2(static_cast<QComboBox *>(editor)->currentText().endsWith(QStringLiteral("Zoe")),
                 qPrintable(static_cast<QComboBox *>(editor)->currentText()));
        f.delegate.setModelData(editor, &f.model, f.cell(0, ZKTranscriptColumnSpeaker));
        QVERIFY(utterance->speaker().endsWith(QStringLiteral("Zoe")));

        editor = f.open(0, ZKTranscriptColumnDuration);
        QVERIFY(editor->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(static_cast<QSpinBox *>(editor)->value(), 13);

        editor = f.open(0, ZKTranscriptColumnStart);
        QVERIFY(editor->hasFocus());
        const QTime before = static_cast<QDateTimeEdit *>(editor)->time();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(static_cast<QDateTimeEdit *>(editor)->time() != before);

        editor = f.open(0, ZKTranscriptColumnText);
        QVERIFY(editor->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
        QCOMPARE(static_cast<ZKPlainTextEdit *>(editor)->toPlainText(), QStringLiteral("abcd"));
    }

    // What the user types or pastes into the Text editor is stored and opens
    // again as it was typed, markup-like text and references included.
    void typedTextReopensAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<bool>("underlined");

        QTest::newRow("tag typed") << "<body>see the tag" << false << false;
        QTest::newRow("tag pasted") << "<body>" << true << false;
        QTest::newRow("closing tag") << "x</body>" << false << false;
        QTest::newRow("lt reference underlined") << "&lt;" << false << true;
        QTest::newRow("gt reference underlined") << "a &gt; b" << false << true;
        QTest::newRow("numeric reference underlined") << "&#8364;5" << false << true;
        QTest::newRow("numeric reference pasted underlined") << "&#38; &#x41; &" << true << true;
        QTest::newRow("tags underlined") << "<u>x</u><br>" << false << true;
    }

    void typedTextReopensAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(bool, underlined);
        // Typed text is checked in fixed-width mode, where the format bar that holds the underline
        // button is shown.
        Fixture f(ZKTranscriptModel::FixedWidthDisplayMode);
        Utterance *utterance = addUtterance(f.mine, "u", 1, 2, QString());
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.open(0, ZKTranscriptColumnText));
        QVERIFY(textEdit);
        // Clicking the underline button before typing makes all the following characters
        // underlined.
        if (underlined)
            QTest::mouseClick(textEdit->formatBar()->findChild<QToolButton *>(QStringLiteral("toolButton")),
                              Qt::LeftButton);
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            QTest::keySequence(textEdit, QKeySequence::Paste);
        } else {
            QTest::keyClicks(textEdit, typed);
        }
        // Moving the current index to another cell commits the Text editor and closes it. The
        // stored text must then be non-empty.
        f.view->setCurrentIndex(f.cell(0, ZKTranscriptColumnSpeaker));
        QVERIFY(!f.delegate.currentEditor());
        QVERIFY(!utterance->text().isEmpty());

        textEdit = qobject_cast<ZKPlainTextEdit *>(f.open(0, ZKTranscriptColumnText));
        QVERIFY(textEdit);
        QString reopened;
        bool allUnderlined = true;
        // The reopened editor is read back character by character. Each character must match what
        // was typed and, where required, be underlined.
        for (const RichTextChar &record : documentToCharList(textEdit->document(), textEdit->textCursor())) {
            reopened += record.character;
            allUnderlined = allUnderlined && isUnderlinedFormat(record.format);
        }
        QCOMPARE(reopened, typed);
        if (underlined)
            QVERIFY(allUnderlined);
        // The stored text is the document's simple HTML without soft breaks, so reopening must
        // produce the same stored form again.
        QCOMPARE(documentToSimpleHtml(textEdit->document(), SoftBreaks::Skip, SimpleHtmlMode::Automatic),
                 utterance->text());
    }

    // The format bar's buttons take no focus: a click neither commits nor
    // closes the text editor.
    void formatBarClickKeepsTheEditor()
    {
        Fixture f(1);
        Utterance *utterance = addUtterance(f.mine, "u", 1, 2, QStringLiteral("ab"));
        auto *textEdit = qobject_cast<ZKPlainTextEdit *>(f.open(0, ZKTranscriptColumnText));
        QVERIFY(textEdit);
        QVERIFY(textEdit->formatBar()->isVisible());
        // The format bar sits directly above the editor, with the bar's bottom edge one pixel
        // above the editor's top.
        QCOMPARE(textEdit->formatBar()->geometry().bottom() + 1, textEdit->geometry().top());
        QTest::mouseClick(textEdit->formatBar()->findChild<QToolButton *>(QStringLiteral("toolButton_2")),
                          Qt::LeftButton);
        // The second click lands on the bar itself at (115, 15). Together the two clicks leave
        // U+2191 after "ab" without moving focus away from the editor.
        QTest::mouseClick(textEdit->formatBar(), Qt::LeftButton, Qt::NoModifier, QPoint(115, 15));
        QCoreApplication::processEvents();
        QCOMPARE(f.delegate.currentEditor(), textEdit);
        QVERIFY(f.view->isEditing());
        QCOMPARE(QApplication::focusWidget(), textEdit);
        QCOMPARE(utterance->text(), QStringLiteral("ab"));
        QTest::keyClicks(textEdit, QStringLiteral("c"));
        QCOMPARE(textEdit->toPlainText(), QString(QStringLiteral("ab\u2191c")));
        // Closing the editor hides its bar with it.
        QPointer<CATextFormatWidget> bar = textEdit->formatBar();
        // Changing the current cell closes the editor, which hides the bar or deletes it. The
        // edited text is stored, and the bar is eventually deleted.
        f.view->setCurrentIndex(f.cell(0, ZKTranscriptColumnSpeaker));
        QVERIFY(!f.delegate.currentEditor());
        QVERIFY(!bar || !bar->isVisible());
        QCOMPARE(utterance->text(), QString(QStringLiteral("ab\u2191c")));
        QTRY_VERIFY(bar.isNull());
    }

    void colourBars_data()
    {
        // Each setup is a comma-separated list of parts, parsed in `colourBars`. The utterance
        // being tested spans 10 to 20 s.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("colours");

        QTest::newRow("red and blue in found order") << "red 15 30, blue 5 12" << QStringList{"#ff0000", "#0000ff"};
        QTest::newRow("second red adds none") << "red 15 30, blue 5 12, red 11 13"
                                              << QStringList{"#ff0000", "#0000ff"};
        // Red from 20 only touches the utterance's end and blue ends exactly at its start, so
        // segments that merely meet the utterance add no colour.
        QTest::newRow("no overlap") << "red 20 30, blue 1 10" << QStringList{};
        // An open red segment from 18 counts up to the play position 25, which overlaps 10 to 20.
        // From 5 to a position of 8 it ends before the utterance. With the position at 15 before
        // its start of 30, it covers nothing.
        QTest::newRow("recording up to the position") << "open red 18, position 25" << QStringList{"#ff0000"};
        QTest::newRow("recording before the utterance") << "open red 5, position 8" << QStringList{};
        QTest::newRow("recording back from the position") << "open red 30, position 15" << QStringList{};
        QTest::newRow("other user's segment") << "bob red 12 14" << QStringList{"#ff0000"};
        // A blind user's own timeline hides Bob's segments, so only the user's own blue segment is
        // left.
        QTest::newRow("blind hides other users") << "blind, bob red 12 14, blue 12 14" << QStringList{"#0000ff"};
        QTest::newRow("hidden segment") << "hidden red 12 14, blue 12 14" << QStringList{"#0000ff"};
        // Segments of the label with id "DrawingLblId" never produce a bar.
        QTest::newRow("drawing label never") << "drawing 12 14" << QStringList{};
    }

    void colourBars()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, colours);
        Fixture f;
        // Both timelines get the same three labels, so "bob" parts can use the same label ids as
        // the user's own.
        for (Timeline *timeline : {f.mine, f.bobs}) {
            addLabel(timeline, "a-red", Qt::red);
            addLabel(timeline, "b-blue", Qt::blue);
            addLabel(timeline, "DrawingLblId", Qt::green);
        }
        addUtterance(f.mine, "u", 10, 20, QStringLiteral("text"));
        // Each part is one of: "blind"; "position P"; or an optional "bob", then an optional
        // "open", then an optional "hidden", then a colour word and start and end times. An open
        // segment has no end word.
        for (QString part : setup.split(QStringLiteral(", "))) {
            QStringList words = part.split(u' ');
            Timeline *timeline = f.mine;
            bool open = false;
            bool hidden = false;
            if (words.first() == QLatin1String("blind")) {
                f.mine->setBlind(true);
                continue;
            }
            if (words.first() == QLatin1String("position")) {
                f.project.state()->setCurrentPos(words.at(1).toDouble(), false);
                continue;
            }
            if (words.first() == QLatin1String("bob")) {
                timeline = f.bobs;
                words.removeFirst();
            }
            if (words.first() == QLatin1String("open")) {
                open = true;
                words.removeFirst();
            }
            if (words.first() == QLatin1String("hidden")) {
                hidden = true;
                words.removeFirst();
            }
            const char *labelId = words.first() == QLatin1String("red")    ? "a-red"
                                  : words.first() == QLatin1String("blue") ? "b-blue"
                                                                           : "DrawingLblId";
            // An open segment gets the largest `int` as its end.
            Segment *segment = addSegment(timeline->label(Id(labelId)), words.at(1).toDouble(),
                                          open ? 2147483647.0 : words.at(2).toDouble());
            // Hiding is always applied on the user's own timeline, even for a segment on Bob's.
            if (hidden)
                f.mine->hideSegment(segment->id());
        }
        QCOMPARE(f.model.rowCount(), 1);
        QStringList found;
        // Colours are listed in the order they were found, and repeated colours are not listed
        // again.
        for (const QColor &colour : f.delegate.colourBars(0))
            found << colour.name();
        QCOMPARE(found, colours);

        // The painted bars: 50 by 4 pixels along the bottom of the Text cell.
        f.view->resizeColumnsToContents();
        f.view->setColumnWidth(int(f.model.visibleColumns().indexOf(ZKTranscriptColumnText)), 200);
        const QRect cell = f.view->visualRect(f.cell(0, ZKTranscriptColumnText));
        const QImage image = f.view->viewport()->grab().toImage();
        // Each of three 50-pixel slots is sampled at two corners: its top-left corner 3 pixels
        // above the bottom, and its bottom-right corner. A slot with no expected colour may show
        // anything except red or blue.
        for (int j = 0; j < 3; ++j) {
            const QColor expected = j < colours.size() ? QColor(colours.at(j)) : QColor();
            for (const QPoint &point : {QPoint(cell.left() + j * 50, cell.bottom() - 3),
                                        QPoint(cell.left() + j * 50 + 49, cell.bottom())}) {
                const QColor painted = image.pixelColor(point);
                if (expected.isValid())
                    QCOMPARE(painted.name(), expected.name());
                else
                    QVERIFY2(painted != QColor(Qt::red) && painted != QColor(Qt::blue), qPrintable(painted.name()));
            }
        }
        // Above the bars the cell keeps its own background; its text ends above them.
        const QColor above = image.pixelColor(cell.left() + 25, cell.bottom() - 4);
        QVERIFY(above != QColor(Qt::red) && above != QColor(Qt::blue));
        QTextDocument measured;
        measured.setDefaultFont(f.delegate.font());
        measured.setPlainText(QStringLiteral("text"));
        // The cell must be at least as tall as the plain text "text" laid out in the delegate's
        // font, allowing one pixel of rounding.
        QVERIFY(cell.height() >= measured.size().height() - 1);
    }

    void textCellsArePaintedFromTheForm()
    {
        Fixture f;
        addUtterance(f.mine, "u", 1, 2, QStringLiteral("<body><b>WWWW</b>  ll</body>"));
        addUtterance(f.mine, "v", 3, 4, QStringLiteral("WWWW  ll"));
        f.view->setColumnWidth(int(f.model.visibleColumns().indexOf(ZKTranscriptColumnText)), 300);
        const QImage image = f.view->viewport()->grab().toImage();
        // The bold row is darker than the plain one.
        auto ink = [&](int row) {
            const QRect cell = f.view->visualRect(f.cell(row, ZKTranscriptColumnText));
            qint64 sum = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    sum += 255 - qGray(image.pixel(x, y));
            return sum;
        };
        QVERIFY2(ink(0) > ink(1) * 11 / 10, qPrintable(QStringLiteral("%1 %2").arg(ink(0)).arg(ink(1))));
    }

    // A plain `QSpinBox` passes an F5 key it does not use on to its parent. `ZKSpinBox` and
    // `ZKComboBox` must not, so the parent's count stays at 1.
    void smallEditorsKeepKeysFromTheirParent()
    {
        struct Recorder : QWidget
        {
            int keys = 0;
            void keyPressEvent(QKeyEvent *) override { ++keys; }
        };
        Recorder parent;
        auto *spinBox = new ZKSpinBox(&parent);
        auto *combo = new ZKComboBox(&parent);
        QSpinBox plainSpinBox(&parent);
        QTest::keyClick(&plainSpinBox, Qt::Key_F5);
        QCOMPARE(parent.keys, 1);
        QTest::keyClick(spinBox, Qt::Key_F5);
        QTest::keyClick(combo, Qt::Key_F5);
        QCOMPARE(parent.keys, 1);
        QCOMPARE(combo->keyboardModifierMask(), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }
};

QTEST_MAIN(TestZKTranscriptDelegate)
#include "tst_zktranscriptdelegate.moc"
