#pragma once

#include <QModelIndex>
#include <QSet>
#include <QTimer>
#include <QVector>

#include "zktableview.h"
#include "zktranscriptdelegate.h"
#include "zktranscriptmodel.h"

namespace ZKProject {
class TimelineGroup;
}

// The transcript table: one row per visible utterance, cells edited in place
// with a single click, the playback position marked in red at the left edge.
// Owns its model and delegate. Rows are fitted to their contents only where
// they are in sight; out of sight they stay small until they scroll in.
class ZKTranscriptView : public ZKTableView
{
    Q_OBJECT

public:
    // Row height hint of rows out of sight.
    static constexpr int rowHeightOutOfSight = 10;
    static constexpr int resizeUpdateDelayMs = 250;
    // Value of playbackGapRow when nothing is drawn.
    static constexpr int noPlaybackGapRow = -2;

    explicit ZKTranscriptView(QWidget *parent = nullptr);
    ~ZKTranscriptView() override;

    using ZKTableView::edit;

    void setProject(ZKProject::TimelineGroup *timelines);
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setMaxTextWidth(int characters);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool isEditing() const;
    int rowOfUtterance(const QString &utteranceId) const;
    int columnPosition(int columnId) const;
    QVector<ZKTranscriptRow> selectedTranscriptRows() const;

    ZKTranscriptModel *transcriptModel() { return &m_model; }
    ZKTranscriptDelegate *transcriptDelegate() { return &m_delegate; }
    const QModelIndex &editingIndex() const { return m_editingIndex; }

    // Rows whose utterance spans the playback position, and, when there is
    // none, the row after which the position lies (-1: above the first row;
    // below -1: nothing drawn). Set by the panel's position timer, which then
    // repaints the viewport.
    void setPlaybackRows(const QSet<int> &rows) { m_playbackRows = rows; }
    const QSet<int> &playbackRows() const { return m_playbackRows; }
    void setPlaybackGapRow(int row) { m_playbackGapRow = row; }
    int playbackGapRow() const { return m_playbackGapRow; }

    // Fires 250 ms after the last change of the view's width.
    const QTimer *resizeUpdateTimer() const { return &m_resizeUpdateTimer; }

signals:
    void rightClicked(const QModelIndex &index);
    void editorClosed();
    void shouldMoveEditFocus(int step);

public slots:
    void resetModel();
    void commitEditedData();
    void updateColumnWidths();
    void myResizeRows();
    void onSnapshotAboutToBeRestored();
    void beforeReset();
    void afterReset();
    void onSegmentsChanged();
    void onUtteranceTextChanged(int row);
    void onVerticalScroll();
    void regainFocus();
    void onResizeUpdateTimer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    int sizeHintForRow(int row) const override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool isProjectBusy() const;
    int firstVisibleColumn() const;

    ZKTranscriptDelegate m_delegate;
    ZKTranscriptModel m_model;
    ZKProject::TimelineGroup *m_timelines = nullptr;
    QModelIndex m_savedCurrentIndex;
    QModelIndex m_editingIndex;
    QTimer m_resizeUpdateTimer;
    // Runs myResizeRows() 1 ms after a reset; resets in a burst fit the rows once.
    QTimer m_rowResizeTimer;
    bool m_readOnly = false;
    int m_lastColumnCount = -1;
    QSet<int> m_playbackRows;
    int m_playbackGapRow = noPlaybackGapRow;
    int m_displayMode = 0;
    QMetaObject::Connection m_segmentsConnection;
};
