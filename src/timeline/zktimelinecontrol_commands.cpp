// The command slots of the timeline panel: context menus, label and segment
// editing, deletion, the workshop and timeline files.
#include "zktimelinecontrol.h"
#include "ui_zktimelinecontrol.h"

#include "zkexportbintarget.h"
#include "zkglobalkeysblocker.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkdialogpaths.h"
#include "zkpermanentmenu.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zkquickcoloredit.h"
#include "zkquickedit.h"
#include "zkquickkeyedit.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"
#include "zktllabeldialog.h"
#include "zktlsegmentdialog.h"
#include "zkutils.h"

#include <QCursor>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using namespace ZKProject;

namespace {

// This is the starting value for the minimum in addLabelToWorkshop. A label with no segments keeps
// it as minTs, while maxTs stays 0.
const double noMinimumTimestamp = 2147483647.0;

// Sets the view's require-modifier flag while a segment menu or dialog runs
// and gives back the former value afterwards.
class RequireModifierScope
{
public:
    // The widget must not be null, since it is read here. Its current flag is saved before being
    // forced on, so the destructor can put back exactly what was there before the menu or dialog
    // ran.
    explicit RequireModifierScope(ZKTimelineWidget *widget) : m_widget(widget), m_previous(widget->requireModifier())
    {
        widget->setRequireModifier(true);
    }
    ~RequireModifierScope()
    {
        // The QPointer turns to null if the view is destroyed while the menu or dialog is open; in
        // that case nothing is restored.
        if (m_widget)
            m_widget->setRequireModifier(m_previous);
    }
    // Copying is disabled so that only one object ever restores the saved flag.
    RequireModifierScope(const RequireModifierScope &) = delete;
    RequireModifierScope &operator=(const RequireModifierScope &) = delete;

private:
    QPointer<ZKTimelineWidget> m_widget;
    bool m_previous = false;
};

// This compares the id text exactly. Segment handlers use it because they get only the label id,
// while label objects are tested with isDrawingLabel instead.
bool isExactlyDrawingLabelId(const Id &labelId) { return labelId.text() == Label::drawingLabelId(); }

// Translated in the ZKTimelineControl context. The save dialog uses it both as the file filter and
// to suggest a file name.
QString timelineFileFilter() { return ZKTimelineControl::tr("Kelvane Timeline (*.kltl)"); }

} // namespace

// An injected runner replaces the modal QMenu::exec, so menu choices can be driven without a user.
// Either path returns the chosen action, or null when the menu is dismissed.
QAction *ZKTimelineControl::runMenu(QMenu *menu, const QPoint &globalPos)
{
    if (m_menuRunner)
        return m_menuRunner(menu, globalPos);
    return menu->exec(globalPos);
}

// ---------------------------------------------------------------------------
// Labels

void ZKTimelineControl::onAddLabelClicked()
{
    // Without a timeline for the current user, no label is added.
    Timeline *timeline = currentUserTimeline();
    if (!timeline)
        return;
    Label *label = nullptr;
    {
        // The timeline's signals are blocked while the label is created and filled in. Listeners
        // then see a single labelsChanged, and only once the label is complete.
        const QSignalBlocker blocker(timeline);
        label = timeline->addLabel(Id());
        // If addLabel fails, the function returns inside the blocked scope, so labelsChanged is
        // never emitted.
        if (!label)
            return;

        QSet<QString> names;
        QSet<QChar> keys;
        QSet<QRgb> colors;
        int maxSortOrder = 0;
        bool first = true;
        // The drawing label is skipped, so its name, key, colour and sort order neither take a
        // slot nor raise the maximum.
        for (const Label *other : timeline->labels()) {
            if (other->isDrawingLabel())
                continue;
            names.insert(other->name());
            keys.insert(other->key());
            // Colours are compared under RGB_MASK, so two colours that differ only in alpha count
            // as the same.
            if (other->color().isValid())
                colors.insert(other->color().rgb() & RGB_MASK);
            // The first flag makes the maximum start from the first label's own order, even if
            // that is negative. With no other labels it stays 0, and the new label gets 1.
            maxSortOrder = first ? other->sortOrder() : qMax(maxSortOrder, other->sortOrder());
            first = false;
        }

        // Gaps are not reused. For names "Label 2", "Label 7" and "Label x", toInt gives 2, 7 and
        // 0. Sorted, that is [0, 2, 7], so the new label is "Label 8".
        const QString prefix = QStringLiteral("Label ");
        QList<int> numbers;
        for (const QString &name : std::as_const(names))
            if (name.startsWith(prefix))
                numbers << name.mid(prefix.size()).toInt();
        std::sort(numbers.begin(), numbers.end());
        const int number = numbers.isEmpty() ? 1 : numbers.last() + 1;

        QChar key;
        // The first key of labelKeyCharacters that no other label uses is taken. If every key is
        // in use, the key stays a null QChar.
        for (const QChar candidate : labelKeyCharacters()) {
            if (!keys.contains(candidate)) {
                key = candidate;
                break;
            }
        }

        QColor color;
        // The first default colour not already used is taken. If all are in use, the colour stays
        // an invalid QColor.
        for (const QString &candidate : Label::defaultColors()) {
            const QColor value(candidate);
            if (!colors.contains(value.rgb() & RGB_MASK)) {
                color = value;
                break;
            }
        }

        label->setName(tr("Label %1").arg(number));
        label->setKey(key);
        label->setColor(color);
        label->setSortOrder(maxSortOrder + 1);
    }
    // This is emitted after the blocker's scope has ended, so it actually reaches listeners.
    emit timeline->labelsChanged();
}

void ZKTimelineControl::onEmptyTimelineRightClicked()
{
    QMenu menu(this);
    QAction *add = menu.addAction(tr("Add label"));
    // This slot receives no position, so the menu opens at the current cursor.
    if (runMenu(&menu, QCursor::pos()) == add)
        onAddLabelClicked();
}

void ZKTimelineControl::onLabelNameRightClicked(ZKProject::Id labelId, QPoint globalPos)
{
    Timeline *timeline = currentUserTimeline();
    if (!timeline)
        return;
    // A QPointer is used because the menu and question loops process events, and the label may be
    // deleted meanwhile. Each branch tests it again.
    QPointer<Label> label = timeline->label(labelId);
    if (!label)
        return;

    QMenu menu(this);
    QAction *add = menu.addAction(tr("Add label"));
    QAction *edit = nullptr;
    QAction *remove = nullptr;
    // The drawing label gets only "Add label" and the workshop entry. Edit and Delete stay null,
    // so they can never match the chosen action.
    if (!label->isDrawingLabel()) {
        edit = menu.addAction(tr("Edit label") + QStringLiteral(" - ") + label->name());
        remove = menu.addAction(tr("Delete label") + QStringLiteral(" - ") + label->name());
    }
    menu.addSeparator();
    QAction *workshop = menu.addAction(tr("Add to Multi-Project Workshop"));

    QAction *chosen = runMenu(&menu, globalPos);
    if (!chosen)
        return;
    if (chosen == add) {
        onAddLabelClicked();
    } else if (chosen == edit && label) {
        // An area of -1 falls through to the full label dialog branch of onLabelNameDoubleClicked.
        onLabelNameDoubleClicked(labelId, globalPos, -1);
    } else if (chosen == remove && label) {
        if (askQuestion(tr("Are you sure?"), tr("Delete label"), QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::No) != QMessageBox::Yes)
            return;
        // This is checked again because the question box ran its own event loop.
        if (!label)
            return;
        ZKLOG(0) << "Label deleted:" << label->name();
        // deleteLater removes the label on a later pass of the event loop, not here.
        label->deleteLater();
    } else if (chosen == workshop && label) {
        // Without an export bin, the workshop entry does nothing.
        if (m_exportBin)
            addLabelToWorkshop(label);
    }
}

void ZKTimelineControl::onLabelNameDoubleClicked(ZKProject::Id labelId, QPoint globalPos, int area)
{
    Q_UNUSED(globalPos);
    Timeline *timeline = currentUserTimeline();
    if (!timeline)
        return;
    QPointer<Label> label = timeline->label(labelId);
    if (!label || label->isDrawingLabel())
        return;

    ZKTimelineWidget *view = m_ui->mw_timeline;
    // Area 0 edits the name in place, 1 picks the colour, 2 sets the key, and any other value
    // opens the full dialog.
    if (area == 0) {
        bool confirmed = false;
        QString text;
        {
            // Global key handling is blocked only for this scope, so text typed into the editor is
            // not taken as label hot keys. The blocker ends before the label is changed.
            const ZKGlobalKeysBlocker keysOff;
            auto *editor = new ZKQuickEdit(this);
            editor->setText(label->name());
            // The name cell's rectangle is in view coordinates. It is mapped into the panel, which
            // is the editor's parent, so the editor covers the cell.
            editor->setGeometry(QRect(view->mapTo(this, view->labelNameRect(labelId).topLeft()),
                                      view->labelNameRect(labelId).size()));
            text = editor->edit(&confirmed);
        }
        if (confirmed && label) {
            // Sort orders are separated only when the name really changes, and before the rename
            // is applied.
            if (text != label->name())
                timeline->separateLabelSortOrders();
            label->setName(text);
        }
    } else if (area == 1) {
        bool confirmed = false;
        QColor color;
        {
            const ZKGlobalKeysBlocker keysOff;
            auto *editor = new ZKQuickColorEdit(this);
            const QPoint corner = view->mapTo(this, view->labelNameRect(labelId).bottomRight());
            // The colour picker is anchored at the bottom-right corner of the name cell, mapped
            // into panel coordinates.
            color = editor->pick(corner, label->color(), &confirmed);
        }
        if (confirmed && label)
            label->setColor(color);
    } else if (area == 2) {
        // All keys in use are collected, including the drawing label's key. The edited label's own
        // key is then removed so it stays allowed. For example, with labels keyed A and B, editing
        // B gives used {A}, and every key except A is allowed.
        QSet<QChar> used;
        for (const Label *other : timeline->labels())
            used.insert(other->key());
        used.remove(label->key());
        QSet<QChar> allowed;
        for (const QChar key : labelKeyCharacters())
            if (!used.contains(key))
                allowed.insert(key);
        bool confirmed = false;
        QChar key;
        {
            const ZKGlobalKeysBlocker keysOff;
            auto *editor = new ZKQuickKeyEdit(this);
            editor->setGeometry(QRect(view->mapTo(this, view->labelKeyRect(labelId).topLeft()),
                                      view->labelKeyRect(labelId).size()));
            key = editor->edit(label->key(), allowed, used, &confirmed);
        }
        if (confirmed && label)
            label->setKey(key);
    } else {
        // A child of the panel: it opens centred on the window.
        ZKTLLabelDialog dialog(this);
        dialog.setLabel(label);
        // The label is tested again after exec, since the modal dialog may outlive it.
        if (dialog.exec() == QDialog::Accepted && label) {
            if (dialog.name() != label->name())
                timeline->separateLabelSortOrders();
            dialog.applyToLabel(label);
        }
    }
    // Focus returns to the panel after any editor or dialog. Hot keys turn into segments only
    // while the timeline has the focus.
    setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Segments

void ZKTimelineControl::onLabelDoubleClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos)
{
    // A double-click on a segment opens its dialog. A double-click on empty space seeks instead.
    if (segment) {
        if (isExactlyDrawingLabelId(labelId))
            return;
        QPointer<Segment> target = segment;
        Timeline *own = currentUserTimeline();
        const Label *ownLabel = own ? own->label(segment->labelId()) : nullptr;
        // The segment is editable only when it lies on the current user's timeline and its label
        // there exists and is not the drawing label. Otherwise the dialog opens read-only and its
        // result is ignored.
        const bool editable = own && segment->timeline() == own && ownLabel && !ownLabel->isDrawingLabel();
        const RequireModifierScope requireModifier(m_ui->mw_timeline);
        ZKTLSegmentDialog dialog(this);
        dialog.setSegment(segment);
        dialog.setReadOnly(!editable);
        // Changes are applied only if the segment still exists after the modal dialog.
        if (dialog.exec() == QDialog::Accepted && editable && target)
            dialog.applyToSegment(target);
        return;
    }
    const double duration = mediaDuration();
    if (duration <= 0.0)
        return;
    const double timeS = m_ui->mw_timeline->timeAtGlobalPos(globalPos.x());
    // Clicks past the end do nothing, and near the end the seek is clamped. With a duration of 60,
    // a click at 59.5 seeks to 59.0, and a click at 70 does nothing.
    if (timeS < duration)
        state()->setSeekPos(qMin(timeS, duration - 1.0));
}

void ZKTimelineControl::onLabelRightClicked(ZKProject::Id labelId, ZKProject::Segment *segment, QPoint globalPos)
{
    // No menu is shown until media with a positive duration is loaded.
    if (mediaDuration() <= 0.0)
        return;
    Timeline *own = currentUserTimeline();
    if (!own)
        return;
    Label *label = own->label(labelId);
    // The label must exist in the current user's timeline. A foreign label id is logged with the
    // timeline, owner and active user, and no menu is shown.
    if (!label) {
        ZKLOG(0) << "Failed to find label - id:" << labelId << " timelineid:" << own->id() << " owner:"
                 << own->owner() << " activeuser:" << state()->activeUser();
        return;
    }

    ZKTimelineWidget *view = m_ui->mw_timeline;
    const QSet<Id> selected = view->selectedSegmentIds();
    const bool several = selected.size() > 1;
    const bool drawing = isExactlyDrawingLabelId(labelId);
    QPointer<Segment> target = segment;
    // Single-segment entries need a clicked segment, at most one selected segment, and a label
    // other than the drawing label.
    const bool single = segment && !several && !drawing;
    const bool ownSegment = segment && segment->timeline() == own;
    const bool hidden = segment && own->isSegmentHidden(segment->id());

    const RequireModifierScope requireModifier(view);
    QMenu menu(this);
    QAction *edit = nullptr;
    QAction *remove = nullptr;
    QAction *unhide = nullptr;
    QAction *move = nullptr;
    QAction *hide = nullptr;
    QAction *removeSelected = nullptr;
    QAction *workshop = nullptr;
    // An own segment offers Edit and Delete. A foreign hidden segment offers Un-hide, and a
    // foreign visible one offers Move and Hide.
    if (single && ownSegment) {
        edit = menu.addAction(tr("Edit"));
        remove = menu.addAction(tr("Delete"));
    }
    if (single && !ownSegment && hidden)
        unhide = menu.addAction(tr("Un-hide"));
    if (single && !ownSegment && !hidden) {
        move = menu.addAction(tr("Move to my timeline"));
        hide = menu.addAction(tr("Hide"));
    }
    QList<QAction *> copyEntries;
    // "Copy to..." lists the owner's labels except the drawing label and the clicked one. Each
    // entry stores the label id text for the copy.
    if (segment || several) {
        QMenu *copyMenu = menu.addMenu(tr("Copy to..."));
        for (const Id &id : m_group->labelIds({own->owner().text()})) {
            const Label *candidate = own->label(id);
            if (!candidate || candidate->isDrawingLabel() || id.text() == labelId.text())
                continue;
            QAction *entry = copyMenu->addAction(tr("Label: ") + candidate->name());
            entry->setData(id.text());
            copyEntries << entry;
        }
    }
    if (several && !drawing)
        removeSelected = menu.addAction(tr("Delete selected segments"));
    if (!drawing) {
        menu.addSeparator();
        workshop = menu.addAction(tr("Add to Multi-Project Workshop"));
    }
    menu.addSeparator();
    QAction *play = menu.addAction(tr("Play from here"));
    // The Authors submenu appears only on a timeline that is not blind, and only when the group
    // has more than one user. Its entries call onAuthorActionClicked directly.
    if (!own->isBlind() && m_group->users().size() > 1) {
        menu.addSeparator();
        auto *authors = new ZKPermanentMenu(tr("Authors"), &menu);
        menu.addMenu(authors);
        const QStringList displayed = state()->displayedTimelineUsers();
        for (const QString &user : m_group->users()) {
            const QString name = user.toLower();
            QAction *entry = authors->addAction(name);
            entry->setCheckable(true);
            entry->setData(name);
            // When no users are stored as displayed, every author shows as checked.
            entry->setChecked(displayed.isEmpty() || displayed.contains(name, Qt::CaseInsensitive));
            connect(entry, &QAction::triggered, this, &ZKTimelineControl::onAuthorActionClicked);
        }
        authors->addSeparator();
        connect(authors->addAction(tr("Clear All")), &QAction::triggered, this,
                &ZKTimelineControl::onAuthorActionClicked);
        connect(authors->addAction(tr("Select All")), &QAction::triggered, this,
                &ZKTimelineControl::onAuthorActionClicked);
    }

    QAction *chosen = runMenu(&menu, globalPos);
    if (!chosen)
        return;
    if (chosen == edit) {
        if (target)
            onLabelDoubleClicked(labelId, target, globalPos);
    } else if (chosen == remove || chosen == removeSelected) {
        deleteSelectedSegments();
    } else if (chosen == unhide) {
        // The user's timeline is fetched again after the menu loop, and the segment is tested
        // through the QPointer.
        if (target && (own = currentUserTimeline()))
            own->showSegment(target->id());
    } else if (chosen == move) {
        own = currentUserTimeline();
        Label *ownLabel = own ? own->label(labelId) : nullptr;
        if (target && ownLabel) {
            // The copy gets the original's start, end and description, with false passed to each
            // setter, and then a single changed signal. The original is hidden on the user's
            // timeline even if the copy could not be created.
            if (Segment *copy = ownLabel->addSegment(Id())) {
                copy->setStart(target->start(), false);
                copy->setEnd(target->end(), false);
                copy->setDescription(target->description(), false);
                emit copy->changed();
            }
            own->hideSegment(target->id());
        }
    } else if (chosen == hide) {
        if (target && (own = currentUserTimeline()))
            own->hideSegment(target->id());
    } else if (copyEntries.contains(chosen)) {
        // The entry's data holds the target label's id text, which is set when the Copy submenu is
        // built.
        copySelectedSegmentsTo(Id(chosen->data().toString()));
    } else if (chosen == workshop) {
        addSelectedSegmentsToWorkshop();
    } else if (chosen == play) {
        if (State *current = state())
            current->setSeekPos(view->timeAtGlobalPos(globalPos.x()));
    }
}

void ZKTimelineControl::copySelectedSegmentsTo(const Id &labelId)
{
    Timeline *own = currentUserTimeline();
    Label *target = own ? own->label(labelId) : nullptr;
    if (!target)
        return;
    // The target label's signals stay blocked while the copies are added and filled in.
    const QSignalBlocker blocker(target);
    for (const Id &id : m_ui->mw_timeline->selectedSegmentIds()) {
        // Sources are looked up across the whole group, so selected segments from any author's
        // timeline can be copied.
        const Segment *source = m_group->segment(id);
        if (!source)
            continue;
        Segment *copy = target->addSegment(Id());
        if (!copy)
            continue;
        copy->setDescription(source->description());
        copy->setStart(source->start());
        copy->setEnd(source->end());
    }
}

void ZKTimelineControl::onAuthorActionClicked()
{
    auto *action = qobject_cast<QAction *>(sender());
    // Only actions whose parent is a QMenu are handled, such as the entries built on the Authors
    // submenu.
    QMenu *menu = action ? qobject_cast<QMenu *>(action->parent()) : nullptr;
    if (!action || !menu)
        return;
    const QList<QAction *> entries = menu->actions();
    // The action is recognised by its translated text, which must match the text used when the
    // menu was built.
    const bool clearAll = action->text() == tr("Clear All");
    const bool selectAll = action->text() == tr("Select All");
    if (clearAll || selectAll) {
        for (QAction *entry : entries) {
            if (!entry->isCheckable())
                continue;
            // Signals are blocked so that setChecked does not trigger this slot again for each
            // entry.
            const QSignalBlocker blocker(entry);
            entry->setChecked(selectAll);
        }
    }
    QStringList users;
    for (const QAction *entry : entries)
        if (entry->isCheckable() && entry->isChecked())
            users << entry->data().toString();
    // An empty list is never stored. After Clear All, the stored displayed users stay as they
    // were, although the view is still refreshed.
    if (!users.isEmpty() && state())
        state()->setDisplayedTimelineUsers(users);
    m_ui->mw_timeline->refreshLabelPainters();
}

void ZKTimelineControl::deleteSelectedSegments()
{
    ZKTimelineWidget *view = m_ui->mw_timeline;
    const QSet<Id> selected = view->selectedSegmentIds();
    if (selected.isEmpty() || !m_group)
        return;
    if (askQuestion(tr("Are you sure that you want to delete selected segments?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The group is checked again after the modal question, since its loop may have let the group
    // go.
    if (!m_group)
        return;
    const QString activeUser = state() ? state()->activeUser() : QString();
    for (const Id &id : selected) {
        Segment *segment = m_group->segment(id);
        if (!segment)
            continue;
        const Timeline *owner = segment->timeline();
        // The owner is compared with the active user without regard to case. The user's own
        // segments are deleted later, while other authors' segments are only hidden on the current
        // user's timeline, if there is one.
        if (owner && owner->owner().text().compare(activeUser, Qt::CaseInsensitive) == 0) {
            segment->deleteLater();
        } else if (Timeline *own = currentUserTimeline()) {
            own->hideSegment(id);
        }
    }
    // The selection is cleared whatever happened to each segment.
    view->clearSelection();
}

// ---------------------------------------------------------------------------
// Workshop

void ZKTimelineControl::addSelectedSegmentsToWorkshop()
{
    if (!m_exportBin || !m_group)
        return;
    const State *current = state();
    for (const Id &id : m_ui->mw_timeline->selectedSegmentIds()) {
        const Segment *segment = m_group->segment(id);
        if (!segment)
            continue;
        ZKExportBinEntry entry;
        entry.prjFile = current ? current->projectFilePath() : QString();
        // The entry falls back to -1 and empty strings when no project node is set.
        entry.prjOid = m_projectNode ? int(m_projectNode->onlineId()) : -1;
        entry.prjTitle = m_projectNode ? m_projectNode->title() : QString();
        entry.prjUuid = m_projectNode ? m_projectNode->id().text() : QString();
        const Label *label = m_group->label(segment->labelId());
        // The description gives the two formatted times joined by " - ". The label name is added
        // in brackets only when the group finds the label.
        entry.objDesc = QStringLiteral("%1 - %2%3")
                                      .arg(formatTime(segment->start(), false), formatTime(segment->end(), false),
                                           label ? QStringLiteral(" (") + label->name() + QStringLiteral(")")
                                                 : QString());
        entry.objUuid = segment->id().text();
        entry.notes = segment->description();
        entry.objType = ZKExportBinEntry::SegmentObject;
        // fabs keeps the duration positive even if end lies before start.
        entry.duration = std::fabs(segment->end() - segment->start());
        entry.minTs = segment->minTime();
        entry.maxTs = segment->maxTime();
        m_exportBin->addEntry(entry, -1);
    }
}

void ZKTimelineControl::addLabelToWorkshop(const Label *label)
{
    if (!m_exportBin || !label || !m_group)
        return;
    const State *current = state();
    ZKExportBinEntry entry;
    entry.prjFile = current ? current->projectFilePath() : QString();
    entry.prjOid = m_projectNode ? int(m_projectNode->onlineId()) : -1;
    entry.prjTitle = m_projectNode ? m_projectNode->title() : QString();
    entry.prjUuid = m_projectNode ? m_projectNode->id().text() : QString();
    entry.objDesc = label->name();
    entry.objUuid = label->id().text();
    entry.objType = ZKExportBinEntry::LabelObject;
    double duration = 0.0;
    double minimum = noMinimumTimestamp;
    double maximum = 0.0;
    // The durations are summed and the extremes tracked. For segments with times 10 to 12 and 20
    // to 25, the duration is 7, minTs is 10 and maxTs is 25.
    for (const Segment *segment : m_group->segmentsOfLabel(label->id(), true, {})) {
        duration += std::fabs(segment->end() - segment->start());
        minimum = qMin(minimum, segment->minTime());
        maximum = qMax(maximum, segment->maxTime());
    }
    entry.duration = duration;
    entry.minTs = minimum;
    entry.maxTs = maximum;
    m_exportBin->addEntry(entry, -1);
}

// ---------------------------------------------------------------------------
// Timeline files

void ZKTimelineControl::onSaveClicked()
{
    // Offered under the project's title, in the folder used last.
    const QString title = m_projectNode ? m_projectNode->title() : QString();
    const QString path =
        getSaveFilePath(this, QString(), suggestedFileName(title, timelineFileFilter()), timelineFileFilter());
    if (path.isEmpty())
        return;
    const Timeline *timeline = currentUserTimeline();
    QByteArray bytes;
    const ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    // Serialization counts as failed when there is no user timeline.
    const bool serialized = timeline && serializer.serializeTimelineFile(timeline, bytes);
    // A failed write leaves an earlier file as it was; the box says why.
    QString reason;
    // writeFile runs only after serialization succeeds, and it fills in the reason when it fails.
    const bool success = serialized && writeFile(path, bytes, &reason);
    // A serialization failure shows a bare message. A write failure adds the path and the reason.
    if (!serialized)
        showMessage(tr("Failed to save timeline"));
    else if (!success)
        showMessage(tr("Failed to save timeline") + QStringLiteral("\n") + path + QStringLiteral("\n\n") + reason);
    // The log entry is written on every attempt, including failures.
    ZKLOG(0) << "Timeline saved to file:" << path << " success:" << success;
}

void ZKTimelineControl::onLoadClicked()
{
    const QString path = getOpenFilePath(this, QString(), QString(), timelineFileFilter());
    // Cancelling the dialog gives an empty path, and nothing is loaded.
    if (!path.isEmpty())
        loadTimeline(path);
}

bool ZKTimelineControl::loadTimeline(const QString &path)
{
    QByteArray bytes;
    Timeline *timeline = currentUserTimeline();
    bool success = false;
    // Loading fails if the file cannot be read or the current user has no timeline.
    if (readFile(path, bytes) && timeline) {
        const ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        // A trial merge into a scratch timeline first, so that a file that
        // fails part way changes nothing.
        Timeline scratch;
        if (serializer.parseTimelineFile(bytes, &scratch)) {
            // The file may rename labels: their rows keep their places.
            timeline->separateLabelSortOrders();
            // The file is parsed a second time, now into the real timeline, and only after the
            // trial succeeded. Sort orders are separated only on that path.
            success = serializer.parseTimelineFile(bytes, timeline);
        }
    }
    // Every failure shows the same message, and the result is logged either way.
    if (!success)
        showMessage(tr("Failed to load timeline"));
    ZKLOG(0) << "Timeline loaded from:" << path << " success:" << success;
    return success;
}
