/*
 * Drives the transcription panel: a bar of action-bound checkboxes and buttons above a transcript
 * table, tied to a project's timelines and playback state. setProject connects the state and the
 * timeline group so that their changes run updateButtons. updateButtons derives the read-only
 * mode, the loop choice and the start and finish actions from whether transcribing is on.
 * updatePlayerLoop writes the loop widgets into the state and updateLoopControls reads the state
 * back into them, each kept from running inside the other by m_updatingLoop. A repeating timer
 * polls the playback position to mark the playing rows and keep them in view. The bar regroups
 * from a two-row strip into a stacked grid when the width is too small for the strip.
 */
#include "zktranscriptioncontrol.h"

#include "ui_zktranscriptioncontrol.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkdialogpaths.h"
#include "zklanguage.h"
#include "zkmessagebox.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktranscriptconverterdlg.h"
#include "zktranscriptmodel.h"
#include "zktranscriptview.h"
#include "zkutils.h"
#include "zkutterancetext.h"
#include "zkutterance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>

#include <algorithm>

namespace {

// Fills the whole widget in paintEvent.
const QColor panelColour(0x59, 0x59, 0x59);
// Sizes before uiScale is applied: at a scale of 1.5 the loop buttons become 39 by 30 pixels.
constexpr int loopButtonWidth = 26;
constexpr int loopButtonHeight = 20;
// Room beyond a text's whole-pixel width, for the fractions of a pixel that
// eliding measures.
constexpr int textWidthSlack = 2;

// The width at which the widget shows its whole text.
int wholeTextWidth(const QWidget *widget)
{
    // Action buttons are measured through their own wholeTextWidth and other widgets through their
    // size hint; both add the slack, so a text measuring 100 pixels asks for 102.
    if (const auto *button = qobject_cast<const ZKActionButton *>(widget))
        return button->wholeTextWidth() + textWidthSlack;
    return widget->sizeHint().width() + textWidthSlack;
}

// May return null; the callers here that use the action themselves test it first.
QAction *actionOf(int id)
{
    return ZKActions::action(id);
}

// False both when the action is missing and when it is unchecked.
bool isChecked(int id)
{
    const QAction *action = actionOf(id);
    return action && action->isChecked();
}

} // namespace

// Builds the form, scales the loop buttons, binds the widgets to their actions and records the
// form's minimum widths, then wires the signals and starts the position poll.
ZKTranscriptionControl::ZKTranscriptionControl(QWidget *parent)
    : ZKGlobalKeyHandler(parent), m_ui(std::make_unique<Ui::ZKTranscriptionControl>())
{
    m_ui->setupUi(this);
    registerForLanguageChange(this);
    ZKTranscriptView *view = m_ui->tableView;
    view->setDisplayMode(0);
    view->setMaxTextWidth(defaultMaxTextWidth);
    const double scale = uiScale();
    const QSize loopButtonSize(int(loopButtonWidth * scale), int(loopButtonHeight * scale));
    m_ui->btn_loopBack->setFixedSize(loopButtonSize);
    m_ui->btn_loopFwd->setFixedSize(loopButtonSize);
    bindActions();
    // The form's minimums are kept as floors: arrangeBar widens each widget to its whole text but
    // never below these, so a language with shorter texts lets the bar narrow again.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_ui->chb_enableTranscribing, m_ui->chb_loopEnabled, m_ui->la_advance, m_ui->la_duration,
             m_ui->sb_loopAdvance, m_ui->sb_loopDuration, m_ui->btn_start, m_ui->btn_end, m_ui->btn_import,
             m_ui->btn_export, m_ui->btn_copy, m_ui->chb_showOnVideo})
        m_formMinimumWidths.insert(widget, widget->minimumWidth());
    // Runs only after the minimums are recorded, so the stored values are the form's own and not
    // the widened ones.
    arrangeBar();

    connect(view, &ZKTranscriptView::editorClosed, this, &ZKTranscriptionControl::updateButtons);
    connect(m_ui->chb_enableTranscribing, &QCheckBox::toggled, this, &ZKTranscriptionControl::updateButtons);
    // The checkbox and the duration spin box both push the loop into the project state through
    // updatePlayerLoop.
    connect(m_ui->chb_loopEnabled, &QCheckBox::toggled, this, &ZKTranscriptionControl::updatePlayerLoop);
    connect(m_ui->sb_loopDuration, &QSpinBox::valueChanged, this, &ZKTranscriptionControl::updatePlayerLoop);
    if (QAction *action = actionOf(ZKActions::CopyToClipboardCSV))
        connect(action, &QAction::triggered, this, &ZKTranscriptionControl::copyTranscriptToClipboardCSV);
    if (QAction *action = actionOf(ZKActions::CopyToClipboardHTMLTable))
        connect(action, &QAction::triggered, this, &ZKTranscriptionControl::copyTranscriptToClipboardHTML);
    if (QAction *action = actionOf(ZKActions::CopyToClipboardPlainText))
        connect(action, &QAction::triggered, this, &ZKTranscriptionControl::copyTranscriptToClipboardHTMLText);
    if (QAction *action = actionOf(ZKActions::ExportTranscriptCSV))
        connect(action, &QAction::triggered, this, &ZKTranscriptionControl::exportTranscriptCSV);
    if (QAction *action = actionOf(ZKActions::ExportTranscriptExcel))
        connect(action, &QAction::triggered, this, &ZKTranscriptionControl::exportTranscriptXLSX);
    connect(m_ui->btn_import, &QPushButton::clicked, this, &ZKTranscriptionControl::importTranscript);
    connect(m_ui->btn_start, &QPushButton::clicked, this, &ZKTranscriptionControl::startNewTranscript);
    connect(m_ui->btn_end, &QPushButton::clicked, this, &ZKTranscriptionControl::endCurrentTranscript);
    connect(m_ui->chb_showOnVideo, &QCheckBox::toggled, this, &ZKTranscriptionControl::updateTranscriptState);
    connect(m_ui->btn_loopBack, &QToolButton::clicked, this, &ZKTranscriptionControl::advanceLoopBackward);
    connect(m_ui->btn_loopFwd, &QToolButton::clicked, this, &ZKTranscriptionControl::advanceLoopForward);
    connect(view, &ZKTranscriptView::rightClicked, this, &ZKTranscriptionControl::onViewRightClicked);
    connect(view, &ZKTranscriptView::shouldMoveEditFocus, this, &ZKTranscriptionControl::onShouldMoveEditFocus);
    connect(&m_positionTimer, &QTimer::timeout, this, &ZKTranscriptionControl::onPlaybackPosTimer);

    // Polling rather than a signal: onPlaybackPosTimer returns early while the position has not
    // changed, so idle ticks cost one comparison.
    m_positionTimer.setInterval(positionTimerIntervalMs);
    m_positionTimer.start();
    updateButtons();
    // Set after the first updateButtons so that its bookkeeping is discarded: the first switch to
    // transcribing turns looping on, and a switch off before any restore keeps the remembered
    // choice instead of reading the state's.
    m_loopRestored = false;
    m_rememberedLoop = true;
}

ZKTranscriptionControl::~ZKTranscriptionControl()
{
    // The child widgets are deleted after this object's own part is gone; an
    // editor of the table that closes then (it loses the focus) must not call
    // back into the control.
    const QList<QObject *> children = findChildren<QObject *>();
    // Every signal from any descendant to this control is cut, not only those of the table.
    for (QObject *child : children)
        disconnect(child, nullptr, this, nullptr);
}

// Ties each bar widget to an action; the export and copy buttons get menus of actions instead of a
// single bound action.
void ZKTranscriptionControl::bindActions()
{
    m_ui->chb_enableTranscribing->setAction(actionOf(ZKActions::EnableTranscribing));
    m_ui->chb_loopEnabled->setAction(actionOf(ZKActions::EnableLooping));
    m_ui->btn_loopBack->setAction(actionOf(ZKActions::AdvanceLoopBackward), QStringLiteral(" "));
    m_ui->btn_loopFwd->setAction(actionOf(ZKActions::AdvanceLoopForward), QStringLiteral(" "));
    m_ui->btn_start->setAction(actionOf(ZKActions::StartNewUtterance));
    m_ui->btn_end->setAction(actionOf(ZKActions::FinishUtterance));
    m_ui->btn_import->setAction(actionOf(ZKActions::ImportTranscript));
    m_ui->chb_showOnVideo->setAction(actionOf(ZKActions::ShowTranscriptsOnVideo));

    // The export button shows the CSV export's icon, while its menu lists the Excel export first.
    if (QAction *exportCsv = actionOf(ZKActions::ExportTranscriptCSV))
        m_ui->btn_export->setIcon(exportCsv->icon());
    // Parented to the control, so Qt deletes the menu with it.
    m_exportMenu = new QMenu(this);
    // Missing actions are skipped, so a menu can end up empty.
    for (int id : {int(ZKActions::ExportTranscriptExcel), int(ZKActions::ExportTranscriptCSV)})
        if (QAction *action = actionOf(id))
            m_exportMenu->addAction(action);
    m_ui->btn_export->setMenu(m_exportMenu);
    m_copyMenu = new QMenu(this);
    for (int id : {int(ZKActions::CopyToClipboardCSV), int(ZKActions::CopyToClipboardHTMLTable),
                   int(ZKActions::CopyToClipboardPlainText)})
        if (QAction *action = actionOf(id))
            m_copyMenu->addAction(action);
    m_ui->btn_copy->setMenu(m_copyMenu);
}

// Covers the widgets that bindActions gave a single action; the export and copy buttons, which
// carry menus instead, keep what retranslateUi set.
void ZKTranscriptionControl::refreshBoundWidgets()
{
    for (ZKActionCheckBox *box : {m_ui->chb_enableTranscribing, m_ui->chb_loopEnabled, m_ui->chb_showOnVideo})
        box->onActionChanged();
    for (ZKActionToolButton *button : {m_ui->btn_loopBack, m_ui->btn_loopFwd})
        button->onActionChanged();
    for (ZKActionButton *button : {m_ui->btn_start, m_ui->btn_end, m_ui->btn_import})
        button->onActionChanged();
}

// Null while no timeline group is set; callers test for it.
ZKProject::State *ZKTranscriptionControl::state() const
{
    return m_timelines ? m_timelines->state() : nullptr;
}

// Null while no timeline group is set or the group has no timeline for the user.
ZKProject::Timeline *ZKTranscriptionControl::currentUserTimeline() const
{
    return m_timelines ? m_timelines->currentUserTimeline() : nullptr;
}

ZKTranscriptView *ZKTranscriptionControl::transcriptView() const
{
    return m_ui->tableView;
}

const QVector<ZKTranscriptRow> &ZKTranscriptionControl::transcriptRows() const
{
    return m_ui->tableView->transcriptModel()->rows();
}

// 0.0 while there is no state.
double ZKTranscriptionControl::currentPosition() const
{
    const ZKProject::State *projectState = state();
    return projectState ? projectState->currentPos() : 0.0;
}

// Remembers the project itself, which the other overload clears when its timelines are replaced,
// and hands on its timeline group or null.
void ZKTranscriptionControl::setProject(ZKProject::Project *project)
{
    m_projectNode = project;
    setProject(project ? project->timelines() : nullptr);
}

void ZKTranscriptionControl::setProject(ZKProject::TimelineGroup *timelines)
{
    // The exports must not offer the title of a project whose timelines are
    // no longer shown.
    if (m_projectNode && m_projectNode->timelines() != timelines)
        m_projectNode = nullptr;
    // The old group and its state stop driving this control before the new ones are connected.
    if (m_timelines && m_timelines != timelines) {
        disconnect(m_timelines, nullptr, this, nullptr);
        if (ZKProject::State *oldState = m_timelines->state())
            disconnect(oldState, nullptr, this, nullptr);
    }
    m_timelines = timelines;
    m_ui->tableView->setProject(timelines);
    ZKProject::State *projectState = state();
    if (timelines) {
        // UniqueConnection keeps a repeated call with the same group from connecting twice, since
        // the disconnect above is skipped when the group is unchanged.
        if (projectState)
            connect(projectState, &ZKProject::State::changed, this, &ZKTranscriptionControl::updateButtons,
                    Qt::UniqueConnection);
        connect(timelines, &ZKProject::TimelineGroup::utterancesChanged, this,
                &ZKTranscriptionControl::updateButtons, Qt::UniqueConnection);
    }
    // Also runs for a null group, where start and finish are both disabled.
    updateButtons();
    // The show-on-video action takes the new state's value, so the box matches the project just
    // set.
    if (timelines && projectState) {
        connect(projectState, &ZKProject::State::changed, this, &ZKTranscriptionControl::onStateChanged,
                Qt::UniqueConnection);
        if (QAction *showOnVideo = actionOf(ZKActions::ShowTranscriptsOnVideo))
            showOnVideo->setChecked(projectState->showTranscriptOnVideo());
    }
}

void ZKTranscriptionControl::setDisplayMode(int mode)
{
    m_displayMode = mode;
    m_ui->tableView->setDisplayMode(mode);
}

void ZKTranscriptionControl::setMaxTextWidth(int characters)
{
    m_ui->tableView->setMaxTextWidth(characters);
}

// Unchecks transcribing and resets the loop memory as the constructor does, so the next switch to
// transcribing turns the loop on.
void ZKTranscriptionControl::resetTranscribing()
{
    if (QAction *transcribing = actionOf(ZKActions::EnableTranscribing))
        transcribing->setChecked(false);
    m_loopRestored = false;
    m_rememberedLoop = true;
}

void ZKTranscriptionControl::updateTranscript()
{
    m_ui->tableView->resetModel();
}

void ZKTranscriptionControl::onTranscriptChanged()
{
    updateButtons();
}

// The state's changed signal then reaches onStateChanged, which sets the action to the value
// written here.
void ZKTranscriptionControl::updateTranscriptState()
{
    ZKProject::State *projectState = state();
    if (!projectState)
        return;
    projectState->setShowTranscriptOnVideo(m_ui->chb_showOnVideo->isChecked());
}

void ZKTranscriptionControl::onStateChanged()
{
    const ZKProject::State *projectState = state();
    if (!projectState)
        return;
    if (QAction *showOnVideo = actionOf(ZKActions::ShowTranscriptsOnVideo))
        showOnVideo->setChecked(projectState->showTranscriptOnVideo());
}

bool ZKTranscriptionControl::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // The form's texts of the action-bound widgets give way to their actions'.
        refreshBoundWidgets();
    }
    // A text of the bar changed its width.
    if (event->type() == QEvent::LayoutRequest)
        arrangeBar();
    return ZKGlobalKeyHandler::event(event);
}

// Only a change of width can move the bar between its strip and stacked forms, so height changes
// skip arrangeBar.
void ZKTranscriptionControl::resizeEvent(QResizeEvent *event)
{
    ZKGlobalKeyHandler::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        arrangeBar();
}

// The stacked width is the narrowest the bar can take, so the control may be shrunk down to it;
// the height comes from the layout.
QSize ZKTranscriptionControl::minimumSizeHint() const
{
    return QSize(barWidth(true), ZKGlobalKeyHandler::minimumSizeHint().height());
}

// Sums columns from the widgets' current minimums, which arrangeBar has already raised to their
// whole texts; a column shared by two widgets is as wide as the wider. With transcribing 120,
// start 90, loop 100, import 80, labels 60, copy 70, spin boxes 50 and spacing 6, the stacked
// width is 120 + 100 + 70 + 50 + 24 = 364.
int ZKTranscriptionControl::barWidth(bool stacked) const
{
    const Ui::ZKTranscriptionControl &ui = *m_ui;
    const int spacing = ui.gridLayout->horizontalSpacing();
    const int loopColumn = qMax(ui.chb_loopEnabled->minimumWidth(), ui.horizontalLayout->minimumSize().width());
    const int labelColumn = qMax(ui.la_advance->minimumWidth(), ui.la_duration->minimumWidth());
    const int spinColumn = qMax(ui.sb_loopAdvance->minimumWidth(), ui.sb_loopDuration->minimumWidth());
    const int startColumn = qMax(ui.btn_start->minimumWidth(), ui.btn_end->minimumWidth());
    const int importColumn = qMax(ui.btn_import->minimumWidth(), ui.btn_export->minimumWidth());
    const int copyColumn = qMax(ui.btn_copy->minimumWidth(), ui.chb_showOnVideo->minimumWidth());
    const int transcribingColumn = ui.chb_enableTranscribing->minimumWidth();
    if (!stacked) {
        // Eight columns, the fifth an empty spacer.
        return transcribingColumn + loopColumn + labelColumn + spinColumn + startColumn + importColumn
               + copyColumn + 7 * spacing;
    }
    // Five columns, the last the empty spacer; the copy buttons under the labels.
    return qMax(transcribingColumn, startColumn) + qMax(loopColumn, importColumn) + qMax(labelColumn, copyColumn)
           + spinColumn + 4 * spacing;
}

void ZKTranscriptionControl::arrangeBar()
{
    // m_arrangingBar stops re-entry: the minimum widths and the layout activation below can post
    // layout requests, which event turns into further arrangeBar calls.
    if (m_arrangingBar || !m_ui)
        return;
    m_arrangingBar = true;
    bool changed = false;
    for (auto it = m_formMinimumWidths.cbegin(); it != m_formMinimumWidths.cend(); ++it) {
        // The larger of the form's minimum and the whole-text width wins: a form minimum of 80 and
        // a text measuring 95 give 97.
        const int whole = qMax(it.value(), wholeTextWidth(it.key()));
        if (it.key()->minimumWidth() != whole) {
            it.key()->setMinimumWidth(whole);
            changed = true;
        }
    }
    // Uses the strip width computed from the minimums just raised: a control narrower than the
    // full strip stacks.
    const bool stacked = width() < barWidth(false);
    // The grid is only rebuilt when the form changes, so a resize that keeps the form costs just
    // the measurements.
    if (stacked != m_barStacked) {
        m_barStacked = stacked;
        changed = true;
        QGridLayout *grid = m_ui->gridLayout;
        const Ui::ZKTranscriptionControl &ui = *m_ui;
        // The six movable widgets leave the grid and are placed again at the cells of the new
        // form.
        for (QWidget *button : {static_cast<QWidget *>(ui.btn_start), static_cast<QWidget *>(ui.btn_end),
                                static_cast<QWidget *>(ui.btn_import), static_cast<QWidget *>(ui.btn_export),
                                static_cast<QWidget *>(ui.btn_copy), static_cast<QWidget *>(ui.chb_showOnVideo)})
            grid->removeWidget(button);
        if (stacked) {
            // Stacked: rows 2 and 3 under the loop controls, in columns 0 to 2.
            grid->addWidget(ui.btn_start, 2, 0);
            grid->addWidget(ui.btn_end, 3, 0);
            grid->addWidget(ui.btn_import, 2, 1);
            grid->addWidget(ui.btn_export, 3, 1);
            grid->addWidget(ui.btn_copy, 2, 2);
            grid->addWidget(ui.chb_showOnVideo, 3, 2);
        } else {
            // Strip: rows 0 and 1 in columns 5 to 7, after the spacer column 4.
            grid->addWidget(ui.btn_start, 0, 5);
            grid->addWidget(ui.btn_end, 1, 5);
            grid->addWidget(ui.btn_import, 0, 6);
            grid->addWidget(ui.btn_export, 1, 6);
            grid->addWidget(ui.btn_copy, 0, 7);
            grid->addWidget(ui.chb_showOnVideo, 1, 7);
        }
        // Side by side the buttons take the room left over; stacked, the
        // spacer after the loop controls does.
        for (int column = 0; column < grid->columnCount(); ++column) {
            const bool stretches = stacked ? column == 4 : column >= 5;
            grid->setColumnStretch(column, stretches ? 1 : 0);
        }
    }
    m_arrangingBar = false;
    // When no width or place changed, the layout is left to the posted request as usual.
    if (!changed)
        return;
    // Measured again now rather than when the posted layout request runs: the
    // hint the parent reads next is the one of the bar as it now is, and the
    // widgets take their new places before the panel is painted again.
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
}

// The panel is painted as one flat fill over its whole rectangle.
void ZKTranscriptionControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), panelColour);
}

void ZKTranscriptionControl::updateButtons()
{
    // A call made while another is running returns at once, since changing actions and the loop
    // below can lead back here through connected signals.
    if (m_updatingButtons)
        return;
    m_updatingButtons = true;

    const bool transcribing = isChecked(ZKActions::EnableTranscribing);
    ZKTranscriptView *view = m_ui->tableView;
    // Cells can be edited only while transcribing.
    view->setReadOnly(!transcribing);

    ZKProject::State *projectState = state();
    if (QAction *loop = actionOf(ZKActions::EnableLooping)) {
        // The loop choice is handed over when transcribing is switched.
        if (loop->isEnabled() != transcribing) {
            if (transcribing) {
                loop->setChecked(m_rememberedLoop);
                m_loopRestored = true;
            } else {
                if (projectState && m_loopRestored)
                    m_rememberedLoop = projectState->isLoopEnabled();
                loop->setChecked(false);
            }
        }
        loop->setEnabled(transcribing);
        // During export playback the loop stays disabled whatever transcribing says.
        if (projectState && projectState->isExportPlaybackActive())
            loop->setEnabled(false);
    }

    // Start and finish alternate: with an open utterance only finish is enabled, with all complete
    // only start. Without the user's timeline, or while the box and the action disagree, both keep
    // their previous enabled state.
    if (transcribing && m_timelines) {
        const ZKProject::Timeline *own = currentUserTimeline();
        if (own && m_ui->chb_enableTranscribing->isChecked()) {
            const bool complete = own->allUtterancesComplete();
            ZKActions::setEnabled(ZKActions::FinishUtterance, !complete);
            ZKActions::setEnabled(ZKActions::StartNewUtterance, complete);
        }
    } else {
        ZKActions::setEnabled(ZKActions::FinishUtterance, false);
        ZKActions::setEnabled(ZKActions::StartNewUtterance, false);
    }

    view->updateColumnWidths();
    // Read again because the loop action may have been changed above.
    const bool looping = isChecked(ZKActions::EnableLooping);
    m_ui->btn_loopFwd->setEnabled(looping);
    m_ui->btn_loopBack->setEnabled(looping);
    // Forced, so the duration spin box and the loop box are set from the state even when they
    // already seem to agree.
    updateLoopControls(true);
    m_updatingButtons = false;
}

// Start and finish share one timer, so a finish straight after a start is refused too until
// minimumStartFinishIntervalMs has passed; the first call is always accepted because the timer is
// not valid yet, and a refused call leaves the timer running.
bool ZKTranscriptionControl::acceptStartOrFinish()
{
    // A monotonic clock: setting the system time back blocks nothing.
    if (m_lastStartOrFinish.isValid() && m_lastStartOrFinish.elapsed() < minimumStartFinishIntervalMs)
        return false;
    m_lastStartOrFinish.start();
    return true;
}

void ZKTranscriptionControl::startNewTranscript()
{
    if (!acceptStartOrFinish())
        return;
    ZKTranscriptView *view = m_ui->tableView;
    // The open edit is committed before completeness is checked and a new utterance is added.
    view->commitEditedData();
    ZKProject::Timeline *own = currentUserTimeline();
    // A new utterance begins only when none is open, which matches the enabled start action.
    if (own && own->allUtterancesComplete()) {
        const ZKProject::Utterance *utterance = own->addUtteranceAt(currentPosition());
        // The model is reset to show the new utterance before its row is looked up by id.
        view->resetModel();
        const int row = utterance ? view->rowOfUtterance(utterance->id().text()) : -1;
        if (row >= 0) {
            // The editor opens on the new row's speaker cell.
            const QModelIndex speaker =
                view->transcriptModel()->index(row, view->columnPosition(ZKTranscriptColumnSpeaker));
            view->setCurrentIndex(speaker);
            view->edit(speaker);
        }
    }
    updateButtons();
}

void ZKTranscriptionControl::endCurrentTranscript()
{
    if (!acceptStartOrFinish())
        return;
    ZKTranscriptView *view = m_ui->tableView;
    // The current row is remembered by utterance id, because completing utterances changes the
    // model and row numbers may shift.
    QString utteranceId;
    if (view->currentIndex().isValid())
        utteranceId = view->currentIndex().data(ZKTranscriptModel::UtteranceIdRole).toString();
    // Taken before the commit, so an edit that was in progress is reopened on the same row at the
    // end.
    const bool wasEditing = view->isEditing();
    view->commitEditedData();
    ZKProject::Timeline *own = currentUserTimeline();
    if (own && !own->allUtterancesComplete())
        completeOpenUtterances(own, currentPosition());
    updateButtons();

    // The previous column is kept while the current index is still valid, otherwise column 0 is
    // used.
    QModelIndex index = view->currentIndex();
    if (!utteranceId.isEmpty()) {
        const int row = view->rowOfUtterance(utteranceId);
        if (row >= 0)
            index = view->transcriptModel()->index(row, index.isValid() ? index.column() : 0);
    }
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(index);
    if (wasEditing)
        view->edit(index);
}

// With a loop from 10 to 20 and an open utterance begun at 15, a finish at 12 sets its end to 20;
// a finish at 17 leaves it to the timeline's own completion at 17.
void ZKTranscriptionControl::completeOpenUtterances(ZKProject::Timeline *own, double position)
{
    // While the loop runs, a finish before the start of an utterance begun
    // inside the loop comes after the player wrapped around to the loop's
    // start: the utterance was heard up to the loop's end, so it ends there
    // instead of being turned round onto a span that was never transcribed.
    bool wrapped = false;
    const ZKProject::State *projectState = state();
    if (projectState && projectState->isLoopEnabled() && !projectState->isExportPlaybackActive()) {
        const double loopStart = projectState->loopStart();
        double loopEnd = loopStart + projectState->loopLength();
        // A duration of 0 or less leaves the loop's end unclipped; in a 60-second medium a loop
        // from 55 of length 10 ends at 60.
        if (projectState->mediaDuration() > 0.0)
            loopEnd = std::min(loopEnd, projectState->mediaDuration());
        const QList<ZKProject::Utterance *> utterances = own->utterances();
        for (ZKProject::Utterance *utterance : utterances) {
            const double start = utterance->start();
            // Only open utterances that start inside the loop and after the position count as
            // wrapped.
            if (utterance->isComplete() || position >= start || start < loopStart || start >= loopEnd)
                continue;
            // The end is set directly; whether a change is announced depends on the call below.
            utterance->setEnd(loopEnd);
            wrapped = true;
        }
    }
    // The others finish at the position, as always.
    if (!own->completeOpenUtterances(position) && wrapped)
        emit own->utterancesChanged();
}

// Moves the editor like a tab: from the speaker cell to the text cell of the same row, from the
// text cell to the speaker cell step rows away, from any other column to the next. Rows wrap, so a
// step of 1 past the last row lands on row 0 and a step of -1 from row 0 on the last.
void ZKTranscriptionControl::onShouldMoveEditFocus(int step)
{
    ZKTranscriptView *view = m_ui->tableView;
    ZKTranscriptModel *model = view->transcriptModel();
    const QModelIndex current = view->currentIndex();
    const int speakerColumn = view->columnPosition(ZKTranscriptColumnSpeaker);
    const int textColumn = view->columnPosition(ZKTranscriptColumnText);
    int row = current.row();
    int column = current.column();
    if (column == speakerColumn) {
        column = textColumn;
    } else if (column == textColumn) {
        column = speakerColumn;
        row += step;
    } else {
        column += 1;
    }
    // Committed before the move, also when there turns out to be no row to move to.
    view->commitEditedData();
    const int rows = model->rowCount();
    if (rows <= 0)
        return;
    if (row >= rows)
        row = 0;
    else if (row < 0)
        row = rows - 1;
    const QModelIndex target = model->index(row, column);
    // No new editor opens when the target is already the current cell.
    if (target != view->currentIndex()) {
        view->setCurrentIndex(target);
        view->edit(target);
    }
}

void ZKTranscriptionControl::onPlaybackPosTimer()
{
    ZKProject::State *projectState = state();
    if (!m_timelines || !projectState)
        return;
    const double position = projectState->currentPos();
    // The scan is skipped while the position stays the same.
    if (position == m_lastPosition)
        return;
    m_lastPosition = position;

    ZKTranscriptView *view = m_ui->tableView;
    const ZKProject::Timeline *own = currentUserTimeline();
    if (own) {
        const QVector<ZKTranscriptRow> &rows = transcriptRows();
        QSet<int> playing;
        int highestPlaying = -1;
        QString endedBefore;
        for (int row = 0; row < rows.size(); ++row) {
            const ZKTranscriptRow &transcriptRow = rows.at(row);
            // Rows without a start, or still open, take no part in highlighting.
            if (!transcriptRow.hasStart() || !transcriptRow.isComplete())
                continue;
            // Both ends are inclusive, so at 5.0 a row ending at 5.0 and one starting there both
            // play, and the later row is the one followed.
            if (transcriptRow.start <= position && position <= transcriptRow.end) {
                playing.insert(row);
                highestPlaying = qMax(highestPlaying, row);
            }
            // Ends as the id of the last row in table order whose end is at or before the
            // position.
            if (position >= transcriptRow.end)
                endedBefore = transcriptRow.utteranceId;
        }
        view->setPlaybackRows(playing);
        int follow = highestPlaying;
        if (playing.isEmpty()) {
            // Between utterances the last row found that way is marked as the gap row; -1 when
            // none has ended yet.
            const int gapRow = endedBefore.isEmpty() ? -1 : view->rowOfUtterance(endedBefore);
            view->setPlaybackGapRow(gapRow);
            follow = gapRow;
        }
        // Following is skipped while editing or while an utterance is open, so the table is not
        // scrolled away from the user's work.
        if (follow >= 0 && m_scrollWithPlayback && !view->isEditing() && own->allUtterancesComplete()) {
            const ZKTranscriptModel *model = view->transcriptModel();
            // The neighbours are scrolled to first and the row itself last, so the row ends up
            // visible, with a row of context on each side where the view has room.
            if (follow > 0)
                view->scrollTo(model->index(follow - 1, 0));
            if (follow + 1 < model->rowCount())
                view->scrollTo(model->index(follow + 1, 0));
            view->scrollTo(model->index(follow, 0));
        }
    }
    // Repainted on every position change, also without the user's timeline.
    view->viewport()->update();
}

// Key for finding duplicates; the start is printed to six significant digits, so 12.3456789 and
// 12.34571 both become 12.3457 and give the same key.
QString ZKTranscriptionControl::utteranceKey(double start, const QString &speaker, const QString &text)
{
    return md5Hex(QStringLiteral("%1 %2 %3").arg(QString::number(start, 'g', 6), speaker, text));
}

void ZKTranscriptionControl::importTranscript()
{
    emit startWait(tr("Importing transcript..."));
    // Lets the wait state show before the file dialog blocks.
    QCoreApplication::processEvents();
    const QString path =
        getOpenFilePath(dialogParent(), QString(), QString(), tr("CSV Files (*.csv);;All files (*.*)"));
    // A cancelled dialog gives an empty path and imports nothing; the wait ends either way.
    if (!path.isEmpty())
        parseTranscriptCsv(path);
    emit stopWait();
}

// Texts that isRichUtteranceText does not take for the rich form pass through unchanged.
QString ZKTranscriptionControl::importedUtteranceText(const QString &text)
{
    if (!isRichUtteranceText(text))
        return text;
    // A plain text that begins like the rich form is written in the rich
    // form, every character that the form's reader would take for markup as
    // a reference, so that it reads back as it stands.
    QString rich = QStringLiteral("<body>");
    rich.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A CR LF pair makes one break: the CR is dropped and the LF writes the break; a lone CR
        // or LF also writes one.
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (ch == u'\r' || ch == u'\n')
            rich += QStringLiteral("<br>");
        else if (ch == u'<')
            rich += QStringLiteral("&lt;");
        else if (ch == u'>')
            rich += QStringLiteral("&gt;");
        else if (ch == u'&' || ch.unicode() >= 256)
            rich += QStringLiteral("&#%1;").arg(ch.unicode());
        else
            rich += ch;
    }
    rich += QStringLiteral("</body>");
    return rich;
}

// Returns -1 when the file cannot be loaded, 0 when the dialog is cancelled or there is no user
// timeline, and otherwise the number of utterances added.
int ZKTranscriptionControl::parseTranscriptCsv(const QString &path)
{
    ZKTranscriptConverterDlg dialog(dialogParent());
    if (const ZKProject::State *projectState = state())
        dialog.setMediaDuration(projectState->mediaDuration());
    if (!dialog.loadFile(path)) {
        showMessage(tr("Failed to load translation from given file"), QString(), 1);
        return -1;
    }
    // Placed before it runs: the boxes it shows while it settles open over it.
    placeCentredOn(&dialog, this);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    ZKProject::Timeline *own = currentUserTimeline();
    if (!own)
        return 0;

    // Keys come from every timeline, so a row already present in any of them is skipped, not only
    // rows in the user's own.
    QSet<QString> existing;
    for (const ZKProject::Timeline *timeline : m_timelines->timelines())
        for (const ZKProject::Utterance *utterance : timeline->utterances())
            existing.insert(utteranceKey(utterance->start(), utterance->speaker(), utterance->text()));

    int added = 0;
    // One utterancesChanged is sent after the bulk insert instead of one per row; the earlier
    // blocking state is restored rather than cleared.
    const bool blocked = own->blockSignals(true);
    for (const ZKTranscriptConverterDlg::DecodedRow &row : dialog.decodedRows()) {
        // The key is built from the text as it will be stored, so importing the same file again
        // matches the stored utterances.
        const QString text = importedUtteranceText(row.text);
        // The set stays as it was: rows that repeat each other in the file all land.
        if (existing.contains(utteranceKey(row.start, row.speaker, text)))
            continue;
        ZKProject::Utterance *utterance = own->addUtterance();
        // A row the timeline refuses is skipped and not counted.
        if (!utterance)
            continue;
        utterance->setStart(row.start);
        utterance->setEnd(row.end);
        utterance->setSpeaker(row.speaker);
        utterance->setText(text);
        ++added;
    }
    own->blockSignals(blocked);
    // Sent even when nothing was added.
    emit own->utterancesChanged();
    return added;
}

void ZKTranscriptionControl::updatePlayerLoop()
{
    ZKProject::State *projectState = state();
    if (!projectState || m_updatingLoop)
        return;
    m_updatingLoop = true;
    const bool looping = m_ui->chb_loopEnabled->isChecked();
    const int lengthSeconds = m_ui->sb_loopDuration->value();
    // While an export preview plays, a call that would change nothing leaves the state alone; the
    // widgets' enabled states are still set below.
    const bool unchangedDuringPreview = projectState->isExportPlaybackActive()
                                        && looping == projectState->isLoopEnabled()
                                        && double(lengthSeconds) == projectState->loopLength();
    if (!unchangedDuringPreview) {
        if (looping) {
            // A newly enabled loop starts at the playback position, pulled back to fit the media:
            // at 55 in a 60-second medium with a 10-second loop it starts at 50, and a medium
            // shorter than the loop gives a negative start, raised to 0.
            if (!projectState->isLoopEnabled()) {
                // The window ends no later than the media, and starts no earlier than 0.
                const double start = qMin(currentPosition(), projectState->mediaDuration() - lengthSeconds);
                projectState->setLoopStart(qMax(0.0, start));
            }
            // The length follows the spin box also when the loop was already on.
            projectState->setLoopLength(lengthSeconds, false);
        }
        if (looping != projectState->isLoopEnabled())
            projectState->setLoopEnabled(looping);
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{m_ui->sb_loopAdvance, m_ui->sb_loopDuration,
                                                            m_ui->la_advance, m_ui->la_duration})
        widget->setEnabled(looping);
    ZKActions::setEnabled(ZKActions::AdvanceLoopBackward, looping);
    ZKActions::setEnabled(ZKActions::AdvanceLoopForward, looping);
    m_updatingLoop = false;
}

// Slot form: writes the widgets only when the state differs from them.
void ZKTranscriptionControl::updateLoopControls()
{
    updateLoopControls(false);
}

void ZKTranscriptionControl::updateLoopControls(bool force)
{
    const ZKProject::State *projectState = state();
    if (!projectState || m_updatingLoop)
        return;
    bool looping = projectState->isLoopEnabled();
    const bool preview = projectState->isExportPlaybackActive();
    // Without force the widgets are written only when the state's loop flag or length differs from
    // theirs.
    if (force || looping != m_ui->chb_loopEnabled->isChecked()
        || projectState->loopLength() != double(m_ui->sb_loopDuration->value())) {
        // The duration first: checking the box writes the box's duration into
        // the state.
        const QSignalBlocker blocker(m_ui->sb_loopDuration);
        // The length is cut to whole seconds for the spin box.
        m_ui->sb_loopDuration->setValue(int(projectState->loopLength()));
        // During preview the loop box keeps its own value.
        if (!preview)
            m_ui->chb_loopEnabled->setChecked(looping);
    }
    // During preview the box's value is remembered for when transcribing is switched, and the loop
    // widgets are disabled.
    if (preview) {
        m_rememberedLoop = m_ui->chb_loopEnabled->isChecked();
        looping = false;
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{m_ui->la_advance, m_ui->la_duration,
                                                            m_ui->sb_loopAdvance, m_ui->sb_loopDuration,
                                                            m_ui->btn_loopFwd, m_ui->btn_loopBack})
        widget->setEnabled(looping);
}

// The step comes from the advance spin box; the window may not run past the media nor start before
// 0. With start 50, step 5, length 10 and a 58-second medium, the new start is 48, so the loop
// moves back rather than forward.
void ZKTranscriptionControl::advanceLoopForward()
{
    ZKProject::State *projectState = state();
    if (!projectState || !projectState->isLoopEnabled())
        return;
    const double start = qMin(projectState->loopStart() + m_ui->sb_loopAdvance->value(),
                              projectState->mediaDuration() - projectState->loopLength());
    projectState->setLoopStart(qMax(0.0, start));
}

// Moving back needs only the floor at 0: a start of 3 with a step of 5 gives 0.
void ZKTranscriptionControl::advanceLoopBackward()
{
    ZKProject::State *projectState = state();
    if (!projectState || !projectState->isLoopEnabled())
        return;
    projectState->setLoopStart(qMax(0.0, projectState->loopStart() - m_ui->sb_loopAdvance->value()));
}
