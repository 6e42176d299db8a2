#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

#include "zkglobalkeyhandler.h"
#include "zktimelinegroup.h"
#include "zktranscriptrow.h"

class QAction;
class QMenu;
class ZKTranscriptView;

namespace ZKProject {
class Project;
}

namespace Ui {
class ZKTranscriptionControl;
}

// The transcript panel: a bar of buttons and check boxes over the transcript
// table. With "Enable Transcribing" on, the user starts an utterance at the
// playback position, types speaker and text in the table, finishes it later
// and walks the cells with Return, Enter and Tab. The panel follows playback
// in the table, edits the loop window of the project state, imports CSV
// transcripts, exports and copies the transcript, and offers a context menu
// with hiding and an author filter. It asks its owner for the wait overlay
// with startWait()/stopWait().
class ZKTranscriptionControl : public ZKGlobalKeyHandler
{
    Q_OBJECT

public:
    static constexpr int positionTimerIntervalMs = 100;
    // A start or finish this soon after the last accepted one is ignored.
    static constexpr int minimumStartFinishIntervalMs = 100;
    static constexpr int defaultMaxTextWidth = 80;

    // Object names of the context menu's entries.
    static const char *const menuRemove;
    static const char *const menuHide;
    static const char *const menuUnhide;
    static const char *const menuCopyCsv;
    static const char *const menuCopyHtml;
    static const char *const menuCopyText;
    static const char *const menuPlayFromHere;
    static const char *const menuAuthors;
    static const char *const menuShowHidden;
    static const char *const menuScrollWithPlayback;

    explicit ZKTranscriptionControl(QWidget *parent = nullptr);
    ~ZKTranscriptionControl() override;

    void setProject(ZKProject::TimelineGroup *timelines);
    // The same for the project's timelines; the exports then offer the
    // project's title as the file name.
    void setProject(ZKProject::Project *project);
    ZKProject::TimelineGroup *project() const { return m_timelines; }
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setMaxTextWidth(int characters);
    // The table's rows as last built, in start order.
    const QVector<ZKTranscriptRow> &transcriptRows() const;
    // Transcribing off; the next "Enable Transcribing" turns looping on.
    void resetTranscribing();
    // The project state's current position (stored by the main window).
    double currentPosition() const;
    ZKTranscriptView *transcriptView() const;
    bool isScrollWithPlayback() const { return m_scrollWithPlayback; }

    // Runs the import dialog on the file and merges the accepted rows into
    // the current user's timeline, each row once (rows already in the project
    // are skipped). Returns the number of utterances added, -1 when the file
    // could not be loaded.
    int parseTranscriptCsv(const QString &path);
    // The key that makes an imported row a repeat of an existing utterance.
    static QString utteranceKey(double start, const QString &speaker, const QString &text);
    // The stored form of a text read from a CSV file: the text itself, or,
    // when it begins like the rich form, that form of it.
    static QString importedUtteranceText(const QString &text);

    // The context menu of the current selection (null without a timeline of
    // the current user), and the work of a chosen entry.
    QMenu *createContextMenu(QWidget *parent);
    void runContextMenuEntry(QAction *entry);

    // Exports. Utterance ids empty: every utterance not hidden for the user.
    static QString buildCsvText(const ZKProject::TimelineGroup *timelines, const QStringList &utteranceIds);
    // False for no rows, or when the file could not be written: an earlier
    // file then stays as it was and reason (when given) says why.
    static bool buildTranscriptSheet(const QString &path, const QVector<ZKTranscriptRow> &rows,
                                     QString *reason = nullptr);
    static QString buildHtmlTable(const QVector<ZKTranscriptRow> &rows, const QString &fontFamily,
                                  bool withLineNumbers, bool withHeader);
    static QString buildPlainTextTable(const QVector<ZKTranscriptRow> &rows, const QString &fontFamily,
                                       bool withLineNumbers, bool withHeader);
    static QString htmlCellText(const QString &text);
    // The text form of an HTML table: lines end with "\r", "&nbsp;" is U+00A0.
    static QString plainTextOfHtml(const QString &html);

signals:
    void startWait(const QString &text);
    void stopWait();

public slots:
    void startNewTranscript();
    void endCurrentTranscript();
    void onTranscriptChanged();
    void updateTranscriptState();
    void updateLoopControls(bool force);
    void updateLoopControls();
    void updatePlayerLoop();
    void advanceLoopForward();
    void advanceLoopBackward();
    void onViewRightClicked(const QModelIndex &index);
    void onShouldMoveEditFocus(int step);
    void onPlaybackPosTimer();
    void onAuthorActionClicked();
    void onStateChanged();
    void copyTranscriptToClipboardCSV();
    void copyTranscriptToClipboardHTML();
    void copyTranscriptToClipboardHTMLText();
    void exportTranscriptCSV();
    void exportTranscriptXLSX();
    void importTranscript();
    void updateButtons();
    void updateTranscript();
    // Whether the utterance and transcript buttons stand on two rows of their
    // own under the loop controls (a panel too narrow for both side by side).
    bool isBarStacked() const { return m_barStacked; }
    // As narrow as the bar goes with every text whole: the buttons stacked.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZKProject::State *state() const;
    ZKProject::Timeline *currentUserTimeline() const;
    // False (and nothing recorded) within the minimum interval of the last
    // accepted start or finish.
    bool acceptStartOrFinish();
    // Finishes the open utterances of the timeline at the position; one
    // finished after the loop wrapped ends at the loop's end.
    void completeOpenUtterances(ZKProject::Timeline *own, double position);
    void bindActions();
    void refreshBoundWidgets();
    // Gives every widget of the bar room for its whole text and puts the
    // buttons beside or under the loop controls, as the width allows.
    void arrangeBar();
    int barWidth(bool stacked) const;
    static void putHtmlOnClipboard(const QString &html, const QString &text);
    // The open project's title; empty when only timelines were given.
    QString projectTitle() const;
    // The parent of the windows the panel opens (file dialogs, the import
    // dialog): the panel's window. The panel's style sheet lights its
    // captions for its dark background; a window that is the panel's child
    // would take them on its own light one.
    QWidget *dialogParent() const;

    QPointer<ZKProject::TimelineGroup> m_timelines;
    QPointer<ZKProject::Project> m_projectNode;
    QTimer m_positionTimer;
    double m_lastPosition = -1.0;
    bool m_loopRestored = false;
    bool m_rememberedLoop = true;
    bool m_updatingButtons = false;
    bool m_updatingLoop = false;
    QElapsedTimer m_lastStartOrFinish;
    bool m_scrollWithPlayback = false;
    int m_displayMode = 0;
    std::unique_ptr<Ui::ZKTranscriptionControl> m_ui;
    QMenu *m_exportMenu = nullptr;
    QMenu *m_copyMenu = nullptr;
    bool m_barStacked = false;
    bool m_arrangingBar = false;
    // The form's minimum widths, kept as floors of the widths for whole texts.
    QHash<QWidget *, int> m_formMinimumWidths;
};
