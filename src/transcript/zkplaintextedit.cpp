#include "zkplaintextedit.h"

#include "catextformatwidget.h"
#include "zkutterancetext.h"

#include <QAbstractUndoItem>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

#include <cmath>

namespace {

// The last entry of each edit step on the document's undo stack. It changes
// nothing; it only keeps the framework from merging the next typed character
// into the step before it (it merges an insertion into a preceding step that
// ends with an adjacent insertion).
class EditStepEnd : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

bool sameCharacter(const RichTextChar &a, const RichTextChar &b)
{
    return a.character == b.character && a.format == b.format;
}

} // namespace

ZKPlainTextEdit::ZKPlainTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    m_formatBar = new CATextFormatWidget(parent);
    m_formatBar->setAutoFillBackground(true);
    m_formatBar->setFocusPolicy(Qt::NoFocus);
    m_formatBar->setGeometry(0, 0, 120, 30);
    m_formatBar->hide();
    connect(m_formatBar, &CATextFormatWidget::underline, this, &ZKPlainTextEdit::onUnderlineToggled);
    connect(m_formatBar, &CATextFormatWidget::insertCharacter, this, &ZKPlainTextEdit::insertCharacter);
    connect(this, &QPlainTextEdit::selectionChanged, this, &ZKPlainTextEdit::onSelectionChanged);
    connect(this, &QPlainTextEdit::textChanged, this, &ZKPlainTextEdit::onTextChanged);
}

ZKPlainTextEdit::~ZKPlainTextEdit()
{
    // The bar is a child of our parent, not of the editor: it goes with us.
    delete m_formatBar;
}

void ZKPlainTextEdit::setRichText(const QString &text)
{
    loadUtteranceText(document(), text);
    rewrap(nullptr);
    // Neither the loading nor its wrapping is a step the user can undo.
    document()->clearUndoRedoStacks();
}

void ZKPlainTextEdit::setFormatBarEnabled(bool enabled)
{
    m_formatBarEnabled = enabled;
    if (m_formatBar)
        m_formatBar->setVisible(enabled);
}

bool ZKPlainTextEdit::isWrappedAs(const RichTextCharList &wrapped) const
{
    const QString text = document()->toRawText();
    if (text.size() != wrapped.size())
        return false;
    QTextCursor probe(document());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const RichTextChar &record = wrapped.at(i);
        if (text.at(i) != record.character)
            return false;
        if (record.character == QChar::LineSeparator) {
            probe.setPosition(int(i) + 1);
            if (isSoftBreak(record.character, probe.charFormat()) != isSoftBreak(record.character, record.format))
                return false;
        }
    }
    return true;
}

void ZKPlainTextEdit::onTextChanged()
{
    m_textChanged = true;
    // Inside an edit of our own the re-wrap follows when the framework has
    // returned. A change from elsewhere is re-wrapped as soon as the event
    // loop is free, never while the framework is still at work on it.
    if (m_editDepth > 0 || m_rewrapQueued)
        return;
    m_rewrapQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rewrapQueued = false;
            if (m_textChanged && m_editDepth == 0)
                rewrap(nullptr);
        },
        Qt::QueuedConnection);
}

template<typename Edit>
void ZKPlainTextEdit::editAsOneStep(Edit edit)
{
    if (m_editDepth > 0) {
        // Part of an edit that is one step already.
        edit();
        return;
    }
    // A change from elsewhere still waiting for its re-wrap gets it first.
    if (m_textChanged)
        rewrap(nullptr);

    EditStart start;
    start.undoCommands = document()->availableUndoSteps();
    const QMetaObject::Connection counter =
        connect(document(), &QTextDocument::undoCommandAdded, this, [&start] { ++start.stepsAdded; });
    ++m_editDepth;
    edit();
    --m_editDepth;
    disconnect(counter);
    if (m_textChanged)
        rewrap(&start);
}

void ZKPlainTextEdit::rewrap(const EditStart *start)
{
    m_textChanged = false;
    const QSignalBlocker blocker(this);
    QTextDocument *document = this->document();
    QTextCursor cursor = textCursor();
    const RichTextCharList wrapped = wrapCharList(documentToCharList(document, cursor), m_maxLineWidth);
    qsizetype position = wrapped.size();
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
        if (wrapped.at(i).atCursor) {
            position = i;
            break;
        }
    }

    // The framework's own undo steps of the edit are taken back, and the
    // edited text goes in again with its soft breaks as one step of ours. When
    // they cannot be told apart from what came before (an edit that the
    // framework merged into an earlier step), the re-wrap joins the last step.
    const int added = start ? document->availableUndoSteps() - start->undoCommands : 0;
    const bool fold = start && start->stepsAdded > 0 && added > 0;
    if (fold) {
        for (int i = 0; i < added && document->availableUndoSteps() > start->undoCommands; ++i)
            document->undo();
    } else if (isWrappedAs(wrapped)) {
        // Wrapped already (an undo, a redo): no step is added, so what can be
        // redone stays.
        return;
    }

    QTextCursor writer(document);
    if (fold)
        writer.beginEditBlock();
    else
        writer.joinPreviousEditBlock();
    if (replaceChangedRun(wrapped, writer))
        document->appendUndoItem(new EditStepEnd);
    writer.endEditBlock();

    cursor = QTextCursor(document);
    cursor.setPosition(int(position));
    setTextCursor(cursor);
}

bool ZKPlainTextEdit::replaceChangedRun(const RichTextCharList &characters, QTextCursor &cursor)
{
    const RichTextCharList current = documentCharacters(document());
    const qsizetype shorter = qMin(current.size(), characters.size());
    qsizetype head = 0;
    while (head < shorter && sameCharacter(current.at(head), characters.at(head)))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head
           && sameCharacter(current.at(current.size() - 1 - tail), characters.at(characters.size() - 1 - tail)))
        ++tail;
    if (head == current.size() && head == characters.size())
        return false;

    cursor.setPosition(int(head));
    cursor.setPosition(int(current.size() - tail), QTextCursor::KeepAnchor);
    if (head == characters.size() - tail) {
        cursor.removeSelectedText();
        return true;
    }
    insertCharacterRuns(characters, head, characters.size() - tail, cursor);
    return true;
}

void ZKPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        // A change still waiting for its re-wrap becomes a step first.
        if (m_textChanged && m_editDepth == 0)
            rewrap(nullptr);
        // Each edit and its re-wrap are one step.
        const QSignalBlocker blocker(this);
        if (event->matches(QKeySequence::Undo))
            undo();
        else
            redo();
        event->accept();
        return;
    }

    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ShiftModifier) {
        editAsOneStep([this] { insertPlainText(QStringLiteral("\n")); });
        resizeHeightToFit();
        event->accept();
        return;
    }
    // The framework handles the key on a document with no edit block open, so
    // that it finds every block laid out; the re-wrap follows when it has
    // returned, as one undo step with the edit.
    editAsOneStep([this, event, key] {
        QTextCursor cursor = textCursor();
        if (key == Qt::Key_Backspace && !cursor.hasSelection() && cursor.position() > 0
            && document()->characterAt(cursor.position() - 1) == QChar(QChar::LineSeparator)
            && isSoftBreak(QChar(QChar::LineSeparator), cursor.charFormat())) {
            // A soft break goes together with the character before it. A line
            // break of the stored text is a character of its own.
            {
                const QSignalBlocker blocker(this);
                cursor.deletePreviousChar();
            }
            m_textChanged = true;
        }
        QPlainTextEdit::keyPressEvent(event);
    });
}

void ZKPlainTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    editAsOneStep([this, event] { QPlainTextEdit::inputMethodEvent(event); });
}

void ZKPlainTextEdit::dropEvent(QDropEvent *event)
{
    editAsOneStep([this, event] { QPlainTextEdit::dropEvent(event); });
}

void ZKPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Pasting and dropping are one step too.
    editAsOneStep([this, source] { QPlainTextEdit::insertFromMimeData(source); });
}

void ZKPlainTextEdit::onUnderlineToggled(bool on)
{
    const QSignalBlocker blocker(this);
    // Merged, so a selection keeps its other formats.
    QTextCharFormat format;
    format.setFontUnderline(on);
    mergeCurrentCharFormat(format);
}

void ZKPlainTextEdit::insertCharacter(QChar character)
{
    editAsOneStep([this, character] { insertPlainText(QString(character)); });
}

void ZKPlainTextEdit::onSelectionChanged()
{
    if (!m_formatBar)
        return;
    const QTextCursor selection = textCursor();
    bool underlined = false;
    QTextCursor probe(document());
    // The format of character p is what a cursor just after it reports.
    for (int p = selection.selectionStart(); p < selection.selectionEnd() && !underlined; ++p) {
        probe.setPosition(p + 1);
        underlined = isUnderlinedFormat(probe.charFormat());
    }
    m_formatBar->setUnderlineChecked(underlined);
}

void ZKPlainTextEdit::resizeHeightToFit()
{
    // The bottom of the last block: the plain-text layout gives each block's
    // rectangle from 0, so the heights of all blocks add up to it.
    qreal bottom = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        bottom += blockBoundingRect(block).height();
    // The frame takes its width from the height too.
    int height = int(std::round(bottom) + 2 * document()->documentMargin()) + 2 * frameWidth();
    if (horizontalScrollBar()->isVisible())
        height += horizontalScrollBar()->height();
    setFixedHeight(qMax(height, m_minimumFitHeight));
    verticalScrollBar()->setValue(0);
}

void ZKPlainTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.fillRect(cursorRect(), Qt::black);
}

void ZKPlainTextEdit::moveEvent(QMoveEvent *event)
{
    if (m_formatBarEnabled && m_formatBar) {
        m_formatBar->move(mapToParent(QPoint(0, -m_formatBar->height())));
        m_formatBar->setWindowOpacity(0.95);
        m_formatBar->show();
    }
    QPlainTextEdit::moveEvent(event);
}

void ZKPlainTextEdit::hideEvent(QHideEvent *event)
{
    if (m_formatBar)
        m_formatBar->hide();
    QPlainTextEdit::hideEvent(event);
}

void ZKPlainTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton) {
        QMenu *menu = createStandardContextMenu();
        // What the menu changes (cut, paste, delete) is one step with its re-wrap.
        editAsOneStep([menu, event] { menu->exec(event->globalPosition().toPoint()); });
        delete menu;
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}
