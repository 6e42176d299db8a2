/*
 * The panel around the label timeline: a bar of labelling settings, zoom and file buttons above a
 * ZKTimelineWidget. The panel connects that widget to the project's TimelineGroup, to the
 * labelling settings and to the global key handling. The spin boxes and the mode combo write
 * straight into the ZKLabelingSettings object, and label hot keys pressed anywhere in the window
 * reach the timeline through globalKeyPressEvent(). The wheel and the zoom slider drive the
 * timeline's pixels per second and offset, with a retry timer for a fit that has to wait for the
 * media duration. arrangeBar() moves the file buttons into a second row whenever the panel is
 * narrower than the whole bar.
 */
#include "zktimelinecontrol.h"
#include "ui_zktimelinecontrol.h"

#include "zkactionbutton.h"
#include "zkactions.h"
#include "zklabel.h"
#include "zklabelingsettings.h"
#include "zklanguage.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksettings.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>


using namespace ZKProject;

namespace {

// Room beyond a text's whole-pixel width, for the fractions of a pixel that
// eliding measures.
constexpr int textWidthSlack = 2;

// The width at which the widget shows its whole text.
int wholeTextWidth(const QWidget *widget)
{
    // An action button may show its text elided, so its own measure of the whole text is used,
    // plus the slack.
    if (const auto *button = qobject_cast<const ZKActionButton *>(widget))
        return button->wholeTextWidth() + textWidthSlack;
    // For other widgets, the size hint stands for the width that shows everything.
    return widget->sizeHint().width();
}

} // namespace


ZKTimelineControl::ZKTimelineControl(QWidget *parent)
    : ZKGlobalKeyHandler(parent), m_ui(new Ui::ZKTimelineControl)
{
    registerForLanguageChange(this);
    // The settings come from the application's settings object when there is one; otherwise the
    // panel owns its own set, kept alive by m_ownLabelingSettings for as long as the pointer is
    // used.
    if (ZKSettings *settings = ZKSettings::instance()) {
        m_labelingSettings = &settings->labelingSettings;
    } else {
        m_ownLabelingSettings = std::make_unique<ZKLabelingSettings>();
        m_labelingSettings = m_ownLabelingSettings.get();
    }

    m_ui->setupUi(this);
    m_ui->mw_timeline->setLabelingSettings(m_labelingSettings);
    // The item data are the labelling mode values that onLabelingModeChanged() looks up with
    // findData().
    m_ui->cb_labelingMode->addItem(tr("Single Press Mode"), 1);
    m_ui->cb_labelingMode->addItem(tr("Double Press Mode"), 2);
    m_ui->btn_addLabel->setAction(ZKActions::action(ZKActions::AddLabel));
    m_ui->btn_load->setAction(ZKActions::action(ZKActions::ImportLabelsTimeline));
    m_ui->btn_save->setAction(ZKActions::action(ZKActions::ExportLabelsTimeline));
    // Called after the buttons have their actions, because it ends by letting each action set its
    // button's text.
    retranslate();

    ZKTimelineWidget *timeline = m_ui->mw_timeline;
    connect(&m_focusCheckTimer, &QTimer::timeout, this, &ZKTimelineControl::onFocusCheckTimer);
    if (QAction *transcribing = ZKActions::action(ZKActions::EnableTranscribing)) {
        // Reads the action's state now, since toggled() reports only later changes.
        m_transcribing = transcribing->isChecked();
        connect(transcribing, &QAction::toggled, this, &ZKTimelineControl::onTranscribingEnabledChanged);
    }
    connect(m_ui->btn_addLabel, &QPushButton::clicked, this, &ZKTimelineControl::onAddLabelClicked);
    connect(timeline, &ZKTimelineWidget::emptyTimelineClicked, this, &ZKTimelineControl::onEmptyTimelineRightClicked);
    connect(timeline, &ZKTimelineWidget::labelRightClicked, this, &ZKTimelineControl::onLabelRightClicked);
    connect(timeline, &ZKTimelineWidget::labelDoubleClicked, this, &ZKTimelineControl::onLabelDoubleClicked);
    connect(timeline, &ZKTimelineWidget::labelNameDoubleClicked, this, &ZKTimelineControl::onLabelNameDoubleClicked);
    connect(timeline, &ZKTimelineWidget::labelNameRightClicked, this, &ZKTimelineControl::onLabelNameRightClicked);
    connect(m_ui->btn_load, &QPushButton::clicked, this, &ZKTimelineControl::onLoadClicked);
    connect(m_ui->btn_save, &QPushButton::clicked, this, &ZKTimelineControl::onSaveClicked);
    connect(timeline, &ZKTimelineWidget::ppsChanged, this, &ZKTimelineControl::onTimelinePpsChanged);
    connect(m_ui->mw_timescale, &ZKTimeScaleWidget::valueChanged, this, &ZKTimelineControl::onTimeScaleChanged);
    connect(timeline, &ZKTimelineWidget::seekRequested, this, &ZKTimelineControl::onSeekRequested);

    // Starting scale of 10 pixels per second, kept until a zoom or a fit changes it.
    timeline->setPps(10.0);
    // Polls the focus every 100 ms to drive the timeline's focus indicator.
    m_focusCheckTimer.start(100);
    // The add button is as wide as the timeline's name column, so it sits above the names.
    m_ui->btn_addLabel->setFixedWidth(timeline->nameColumnWidth());
    setFocusPolicy(Qt::StrongFocus);

    // The spin boxes take the stored values before their signals are connected, so these calls do
    // not write the values back.
    m_ui->sb_leadOpenTime->setValue(m_labelingSettings->leadOpenTime);
    m_ui->sb_leadCloseTime->setValue(m_labelingSettings->leadCloseTime);
    m_ui->sb_duration->setValue(m_labelingSettings->defaultSegmentDuration);
    connect(m_ui->sb_leadOpenTime, &QDoubleSpinBox::valueChanged, this, &ZKTimelineControl::onLeadTimeChanged);
    connect(m_ui->sb_leadCloseTime, &QDoubleSpinBox::valueChanged, this, &ZKTimelineControl::onLeadTimeChanged);
    connect(m_ui->sb_duration, &QDoubleSpinBox::valueChanged, this, &ZKTimelineControl::onDurationChanged);
    connect(m_ui->cb_labelingMode, &QComboBox::currentIndexChanged, this,
            &ZKTimelineControl::onLabelingModeChangedFromCombo);
    connect(m_labelingSettings, &ZKLabelingSettings::labelingModeChanged, this,
            &ZKTimelineControl::onLabelingModeChanged);

    // Single shot: zoomTimelineToFit() starts it again on each attempt while the duration is
    // unknown.
    m_zoomRetryTimer.setSingleShot(true);
    m_zoomRetryTimer.setInterval(500);
    connect(&m_zoomRetryTimer, &QTimer::timeout, this, &ZKTimelineControl::zoomTimelineToFit);

    // Brings the combo and the mode-dependent controls in line with the stored mode.
    onLabelingModeChanged();

    // A row under the bar for the timeline file buttons, used while the panel
    // is too narrow for the whole bar.
    m_secondRow = new QHBoxLayout();
    m_secondRow->setSpacing(m_ui->horizontalLayout->spacing());
    m_secondRow->setContentsMargins(0, 0, 0, 0);
    m_secondRow->addStretch(1);
    m_ui->verticalLayout->addLayout(m_secondRow);
    // The form's own minimum widths are kept, so arrangeBar() raises each from its original value
    // and a shorter text later can shrink it back.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_ui->cb_labelingMode, m_ui->la_lead, m_ui->sb_leadOpenTime, m_ui->la_close, m_ui->sb_leadCloseTime,
             m_ui->la_duration, m_ui->sb_duration, m_ui->btn_load, m_ui->btn_save, m_ui->label})
        m_formMinimumWidths.insert(widget, widget->minimumWidth());
    arrangeBar();
}

ZKTimelineControl::~ZKTimelineControl()
{
    // The timers stop before the form is deleted, and m_ui is set to null, so the m_ui checks in
    // event() and arrangeBar() skip any later call.
    m_focusCheckTimer.stop();
    m_zoomRetryTimer.stop();
    delete m_ui;
    m_ui = nullptr;
}

void ZKTimelineControl::retranslate()
{
    m_ui->retranslateUi(this);
    m_ui->btn_addLabel->setText(tr("Add Label"));
    m_ui->btn_load->setText(tr("Import Labels/Timeline"));
    m_ui->btn_save->setText(tr("Export Labels/Timeline"));
    m_ui->la_lead->setText(tr("Lead time - open:"));
    m_ui->la_close->setText(tr("  Close:"));
    m_ui->la_duration->setText(tr(" Duration:"));
    const QString suffix = tr("s");
    m_ui->sb_leadOpenTime->setSuffix(suffix);
    m_ui->sb_leadCloseTime->setSuffix(suffix);
    m_ui->sb_duration->setSuffix(suffix);
    m_ui->label->setText(tr("Time Scale:"));
    m_ui->cb_labelingMode->setItemText(0, tr("Single Press Mode"));
    m_ui->cb_labelingMode->setItemText(1, tr("Double Press Mode"));
    // The form's texts of the action-bound buttons give way to their actions'.
    for (ZKActionButton *button : {m_ui->btn_addLabel, m_ui->btn_load, m_ui->btn_save})
        button->onActionChanged();
}

ZKTimelineWidget *ZKTimelineControl::timelineWidget() const { return m_ui->mw_timeline; }

// ---------------------------------------------------------------------------
// Project

void ZKTimelineControl::detachGroup()
{
    // Removes every connection from the group, and from its state, to this panel.
    if (m_group) {
        disconnect(m_group, nullptr, this, nullptr);
        if (m_group->state())
            disconnect(m_group->state(), nullptr, this, nullptr);
    }
}

void ZKTimelineControl::attachGroup(TimelineGroup *group)
{
    m_ui->mw_timeline->setProject(group);
    m_group = group;
}

void ZKTimelineControl::setProject(TimelineGroup *group)
{
    // Workshop entries must not name a project whose group is no longer shown.
    if (m_projectNode && m_projectNode->timelines() != group)
        m_projectNode = nullptr;
    // When the same group is set again, nothing is rebuilt.
    if (group == m_group.data())
        return;
    detachGroup();
    attachGroup(group);
}

void ZKTimelineControl::setProject(Project *project)
{
    // Stored before the group call, whose check then keeps it, because the project's timelines are
    // that very group.
    m_projectNode = project;
    setProject(project ? project->timelines() : nullptr);
}

void ZKTimelineControl::reloadProject()
{
    if (!m_group)
        return;
    TimelineGroup *group = m_group.data();
    detachGroup();
    // Passing through a null project makes the timeline widget drop what it built and build it
    // again from the same group.
    m_ui->mw_timeline->setProject(nullptr);
    m_group = nullptr;
    attachGroup(group);
}

void ZKTimelineControl::setWaveforms(ZKWaveforms *waveforms) { m_ui->mw_timeline->setWaveforms(waveforms); }
int ZKTimelineControl::waveformsHeight() const { return m_ui->mw_timeline->waveformsHeight(); }
void ZKTimelineControl::setWaveformsHeight(int heightPx) { m_ui->mw_timeline->setWaveformsHeight(heightPx); }
void ZKTimelineControl::setWaveformsVisible(bool visible) { m_ui->mw_timeline->setWaveformsVisible(visible); }
bool ZKTimelineControl::isWaveformsVisible() const { return m_ui->mw_timeline->isWaveformsVisible(); }
bool ZKTimelineControl::isControlsVisible() const { return m_ui->mw_timeline->isControlsVisible(); }

void ZKTimelineControl::setControlsVisible(bool visible)
{
    m_ui->mw_timeline->setControlsVisible(visible);
    const QList<QWidget *> controls{m_ui->btn_addLabel,     m_ui->btn_load,        m_ui->btn_save,
                                    m_ui->sb_duration,      m_ui->sb_leadCloseTime, m_ui->sb_leadOpenTime,
                                    m_ui->la_close,         m_ui->la_duration,     m_ui->la_lead,
                                    m_ui->cb_labelingMode};
    for (QWidget *control : controls)
        control->setVisible(visible);
    // Showing all controls also showed both halves of the mode-dependent ones; this hides the half
    // that the current mode does not use.
    if (visible)
        onLabelingModeChanged();
}

State *ZKTimelineControl::state() const { return m_group ? m_group->state() : nullptr; }

Timeline *ZKTimelineControl::currentUserTimeline() const
{
    return m_group ? m_group->currentUserTimeline() : nullptr;
}

// Without a state the duration is 0, which makes zoomTimelineToFit() retry and holds wheel
// scrolling at offset 0.
double ZKTimelineControl::mediaDuration() const { return state() ? state()->mediaDuration() : 0.0; }

// ---------------------------------------------------------------------------
// Keys, painting, wheel

bool ZKTimelineControl::globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor)
{
    Q_UNUSED(receiverIsEditor);
    QWidget *topLevel = this;
    // A key counts only when the focus is in this panel's window and on the panel itself or its
    // timeline.
    while (topLevel->parentWidget())
        topLevel = topLevel->parentWidget();
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != topLevel)
        return true;
    if (!m_ui->mw_timeline->hasFocus() && !hasFocus())
        return true;
    // Keypad keys count as plain keys; any other modifier means the press is not a label key.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return true;
    // The low 16 bits of the key code, as an upper-case character: Qt::Key_A gives 'A'.
    const QChar key = QChar(char16_t(event->key() & 0xffff)).toUpper();
    m_ui->mw_timeline->handleLabelKey(key);
    // Returns true in every case, the ignored ones included.
    return true;
}

bool ZKTimelineControl::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_ui) {
        retranslate();
        // retranslate() puts back the generic lead-time text, so the mode-specific one has to be
        // set again after it.
        onLabelingModeChanged();
    }
    // A text or a widget of the bar changed its width.
    if (event->type() == QEvent::LayoutRequest)
        arrangeBar();
    return ZKGlobalKeyHandler::event(event);
}

void ZKTimelineControl::resizeEvent(QResizeEvent *event)
{
    ZKGlobalKeyHandler::resizeEvent(event);
    // Height changes leave the bar's arrangement as it is.
    if (event->size().width() != event->oldSize().width())
        arrangeBar();
}

QSize ZKTimelineControl::minimumSizeHint() const
{
    QSize hint = ZKGlobalKeyHandler::minimumSizeHint();
    // The stacked width is the narrowest the bar can take.
    hint.setWidth(barWidth(true));
    // At that width the file buttons take a row of their own.
    if (!m_barStacked && m_secondRow) {
        int buttonsHeight = 0;
        for (const QWidget *button : {m_ui->btn_load, m_ui->btn_save})
            if (!button->isHidden())
                buttonsHeight = qMax(buttonsHeight, button->sizeHint().height());
        // The layout's hint does not yet count a second row while the buttons are still in the
        // first, so that row's height is added, with the half spacing that arrangeBar() sets as
        // its top margin: 28 px buttons and a spacing of 6 add 31.
        if (buttonsHeight > 0)
            hint.rheight() += buttonsHeight + m_secondRow->spacing() / 2;
    }
    return hint;
}

int ZKTimelineControl::barWidth(bool stacked) const
{
    const QHBoxLayout *row = m_ui->horizontalLayout;
    const int spacing = row->spacing();
    const QMargins margins = row->contentsMargins();
    // The first row without the file buttons: its widgets at their minimum
    // widths with the spacing between them, its spacers at their minimum.
    int first = margins.left() + margins.right();
    bool anyWidget = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        // Spacers count at their minimum width and add no spacing.
        if (item->spacerItem()) {
            first += item->minimumSize().width();
            continue;
        }
        // Hidden widgets count as empty and are skipped.
        if (item->isEmpty() || item->widget() == m_ui->btn_load || item->widget() == m_ui->btn_save)
            continue;
        first += (anyWidget ? spacing : 0) + item->minimumSize().width();
        anyWidget = true;
    }
    int buttons = 0;
    int shownButtons = 0;
    for (const QWidget *button : {m_ui->btn_load, m_ui->btn_save}) {
        if (button->isHidden())
            continue;
        buttons += button->minimumWidth();
        ++shownButtons;
    }
    // Side by side, each shown button adds one spacing before it; stacked, the wider of the two
    // rows counts. With a 500 px first row, buttons of 120 and 130 and a spacing of 6, that is 762
    // side by side and max(500, 256) = 500 stacked.
    if (!stacked)
        return first + buttons + shownButtons * spacing;
    return qMax(first, buttons + qMax(0, shownButtons - 1) * spacing);
}

void ZKTimelineControl::arrangeBar()
{
    // The flag turns away a call made while an arrangement is under way.
    if (m_arrangingBar || !m_ui || !m_secondRow)
        return;
    m_arrangingBar = true;
    bool changed = false;
    for (auto it = m_formMinimumWidths.cbegin(); it != m_formMinimumWidths.cend(); ++it) {
        // Each widget gets at least the width of its whole text, and never less than the form's
        // minimum.
        const int whole = qMax(it.value(), wholeTextWidth(it.key()));
        if (it.key()->minimumWidth() != whole) {
            it.key()->setMinimumWidth(whole);
            changed = true;
        }
    }
    // The bar stacks as soon as the panel is narrower than the bar laid out side by side.
    const bool stacked = width() < barWidth(false);
    if (stacked != m_barStacked) {
        m_barStacked = stacked;
        changed = true;
        QHBoxLayout *first = m_ui->horizontalLayout;
        for (QWidget *button : {static_cast<QWidget *>(m_ui->btn_load), static_cast<QWidget *>(m_ui->btn_save)}) {
            // Each button is taken out of whichever row holds it before it is placed again.
            first->removeWidget(button);
            m_secondRow->removeWidget(button);
        }
        if (stacked) {
            // Right-aligned under the zoom, a little apart from the first row.
            m_secondRow->addWidget(m_ui->btn_load);
            m_secondRow->addWidget(m_ui->btn_save);
            // This half spacing is the same one that minimumSizeHint() adds to the height.
            m_secondRow->setContentsMargins(0, m_secondRow->spacing() / 2, 0, 0);
        } else {
            // Side by side, the buttons go back right after horizontalSpacer_2.
            const int at = first->indexOf(m_ui->horizontalSpacer_2) + 1;
            first->insertWidget(at, m_ui->btn_load);
            first->insertWidget(at + 1, m_ui->btn_save);
            m_secondRow->setContentsMargins(0, 0, 0, 0);
        }
    }
    m_arrangingBar = false;
    if (!changed)
        return;
    // The panel's layout keeps the minimum size it last measured until its
    // posted request runs, while minimumSizeHint() already counts the new
    // rows: measured again now, the hint the parent reads next is the one of
    // the bar as it now is, and the widgets take their new places before the
    // panel is painted again. Otherwise a parent laying out first squeezes the
    // panel to the old height and the bar lies over the label rows.
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
}

void ZKTimelineControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#595959")));
}

void ZKTimelineControl::keyPressEvent(QKeyEvent *event)
{
    // Delete removes the selected segments; every key is accepted, so none goes on to the parent.
    if (event->key() == Qt::Key_Delete)
        deleteSelectedSegments();
    event->accept();
}

void ZKTimelineControl::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // The event is accepted even with no project, so it never scrolls a parent.
    if (!m_group)
        return;
    ZKTimelineWidget *timeline = m_ui->mw_timeline;
    const QPoint delta = event->angleDelta();
    // A horizontal wheel counts when there is no vertical movement; only the direction of the
    // movement matters.
    const int wheelDelta = delta.y() != 0 ? delta.y() : delta.x();
    const double sign = wheelDelta < 0 ? -1.0 : 1.0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl alone zooms by 10% around the pointer, no modifier scrolls, and any other combination
    // does nothing.
    if (modifiers == Qt::ControlModifier) {
        zoomAround(event->globalPosition().toPoint(), sign);
    } else if (modifiers == Qt::NoModifier) {
        // A plain step scrolls 150 pixels' worth of time, clamped to the media: at 10 pixels per
        // second that is 15 s.
        double offset = timeline->offset() + 150.0 / timeline->pps() * sign;
        offset = qMin(offset, mediaDuration());
        offset = qMax(offset, 0.0);
        timeline->setOffset(offset, true);
    }
}

// ---------------------------------------------------------------------------
// Coding controls

void ZKTimelineControl::onTranscribingEnabledChanged()
{
    QAction *transcribing = ZKActions::action(ZKActions::EnableTranscribing);
    m_transcribing = transcribing && transcribing->isChecked();
    m_ui->mw_timeline->setRequireModifier(m_transcribing);
}

void ZKTimelineControl::onLabelingModeChangedFromCombo()
{
    const int index = m_ui->cb_labelingMode->currentIndex();
    // The index is -1 when the combo has no current item.
    if (index == -1)
        return;
    m_labelingSettings->setLabelingMode(m_ui->cb_labelingMode->itemData(index, Qt::UserRole).toInt());
}

void ZKTimelineControl::onLabelingModeChanged()
{
    const int mode = m_labelingSettings->labelingMode;
    {
        // Blocked so that selecting the item does not write the mode back through
        // onLabelingModeChangedFromCombo().
        const QSignalBlocker blocker(m_ui->cb_labelingMode);
        const int index = m_ui->cb_labelingMode->findData(mode, Qt::UserRole);
        if (index != -1)
            m_ui->cb_labelingMode->setCurrentIndex(index);
    }
    // Single press mode shows a duration; any other mode shows a close lead time instead.
    const bool single = mode == ZKLabelingSettings::SinglePressMode;
    m_ui->la_lead->setText(single ? tr("Lead Time:") : tr("Lead Time - Open:"));
    m_ui->la_close->setVisible(!single);
    m_ui->sb_leadCloseTime->setVisible(!single);
    m_ui->la_duration->setVisible(single);
    m_ui->sb_duration->setVisible(single);
}

void ZKTimelineControl::onLeadTimeChanged()
{
    // One slot serves both lead-time boxes, so it copies both values.
    m_labelingSettings->leadCloseTime = m_ui->sb_leadCloseTime->value();
    m_labelingSettings->leadOpenTime = m_ui->sb_leadOpenTime->value();
}

void ZKTimelineControl::onDurationChanged()
{
    m_labelingSettings->defaultSegmentDuration = m_ui->sb_duration->value();
}

void ZKTimelineControl::onFocusCheckTimer()
{
    m_ui->mw_timeline->setFocusIndicator(m_ui->mw_timeline->hasFocus() || hasFocus());
}

// ---------------------------------------------------------------------------
// Zoom and seek

void ZKTimelineControl::onTimeScaleChanged()
{
    const double value = m_ui->mw_timescale->value();
    // Comparing first keeps the slider and the timeline from echoing each other's changes.
    if (value != m_ui->mw_timeline->pps())
        m_ui->mw_timeline->setPps(value);
}

void ZKTimelineControl::onTimelinePpsChanged(double pixelsPerSecond)
{
    // A zoom taken while a fit waits for the media's duration (the user's,
    // or the fit itself) ends that wait: a fit coming later would undo it.
    m_zoomRetryTimer.stop();
    // The same comparison guards the other direction.
    if (pixelsPerSecond != m_ui->mw_timescale->value())
        m_ui->mw_timescale->setValue(pixelsPerSecond);
}

double ZKTimelineControl::fitPps(double durationS) const
{
    const ZKTimelineWidget *timeline = m_ui->mw_timeline;
    // Fits the duration into the width right of the name column, less 30 px: a 1030 px timeline
    // with a 200 px column shows 80 s at 10 pixels per second.
    return (timeline->width() - timeline->nameColumnWidth() - 30) / durationS;
}

void ZKTimelineControl::zoomTimelineToFit()
{
    const double duration = mediaDuration();
    // Tries again 500 ms later until a project with a known duration is shown.
    if (!m_group || duration <= 0.0) {
        m_zoomRetryTimer.start();
        return;
    }
    m_ui->mw_timeline->setPps(fitPps(duration));
}

void ZKTimelineControl::zoomAround(const QPoint &globalPos, double sign)
{
    ZKTimelineWidget *timeline = m_ui->mw_timeline;
    const double before = timeline->pps();
    const int axisLeft = timeline->nameColumnWidth();
    // The time under the pointer stays where it is; with the pointer off the
    // time axis, the playback cursor does.
    const QPoint local = timeline->mapFromGlobal(globalPos);
    // For example, with the pointer at x 300, the axis at 200, an offset of 20 s and 10 pixels per
    // second, the anchor time is 30 s; zooming in gives 11 pixels per second and a new offset of
    // 30 − 100/11 ≈ 20.9 s, so 30 s stays under the pointer.
    const double anchorX = timeline->rect().contains(local) && local.x() >= axisLeft
                               ? double(local.x())
                               : axisLeft + (timeline->cursorTime() - timeline->offset()) * before;
    const double anchorTime = timeline->offset() + (anchorX - axisLeft) / before;

    double pps = (1.0 + 0.1 * sign) * before;
    // Zooming out ends where the whole media fits, as "zoom to fit" shows it.
    const double duration = mediaDuration();
    // Zooming out from 10 pixels per second with a fit of 9.5 stops at 9.5 rather than 9; once at
    // or below the fit, the scale stays and the call returns early.
    if (sign < 0 && duration > 0.0)
        pps = qMax(pps, qMin(before, fitPps(duration)));
    if (pps == before)
        return;
    timeline->setPps(pps);
    // The scale the view took (the zoom slider has its bounds).
    timeline->setOffset(anchorTime - (anchorX - axisLeft) / timeline->pps(), true);
}

void ZKTimelineControl::onSeekRequested(double timeS)
{
    // Seeks go to the project state; without one, they are dropped.
    if (!m_group || !state())
        return;
    state()->setSeekPos(timeS);
}

void ZKTimelineControl::setHighlightedSegmentId(ZKProject::Id segmentId)
{
    m_ui->mw_timeline->setHighlightedSegmentId(segmentId);
}
