#pragma once

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "zkglobalkeyhandler.h"
#include "zkprojectid.h"

class QAction;
class QHBoxLayout;
class QMenu;
class ZKExportBinTarget;
class ZKLabelingSettings;
class ZKTimelineWidget;
class ZKWaveforms;

namespace ZKProject {
class Label;
class Project;
class Segment;
class State;
class Timeline;
class TimelineGroup;
} // namespace ZKProject

namespace Ui {
class ZKTimelineControl;
}

// The timeline panel: the timeline view above a strip of coding controls
// (add label, press mode, lead times, default duration, timeline files, zoom).
// Sees every key press of the application first and turns label hot keys into
// segments at the playback position while the timeline has the focus. Runs the
// context menus and editing commands of the view.
class ZKTimelineControl : public ZKGlobalKeyHandler
{
    Q_OBJECT

public:
    // Runs a context menu at a global position; returns the chosen entry or
    // null. The default runs QMenu::exec.
    using MenuRunner = std::function<QAction *(QMenu *, const QPoint &)>;

    explicit ZKTimelineControl(QWidget *parent = nullptr);
    ~ZKTimelineControl() override;

    void setProject(ZKProject::TimelineGroup *group);
    // The project's timeline group, with the project that workshop entries name.
    void setProject(ZKProject::Project *project);
    void reloadProject();
    ZKProject::TimelineGroup *project() const { return m_group.data(); }

    // Not owned; receives "Add to Multi-Project Workshop" entries.
    void setExportBin(ZKExportBinTarget *exportBin) { m_exportBin = exportBin; }
    void setWaveforms(ZKWaveforms *waveforms);

    int waveformsHeight() const;
    void setWaveformsHeight(int heightPx);
    void setWaveformsVisible(bool visible);
    bool isWaveformsVisible() const;
    void setControlsVisible(bool visible);
    bool isControlsVisible() const;

    bool globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor) override;

    // Asks first; deletes the selected own segments, hides foreign ones.
    void deleteSelectedSegments();
    // Merges a timeline file into the current user's timeline; true on success.
    bool loadTimeline(const QString &path);

    ZKTimelineWidget *timelineWidget() const;
    ZKLabelingSettings *labelingSettings() const { return m_labelingSettings; }
    // As narrow as the bar goes with every text whole: the file buttons stacked.
    QSize minimumSizeHint() const override;
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

public slots:
    void onAddLabelClicked();
    void onLabelRightClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void onLabelDoubleClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos);
    void onLabelNameRightClicked(ZKProject::Id labelId, QPoint globalPos);
    void onLabelNameDoubleClicked(ZKProject::Id labelId, QPoint globalPos, int area);
    void onLoadClicked();
    void onSaveClicked();
    void onTranscribingEnabledChanged();
    void onTimeScaleChanged();
    void onTimelinePpsChanged(double pixelsPerSecond);
    void onEmptyTimelineRightClicked();
    void onLeadTimeChanged();
    void onFocusCheckTimer();
    void onAuthorActionClicked();
    void onLabelingModeChangedFromCombo();
    void onLabelingModeChanged();
    void onDurationChanged();
    void onSeekRequested(double timeS);
    void setHighlightedSegmentId(ZKProject::Id segmentId);
    void zoomTimelineToFit();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void retranslate();
    // Gives every widget of the bar room for its whole text and puts the file
    // buttons beside or under the coding controls, as the width allows.
    void arrangeBar();
    int barWidth(bool stacked) const;
    void attachGroup(ZKProject::TimelineGroup *group);
    void detachGroup();
    ZKProject::State *state() const;
    ZKProject::Timeline *currentUserTimeline() const;
    double mediaDuration() const;
    // The scale at which the whole media fits the view.
    double fitPps(double durationS) const;
    // One Ctrl+wheel step (sign +1 in, -1 out) around the time under the
    // pointer at that screen position.
    void zoomAround(const QPoint &globalPos, double sign);
    QAction *runMenu(QMenu *menu, const QPoint &globalPos);
    void copySelectedSegmentsTo(const ZKProject::Id &labelId);
    void addSelectedSegmentsToWorkshop();
    void addLabelToWorkshop(const ZKProject::Label *label);

    ZKExportBinTarget *m_exportBin = nullptr;
    QTimer m_focusCheckTimer;
    QPointer<ZKProject::TimelineGroup> m_group;
    bool m_transcribing = false;
    Ui::ZKTimelineControl *m_ui = nullptr;

    QPointer<ZKProject::Project> m_projectNode;
    QTimer m_zoomRetryTimer;
    ZKLabelingSettings *m_labelingSettings = nullptr;
    std::unique_ptr<ZKLabelingSettings> m_ownLabelingSettings;
    MenuRunner m_menuRunner;
    // The second row of the bar, holding the file buttons while stacked:
    // while the panel is too narrow for them beside the coding controls.
    QHBoxLayout *m_secondRow = nullptr;
    bool m_barStacked = false;
    bool m_arrangingBar = false;
    // The form's minimum widths, kept as floors of the widths for whole texts.
    QHash<QWidget *, int> m_formMinimumWidths;
};
