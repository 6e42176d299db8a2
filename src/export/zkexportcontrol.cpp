/*
 * Drives the Movie Builder strip. A tab bar holds one tab per label of the current user and one
 * per custom preset (a segment group of that user's timeline), and a segment list below it shows
 * the selected preset's segments. A live preview plays the listed clips through a video player.
 * Each tab's data is "lbl" or "sg" followed by a node id, and every lookup parses it back.
 * updatePresets rebuilds the tabs and then calls onPresetSelected to refill the list, and user
 * edits to the list are written back to the current group. The preview runs on a timer that
 * converts time from an exchangeable clock into movie time and seeks the player when it drifts.
 */
#include "zkexportcontrol.h"
#include "ui_zkexportcontrol.h"

#include "zkactions.h"
#include "zkappinfo.h"
#include "zkexportbin.h"
#include "zklabel.h"
#include "zklanguage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksegmentlistwidget.h"
#include "zktabbar.h"
#include "zktabbarbutton.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutils.h"
#include "zkvideoplayer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace ZKProject;

namespace {

const QString kLabelPrefix = QStringLiteral("lbl");
const QString kGroupPrefix = QStringLiteral("sg");
// The base word of custom preset names as a project stores them.
const QString kStoredPresetWord = QStringLiteral("Custom");

// The number left in a custom preset's name once the base word is removed;
// 0 when none is left.
int presetNumberAfter(const QString &name, const QString &baseWord)
{
    // Every occurrence of the word is removed before parsing. For example, "Custom 12" leaves "
    // 12", which gives 12, and "Highlights" does not parse, which gives 0.
    QString rest = name;
    rest.remove(baseWord, Qt::CaseSensitive);
    bool ok = false;
    const int number = rest.trimmed().toInt(&ok);
    return ok ? number : 0;
}

// The number of a custom preset, by which its tab is placed; 0 when it has
// none. The names are the project's own: the word "Custom" in them stays as
// the project was saved, whatever language the interface shows now, so that
// their tabs come in the same order in every language. A name made while
// another language was active carries that language's word instead, and is
// numbered while that language is active.
int presetNumber(const QString &name)
{
    // The stored word is tried first. A result of 0 falls through to the current language's base
    // name.
    if (const int number = presetNumberAfter(name, kStoredPresetWord))
        return number;
    return presetNumberAfter(name, defaultSegmentGroupBaseName());
}

} // namespace

// The left column width follows the interface scale; at scale 1.5 it is 225 px.
ZKExportControl::ZKExportControl(QWidget *parent)
    : QWidget(parent), m_leftWidth(int(uiScale() * 150)), m_ui(std::make_unique<Ui::ZKExportControl>()),
      m_clock(&nowSeconds)
{
    m_ui->setupUi(this);
    registerForLanguageChange(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_ui->tb_tabs->setFocusPolicy(Qt::NoFocus);

    m_ui->btn_export->setUseActionText(false);
    m_ui->btn_export->setAction(ZKActions::action(ZKActions::ExportMovieBuilderVideo),
                                //: Button text
                                tr("Export Video"));
    m_ui->btn_export->setFixedWidth(m_leftWidth);
    m_ui->btn_export->setFixedHeight(int(uiScale() * 23));
    m_ui->btn_export->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tab bar is kept 2 px lower than the export button beside it.
    m_ui->tb_tabs->setFixedHeight(m_ui->btn_export->height() - 2);
    m_ui->tb_tabs->setBackgroundColor(QColor(QStringLiteral("#595959")));
    m_ui->horizontalSpacer->changeSize(m_leftWidth, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_ui->mw_list->setRulerHeight(int(uiScale() * 20));
    m_ui->la_duration->hide();
    // The time-scale control starts from the list's current zoom, so the two agree before the user
    // touches either.
    m_ui->mw_timescale->setValue(m_ui->mw_list->pixelsPerSecond());

    m_playTimer.setInterval(kPlayIntervalMs);

    connect(m_ui->tb_tabs, &ZKTabBar::rightButtonClicked, this, &ZKExportControl::onTabRightClicked);
    connect(m_ui->tb_tabs, &ZKTabBar::currentChanged, this, &ZKExportControl::onPresetSelected);
    connect(m_ui->tb_tabs, &ZKTabBar::addButtonClicked, this, &ZKExportControl::onAddClicked);
    connect(m_ui->mw_list, &ZKSegmentListWidget::segmentsChangedByUser, this,
            &ZKExportControl::onSegmentsChangedByUser);
    connect(m_ui->mw_list, &ZKSegmentListWidget::segmentHovered, this, &ZKExportControl::onSegmentHovered);
    connect(m_ui->mw_list, &ZKSegmentListWidget::rightClicked, this, &ZKExportControl::onSegmentRightClicked);
    connect(m_ui->mw_list, &ZKSegmentListWidget::doubleClicked, this, &ZKExportControl::onDoubleClicked);
    connect(m_ui->mw_timescale, &ZKTimeScaleWidget::valueChanged, this, &ZKExportControl::onTimeScaleChanged);
    connect(&m_playTimer, &QTimer::timeout, this, &ZKExportControl::onPlaybackTimer);
    // Restoring a history snapshot can change labels and groups, so the tabs are rebuilt.
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        connect(history, &ZKProjectHistory::snapshotRestored, this, &ZKExportControl::updatePresets);
    updatePresets();
}

ZKExportControl::~ZKExportControl() = default;

ZKSegmentListWidget *ZKExportControl::segmentList() const { return m_ui->mw_list; }

ZKTabBar *ZKExportControl::tabBar() const { return m_ui->tb_tabs; }

void ZKExportControl::setProject(Project *project)
{
    // All connections from the old project, its timelines and its state are cut before the new
    // project is connected.
    if (m_project) {
        disconnect(m_project->timelines(), nullptr, this, nullptr);
        disconnect(m_project->state(), nullptr, this, nullptr);
        disconnect(m_project, nullptr, this, nullptr);
    }
    m_project = project;
    m_ui->mw_list->setProject(project);
    if (project) {
        TimelineGroup *group = project->timelines();
        // These two connections are queued, so the refresh runs after the emitting change has
        // finished, once control returns to the event loop.
        connect(group, &TimelineGroup::segmentsChanged, this, &ZKExportControl::refreshCurrentPreset,
                Qt::QueuedConnection);
        connect(group, &TimelineGroup::labelDetailsChanged, this, &ZKExportControl::updatePresets);
        connect(group, &TimelineGroup::labelsChanged, this, &ZKExportControl::updatePresets);
        connect(group, &TimelineGroup::timelinesChanged, this, &ZKExportControl::updatePresets);
        connect(group, &TimelineGroup::segmentGroupsChanged, this, &ZKExportControl::updatePresets);
        connect(project->state(), &State::activeUserChanged, this, &ZKExportControl::updatePresets);
        connect(project->state(), &State::displayedTimelineUsersChanged, this, &ZKExportControl::onPresetSelected,
                Qt::QueuedConnection);
    }
    updatePresets();
}

void ZKExportControl::setBin(ZKExportBin *bin) { m_bin = bin; }

void ZKExportControl::setPlayer(ZKVideoPlayer *player) { m_player = player; }

// An empty clock falls back to nowSeconds, so now() always has something to call.
void ZKExportControl::setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&nowSeconds); }

double ZKExportControl::now() const { return m_clock(); }

QList<ZKVideoSplitterSegment> ZKExportControl::clips() const { return m_ui->mw_list->splitterSegments(); }

QString ZKExportControl::currentPresetName() const
{
    const int index = m_ui->tb_tabs->currentIndex();
    // The tab bar may be empty or have no current tab; both cases give an empty name.
    if (index < 0 || index >= m_ui->tb_tabs->count())
        return QString();
    return m_ui->tb_tabs->tabText(index);
}

QString ZKExportControl::currentData() const
{
    return m_ui->tb_tabs->tabData(m_ui->tb_tabs->currentIndex()).toString();
}

Timeline *ZKExportControl::currentUserTimeline() const
{
    return m_project ? m_project->timelines()->currentUserTimeline() : nullptr;
}

SegmentGroup *ZKExportControl::currentGroup() const
{
    const QString data = currentData();
    Timeline *timeline = currentUserTimeline();
    // Only a custom-preset tab yields a group; label tabs and an absent timeline give null.
    if (!timeline || !data.startsWith(kGroupPrefix))
        return nullptr;
    return timeline->segmentGroup(Id(data.mid(kGroupPrefix.size())));
}

void ZKExportControl::updatePresets()
{
    // Nothing is rebuilt while the application closes, without a project, or while the project
    // state reports busy.
    if (QCoreApplication::closingDown() || !m_project || m_project->state()->isBusy())
        return;
    Timeline *timeline = currentUserTimeline();
    // Presets are shown only when the current timeline's owner matches the active user, compared
    // case-insensitively.
    if (!timeline
        || QString::compare(timeline->owner().text(), m_project->state()->activeUser(), Qt::CaseInsensitive) != 0) {
        // No presets of the user's: none are shown, nor any of the project
        // opened before.
        clearPresets();
        return;
    }

    ZKTabBar *tabs = m_ui->tb_tabs;
    // The current tab is remembered by its text, because the rebuilt tabs get new positions.
    const QString remembered = currentPresetName();
    {
        // Blocking the tab bar's signals keeps clearing it from calling onPresetSelected on a
        // half-built bar.
        const QSignalBlocker blocker(tabs);
        tabs->clear();
    }

    const QString owner = timeline->owner().text();
    // Label tabs come first, in the order labelIds returns. Labels missing from the user's
    // timeline are logged and skipped.
    for (const Id &labelId : m_project->timelines()->labelIds({owner})) {
        const Label *label = timeline->label(labelId);
        if (!label) {
            ZKLOG(0) << "Label does not exist for active user (" + owner + "), ID:" << labelId.text();
            continue;
        }
        ZKTabBarButton *tab = tabs->addTab(label->name());
        tab->setFillColor(label->color());
        tab->setTextColor(contrastColor(label->color()));
        tabs->setTabData(tabs->count() - 1, kLabelPrefix + labelId.text());
    }

    // Custom-preset tabs are inserted after all label tabs. A numbered name goes before the first
    // group tab with a higher number, so "Custom 2" comes before "Custom 10" even though a text
    // sort would put it after.
    const int firstGroupTab = tabs->count();
    for (const Id &groupId : timeline->segmentGroupIds()) {
        const SegmentGroup *group = timeline->segmentGroup(groupId);
        if (!group)
            continue;
        const QString name = group->name();
        const int number = presetNumber(name);
        int index = firstGroupTab;
        for (; index < tabs->count(); ++index) {
            const QString text = tabs->tabText(index);
            if (number != 0 && presetNumber(text) > number)
                break;
            if (number == 0 && text < name)
                break;
        }
        ZKTabBarButton *tab = tabs->insertTab(index, name);
        tab->setFillColor(Qt::white);
        tabs->setTabData(index, kGroupPrefix + groupId.text());
    }

    // With no remembered name the first tab is selected. If the name is not found, the index the
    // tab bar reports after the rebuild is kept.
    int current = tabs->currentIndex();
    if (remembered.isEmpty()) {
        current = 0;
    } else {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == remembered) {
                current = i;
                break;
            }
        }
    }
    {
        // The index is set with signals blocked; onPresetSelected is then called exactly once,
        // explicitly.
        const QSignalBlocker blocker(tabs);
        tabs->setCurrentIndex(current);
    }
    tabs->deferRepaint();
    onPresetSelected();
}

void ZKExportControl::clearPresets()
{
    // The preview is stopped so the timer no longer plays clips whose tabs are gone.
    if (m_playing)
        stopPlayback();
    ZKTabBar *tabs = m_ui->tb_tabs;
    {
        const QSignalBlocker blocker(tabs);
        tabs->clear();
    }
    tabs->deferRepaint();
    ZKSegmentListWidget *list = m_ui->mw_list;
    list->clear();
    // Nothing dropped here could be kept.
    list->setReadOnly(true);
    // With the list empty, this disables the export action and clears the duration.
    updateActions();
    updateDuration();
}

void ZKExportControl::onPresetSelected()
{
    if (QCoreApplication::closingDown() || !m_project)
        return;
    Timeline *timeline = currentUserTimeline();
    if (!timeline)
        return;

    ZKSegmentListWidget *list = m_ui->mw_list;
    // The scroll offset is kept across the refill, and repaints are off while the segments are
    // added one by one.
    const double offset = list->scrollOffset();
    list->setUpdatesEnabled(false);
    list->clear();

    const QString data = currentData();
    TimelineGroup *group = m_project->timelines();
    if (data.startsWith(kLabelPrefix)) {
        const Id labelId(data.mid(kLabelPrefix.size()));
        // If the label has vanished, updates are re-enabled before returning, and the tabs are
        // rebuilt, which selects a preset again.
        if (!timeline->label(labelId)) {
            list->setUpdatesEnabled(true);
            updatePresets();
            return;
        }
        // A label tab lists the label's segments from the displayed users' timelines and is
        // read-only.
        for (Segment *segment : group->segmentsOfLabel(labelId, true, m_project->state()->displayedTimelineUsers()))
            list->addSegment(segment, -1);
        list->setReadOnly(true);
    } else {
        if (data.startsWith(kGroupPrefix)) {
            // For each timeline the group reports, each of the group's segment ids that this
            // timeline holds as a Segment node is added. The list is ordered by timeline first,
            // then by the group's order.
            if (const SegmentGroup *segmentGroup = timeline->segmentGroup(Id(data.mid(kGroupPrefix.size())))) {
                for (const Id &timelineId : group->timelineIdsOfUsers({})) {
                    const Timeline *source = group->timeline(timelineId);
                    if (!source)
                        continue;
                    for (const Id &segmentId : segmentGroup->segmentIds()) {
                        BaseNode *node = source->node(segmentId);
                        if (node && node->type() == Segment::Type)
                            list->addSegment(static_cast<Segment *>(node), -1);
                    }
                }
            }
        }
        // Any tab that is not a label tab, including a group that can no longer be found, leaves
        // the list editable.
        list->setReadOnly(false);
    }

    list->setScrollOffset(offset);
    list->setUpdatesEnabled(true);
    // Switching to another preset stops a running preview; refreshing the same preset keeps it
    // playing.
    if (m_playing && currentPresetName() != m_previewPreset)
        stopPlayback();
    updateActions();
    updateDuration();
}

bool ZKExportControl::confirmRemoval(const QString &groupName)
{
    return askQuestion(tr("Are you sure that you want to remove") + QStringLiteral(" \"") + groupName
                           + QStringLiteral("\""),
                       tr("Confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void ZKExportControl::onRemoveClicked()
{
    SegmentGroup *group = currentGroup();
    if (!group || !confirmRemoval(group->name()))
        return;
    // The tabs are rebuilt at once so the removed group's tab disappears.
    delete group;
    updatePresets();
}

void ZKExportControl::onAddClicked()
{
    Timeline *timeline = currentUserTimeline();
    if (!timeline)
        return;
    QStringList names;
    for (const SegmentGroup *group : timeline->segmentGroups())
        names << group->name();
    QString name;
    // The first free name from "base 1" to "base 9999" is taken. For example, with "base 1" and
    // "base 2" taken, "base 3" is used. The base word follows the current language, and if all
    // names are taken nothing is added.
    for (int i = 1; i <= 9999; ++i) {
        const QString candidate = defaultSegmentGroupBaseName() + QStringLiteral(" %1").arg(i);
        if (!names.contains(candidate)) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty())
        return;
    SegmentGroup *group = timeline->addSegmentGroup(createId());
    if (!group)
        return;
    group->setName(name);
    // After the rebuild, the new tab is found by name. Selecting it is not signal-blocked, so the
    // list shows the new, empty preset.
    updatePresets();
    for (int i = 0; i < m_ui->tb_tabs->count(); ++i) {
        if (m_ui->tb_tabs->tabText(i) == name) {
            m_ui->tb_tabs->setCurrentIndex(i);
            break;
        }
    }
}

void ZKExportControl::refreshCurrentPreset()
{
    ZKSegmentListWidget *list = m_ui->mw_list;
    Timeline *timeline = currentUserTimeline();
    const QString data = currentData();
    // Only label tabs are resynced with the project here; a group tab is only redrawn.
    if (timeline && m_project && data.startsWith(kLabelPrefix)) {
        const Id labelId(data.mid(kLabelPrefix.size()));
        // The same segments a fresh load lists: closed, not hidden, of the
        // displayed users.
        const QList<Segment *> wanted =
            m_project->timelines()->segmentsOfLabel(labelId, false, m_project->state()->displayedTimelineUsers());
        const auto &entries = list->entries();
        // The loop runs backwards so removing an entry does not shift the indices still to visit.
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            if (entries.at(i)->segment() && timeline->isSegmentHidden(entries.at(i)->segmentId))
                list->removeSegmentAt(i, true);
        }
        list->setUpdatesEnabled(false);
        const QList<Id> listed = list->segmentIds();
        // Missing segments are appended and the list is then sorted by start. removeNullSegments
        // drops entries whose segment no longer exists.
        for (Segment *segment : wanted)
            if (!listed.contains(segment->id()))
                list->addSegment(segment, -1);
        list->sortByStart();
        list->removeNullSegments();
        list->setUpdatesEnabled(true);
    }
    list->refresh();
    updateDuration();
    updateActions();
}

void ZKExportControl::onSegmentsChangedByUser()
{
    if (SegmentGroup *group = currentGroup())
        group->setSegmentIds(m_ui->mw_list->segmentIds());
    updateActions();
    updateDuration();
}

void ZKExportControl::updateActions()
{
    // Export is possible only while the list holds at least one clip.
    if (QAction *action = ZKActions::action(ZKActions::ExportMovieBuilderVideo))
        action->setEnabled(!clips().isEmpty());
}

void ZKExportControl::updateDuration()
{
    // The total is the sum of the clip lengths. For example, clips 0–5 s and 10–12 s give 7 s, and
    // a total of 0 shows no text.
    double total = 0.0;
    for (const ZKVideoSplitterSegment &clip : clips())
        total += clip.end - clip.start;
    m_ui->la_duration->setText(total > 0 ? tr("Duration") + QStringLiteral(": ") + formatTime(total, false)
                                         : QString());
}

void ZKExportControl::deleteSelectedSegments()
{
    const QSet<int> selection = m_ui->mw_list->selectedIndexes();
    if (selection.isEmpty())
        return;
    if (askQuestion(tr("Are you sure you want to delete selected segments?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_ui->mw_list->removeSegments(selection, true);
}

void ZKExportControl::onSegmentRightClicked(int index)
{
    ZKLOG(1) << "ExportControl: right click on entry" << index;
    ZKSegmentListWidget *list = m_ui->mw_list;
    // The cursor position is taken before the menu opens, so "Play from here" maps the place that
    // was clicked, not where the menu was closed.
    const QPoint menuPos = QCursor::pos();
    QMenu menu(this);
    QAction *removeSelected = nullptr;
    QAction *removeAll = nullptr;
    // Removal entries appear only for an editable list; "Stop playback" appears only while a
    // preview runs.
    if (!list->isReadOnly()) {
        if (!list->selectedIndexes().isEmpty())
            removeSelected = menu.addAction(tr("Remove Selected Segments"));
        removeAll = menu.addAction(tr("Remove All Segments"));
        menu.addSeparator();
    }
    QAction *playHere = menu.addAction(tr("Play from here"));
    QAction *stop = m_playing ? menu.addAction(tr("Stop playback")) : nullptr;
    QAction *chosen = menu.exec(menuPos);
    if (!chosen)
        return;
    if (chosen == removeSelected) {
        deleteSelectedSegments();
    } else if (chosen == removeAll) {
        if (askQuestion(tr("Are you sure you want to delete all segments?"), tr("Confirm"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes) {
            list->clear();
            // Clearing through the menu is a user edit, so the emptied list is written back to the
            // group.
            onSegmentsChangedByUser();
        }
    } else if (chosen == playHere) {
        // The click's x position is converted to movie time, and the preview restarts from there.
        const double movieTime = list->timeAt(list->mapFromGlobal(menuPos).x());
        if (m_playing)
            stopPlayback();
        startPlayback(movieTime);
    } else if (chosen == stop) {
        stopPlayback();
    }
}

void ZKExportControl::onTimeScaleChanged() { m_ui->mw_list->setPixelsPerSecond(m_ui->mw_timescale->value()); }

void ZKExportControl::onTabRightClicked(int index)
{
    const QString data = m_ui->tb_tabs->tabData(index).toString();
    QMenu menu(this);
    QAction *add = menu.addAction(tr("Add custom preset"));
    QAction *remove = nullptr;
    if (data.startsWith(kGroupPrefix))
        remove = menu.addAction(tr("Remove") + QStringLiteral(" '") + m_ui->tb_tabs->tabText(index)
                                + QStringLiteral("'"));
    // The workshop entry is offered only when a workshop model is set.
    QAction *workshop = m_bin ? menu.addAction(tr("Add to Multi-Project Workshop")) : nullptr;
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (chosen == add) {
        onAddClicked();
    } else if (chosen == remove) {
        Timeline *timeline = currentUserTimeline();
        SegmentGroup *group = timeline ? timeline->segmentGroup(Id(data.mid(kGroupPrefix.size()))) : nullptr;
        if (group && confirmRemoval(group->name()))
            group->deleteLater();
    } else if (chosen == workshop) {
        addPresetToBin(index);
    }
}

void ZKExportControl::addPresetToBin(int index)
{
    if (!m_bin || !m_project)
        return;
    const QString data = m_ui->tb_tabs->tabData(index).toString();
    const bool isLabel = data.startsWith(kLabelPrefix);
    const bool isGroup = data.startsWith(kGroupPrefix);
    if (!isLabel && !isGroup)
        return;
    TimelineGroup *timelines = m_project->timelines();
    ZKExportBinEntry entry;
    entry.prjFile = m_project->state()->projectFilePath();
    // The entry carries both the file path and the online id; a loader later prefers the file when
    // it is set.
    entry.prjOid = int(m_project->onlineId());
    entry.prjTitle = m_project->title();
    entry.prjUuid = m_project->id().text();
    entry.objDesc = m_ui->tb_tabs->tabText(index);
    double duration = 0.0;
    // These start values hold for a preset with no segments: the minimum stays at the int maximum
    // and the maximum at 0.
    double minimum = 2147483647.0;
    double maximum = 0.0;
    auto take = [&](const Segment *segment) {
        // Using the absolute value makes a segment whose end is before its start still count
        // positively; for example, start 20 and end 12 add 8 s.
        duration += std::fabs(segment->end() - segment->start());
        minimum = qMin(minimum, segment->minTime());
        maximum = qMax(maximum, segment->maxTime());
    };
    if (isGroup) {
        const Id groupId(data.mid(kGroupPrefix.size()));
        entry.objType = ZKExportBinEntry::SegmentGroupObject;
        entry.objUuid = groupId.text();
        Timeline *timeline = currentUserTimeline();
        const SegmentGroup *group = timeline ? timeline->segmentGroup(groupId) : nullptr;
        // The group's segments are looked up by id across all timelines; ids that match no segment
        // add nothing.
        if (group)
            for (const Id &segmentId : group->segmentIds())
                if (const Segment *segment = timelines->segment(segmentId))
                    take(segment);
    } else {
        const Id labelId(data.mid(kLabelPrefix.size()));
        entry.objType = ZKExportBinEntry::LabelObject;
        entry.objUuid = labelId.text();
        // An empty user list is passed here, where the on-screen list passes the displayed users.
        for (const Segment *segment : timelines->segmentsOfLabel(labelId, true, {}))
            take(segment);
    }
    entry.duration = duration;
    entry.minTs = minimum;
    entry.maxTs = maximum;
    m_bin->addEntry(entry, -1);
}

void ZKExportControl::onSegmentHovered(Id id)
{
    // While a preview runs, hover signals from the list are dropped, because the preview sends its
    // own.
    if (!m_playing)
        emit segmentHovered(id);
}

// Live preview ---------------------------------------------------------------

void ZKExportControl::startPlayback() { startPlayback(0.0); }

void ZKExportControl::startPlayback(double movieTimeS)
{
    // With nothing to play, the call ends any running preview instead of starting one.
    if (clips().isEmpty()) {
        stopPlayback();
        return;
    }
    if (!m_player || !m_project)
        return;
    m_project->state()->setExportPlaybackActive(true);
    m_previewPreset = currentPresetName();
    m_playing = true;
    // The start time is set so that now() minus it equals the requested movie time. For example,
    // now 100 s and movie time 5 s give a start time of 95.
    m_startTime = now() - movieTimeS;
    // Always from the asked time, also 0: a start from the button must not
    // resume where an earlier preview stopped.
    m_moviePos = movieTimeS;
    m_playTimer.start(kPlayIntervalMs);
    update();
    emit livePreviewStarted();
    // The segment under the start position is highlighted at once, before the first timer tick.
    if (const Segment *segment = m_ui->mw_list->segmentAt(m_moviePos))
        emit segmentHovered(segment->id());
}

void ZKExportControl::stopPlayback()
{
    m_playing = false;
    // A play position of -1 removes the marker from the list.
    m_ui->mw_list->setPlayPosition(-1);
    m_playTimer.stop();
    update();
    if (m_player)
        m_player->setPaused(true);
    emit segmentHovered(Id());
    emit livePreviewFinished();
    if (m_project)
        m_project->state()->setExportPlaybackActive(false);
}

void ZKExportControl::onPlaybackTimer()
{
    if (!m_player)
        return;
    ZKSegmentListWidget *list = m_ui->mw_list;
    // t is the elapsed clock time scaled by the player's speed. u is the matching time in the
    // source media, and -1 means t lies past the last clip.
    const double t = (now() - m_startTime) * m_player->speed();
    const double u = list->sourceTimeAt(t);
    if (u == -1) {
        // The preview loops back to the start. The blocker hides the finished, started and hover
        // signals this restart would otherwise send.
        if (!clips().isEmpty()) {
            // Back to the start without telling anyone: the preview goes on.
            const QSignalBlocker blocker(this);
            if (m_playing)
                stopPlayback();
            m_moviePos = 0;
            startPlayback(0);
        } else if (m_playing) {
            stopPlayback();
        }
        return;
    }
    const double p = m_player->position();
    if (m_player->isBusy()) {
        // While the player is busy, the start time follows the clock so the movie time stays
        // frozen at m_moviePos.
        m_startTime = now() - m_moviePos;
    } else {
        // The player seeks only when it is at least kSeekDriftS away from u; smaller drift is left
        // to normal playback.
        if (std::fabs(p - u) >= kSeekDriftS) {
            m_player->seekTo(u);
            if (const Segment *segment = list->segmentAt(t))
                emit segmentHovered(segment->id());
        }
        m_moviePos = t;
    }
    // The player is unpaused on every tick, so a pause from elsewhere does not stall the preview.
    if (m_player->isPaused())
        m_player->setPaused(false);
    list->setPlayPosition(m_moviePos);
}

void ZKExportControl::onDoubleClicked()
{
    const double movieTime = m_ui->mw_list->timeAt(m_ui->mw_list->mapFromGlobal(QCursor::pos()).x());
    if (m_playing)
        stopPlayback();
    startPlayback(movieTime);
}

QRect ZKExportControl::playButtonRect() const
{
    const ZKSegmentListWidget *list = m_ui->mw_list;
    // The button's centre is 15 px left of the left column's edge and 3 px above the middle of the
    // list below its ruler. For example, a 20 px ruler and a 100 px list give a centre y of 57.
    const int centreX = m_leftWidth - 15;
    const int centreY = list->rulerHeight() + (list->height() - list->rulerHeight()) / 2 - 3;
    return QRect(centreX - kPlayButtonSizePx / 2, centreY - kPlayButtonSizePx / 2, kPlayButtonSizePx,
                 kPlayButtonSizePx);
}

// Framework overrides ----------------------------------------------------------

void ZKExportControl::retranslate()
{
    m_ui->retranslateUi(this);
    // The form's text would hide the button's own text; keep the one the
    // button was given with its action.
    m_ui->btn_export->setAction(ZKActions::action(ZKActions::ExportMovieBuilderVideo),
                                //: Button text
                                tr("Export Video"));
    m_ui->la_duration->setText(QString());
    updateDuration();
}

bool ZKExportControl::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_ui)
        retranslate();
    return QWidget::event(event);
}

void ZKExportControl::mousePressEvent(QMouseEvent *event)
{
    // A left click on the play button toggles the preview; every other press goes to the base
    // class.
    if (event->button() == Qt::LeftButton && playButtonRect().contains(event->position().toPoint())) {
        if (m_playing)
            stopPlayback();
        else
            startPlayback(0);
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZKExportControl::mouseMoveEvent(QMouseEvent *event)
{
    // The hover state is stored for paintEvent and repainted on every move.
    m_playButtonHovered = playButtonRect().contains(event->position().toPoint());
    update();
    QWidget::mouseMoveEvent(event);
}

void ZKExportControl::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    // The base class handles the key first; Delete then asks before removing the selected
    // segments.
    if (event->key() == Qt::Key_Delete)
        deleteSelectedSegments();
}

void ZKExportControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#595959")));
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const ZKSegmentListWidget *list = m_ui->mw_list;
    const int rulerHeight = list->rulerHeight();
    // The title cell spans the left column at the ruler's height; the segments cell continues
    // below it down to the list's bottom.
    const QRect titleCell(QPoint(0, 0), QPoint(list->x() - 1, rulerHeight - 1));
    painter.fillRect(titleCell, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(titleCell, Qt::AlignCenter, tr("Movie Builder"));
    const QRect segmentsCell(QPoint(0, rulerHeight - 1), QPoint(list->x() - 1, list->height() - 2));
    painter.fillRect(segmentsCell, Qt::darkGray);
    painter.setPen(Qt::black);
    painter.drawText(segmentsCell, Qt::AlignCenter, tr("Segments"));

    const QRect button = playButtonRect();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(button), 3, 3);
    QColor fill(Qt::black);
    // The button is drawn slightly transparent unless the mouse is over it.
    if (!m_playButtonHovered)
        fill.setAlpha(200);
    painter.fillPath(path, fill);
    painter.setPen(m_playButtonHovered ? QColor(Qt::white) : QColor(Qt::lightGray));
    painter.drawPath(path);
    // The icon follows the playing state and is scaled to 12 px high; it is drawn only if the
    // resource loaded.
    const QImage image = QImage(m_playing ? QStringLiteral(":/media-pause.png") : QStringLiteral(":/media-play.png"))
                             .scaledToHeight(12, Qt::SmoothTransformation);
    if (!image.isNull())
        painter.drawImage(button.center() - QPoint(image.width() / 2, image.height() / 2), image);
}
