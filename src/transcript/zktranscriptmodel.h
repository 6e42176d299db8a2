#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QTextDocument>
#include <QVector>

#include "zktimelinegroup.h"
#include "zktranscriptrow.h"

namespace ZKProject {
class Timeline;
class Utterance;
} // namespace ZKProject

// The rows of the transcript table: one row per visible utterance of all
// timelines, by start time (equal starts by end, then id). The row list is a
// lazy snapshot: cleared by every change and rebuilt on the next rowCount() or
// data(). Users edit only the utterances of their own timeline.
class ZKTranscriptModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Role of the row's utterance id.
    static constexpr int UtteranceIdRole = Qt::UserRole + 1;
    // Display mode of the conversation analysis project: fixed-width lines with
    // line numbers.
    static constexpr int FixedWidthDisplayMode = 1;

    // The order of the rows: by start time, equal starts by end, then by id.
    static bool lessInRowOrder(const ZKProject::Utterance *a, const ZKProject::Utterance *b);

    explicit ZKTranscriptModel(QObject *parent = nullptr);
    ~ZKTranscriptModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setProject(ZKProject::TimelineGroup *timelines);
    ZKProject::TimelineGroup *project() const { return m_timelines; }

    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setMaxTextWidth(int characters);
    int maxTextWidth() const { return m_maxTextWidth; }
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }

    // The rows as the last access through the model built them; reading them
    // does not rebuild them.
    const QVector<ZKTranscriptRow> &rows() const { return m_rows; }

    // Visible column ids, left to right: Author (offline copy of an online
    // project only), Start, Duration, Speaker, Text.
    QList<int> visibleColumns() const;
    // The column id at a position; -1 outside the visible columns.
    int columnField(int column) const;
    int rowOfUtterance(const QString &utteranceId) const;
    static QString headerTitle(int columnId);

    // Number of texts the reformat cache holds, and its maximum cost.
    int reformatCacheSize() const { return int(m_reformatCache.size()); }
    int reformatCacheMaxCost() const { return int(m_reformatCache.maxCost()); }

signals:
    void columnCountChanged();
    void utteranceTextChanged(int row);

public slots:
    void onTranscriptChanged();
    void reset();

private:
    ZKProject::Timeline *currentUserTimeline() const;
    // The visible utterances in row order.
    QList<ZKProject::Utterance *> visibleUtterances() const;
    void rebuildRows() const;
    const ZKTranscriptRow &rowAt(int row) const;
    QString cellText(const ZKTranscriptRow &row, int columnId, int role) const;

    QPointer<ZKProject::TimelineGroup> m_timelines;
    mutable int m_columnCount = 0;
    int m_maxTextWidth = 2147483647;
    mutable QCache<QString, QString> m_reformatCache;
    int m_displayMode = 0;
    QFont m_font;
    mutable QTextDocument m_measureDocument;
    mutable QVector<ZKTranscriptRow> m_rows;
    QList<QMetaObject::Connection> m_projectConnections;
};
