#pragma once

#include <QFont>
#include <QItemDelegate>
#include <QPointer>

#include "zktimelinegroup.h"

class ZKTranscriptModel;

// Paints the cells of the transcript table (the Text column as rich text with
// colour bars of the labels whose segments overlap the utterance) and makes
// their editors: speakers, start time, duration in seconds and the utterance
// text. Return, Enter and, in the text editor, Tab become a request to move
// the edit focus.
class ZKTranscriptDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    // Size of the label colour bars under a text.
    static constexpr int colourBarWidth = 50;
    static constexpr int colourBarHeight = 4;

    explicit ZKTranscriptDelegate(QObject *parent = nullptr);
    ~ZKTranscriptDelegate() override;

    bool eventFilter(QObject *object, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

    void setProject(ZKProject::TimelineGroup *timelines) { m_timelines = timelines; }
    void setModel(ZKTranscriptModel *model) { m_model = model; }
    void setDisplayMode(int mode) { m_displayMode = mode; }
    int displayMode() const { return m_displayMode; }
    void setMaxTextWidth(int characters) { m_maxTextWidth = characters; }
    int maxTextWidth() const { return m_maxTextWidth; }
    void setFont(const QFont &font) { m_font = font; }
    const QFont &font() const { return m_font; }

    // The editor made last; null once it is closed.
    QWidget *currentEditor() const { return m_currentEditor; }

    // Colours of the labels whose segments overlap the row, in the order found.
    QList<QColor> colourBars(int row) const;

signals:
    void shouldMoveEditFocus(int step);

public slots:
    void updateEditHeight();

private:
    int columnId(const QModelIndex &index) const;

    QPointer<ZKProject::TimelineGroup> m_timelines;
    QPointer<ZKTranscriptModel> m_model;
    int m_displayMode = 0;
    int m_maxTextWidth = 2147483647;
    QFont m_font;
    mutable QPointer<QWidget> m_editorParent;
    mutable QPointer<QWidget> m_currentEditor;
    mutable bool m_editorMade = false;
};
