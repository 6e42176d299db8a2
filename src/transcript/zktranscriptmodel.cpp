/*
 * Presents the visible utterances of a timeline group as table rows, with the columns chosen from
 * the project state. The rows are cached in m_rows. Setters and change signals clear that cache,
 * and rowCount, data, flags, setData and the vertical header rebuild it on demand through
 * rebuildRows. A rebuild also assigns running line numbers and, in fixed-width mode, reformats
 * text through a cache sized to the row count. An edit reaches its utterance by id, records an
 * undo step, then rebuilds the rows and reports every cell as changed.
 */
#include "zktranscriptmodel.h"

#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutterance.h"
#include "zkutils.h"
#include "zkutterancetext.h"

#include <QColor>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace {

// Starting limit of the reformat cache. rebuildRows raises it when a build has more rows and sets
// it back to count plus one afterwards.
constexpr int initialReformatCacheCost = 10000;
// Pixels added to the measured text width in the Text column's size hint.
constexpr int sizeHintExtraWidth = 10;

// Owner names match regardless of case. Callers pass the row's author, which fillFrom lower-cases,
// and the timeline owner, which they lower-case themselves.
bool sameUser(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Row order: start, then end, then id, so rows with equal starts never swap
// between two builds.
} // namespace

ZKTranscriptModel::ZKTranscriptModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_reformatCache.setMaxCost(initialReformatCacheCost);
    // A restored history snapshot can change any utterance, so the whole model resets. Without a
    // history instance this connection is not made.
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        connect(history, &ZKProjectHistory::snapshotRestored, this, &ZKTranscriptModel::reset);
}

ZKTranscriptModel::~ZKTranscriptModel() = default;

void ZKTranscriptModel::setProject(ZKProject::TimelineGroup *timelines)
{
    // Drops the connections to the previous group first, so that group no longer triggers resets
    // of this model.
    for (const QMetaObject::Connection &connection : std::as_const(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_timelines = timelines;
    if (!timelines)
        return;
    m_projectConnections << connect(timelines, &ZKProject::TimelineGroup::utterancesChanged, this,
                                    &ZKTranscriptModel::onTranscriptChanged)
                         << connect(timelines, &ZKProject::TimelineGroup::timelinesChanged, this,
                                    &ZKTranscriptModel::onTranscriptChanged);
    // Active-user and utterance changes on the state feed the same reset as the group's own
    // signals, but only when the group has a state.
    if (ZKProject::State *state = timelines->state()) {
        m_projectConnections << connect(state, &ZKProject::State::activeUserChanged, this,
                                        &ZKTranscriptModel::onTranscriptChanged)
                             << connect(state, &ZKProject::State::utterancesChanged, this,
                                        &ZKTranscriptModel::onTranscriptChanged);
    }
}

// Only clears the cached rows; no reset is emitted here, which is why the view calls reset() after
// setting the mode.
void ZKTranscriptModel::setDisplayMode(int mode)
{
    m_displayMode = mode;
    m_rows.clear();
}

// The value is a character count given to richTextReformat. It affects rows only in fixed-width
// mode and only from the next rebuild.
void ZKTranscriptModel::setMaxTextWidth(int characters)
{
    m_maxTextWidth = characters;
    m_rows.clear();
}

void ZKTranscriptModel::setFont(const QFont &font)
{
    m_font = font;
    // The measuring document shares the font, so the Text column's size hints use the font the
    // cells are drawn with.
    m_measureDocument.setDefaultFont(font);
}

ZKProject::Timeline *ZKTranscriptModel::currentUserTimeline() const
{
    // Null when no group is set or the group has no current user timeline. Most methods then
    // return empty results.
    return m_timelines ? m_timelines->currentUserTimeline() : nullptr;
}

QList<ZKProject::Utterance *> ZKTranscriptModel::visibleUtterances() const
{
    const ZKProject::Timeline *own = currentUserTimeline();
    if (!own)
        return {};
    // Utterances hidden for the own timeline's hidden users and the group's hidden ids are left
    // out by the group query itself.
    QList<ZKProject::Utterance *> utterances =
        m_timelines->utterances(own->hiddenUtteranceUsers(), m_timelines->hiddenUtteranceIds(), false);
    std::sort(utterances.begin(), utterances.end(), lessInRowOrder);
    return utterances;
}

void ZKTranscriptModel::rebuildRows() const
{
    // Returns at once while rows exist, so only a clear leads to a rebuild. An empty transcript
    // therefore queries the group again on every access.
    if (!m_rows.isEmpty() || !m_timelines || !currentUserTimeline())
        return;
    const QList<ZKProject::Utterance *> utterances = visibleUtterances();
    const qsizetype count = utterances.size();
    // Raises the limit above the row count before reformatting, e.g. 12000 utterances and a limit
    // of 10000 give 12001.
    if (count > m_reformatCache.maxCost())
        m_reformatCache.setMaxCost(count + 1);
    m_rows.resize(count);
    int line = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const ZKProject::Utterance *utterance = utterances.at(i);
        ZKTranscriptRow &row = m_rows[i];
        row.fillFrom(utterance);
        // Outside fixed-width mode, text keeps the stored text that fillFrom copied.
        if (m_displayMode == FixedWidthDisplayMode)
            row.text = richTextReformat(utterance->text(), m_maxTextWidth, &m_reformatCache);
        row.firstLine = line;
        row.lineCount = richTextLineCount(row.text);
        line += row.lineCount;
    }
    // Shrinks the limit back after the build, e.g. from 10000 to 51 for 50 rows, so the cache does
    // not hold far more texts than there are rows.
    if (count < m_reformatCache.maxCost() - 1)
        m_reformatCache.setMaxCost(count + 1);
}

const ZKTranscriptRow &ZKTranscriptModel::rowAt(int row) const
{
    static const ZKTranscriptRow emptyRow;
    // Out-of-range rows, including any row while the list is empty, return a default row whose
    // start is -1. Callers treat such a row as having no data.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : emptyRow;
}

QList<int> ZKTranscriptModel::visibleColumns() const
{
    QList<int> columns;
    const ZKProject::State *state = m_timelines ? m_timelines->state() : nullptr;
    if (state && state->onlineMode() == 1)
        columns << ZKTranscriptColumnAuthor;
    columns << ZKTranscriptColumnStart << ZKTranscriptColumnDuration << ZKTranscriptColumnSpeaker
            << ZKTranscriptColumnText;
    // The columns are recomputed on every call from the state's online mode, so their count can
    // change without a reset. Comparing with the stored count turns such a change into
    // columnCountChanged, emitted from this const method.
    if (columns.size() != m_columnCount) {
        m_columnCount = int(columns.size());
        emit const_cast<ZKTranscriptModel *>(this)->columnCountChanged();
    }
    return columns;
}

int ZKTranscriptModel::columnField(int column) const
{
    // Builds the column list anew on each call, so a lookup can also emit columnCountChanged.
    const QList<int> columns = visibleColumns();
    return column >= 0 && column < columns.size() ? columns.at(column) : -1;
}

int ZKTranscriptModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Counting rows triggers the lazy rebuild, so a view asking for the count after a clear gets
    // current rows.
    rebuildRows();
    return int(m_rows.size());
}

int ZKTranscriptModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(visibleColumns().size());
}

int ZKTranscriptModel::rowOfUtterance(const QString &utteranceId) const
{
    // Linear scan that reads the id role of each row. No rows or an unknown id give -1.
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        if (data(index(row, 0), UtteranceIdRole).toString() == utteranceId)
            return row;
    return -1;
}

QString ZKTranscriptModel::headerTitle(int columnId)
{
    switch (columnId) {
    case ZKTranscriptColumnAuthor:
        return tr("Author");
    case ZKTranscriptColumnSpeaker:
        return tr("Speaker");
    case ZKTranscriptColumnStart:
        return tr("Start");
    case ZKTranscriptColumnDuration:
        return tr("Duration");
    case ZKTranscriptColumnText:
        return tr("Text");
    default:
        // Unknown ids, including the -1 of columnField, give an empty title.
        return QString();
    }
}

QString ZKTranscriptModel::cellText(const ZKTranscriptRow &row, int columnId, int role) const
{
    switch (columnId) {
    case ZKTranscriptColumnAuthor:
        return row.author;
    case ZKTranscriptColumnSpeaker:
        return row.speaker;
    case ZKTranscriptColumnStart:
        return formatTime(row.start, true);
    case ZKTranscriptColumnDuration:
        return tr("%1 s").arg(row.wholeDurationSeconds());
    case ZKTranscriptColumnText:
        // Editing starts from the stored text, while display shows the possibly reformatted text,
        // so inserted line breaks are not edited back into the utterance.
        return role == Qt::EditRole ? row.sourceText : row.text;
    default:
        return QString();
    }
}

QVariant ZKTranscriptModel::data(const QModelIndex &index, int role) const
{
    rebuildRows();
    const ZKProject::Timeline *own = currentUserTimeline();
    if (!own || !index.isValid())
        return QVariant();
    const ZKTranscriptRow &row = rowAt(index.row());
    // A row without a start, such as the placeholder from rowAt, shows nothing in any role.
    if (!row.hasStart())
        return QVariant();
    // Positions beyond the visible columns give -1, which falls through to empty values.
    const int columnId = columnField(index.column());

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(row, columnId, role);
    case Qt::BackgroundRole:
        // Rows of other authors that are hidden in the own timeline turn gray. Otherwise
        // incomplete rows are tinted light red, e.g. end -1, or start 5.0 with end 3.0.
        if (!sameUser(row.author, own->owner().text().toLower()) && own->isUtteranceHidden(row.utteranceId))
            return QColor(Qt::gray);
        if (row.isComplete())
            return QVariant();
        return QColor(Qt::red).lighter(150);
    case Qt::TextAlignmentRole:
        if (columnId == ZKTranscriptColumnDuration)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case UtteranceIdRole:
        return row.utteranceId;
    case Qt::SizeHintRole: {
        if (columnId != ZKTranscriptColumnText)
            return QVariant();
        // The height keeps the document's bottom margin: the colour bars of
        // the labels are drawn there, under the text.
        loadUtteranceText(&m_measureDocument, row.text);
        // A measured size of 120.3 by 40.2 gives a hint of 130 by 41: the width is truncated after
        // the extra 10, the height rounded up.
        const QSizeF size = m_measureDocument.size();
        return QSize(int(size.width() + sizeHintExtraWidth), int(std::ceil(size.height())));
    }
    default:
        return QVariant();
    }
}

QVariant ZKTranscriptModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const int columnId = columnField(section);
        switch (role) {
        case Qt::DisplayRole:
            return headerTitle(columnId);
        case Qt::TextAlignmentRole:
            if (columnId == ZKTranscriptColumnText)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int(Qt::AlignCenter);
        default:
            return QVariant();
        }
    }
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignTop);
    case Qt::FontRole:
        return m_font;
    case Qt::DisplayRole: {
        // Outside fixed-width mode, rows are simply numbered from 1.
        if (m_displayMode != FixedWidthDisplayMode)
            return section + 1;
        rebuildRows();
        if (section < 0 || section >= m_rows.size())
            return QVariant();
        const ZKTranscriptRow &row = m_rows.at(section);
        QString numbers = QString::number(row.firstLine);
        // A row spanning several lines gets one number per line, e.g. firstLine 4 with lineCount 3
        // gives "4\n5\n6".
        for (int line = 1; line < row.lineCount; ++line)
            numbers += QStringLiteral("\n%1").arg(row.firstLine + line);
        return numbers;
    }
    default:
        return QAbstractTableModel::headerData(section, orientation, role);
    }
}

Qt::ItemFlags ZKTranscriptModel::flags(const QModelIndex &index) const
{
    rebuildRows();
    const ZKProject::Timeline *own = currentUserTimeline();
    if (!own || !index.isValid())
        return Qt::NoItemFlags;
    const ZKTranscriptRow &row = rowAt(index.row());
    if (!row.hasStart())
        return Qt::NoItemFlags;
    // The Author column is never editable. Other cells are editable only on rows whose author
    // matches the owner of the current user's timeline.
    if (columnField(index.column()) == ZKTranscriptColumnAuthor)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (sameUser(row.author, own->owner().text().toLower()))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool ZKTranscriptModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!currentUserTimeline() || !index.isValid() || role != Qt::EditRole)
        return false;
    rebuildRows();
    // The utterance of the row by its id: utterances come from a hash, so the
    // n-th of a fresh sort may be another one.
    const ZKTranscriptRow &row = rowAt(index.row());
    if (row.utteranceId.isEmpty())
        return false;
    // Finds the utterance by the row's id in the group; if no such node exists, the edit is
    // rejected.
    auto *utterance = qobject_cast<ZKProject::Utterance *>(m_timelines->findNode(ZKProject::Id(row.utteranceId)));
    if (!utterance)
        return false;

    const int rowIndex = index.row();
    switch (columnField(index.column())) {
    case ZKTranscriptColumnSpeaker:
        utterance->setSpeaker(value.toString());
        break;
    case ZKTranscriptColumnStart: {
        const double start = parseTimecode(value.toString(), 1000);
        // An unreadable time leaves the utterance as it is.
        if (start == -1.0)
            return false;
        // Moving the start keeps a positive duration: start 10, end 13, new start 20 gives end 23.
        // With no end (-1) the span clamps to 0, and the end is left as it is.
        const double duration = qMax(0.0, utterance->end() - utterance->start());
        utterance->setStart(start);
        if (duration > 0)
            utterance->setEnd(start + duration);
        break;
    }
    case ZKTranscriptColumnDuration: {
        const double duration = value.toDouble();
        // Non-positive durations and utterances without a start change nothing, but the edit is
        // still recorded and returns true.
        if (duration > 0 && utterance->start() != -1.0)
            utterance->setEnd(utterance->start() + duration);
        break;
    }
    case ZKTranscriptColumnText:
        utterance->setText(value.toString());
        // The index is the row's position before the rebuild below, which can re-sort the rows.
        emit utteranceTextChanged(rowIndex);
        break;
    default:
        break;
    }

    // A cell written by the user is one step of the undo history, apart from
    // the start or finish that may follow at once.
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        history->recordNow();

    // Rebuilds in place rather than resetting, so selection and open editors stay. Every cell and
    // every vertical header section is then reported as changed.
    m_rows.clear();
    rebuildRows();
    // A new start may have moved rows, a new text renumbered the lines below.
    const int rows = int(m_rows.size());
    if (rows > 0) {
        emit dataChanged(this->index(0, 0), this->index(rows - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, rows - 1);
    }
    return true;
}

void ZKTranscriptModel::reset()
{
    // Rows are rebuilt inside the reset bracket, so views that query at endResetModel see the new
    // rows.
    beginResetModel();
    m_rows.clear();
    rebuildRows();
    endResetModel();
}

void ZKTranscriptModel::onTranscriptChanged()
{
    const ZKProject::State *state = m_timelines ? m_timelines->state() : nullptr;
    // Changes while the project is busy are dropped. The rows stay as they were until a later
    // signal or an explicit reset.
    if (state && state->isBusy())
        return;
    reset();
}

bool ZKTranscriptModel::lessInRowOrder(const ZKProject::Utterance *a, const ZKProject::Utterance *b)
{
    // Utterances with no start (-1) sort before any that have one.
    if (a->start() != b->start())
        return a->start() < b->start();
    if (a->end() != b->end())
        return a->end() < b->end();
    return a->id().text() < b->id().text();
}
