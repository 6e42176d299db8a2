#include "zkplaintextedit.h"

#include "catextformatwidget.h"
#include "zkutterancetext.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

#include <cmath>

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
    onTextChanged();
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
    const QSignalBlocker blocker(this);
    QTextCursor cursor = textCursor();
    const RichTextCharList wrapped = wrapCharList(documentToCharList(document(), cursor), m_maxLineWidth);
    // Text that is wrapped already stays as it is: no step is added to undo
    // (an undo from the context menu keeps what can be redone).
    if (isWrappedAs(wrapped))
        return;
    // The re-wrap joins the edit block of the change it follows, so that one
    // undo step takes back both.
    cursor.joinPreviousEditBlock();
    writeCharList(wrapped, cursor);
    cursor.endEditBlock();
    qsizetype position = wrapped.size();
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
        if (wrapped.at(i).atCursor) {
            position = i;
            break;
        }
    }
    cursor.setPosition(int(position));
    setTextCursor(cursor);
}

void ZKPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        // Each edit and its re-wrap are one step.
        const QSignalBlocker blocker(this);
        undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        const QSignalBlocker blocker(this);
        redo();
        event->accept();
        return;
    }

    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QTextCursor cursor = textCursor();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ShiftModifier) {
        cursor.beginEditBlock();
        insertPlainText(QStringLiteral("\n"));
        cursor.endEditBlock();
        resizeHeightToFit();
        event->accept();
        return;
    }
    // An edit made by a key is one edit block, which the re-wrap joins. Keys
    // that edit nothing open no block: an edit block, even an empty one, drops
    // what could be redone.
    const bool edits = !event->text().isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete;
    if (!edits) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    cursor.beginEditBlock();
    if (key == Qt::Key_Backspace && !cursor.hasSelection() && cursor.position() > 0
        && document()->characterAt(cursor.position() - 1) == QChar(QChar::LineSeparator)
        && isSoftBreak(QChar(QChar::LineSeparator), cursor.charFormat())) {
        // A soft break goes together with the character before it. A line
        // break of the stored text is a character of its own.
        const QSignalBlocker blocker(this);
        cursor.deletePreviousChar();
    }
    QPlainTextEdit::keyPressEvent(event);
    cursor.endEditBlock();
}

void ZKPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Pasting and dropping are one edit block too.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QPlainTextEdit::insertFromMimeData(source);
    cursor.endEditBlock();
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
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    insertPlainText(QString(character));
    cursor.endEditBlock();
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
        menu->exec(event->globalPosition().toPoint());
        delete menu;
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}
