/*
 * Keeps the main window's pages, panes, menus and actions in step with the project.
 * onProjectDataChanged() is the central refresh: it enables actions by project validity, media and
 * online status, switches between the start and working pages, and calls chooseMediaSource(), both
 * menu rebuilds and the title update. The checkable View actions drive pane visibility through
 * updateViewsState(), and their checks and the pane sizes round-trip through the settings' UI
 * group. Drawings move from the project's active drawing timeline into m_drawing and back into the
 * user's own timeline as binary data. Each timeline's drawing is then summed up as a gray label of
 * drawn intervals.
 */
#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "zkactions.h"
#include "zkappinfo.h"
#include "zklabel.h"
#include "zkmessagebox.h"
#include "zksegment.h"
#include "zktimeline.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTextEdit>

// Pages, views and action availability: the refresh that follows the
// project, its state and its media, the View toggles, the view state kept in
// the settings, the Playback Source and Available Drawings menus, the drawing
// layer with its label of drawn intervals, the window title and the start page.

namespace {

// The timeline attachment that holds its drawing, and the label listing the
// intervals in which that drawing shows something.
const QString kDrawingKey = QStringLiteral("drawing");
// A fixed id, so that refreshDrawingsLabel() finds a timeline's existing drawings label and
// rewrites it instead of adding a second one.
const QString kDrawingLabelId = QStringLiteral("DrawingLblId");

// The checkable View actions whose states the settings keep, in the stored order.
const int kStoredViews[] = {ZKActions::DrawingsLabel, ZKActions::Labels, ZKActions::MovieBuilder,
                            ZKActions::Transcript, ZKActions::Waveforms};

// Enabled while no valid project is open; every other action is disabled.
const QSet<int> &invalidProjectActions()
{
    // Built on the first call and shared by later ones; these are the actions still usable from
    // the start page, such as opening a project, settings, login and quitting.
    static const QSet<int> ids{ZKActions::OpenProject,      ZKActions::NewProject,         ZKActions::MultiProjectWorkshop,
                               ZKActions::PendingUploads,   ZKActions::Fullscreen,         ZKActions::CloseApplication,
                               ZKActions::Settings,         ZKActions::ClearCache,         ZKActions::Login,
                               ZKActions::Logout,           ZKActions::About,              ZKActions::ReportProblem,
                               ZKActions::CheckForUpdates,  ZKActions::OpenBackupFolder,   ZKActions::TranslationEditor};
    return ids;
}

// A missing action counts as unchecked, so a view whose action does not exist is treated as off.
bool isChecked(int id)
{
    QAction *action = ZKActions::action(id);
    return action && action->isChecked();
}

// Whether the splitter's last pane is shut: no size, or none allowed.
bool lastPaneCollapsed(const QSplitter *splitter)
{
    const QList<int> sizes = splitter->sizes();
    if (sizes.isEmpty() || sizes.last() == 0)
        return true;
    const QWidget *last = splitter->widget(splitter->count() - 1);
    if (!last)
        return true;
    // updateViewsState() shuts the timeline and transcript panes through a maximum size of 0
    // rather than by hiding them, so a zero maximum in the splitter's direction also counts as
    // shut; an example is the transcript with Transcript unchecked.
    return splitter->orientation() == Qt::Horizontal ? last->maximumWidth() == 0 : last->maximumHeight() == 0;
}

} // namespace

void KEMainWindow::onProjectDataChanged()
{
    ZKProject::State *state = m_project.state();
    // Nothing is refreshed while the project is busy or closing, or before the form exists,
    // because the code below reads the project and dereferences m_ui throughout.
    if (state->isBusy() || state->isClosing() || !m_ui)
        return;
    // Until this blocker leaves scope, changes made below, such as creating default segment groups
    // or resetting the media duration, emit no signals from the project.
    const QSignalBlocker blockProject(&m_project);

    const bool valid = m_project.isValid();
    // The pass over all actions runs only when validity flips; routine refreshes leave the actions
    // that the finer rules below enable or disable alone.
    if (valid != m_lastValidity) {
        const QList<ZKActions::Action *> all = ZKActions::actions();
        for (ZKActions::Action *action : all)
            action->setEnabled(valid || invalidProjectActions().contains(action->id));
        m_lastValidity = valid;
        // Undo and Redo are offered only where the history has a step to go to.
        onProjectHistoryChanged();
        // The movie export stays tied to the clips on the movie builder's strip.
        m_ui->mw_export->updateActions();
    }

    // Media counts only with a source (an online id or a file path) and a positive duration. For
    // example, a newly chosen file whose duration is still 0.0 keeps the timeline, transcript,
    // export and drawing tools disabled until a duration is set.
    const bool hasMedia =
        (m_project.videoId() != -1 || !m_project.videoPath().isEmpty()) && state->mediaDuration() > 0.0;
    if (m_playbackSourceMenu)
        m_playbackSourceMenu->setEnabled(valid && hasMedia);
    if (m_drawingsMenu)
        m_drawingsMenu->setEnabled(valid && hasMedia);
    m_ui->mw_export->setEnabled(hasMedia);
    m_ui->mw_timeline->setEnabled(hasMedia);
    m_ui->mw_transcript->setEnabled(hasMedia);
    ZKActions::setEnabled(ZKActions::DrawingTools, hasMedia);
    // updateAvailableDrawingsActions() hands the menu back to the header once the media has a
    // duration.
    if (!hasMedia)
        m_ui->mw_header->setDrawingsMenu(nullptr);

    if (!valid) {
        // The player is stopped before the start page is shown, so nothing keeps playing behind
        // it.
        stopPlayer(5000);
        m_ui->stackedWidget->setCurrentWidget(m_ui->pgStart);
    } else {
        m_ui->mw_header->setProjectTitle(m_project.title());
        updatePlaybackSrcActions();
        updateAvailableDrawingsActions();
        chooseMediaSource();
        m_ui->stackedWidget->setCurrentWidget(m_ui->pgWorking);

        const bool loggedIn = !m_session.sessionId().isEmpty();
        // A project without an online id is local: its media may be replaced, and it may be
        // removed when a file path is set, while online save and refresh stay off. An online
        // project keeps its media fixed and offers save and refresh only while a session id
        // exists.
        if (m_project.onlineId() == -1) {
            ZKActions::setEnabled(ZKActions::OpenVideoOrAudio, true);
            ZKActions::setEnabled(ZKActions::RemoveVideoOrAudio, !m_project.videoPath().isEmpty());
            ZKActions::setEnabled(ZKActions::SaveChangesToOnlineProject, false);
            ZKActions::setEnabled(ZKActions::RefreshOnlineProject, false);
        } else {
            ZKActions::setEnabled(ZKActions::OpenVideoOrAudio, false);
            ZKActions::setEnabled(ZKActions::RemoveVideoOrAudio, false);
            ZKActions::setEnabled(ZKActions::SaveChangesToOnlineProject, loggedIn);
            ZKActions::setEnabled(ZKActions::RefreshOnlineProject, loggedIn);
        }
        // Extra audio tracks are offered only when there is neither an online video id nor an
        // embedded video path.
        const bool localMediaFile = m_project.videoId() == -1 && m_project.embeddedVideoPath().isEmpty();
        ZKActions::setEnabled(ZKActions::AddAudioTrack, localMediaFile);
        ZKActions::setEnabled(ZKActions::EditAudioTracks, localMediaFile);

        // Each refresh of a valid project asks the current user's own timeline for its default
        // segment groups; without such a timeline this step is skipped.
        if (ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline())
            own->createDefaultSegmentGroups();
    }

    onSessionChanged();
    updateWindowTitle();
}

void KEMainWindow::chooseMediaSource()
{
    const ZKVideoSource current = m_player.source();
    const QString path = m_project.videoPath();
    const int videoId = m_project.videoId();

    if (path.isEmpty() && videoId == -1) {
        // Waited for: a run still starting would open the emptied source and
        // report a playback error.
        stopPlayer(5000);
        m_player.setSource(ZKVideoSource());
        // No media, no waveforms: the rows of the media before go.
        m_waveforms.clear();
        // The refresh in progress already counts the project as without media.
        m_project.state()->setMediaDuration(0.0, false);
        return;
    }
    // The same file and video id as the player already holds leave it untouched, so repeated
    // refreshes do not restart playback.
    if (path == current.file && videoId == current.videoId)
        return;

    // The local file is used only when the user prefers it or when there is no online id.
    // Otherwise the online source wins, even if the file exists.
    const bool localAllowed = m_preferLocalSource || videoId == -1;
    const bool localExists = QFileInfo(path).isFile();
    // A path that is blank or made only of spaces never loads. For example, with a video id set,
    // the file present and no preference for local, localAllowed is false and the else branch
    // below takes the online source.
    if (localAllowed && localExists && path != current.file && !path.trimmed().isEmpty()) {
        // This is judged from the source before setSource() replaces it.
        const bool firstMedia = current.file.isEmpty() && !current.url.isValid() && current.videoId == -1;
        m_player.setSource(ZKVideoSource(path));
        // The waveforms are rebuilt from the new file, together with the player restart.
        m_waveforms.start(path, 1000);
        restartPlayer();
        // The first media of a project fills the timeline's width once its
        // duration is known (the control waits for it), as opening a project
        // does; a later change of media keeps the user's zoom.
        if (firstMedia && m_ui)
            m_ui->mw_timeline->zoomTimelineToFit();
    } else if ((!localExists || !localAllowed) && videoId != -1 && videoId != current.videoId) {
        // Reached only when the online id differs from the one the player holds, so a video
        // already playing online is not reloaded.
        chooseOnlineSource();
    }
}

void KEMainWindow::updateViewsState()
{
    if (!m_ui)
        return;
    if (isChecked(ZKActions::Fullscreen)) {
        showFullScreen();
        menuBar()->hide();
        // Without the menu bar, the keyboard still has a way back.
        qApp->removeEventFilter(this);
        // It was removed just before, so calling this again while in fullscreen still leaves a
        // single installation. eventFilter() then turns a bare Escape or F11 into leaving
        // fullscreen.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        // Only a window that is really in fullscreen goes back to maximized, so an unchecked
        // Fullscreen never resizes a normal window.
        if (isFullScreen()) {
            showMaximized();
            menuBar()->show();
        }
    }

    const bool waveforms = isChecked(ZKActions::Waveforms);
    const bool labels = isChecked(ZKActions::Labels);
    m_ui->mw_timeline->setWaveformsVisible(waveforms);
    m_ui->mw_timeline->setControlsVisible(labels);
    // The timeline pane is shut through a zero maximum height only when both waveforms and labels
    // are off; lastPaneCollapsed() reads this zero back.
    m_ui->mw_timeline->setMaximumHeight(waveforms || labels ? QWIDGETSIZE_MAX : 0);

    // The transcript pane is shut the same way, by its maximum width.
    m_ui->mw_transcript->setMaximumWidth(isChecked(ZKActions::Transcript) ? QWIDGETSIZE_MAX : 0);

    m_ui->mw_export->setVisible(isChecked(ZKActions::MovieBuilder));
    const bool drawingTools = isChecked(ZKActions::DrawingTools);
    m_ui->mw_drawControl->setVisible(drawingTools);
    // Hiding the drawing control also switches drawing off in it.
    if (!drawingTools)
        m_ui->mw_drawControl->setDrawingEnabled(false);
}

void KEMainWindow::saveViewStateToSettings()
{
    if (!m_ui)
        return;
    ZKUISettings &ui = m_settings.uiSettings;
    QStringList views;
    // Only checked views are stored, each as its action id in decimal; unchecked ones are simply
    // absent from the list.
    for (int id : kStoredViews) {
        if (isChecked(id))
            views << QString::number(id);
    }
    ui.enabledViews = views;
    // The panes have sizes of their own only once the working page was laid
    // out; until then the stored sizes stay.
    if (m_ui->pgWorking->testAttribute(Qt::WA_Resized)) {
        ui.playerSize = m_ui->mw_playerControl->size();
        ui.transcriptControlWidth = m_ui->mw_transcript->width();
        ui.timelineControlHeight = m_ui->mw_timeline->height();
    }
    ui.playbackVolume = m_player.defaultVolume();
    ui.waveformsHeight = m_ui->mw_timeline->waveformsHeight();
}

void KEMainWindow::loadViewStateFromSettings()
{
    if (!m_ui)
        return;
    const ZKUISettings &ui = m_settings.uiSettings;
    QSet<int> checked;
    for (const QString &text : ui.enabledViews) {
        bool isNumber = false;
        const int id = text.toInt(&isNumber);
        // Entries that do not parse as numbers are skipped.
        if (isNumber)
            checked.insert(id);
    }
    // An empty or wholly unreadable list leaves every check as it is. A non-empty list sets each
    // of the five stored views exactly, unchecking those not listed.
    if (!checked.isEmpty()) {
        for (int id : kStoredViews) {
            if (QAction *action = ZKActions::action(id))
                action->setChecked(checked.contains(id));
        }
    }
    // This runs before the sizes are applied, because it sets the zero maximums that
    // lastPaneCollapsed() checks.
    updateViewsState();

    const QSize player = ui.playerSize;
    // A negative stored width or height skips the splitter sizes altogether; an invalid QSize (-1
    // by -1) is one such case.
    if (player.width() >= 0 && player.height() >= 0) {
        // A pane shut by its view is left shut. Otherwise splitter_2 splits into the player's
        // height and the timeline's height, and splitter into the player's width and the
        // transcript's width.
        if (!lastPaneCollapsed(m_ui->splitter_2))
            m_ui->splitter_2->setSizes({player.height(), ui.timelineControlHeight});
        if (!lastPaneCollapsed(m_ui->splitter))
            m_ui->splitter->setSizes({player.width(), ui.transcriptControlWidth});
    }
    // A stored value of -1 keeps the timeline's own waveform height.
    if (ui.waveformsHeight != -1)
        m_ui->mw_timeline->setWaveformsHeight(ui.waveformsHeight);
    m_player.setDefaultVolume(ui.playbackVolume);
}

void KEMainWindow::updatePlaybackSrcActions()
{
    if (!m_playbackSourceMenu)
        return;
    // The entries go later: the one toggled may be on the stack of this call.
    const QList<QAction *> old = m_playbackSourceMenu->actions();
    for (QAction *action : old) {
        m_playbackSourceMenu->removeAction(action);
        action->deleteLater();
    }

    const ZKVideoSource source = m_player.source();
    // Each entry stores 1 for local or 2 for online as its data, which
    // onPlaybackSrcActionToggled() reads back.
    const auto addEntry = [this](const QString &text, int data, bool checked) {
        QAction *entry = m_playbackSourceMenu->addAction(text);
        entry->setCheckable(true);
        entry->setData(data);
        entry->setChecked(checked);
        connect(entry, &QAction::toggled, this, &KEMainWindow::onPlaybackSrcActionToggled);
    };
    const QString path = m_project.videoPath();
    // The local entry needs the file to exist on disk, and it is checked while the player is on a
    // file; the online entry is checked while the player has a valid URL.
    if (!path.isEmpty() && QFileInfo::exists(path))
        addEntry(tr("Local source", "Playback source"), 1, !source.file.isEmpty());
    if (m_project.videoId() != -1)
        addEntry(tr("Online source", "Playback source"), 2, source.url.isValid());
}

void KEMainWindow::onPlaybackSrcActionToggled()
{
    const auto *entry = qobject_cast<const QAction *>(sender());
    if (!entry)
        return;
    // Data 1 means prefer the local file; any other value prefers the online source.
    m_preferLocalSource = entry->data().toInt() == 1;
    // A choice the user makes asks the service again.
    m_failedOnlineVideoId = -1;
    // Emptying the player makes chooseMediaSource(), reached through the refresh below, see a
    // changed source and choose again under the new preference, instead of returning early.
    stopPlayer(5000);
    m_player.setSource(ZKVideoSource());
    onProjectDataChanged();
}

void KEMainWindow::updateWindowTitle()
{
    QString title = appDisplayName() + QLatin1Char(' ') + appVersionText();
    if (m_project.isValid()) {
        const QString filePath = m_project.state()->projectFilePath();
        // For example, a project titled Demo saved in a file named demo gives " [Demo - demo]"
        // after the name and version, and an unsaved online project gives " [Online Project:
        // Demo]".
        if (!filePath.isEmpty())
            title += QStringLiteral(" [%1 - %2]").arg(m_project.title(), QFileInfo(filePath).fileName());
        else if (m_project.onlineId() != -1)
            title += QStringLiteral(" [") + tr("Online Project: ") + m_project.title() + QLatin1Char(']');
        else
            title += QStringLiteral(" [") + m_project.title() + QLatin1Char(']');
    }
    setWindowTitle(title);
}

void KEMainWindow::updateStartButtonsSize()
{
    if (!m_ui)
        return;
    // The full texts: a bound button shows its text elided to its width.
    const QList<QPair<QPushButton *, QString>> buttons{
        {m_ui->btn_newProject, tr("Start New Project")},
        {m_ui->btn_openProject, tr("Open Existing Project")},
        {m_ui->btn_browseOnline, tr("Browse Online Projects")},
    };
    // All three buttons share one width and height: at least 550 by 100, widened to the longest
    // text plus 100, and raised to 1.3 times the tallest font height. For example, a text 480 wide
    // makes every button 580 wide.
    int width = 550;
    int height = 100;
    for (const auto &[button, text] : buttons) {
        const QFontMetrics metrics(button->font());
        width = std::max(width, metrics.horizontalAdvance(text) + 100);
        height = std::max(height, int(metrics.height() * 1.3));
    }
    for (const auto &[button, text] : buttons) {
        button->setFixedWidth(width);
        button->setMinimumHeight(height);
    }
}

void KEMainWindow::updateAvailableDrawingsActions()
{
    if (!m_drawingsMenu || !m_ui)
        return;
    ZKProject::State *state = m_project.state();
    // With no duration there is no media to draw over, so the header shows no drawings menu.
    if (state->mediaDuration() == 0.0) {
        m_ui->mw_header->setDrawingsMenu(nullptr);
        return;
    }
    // The entries go later: the one toggled may be on the stack of this call.
    const QList<QAction *> old = m_drawingsMenu->actions();
    for (QAction *action : old) {
        m_drawingsMenu->removeAction(action);
        action->deleteLater();
    }
    const ZKProject::TimelineGroup *group = m_project.timelines();
    const ZKProject::Timeline *own = group->currentUserTimeline();
    // Without a timeline for the current user, the cleared menu stays empty and the header is not
    // updated.
    if (!own)
        return;

    const ZKProject::Id active(state->activeDrawingTimeline());
    QList<QAction *> entries;
    const QList<ZKProject::Id> ids = group->timelineIdsOfUsers({});
    for (const ZKProject::Id &id : ids) {
        const ZKProject::Timeline *timeline = group->timeline(id);
        if (!timeline)
            continue;
        const bool isOwn = timeline == own;
        const bool drawn = !timeline->binaryData(kDrawingKey).isEmpty();
        // The own timeline is always listed. Other users' timelines are listed only when they hold
        // a drawing and the own timeline is not blind.
        if (!isOwn && (own->isBlind() || !drawn))
            continue;
        QString text;
        if (timeline->owner().isEmpty()) {
            if (!isOwn)
                continue;
            text = tr("Current User");
        } else {
            // For example, an owner whose text is "Reviewer" gives "reviewer's drawing".
            text = timeline->owner().text().toLower() + tr("'s drawing");
        }
        if (isOwn && !drawn)
            text += tr(" (empty)");
        QAction *entry = m_drawingsMenu->addAction(text);
        entry->setCheckable(true);
        entry->setData(timeline->id().text());
        entry->setChecked(!active.isEmpty() && timeline->id() == active);
        entries << entry;
    }
    // The "Drawing disabled" entry is added only when at least one drawing is listed, and it is
    // checked while no drawing is active. It carries no data, so choosing it stores an empty id.
    if (!entries.isEmpty()) {
        m_drawingsMenu->addSeparator();
        QAction *disabled = m_drawingsMenu->addAction(tr("Drawing disabled"));
        disabled->setCheckable(true);
        disabled->setChecked(active.isEmpty());
        entries << disabled;
    }
    // The slot is connected only after every check has been set, so building the menu calls no
    // handler.
    for (QAction *entry : std::as_const(entries))
        connect(entry, &QAction::toggled, this, &KEMainWindow::onAvailableDrawingActionToggled);
    m_ui->mw_header->setDrawingsMenu(m_drawingsMenu);
}

void KEMainWindow::onAvailableDrawingActionToggled()
{
    const auto *entry = qobject_cast<const QAction *>(sender());
    if (!entry)
        return;
    // The menu is rebuilt at once, so its checks follow the newly active id.
    m_project.state()->setActiveDrawingTimeline(entry->data().toString());
    updateAvailableDrawingsActions();
}

void KEMainWindow::onActiveDrawingChanged()
{
    m_drawing.clearAll();
    const QString activeId = m_project.state()->activeDrawingTimeline();
    const ZKProject::Timeline *timeline = activeId.isEmpty() ? nullptr : m_project.timelines()->timeline(activeId);
    if (timeline) {
        // Only the current user's own timeline can be edited; any other user's drawing loads
        // read-only.
        m_drawing.setReadOnly(timeline != m_project.timelines()->currentUserTimeline());
        m_drawing.fromByteArray(timeline->binaryData(kDrawingKey));
        refreshDrawingsLabel(timeline->id().text());
    } else {
        // No drawing chosen (or one whose timeline is gone): nothing to draw on.
        m_drawing.setReadOnly(true);
    }
    // A read-only drawing forces the drawing tools off and runs their handler, which disables
    // drawing and hides the control through updateViewsState().
    if (m_drawing.isReadOnly()) {
        if (QAction *tools = ZKActions::action(ZKActions::DrawingTools))
            tools->setChecked(false);
        onViewDrawingToolsToggled();
    }
}

void KEMainWindow::onDrawingChanged()
{
    ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline();
    const QString activeId = m_project.state()->activeDrawingTimeline();
    // Edits are stored only while the active drawing is the user's own timeline.
    if (!own || activeId.isEmpty() || own->id() != ZKProject::Id(activeId))
        return;
    m_drawing.compactClearMarkers();
    const QByteArray bytes = m_drawing.toByteArray();
    // The same bytes again (the drawing was only loaded) change nothing.
    if (bytes != own->binaryData(kDrawingKey)) {
        // An emptied drawing removes the attachment. The own menu entry then reads " (empty)", and
        // other users no longer list it.
        if (bytes.isEmpty())
            own->removeBinaryData(kDrawingKey);
        else
            own->setBinaryData(kDrawingKey, bytes);
    }
    refreshDrawingsLabel(own->id().text());
}

void KEMainWindow::onViewDrawingToolsToggled()
{
    QAction *tools = ZKActions::action(ZKActions::DrawingTools);
    if (!tools || !m_ui)
        return;
    // Switching the tools on without an editable drawing is refused with a message, and the check
    // is undone.
    if (tools->isChecked() && m_drawing.isReadOnly()) {
        showMessage(tr("To draw on video please select your drawing first"));
        tools->setChecked(false);
    }
    m_ui->mw_drawControl->setDrawingEnabled(tools->isChecked());
    updateViewsState();
}

void KEMainWindow::onViewDrawingsLabelToggled()
{
    refreshDrawingsLabel();
    saveViewStateToSettings();
}

void KEMainWindow::refreshDrawingsLabel()
{
    // An empty id means every timeline of the project is refreshed.
    refreshDrawingsLabel(QString());
}

void KEMainWindow::refreshDrawingsLabel(const QString &timelineId)
{
    ZKProject::TimelineGroup *group = m_project.timelines();
    QList<ZKProject::Timeline *> timelines;
    if (timelineId.isEmpty()) {
        timelines = group->timelines();
    } else if (ZKProject::Timeline *timeline = group->timeline(timelineId)) {
        timelines << timeline;
    }

    if (isChecked(ZKActions::DrawingsLabel)) {
        const double duration = m_player.duration();
        for (ZKProject::Timeline *timeline : std::as_const(timelines)) {
            // A separate drawing decodes each timeline's bytes, so m_drawing, the one on screen,
            // is not disturbed.
            ZKVideoDrawing scratch;
            scratch.clearAll();
            scratch.fromByteArray(timeline->binaryData(kDrawingKey));
            const QList<ZKVideoDrawing::Interval> intervals = scratch.drawingIntervals(duration);

            ZKProject::Label *label = timeline->label(kDrawingLabelId);
            if (!label) {
                label = timeline->addLabel(kDrawingLabelId);
                if (!label)
                    continue;
                // The largest int as sort order places this label after all others.
                label->setSortOrder(2147483647, false);
                label->setName(tr("Drawings", "Drawings label title"));
                label->setColor(QColor(Qt::gray));
            }
            // The segments are rebuilt from scratch each time, so an emptied drawing leaves the
            // label with no segments.
            label->deleteAllSegments();
            for (const ZKVideoDrawing::Interval &interval : intervals) {
                ZKProject::Segment *segment = label->addSegment();
                if (!segment)
                    continue;
                segment->setStart(interval.start);
                segment->setEnd(interval.end);
            }
        }
    } else {
        // Off: the label leaves every timeline of the project.
        const QList<ZKProject::Timeline *> all = group->timelines();
        for (ZKProject::Timeline *timeline : all) {
            if (ZKProject::Label *label = timeline->label(kDrawingLabelId))
                label->deleteLater();
        }
    }
    if (m_ui)
        m_ui->mw_timeline->update();
}

bool KEMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the whole application only in fullscreen. The isChecked() test
    // also lets through key presses that still reach it after fullscreen is left.
    if (event->type() != QEvent::KeyPress || !isChecked(ZKActions::Fullscreen))
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool escape = key->key() == Qt::Key_Escape;
    // Only a bare Escape or F11 is taken; Shift+F11, for example, passes on.
    if ((!escape && key->key() != Qt::Key_F11) || key->modifiers() != Qt::NoModifier)
        return QMainWindow::eventFilter(watched, event);
    // Only keys meant for this window; an open menu, popup or dialog keeps them.
    const auto *target = qobject_cast<const QWidget *>(watched);
    if (!target || target->window() != this || QApplication::activePopupWidget()
        || QApplication::activeModalWidget())
        return QMainWindow::eventFilter(watched, event);
    // Escape first ends an edit in progress.
    const QWidget *focus = QApplication::focusWidget();
    // Escape in a line edit, spin box or text editor belongs to that field, not to leaving
    // fullscreen.
    if (escape && focus
        && (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus)
            || qobject_cast<const QTextEdit *>(focus) || qobject_cast<const QPlainTextEdit *>(focus)))
        return QMainWindow::eventFilter(watched, event);
    // Triggering the checkable Fullscreen action toggles it off, as the menu would. Returning true
    // consumes the key.
    if (QAction *fullscreen = ZKActions::action(ZKActions::Fullscreen))
        fullscreen->trigger();
    return true;
}
