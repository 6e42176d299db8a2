/*
 * Paints the cells of the transcript table and makes, fills, places and reads back their editors,
 * choosing each by the field the model gives for the cell's column. createEditor records the
 * editor's parent, the editor itself and whether one was made, in mutable members that
 * updateEditorGeometry, destroyEditor, updateEditHeight and eventFilter read later. setEditorData
 * and setModelData move the EditRole value between model and editor, and eventFilter turns Return,
 * Enter and, in the text editor, Tab into shouldMoveEditFocus(1). Only the Text column is painted
 * here, as a laid-out document with colour bars from colourBars beneath it; every other column
 * uses the base painting.
 */
#include "zktranscriptdelegate.h"

#include "zkcombobox.h"
#include "zklabel.h"
#include "zkplaintextedit.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zkspinbox.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptmodel.h"
#include "zkutterancetext.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTime>
#include <QTimer>

namespace {

// Used both to parse the model's start text and to write it back, so a start must round-trip
// through QTime, which only holds 00:00:00.000 to 23:59:59.999.
const QString timeFormat = QStringLiteral("hh:mm:ss.zzz");
// Pixels the speaker combo box reaches beyond the right edge of its cell.
constexpr int comboExtraWidth = 20;
// Pixels added to the text's bounding height in updateEditHeight.
constexpr int editHeightExtra = 10;

} // namespace

ZKTranscriptDelegate::ZKTranscriptDelegate(QObject *parent) : QItemDelegate(parent) {}

ZKTranscriptDelegate::~ZKTranscriptDelegate() = default;

int ZKTranscriptDelegate::columnId(const QModelIndex &index) const
{
    // Without a model every cell gets -1, which falls to the default cases: no editor, no data
    // moved, base painting.
    return m_model ? m_model->columnField(index.column()) : -1;
}

QWidget *ZKTranscriptDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    Q_UNUSED(option)
    m_editorParent = parent;
    // Reset here so that a column without an editor leaves it false, and eventFilter then leaves
    // keys and focus alone.
    m_editorMade = false;
    QWidget *editor = nullptr;
    switch (columnId(index)) {
    case ZKTranscriptColumnSpeaker: {
        auto *combo = new ZKComboBox(parent);
        combo->setFont(m_font);
        combo->setEditable(true);
        combo->lineEdit()->setFont(m_font);
        combo->setAutoFillBackground(true);
        // Without a project the list starts empty; setEditorData still adds the row's own speaker.
        if (m_timelines)
            combo->addItems(m_timelines->speakers({}, {}));
        editor = combo;
        break;
    }
    case ZKTranscriptColumnStart: {
        // A start of 24 hours or more has no place in the time editor; writing
        // its 00:00:00.000 back would move the utterance to the beginning.
        if (!QTime::fromString(index.data(Qt::EditRole).toString(), timeFormat).isValid())
            break;
        auto *timeEdit = new QDateTimeEdit(parent);
        timeEdit->setDisplayFormat(timeFormat);
        timeEdit->setAutoFillBackground(true);
        editor = timeEdit;
        break;
    }
    case ZKTranscriptColumnDuration: {
        auto *spinBox = new ZKSpinBox(parent);
        spinBox->setAutoFillBackground(true);
        spinBox->setSuffix(tr("s"));
        // Whole seconds only; setEditorData drops any fraction of the stored duration.
        spinBox->setRange(0, 1000);
        spinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        editor = spinBox;
        break;
    }
    case ZKTranscriptColumnText: {
        // On the top-level window, so that it can grow beyond its cell and the table.
        auto *textEdit = new ZKPlainTextEdit(parent ? parent->window() : nullptr);
        textEdit->setFrameStyle(QFrame::WinPanel);
        const bool fixedWidth = m_displayMode == ZKTranscriptModel::FixedWidthDisplayMode;
        textEdit->setFormatBarEnabled(fixedWidth);
        if (fixedWidth) {
            textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
            textEdit->setMaxLineWidth(m_maxTextWidth);
        } else {
            // No line limit when the display mode is not fixed width.
            textEdit->setMaxLineWidth(2147483647);
        }
        // Deferred to the event loop, so the height is fitted after setEditorData has put the text
        // in.
        QTimer::singleShot(0, textEdit, &ZKPlainTextEdit::resizeHeightToFit);
        editor = textEdit;
        break;
    }
    default:
        break;
    }
    // eventFilter acts only while this is true; a column without an editor, or a start it refused,
    // leaves it false.
    m_editorMade = editor != nullptr;
    m_currentEditor = editor;
    return editor;
}

void ZKTranscriptDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    switch (columnId(index)) {
    case ZKTranscriptColumnSpeaker:
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const QString speaker = value.toString();
            // Matched exactly and case-sensitively; a speaker not in the list is added, so the
            // current text is always the row's value.
            int item = combo->findText(speaker, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (item < 0) {
                combo->addItem(speaker);
                item = combo->findText(speaker, Qt::MatchExactly | Qt::MatchCaseSensitive);
            }
            combo->setCurrentIndex(item);
        }
        break;
    case ZKTranscriptColumnStart:
        if (auto *timeEdit = qobject_cast<QDateTimeEdit *>(editor))
            timeEdit->setTime(QTime::fromString(value.toString(), timeFormat));
        break;
    case ZKTranscriptColumnDuration:
        if (auto *spinBox = qobject_cast<QSpinBox *>(editor)) {
            static const QRegularExpression notNumber(QStringLiteral("[^0-9\\.]"));
            // Everything but digits and dots is removed first, e.g. "12.7 s" gives "12.7", then
            // 12.7, then 12.
            spinBox->setValue(int(value.toString().remove(notNumber).toDouble()));
        }
        break;
    case ZKTranscriptColumnText:
        if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(editor)) {
            textEdit->setTextInteractionFlags(textEdit->textInteractionFlags() | Qt::TextSelectableByKeyboard);
            // Cleared and given the delegate's font before the rich text is loaded into it.
            textEdit->clear();
            textEdit->setFont(m_font);
            textEdit->setRichText(value.toString());
        }
        break;
    default:
        break;
    }
}

void ZKTranscriptDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!model)
        return;
    switch (columnId(index)) {
    case ZKTranscriptColumnSpeaker:
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        break;
    case ZKTranscriptColumnStart:
        if (auto *timeEdit = qobject_cast<QDateTimeEdit *>(editor))
            model->setData(index, timeEdit->time().toString(timeFormat), Qt::EditRole);
        break;
    case ZKTranscriptColumnDuration:
        if (auto *spinBox = qobject_cast<QSpinBox *>(editor))
            model->setData(index, spinBox->value() > 0 ? QVariant(spinBox->value()) : QVariant(), Qt::EditRole);
        break;
    case ZKTranscriptColumnText:
        if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(editor))
            model->setData(index,
                           documentToSimpleHtml(textEdit->document(), SoftBreaks::Skip, SimpleHtmlMode::Automatic),
                           Qt::EditRole);
        break;
    default:
        // An editor of another kind carries no value for this column.
        break;
    }
}

void ZKTranscriptDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    if (!editor)
        return;
    // The editor still lives in the parent it was made in: the combo is centred vertically on the
    // cell and made comboExtraWidth wider, the others get the base geometry.
    if (editor->parentWidget() == m_editorParent || !m_editorParent) {
        if (qobject_cast<QComboBox *>(editor)) {
            const int height = editor->sizeHint().height();
            const QRect cell = option.rect;
            editor->setGeometry(cell.left(), cell.center().y() - height / 2, cell.width() + comboExtraWidth, height);
        } else {
            QItemDelegate::updateEditorGeometry(editor, option, index);
            // A cell fitted to its text is narrower than the editor with its
            // buttons: the editor reaches into the next cell rather than cut
            // its text.
            const int width = editor->sizeHint().width();
            if (editor->width() < width)
                editor->resize(width, editor->height());
        }
        return;
    }
    // Otherwise the editor is the text editor on the top-level window: the cell's corner is mapped
    // from the recorded viewport into the window, and its width is cut at the viewport's right
    // edge. Example: viewport 400 wide, cell left 300 and width 200 (right 499) gives width 400 -
    // 300 + 1 = 101.
    QWidget *viewport = m_editorParent;
    const QRect cell = option.rect;
    editor->move(viewport->mapTo(editor->parentWidget(), cell.topLeft()));
    int width = cell.width();
    if (cell.right() > viewport->width())
        width = viewport->width() - cell.left() + 1;
    editor->setFixedWidth(width);
    if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(editor)) {
        // At least the cell's height, so the editor covers its row even with little text.
        textEdit->setMinimumFitHeight(cell.height());
        QTimer::singleShot(0, textEdit, &ZKPlainTextEdit::resizeHeightToFit);
    }
}

void ZKTranscriptDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // The view deletes the editor later; it is closed from now on.
    if (editor == m_currentEditor)
        m_currentEditor = nullptr;
    QItemDelegate::destroyEditor(editor, index);
}

QSize ZKTranscriptDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // No size of its own; the view's row heights come from the base delegate.
    return QItemDelegate::sizeHint(option, index);
}

void ZKTranscriptDelegate::updateEditHeight()
{
    // Only a plain-text editor has its height set; with no open editor or another kind nothing
    // changes.
    auto *textEdit = qobject_cast<QPlainTextEdit *>(m_currentEditor.data());
    if (!textEdit)
        return;
    const QRect bounds =
        QFontMetrics(textEdit->font()).boundingRect(textEdit->rect(), Qt::TextWordWrap, textEdit->toPlainText());
    textEdit->setFixedHeight(bounds.height() + editHeightExtra);
    textEdit->verticalScrollBar()->setValue(0);
}

bool ZKTranscriptDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (!object || !event)
        return false;
    // While an editor is made, the focus-in event is consumed for every watched object, and a text
    // editor additionally gets its cursor at the end of its text.
    if (event->type() == QEvent::FocusIn && m_editorMade) {
        if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(object))
            textEdit->moveCursor(QTextCursor::End);
        return true;
    }
    if (event->type() == QEvent::KeyPress && m_editorMade && object == m_currentEditor) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // The keypad flag is masked off, so keypad Enter with Shift counts the same as Return with
        // Shift.
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
        const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (auto *textEdit = qobject_cast<ZKPlainTextEdit *>(object)) {
            // The height is fitted after the key has changed the text.
            QTimer::singleShot(0, textEdit, &ZKPlainTextEdit::resizeHeightToFit);
            // Return, Enter and Tab move the focus unless the modifiers are exactly Shift; with
            // Shift alone they pass on to the base filter.
            if ((isReturn || key == Qt::Key_Tab) && modifiers != Qt::ShiftModifier) {
                emit shouldMoveEditFocus(1);
                return true;
            }
        } else if (isReturn) {
            emit shouldMoveEditFocus(1);
            return true;
        }
    }
    return QItemDelegate::eventFilter(object, event);
}

QList<QColor> ZKTranscriptDelegate::colourBars(int row) const
{
    QList<QColor> colours;
    // Rows outside the model, or a missing project or model, get no bars.
    if (!m_timelines || !m_model || row < 0 || row >= m_model->rows().size())
        return colours;
    const ZKTranscriptRow &transcriptRow = m_model->rows().at(row);
    const ZKProject::Timeline *own = m_timelines->currentUserTimeline();
    if (!transcriptRow.hasStart() || !own)
        return colours;

    // Segments of all the users' timelines within the row's range are gathered; the set drops a
    // segment found twice but keeps the order of first finding.
    QList<ZKProject::Segment *> segments;
    QSet<const ZKProject::Segment *> seen;
    for (const ZKProject::Id &timelineId : m_timelines->timelineIdsOfUsers({})) {
        const ZKProject::Timeline *timeline = m_timelines->timeline(timelineId);
        if (!timeline)
            continue;
        for (ZKProject::Segment *segment : timeline->segmentsInRange(transcriptRow.start, transcriptRow.end)) {
            if (!seen.contains(segment)) {
                seen.insert(segment);
                segments << segment;
            }
        }
    }

    const ZKProject::State *state = m_timelines->state();
    // Without a project state the position is taken as 0.
    const double position = state ? state->currentPos() : 0.0;
    for (const ZKProject::Segment *segment : std::as_const(segments)) {
        // On a blind own timeline only its own segments give colours.
        if (own->isBlind() && segment->timeline() != own)
            continue;
        if (!segment->isClosed()) {
            // A segment being recorded runs up to the playback position.
            const double from = qMin(segment->start(), position);
            const double to = qMax(segment->start(), position);
            if (!(from < transcriptRow.end && transcriptRow.start < to))
                continue;
        }
        if (own->isSegmentHidden(segment->id()))
            continue;
        // Hidden state and label are looked up on the current user's timeline, even for segments
        // of other timelines; a label it lacks, or a drawing label, gives no bar.
        const ZKProject::Label *label = own->label(segment->labelId());
        if (!label || label->isDrawingLabel())
            continue;
        // Each colour appears once, even when several labels share it.
        if (!colours.contains(label->color()))
            colours << label->color();
    }
    return colours;
}

void ZKTranscriptDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = columnId(index);
    if (column != ZKTranscriptColumnText) {
        QItemDelegate::paint(painter, option, index);
        return;
    }

    // A fresh document per paint, laid out in the delegate's font rather than the view's.
    QTextDocument document;
    document.setDefaultFont(m_font);
    loadUtteranceText(&document, index.data(Qt::DisplayRole).toString());
    QAbstractTextDocumentLayout::PaintContext context;
    // Selected cells get the highlight background and highlighted text colour.
    if (option.state & QStyle::State_Selected) {
        context.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    }
    // The page is as wide as the cell and practically unbounded in height, so the text wraps only
    // at the cell's width.
    document.setPageSize(QSizeF(option.rect.width(), 2147483647.0));
    painter->save();
    // Clipped to the cell, so a text taller than its row does not spill into the next.
    painter->setClipRect(option.rect);
    painter->translate(option.rect.topLeft());
    document.documentLayout()->draw(painter, context);
    painter->restore();

    // Bars sit side by side from the cell's left edge, e.g. the third starts colourBarWidth * 2 =
    // 100 pixels in.
    const QList<QColor> colours = colourBars(index.row());
    for (qsizetype j = 0; j < colours.size(); ++j) {
        // The last four pixel rows of the cell, its bottom margin.
        const QRect bar(option.rect.left() + int(j) * colourBarWidth,
                        option.rect.top() + option.rect.height() - colourBarHeight, colourBarWidth, colourBarHeight);
        painter->fillRect(bar, colours.at(j));
    }
}
