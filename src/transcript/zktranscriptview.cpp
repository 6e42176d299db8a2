/*
 * Table view that owns a transcript model and delegate, wires them together and passes project,
 * display mode, width and font to both. Model resets are bracketed by beforeReset and afterReset,
 * which restore the current cell and then start a 1 ms single-shot timer. That timer resizes the
 * rows and turns painting back on after onSnapshotAboutToBeRestored turned it off. Width changes,
 * scrolling and header section changes refit the columns and stretch the last one to the viewport.
 * A click or Enter opens an editor unless the view is read-only, and paintEvent draws a red
 * playback marker.
 */
#include "zktranscriptview.h"

#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zktimelinegroup.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// After auto-fit, the Speaker column is never narrower than this.
constexpr int minimumSpeakerWidth = 80;
// Pixels kept free to the right when the last column is widened to fill the view.
constexpr int lastColumnSpare = 3;
// Delay before focus is taken back after an editor closes; regainFocus skips it if an editor is
// open by then.
constexpr int regainFocusDelayMs = 100;
// Row resizes run from a timer of this delay, so they happen after the current event has been
// handled.
constexpr int rowResizeDelayMs = 1;
// Rows whose top lies this far above the viewport or more count as out of sight.
constexpr int outOfSightAbove = -20;

} // namespace

ZKTranscriptView::ZKTranscriptView(QWidget *parent) : ZKTableView(parent)
{
    // The delegate reads rows through the same model instance that the view displays.
    m_delegate.setModel(&m_model);
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both timers are single-shot, and start() restarts a running one, so bursts of triggers lead
    // to one run.
    m_resizeUpdateTimer.setSingleShot(true);
    m_rowResizeTimer.setSingleShot(true);
    m_rowResizeTimer.setInterval(rowResizeDelayMs);

    connect(&m_model, &ZKTranscriptModel::utteranceTextChanged, this, &ZKTranscriptView::onUtteranceTextChanged);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ZKTranscriptView::beforeReset);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ZKTranscriptView::afterReset);
    // Queued, so the widths are fitted after the header has finished handling the new section
    // count.
    connect(horizontalHeader(), &QHeaderView::sectionCountChanged, this, &ZKTranscriptView::updateColumnWidths,
            Qt::QueuedConnection);
    connect(&m_delegate, &ZKTranscriptDelegate::shouldMoveEditFocus, this, &ZKTranscriptView::shouldMoveEditFocus);
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        connect(history, &ZKProjectHistory::snapshotAboutToBeRestored, this,
                &ZKTranscriptView::onSnapshotAboutToBeRestored);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKTranscriptView::onVerticalScroll);
    connect(&m_resizeUpdateTimer, &QTimer::timeout, this, &ZKTranscriptView::onResizeUpdateTimer);
    connect(&m_rowResizeTimer, &QTimer::timeout, this, &ZKTranscriptView::myResizeRows);
}

ZKTranscriptView::~ZKTranscriptView()
{
    // The text editor lives on the top-level window, not in the view: it must
    // not outlive the view.
    if (QWidget *editor = m_delegate.currentEditor()) {
        // The delegate's event filter is removed before the editor may be deleted, so events from
        // the dying editor do not reach the delegate.
        editor->removeEventFilter(&m_delegate);
        if (!isAncestorOf(editor))
            delete editor;
    }
}

void ZKTranscriptView::setProject(ZKProject::TimelineGroup *timelines)
{
    // Only one segmentsChanged connection is kept at a time.
    disconnect(m_segmentsConnection);
    m_timelines = timelines;
    if (timelines)
        m_segmentsConnection = connect(timelines, &ZKProject::TimelineGroup::segmentsChanged, this,
                                       &ZKTranscriptView::onSegmentsChanged);
    m_delegate.setProject(timelines);
    m_model.setProject(timelines);
}

void ZKTranscriptView::setDisplayMode(int mode)
{
    m_displayMode = mode;
    m_delegate.setDisplayMode(mode);
    m_model.setDisplayMode(mode);
    // Fixed-width mode uses a 10 pt Courier New for the cells, the vertical header and the
    // delegate; other modes use the application font.
    const QFont font = mode == ZKTranscriptModel::FixedWidthDisplayMode ? QFont(QStringLiteral("Courier New"), 10)
                                                                        : QApplication::font();
    setFont(font);
    verticalHeader()->setFont(font);
    m_delegate.setFont(font);
    repaint();
    // The model takes the view's font as set, and its reset rebuilds the rows in the new mode.
    m_model.setFont(this->font());
    m_model.reset();
}

void ZKTranscriptView::setMaxTextWidth(int characters)
{
    // Takes effect at the model's next rebuild, because the model only clears its rows here.
    m_delegate.setMaxTextWidth(characters);
    m_model.setMaxTextWidth(characters);
}

void ZKTranscriptView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Turning read-only on closes any open editor without committing it, and edit() refuses new
    // editors while the flag is set.
    if (readOnly) {
        if (QWidget *editor = m_delegate.currentEditor())
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool ZKTranscriptView::isEditing() const
{
    return m_delegate.currentEditor() != nullptr;
}

int ZKTranscriptView::rowOfUtterance(const QString &utteranceId) const
{
    return m_model.rowOfUtterance(utteranceId);
}

int ZKTranscriptView::columnPosition(int columnId) const
{
    return int(m_model.visibleColumns().indexOf(columnId));
}

QVector<ZKTranscriptRow> ZKTranscriptView::selectedTranscriptRows() const
{
    QVector<ZKTranscriptRow> result;
    QSet<int> taken;
    const QVector<ZKTranscriptRow> &rows = m_model.rows();
    // With row selection there is one index per column, so rows are de-duplicated. Rows beyond the
    // model's current list are skipped.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        const int row = index.row();
        if (row < 0 || row >= rows.size() || taken.contains(row))
            continue;
        taken.insert(row);
        result << rows.at(row);
    }
    return result;
}

bool ZKTranscriptView::isProjectBusy() const
{
    const ZKProject::State *state = m_timelines ? m_timelines->state() : nullptr;
    return state && state->isBusy();
}

int ZKTranscriptView::firstVisibleColumn() const
{
    const QHeaderView *header = horizontalHeader();
    // Walks the columns in visual order and returns the leftmost one that is shown, or 0 when all
    // are hidden.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void ZKTranscriptView::keyPressEvent(QKeyEvent *event)
{
    ZKTableView::keyPressEvent(event);
    const int key = event->key();
    // After the base handling, Return or Enter opens the editor of the current cell.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid())
        edit(currentIndex(), QAbstractItemView::AllEditTriggers, nullptr);
}

void ZKTranscriptView::mousePressEvent(QMouseEvent *event)
{
    ZKTableView::mousePressEvent(event);
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // Right clicks are reported even on empty space, with an invalid index.
        emit rightClicked(indexAt(position));
        return;
    }
    const Qt::KeyboardModifiers selecting =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // A plain left click opens the editor at once. Clicks with modifiers are left to the base
    // class for extended selection.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & selecting)) {
        const QModelIndex index = indexAt(position);
        if (index.isValid()) {
            setCurrentIndex(index);
            edit(index, QAbstractItemView::AllEditTriggers, nullptr);
        }
    }
}

bool ZKTranscriptView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (m_readOnly)
        return false;
    m_delegate.setFont(font());
    const bool result = ZKTableView::edit(index, trigger, event);
    // The cell is remembered even when no editor opened, so beforeReset can fall back to it if no
    // current index exists.
    if (index.isValid())
        m_editingIndex = index;
    return result;
}

void ZKTranscriptView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Cleared first: closing with a move to the next cell opens its editor.
    m_editingIndex = QModelIndex();
    ZKTableView::closeEditor(editor, hint);
    emit editorClosed();
    // Focus is taken back only after a delay, so an editor opened for the next cell keeps it;
    // regainFocus checks for that.
    if (hasFocus())
        QTimer::singleShot(regainFocusDelayMs, this, &ZKTranscriptView::regainFocus);
}

void ZKTranscriptView::regainFocus()
{
    if (!isEditing())
        setFocus(Qt::OtherFocusReason);
}

void ZKTranscriptView::commitEditedData()
{
    if (QWidget *editor = m_delegate.currentEditor()) {
        // Writes the open editor's value into the model before closing the editor.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void ZKTranscriptView::beforeReset()
{
    // The current index wins over the editing index. Only the row and column numbers are reapplied
    // after the reset, so the cursor keeps its position, not its utterance.
    if (currentIndex().isValid())
        m_savedCurrentIndex = currentIndex();
    else if (m_editingIndex.isValid())
        m_savedCurrentIndex = m_editingIndex;
}

void ZKTranscriptView::afterReset()
{
    // An empty saved index gives row -1 and therefore no current index.
    setCurrentIndex(m_model.index(m_savedCurrentIndex.row(), m_savedCurrentIndex.column()));
    m_savedCurrentIndex = QModelIndex();
    m_editingIndex = QModelIndex();
    // The timer's myResizeRows also turns painting back on after a snapshot restore.
    m_rowResizeTimer.start();
}

void ZKTranscriptView::resetModel()
{
    m_model.reset();
    updateColumnWidths();
}

void ZKTranscriptView::onSnapshotAboutToBeRestored()
{
    // Painting stays off until myResizeRows runs, after the model reset that the restore triggers.
    setUpdatesEnabled(false);
}

int ZKTranscriptView::sizeHintForRow(int row) const
{
    const int top = rowViewportPosition(row);
    // Rows whose top is 20 px or more above the viewport, or at or below its height, get a fixed
    // height instead of a measured one. A row at top -25 gets rowHeightOutOfSight, so resizing all
    // rows measures only those near sight.
    if (top <= outOfSightAbove || top >= height())
        return rowHeightOutOfSight;
    return ZKTableView::sizeHintForRow(row);
}

void ZKTranscriptView::myResizeRows()
{
    resizeRowsToContents();
    setUpdatesEnabled(true);
}

void ZKTranscriptView::onUtteranceTextChanged(int row)
{
    Q_UNUSED(row)
    QTimer::singleShot(rowResizeDelayMs, this, &QTableView::resizeRowsToContents);
}

void ZKTranscriptView::resizeEvent(QResizeEvent *event)
{
    ZKTableView::resizeEvent(event);
    // Only width changes restart the timer, so resizes that change only the height do not refit
    // the columns.
    if (event->oldSize().width() != event->size().width())
        m_resizeUpdateTimer.start(resizeUpdateDelayMs);
}

void ZKTranscriptView::onResizeUpdateTimer()
{
    updateColumnWidths();
    myResizeRows();
}

void ZKTranscriptView::onVerticalScroll()
{
    // Rows newly in sight get measured heights, because sizeHintForRow measures only rows near the
    // viewport.
    resizeRowsToContents();
    const int textColumn = columnPosition(ZKTranscriptColumnText);
    if (textColumn >= 0)
        resizeColumnToContents(textColumn);
    const int columns = m_model.columnCount();
    if (columns <= 0)
        return;
    int total = 0;
    for (int column = 0; column < columns; ++column)
        total += columnWidth(column);
    const int available = viewport()->width();
    // Space left on the right goes to the last column: columns totalling 600 in a 700 px viewport
    // widen it by 97.
    if (total < available)
        setColumnWidth(columns - 1, columnWidth(columns - 1) + available - total - lastColumnSpare);
}

void ZKTranscriptView::updateColumnWidths()
{
    // Skipped when no project is set or the project is busy.
    if (!m_timelines || isProjectBusy())
        return;
    m_lastColumnCount = m_model.columnCount();
    QHeaderView *header = horizontalHeader();
    header->setStretchLastSection(false);
    resizeColumnsToContents();
    const int speakerColumn = columnPosition(ZKTranscriptColumnSpeaker);
    if (speakerColumn >= 0 && columnWidth(speakerColumn) < minimumSpeakerWidth)
        setColumnWidth(speakerColumn, minimumSpeakerWidth);
    const int last = m_lastColumnCount - 1;
    if (last >= 0) {
        // Widens the last column to the header's right edge minus the spare: an 800 px header with
        // the last section at 500 gives a fill of 297.
        const int fill = header->width() - header->sectionPosition(last) - lastColumnSpare;
        if (columnWidth(last) < fill)
            setColumnWidth(last, fill);
    }
    m_model.setFont(font());
}

void ZKTranscriptView::onSegmentsChanged()
{
    if (!m_timelines || isProjectBusy())
        return;
    int top = indexAt(QPoint(10, 0)).row();
    // No row at the top edge gives -1, which is treated as row 0.
    if (top < 0)
        top = 0;
    const int bottom = indexAt(QPoint(10, viewport()->height() - 1)).row();
    // The colour bars are painted in the Text cells; the row at the bottom edge
    // is in sight too.
    const int end = bottom < top ? m_model.rowCount() : bottom + 1;
    const int textColumn = columnPosition(ZKTranscriptColumnText);
    if (textColumn < 0)
        return;
    for (int row = top; row < end; ++row)
        update(m_model.index(row, textColumn));
}

void ZKTranscriptView::paintEvent(QPaintEvent *event)
{
    ZKTableView::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QPen(QBrush(Qt::red), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int column = firstVisibleColumn();
    bool haveRows = false;
    int top = 0;
    int bottom = 0;
    for (int row : std::as_const(m_playbackRows)) {
        const QRect cell = visualRect(m_model.index(row, column));
        if (cell.isEmpty())
            continue;
        // The marker spans from the topmost to the bottommost visible playback cell in the first
        // shown column.
        top = haveRows ? qMin(top, cell.top()) : cell.top();
        bottom = haveRows ? qMax(bottom, cell.bottom()) : cell.bottom();
        haveRows = true;
    }
    if (haveRows && top < bottom) {
        painter.drawLine(0, top, 5, top);
        painter.drawLine(0, bottom, 5, bottom);
        painter.drawLine(0, top, 0, bottom);
        return;
    }
    // Without visible playback rows, a gap row of -1 or more draws a horizontal line with end
    // ticks under that row. A gap row of -1, or one out of range, draws it at y -1; values below
    // -1 draw nothing.
    if (m_playbackGapRow >= -1) {
        int y = -1;
        if (m_playbackGapRow >= 0 && m_playbackGapRow < m_model.rowCount())
            y = visualRect(m_model.index(m_playbackGapRow, column)).bottom();
        const int w = width();
        painter.drawLine(0, y - 5, 0, y + 5);
        painter.drawLine(0, y, w, y);
        painter.drawLine(w - 2, y - 5, w - 2, y + 5);
    }
}
