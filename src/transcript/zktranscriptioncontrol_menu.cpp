// The transcript's context menu: removing, hiding and copying the selected
// rows, playing from them, the author filter and the display switches.

#include "zktranscriptioncontrol.h"

#include "ui_zktranscriptioncontrol.h"
#include "zkpermanentmenu.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktranscriptview.h"
#include "zkutterance.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSet>

const char *const ZKTranscriptionControl::menuRemove = "remove";
const char *const ZKTranscriptionControl::menuHide = "hide";
const char *const ZKTranscriptionControl::menuUnhide = "unhide";
const char *const ZKTranscriptionControl::menuCopyCsv = "copyCsv";
const char *const ZKTranscriptionControl::menuCopyHtml = "copyHtml";
const char *const ZKTranscriptionControl::menuCopyText = "copyText";
const char *const ZKTranscriptionControl::menuPlayFromHere = "playFromHere";
const char *const ZKTranscriptionControl::menuAuthors = "authors";
const char *const ZKTranscriptionControl::menuShowHidden = "showHidden";
const char *const ZKTranscriptionControl::menuScrollWithPlayback = "scrollWithPlayback";

namespace {

// Data of the Clear All and Select All entries of the Authors submenu. onAuthorActionClicked tells
// these two apart from author entries because they are not checkable.
const QString clearAllData = QStringLiteral("[clearall]");
const QString selectAllData = QStringLiteral("[selectall]");

// The object name is what runContextMenuEntry matches on, so each entry is found by its name
// rather than its translated text.
QAction *addEntry(QMenu *menu, const QString &text, const char *name)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

bool isOwnRow(const ZKTranscriptRow &row, const QString &activeUser)
{
    // The row's author and the active user match regardless of case.
    return QString::compare(row.author, activeUser.toLower(), Qt::CaseInsensitive) == 0;
}

} // namespace

void ZKTranscriptionControl::onViewRightClicked(const QModelIndex &index)
{
    Q_UNUSED(index)
    QMenu *menu = createContextMenu(this);
    if (!menu)
        return;
    // exec blocks until the menu closes and returns null when it is dismissed; runContextMenuEntry
    // then does nothing. The menu is deleted only after the entry has run, because the chosen
    // action belongs to it.
    QAction *chosen = menu->exec(QCursor::pos());
    runContextMenuEntry(chosen);
    delete menu;
}

QMenu *ZKTranscriptionControl::createContextMenu(QWidget *parent)
{
    const ZKProject::Timeline *own = currentUserTimeline();
    const ZKProject::State *projectState = state();
    // Without a timeline of the current user or a project state, no menu is made and the caller
    // shows nothing.
    if (!own || !projectState)
        return nullptr;
    auto *menu = new QMenu(parent);

    const QVector<ZKTranscriptRow> selection = m_ui->tableView->selectedTranscriptRows();
    if (!selection.isEmpty()) {
        bool ownRow = false;
        bool hiddenRow = false;
        bool visibleRow = false;
        // Each selected row counts as own, hidden or visible, with own checked first, and only the
        // entries for the kinds present are offered. One own row and one hidden row give Remove
        // and Un-hide but no Hide.
        for (const ZKTranscriptRow &row : selection) {
            if (isOwnRow(row, projectState->activeUser()))
                ownRow = true;
            else if (own->isUtteranceHidden(ZKProject::Id(row.utteranceId)))
                hiddenRow = true;
            else
                visibleRow = true;
        }
        if (ownRow)
            addEntry(menu, tr("Remove"), menuRemove);
        if (visibleRow)
            addEntry(menu, tr("Hide"), menuHide);
        if (hiddenRow)
            addEntry(menu, tr("Un-hide"), menuUnhide);
        menu->addSeparator();
        addEntry(menu, tr("Copy as CSV"), menuCopyCsv);
        addEntry(menu, tr("Copy as HTML table"), menuCopyHtml);
        addEntry(menu, tr("Copy as plain text"), menuCopyText);
        menu->addSeparator();
        addEntry(menu, tr("Play from here"), menuPlayFromHere);
    }

    // The author filter and the hidden-utterance switch appear only when the online mode is 1.
    if (projectState->onlineMode() == 1) {
        auto *authors = new ZKPermanentMenu(tr("Authors"), menu);
        authors->setObjectName(QLatin1String(menuAuthors));
        menu->addMenu(authors);
        const QStringList users = m_timelines->users();
        // The set drops repeated user names, so each author gets one entry. Its count sums the
        // utterances of every timeline that user owns: timelines of 5 and 7 utterances give "(12
        // entries)".
        const QSet<QString> userSet(users.cbegin(), users.cend());
        for (const QString &user : userSet) {
            const QString name = user.toLower();
            int count = 0;
            for (const ZKProject::Timeline *timeline : m_timelines->timelines())
                if (timeline->owner() == ZKProject::Id(user))
                    count += int(timeline->utterances().size());
            const QString title = QStringLiteral("%1 (%2 %3)").arg(name, QString::number(count), tr("entries"));
            QAction *entry = authors->addAction(title);
            // The lowercased name is the entry's data, and the entry is checked unless the own
            // timeline hides that user. Author entries get no object name, so runContextMenuEntry
            // matches none of them; they act only through onAuthorActionClicked.
            entry->setData(name);
            entry->setCheckable(true);
            entry->setChecked(!own->isUtteranceUserHidden(ZKProject::Id(name)));
            connect(entry, &QAction::triggered, this, &ZKTranscriptionControl::onAuthorActionClicked);
        }
        authors->addSeparator();
        QAction *clearAll = authors->addAction(tr("Clear All"));
        clearAll->setData(clearAllData);
        connect(clearAll, &QAction::triggered, this, &ZKTranscriptionControl::onAuthorActionClicked);
        QAction *selectAll = authors->addAction(tr("Select All"));
        selectAll->setData(selectAllData);
        connect(selectAll, &QAction::triggered, this, &ZKTranscriptionControl::onAuthorActionClicked);

        QAction *showHidden = addEntry(menu, tr("Show hidden utterances"), menuShowHidden);
        showHidden->setCheckable(true);
        showHidden->setChecked(projectState->showHiddenUtterances());
    }

    // This entry is offered in every mode, with or without a selection.
    QAction *scroll = addEntry(menu, tr("Scroll with playback"), menuScrollWithPlayback);
    scroll->setCheckable(true);
    scroll->setChecked(m_scrollWithPlayback);
    return menu;
}

void ZKTranscriptionControl::runContextMenuEntry(QAction *entry)
{
    ZKProject::Timeline *own = currentUserTimeline();
    ZKProject::State *projectState = state();
    // A dismissed menu (null entry), or a missing timeline or state, does nothing.
    if (!entry || !own || !projectState)
        return;
    const QString name = entry->objectName();
    const QVector<ZKTranscriptRow> selection = m_ui->tableView->selectedTranscriptRows();

    if (name == QLatin1String(menuRemove)) {
        // The signals of the group and of the own timeline are blocked while rows are deleted,
        // then restored to their earlier state, so a single utterancesChanged follows the whole
        // batch instead of one signal per row.
        const bool blocked = m_timelines->blockSignals(true);
        const bool ownBlocked = own->blockSignals(true);
        for (const ZKTranscriptRow &row : selection) {
            auto *utterance = qobject_cast<ZKProject::Utterance *>(m_timelines->findNode(ZKProject::Id(row.utteranceId)));
            if (!utterance || !utterance->timeline())
                continue;
            // Only utterances in a timeline owned by the active user are deleted; other selected
            // rows are left alone.
            if (QString::compare(utterance->timeline()->owner().text(), projectState->activeUser(),
                                 Qt::CaseInsensitive) != 0)
                continue;
            delete utterance;
        }
        own->blockSignals(ownBlocked);
        m_timelines->blockSignals(blocked);
        emit own->utterancesChanged();
    } else if (name == QLatin1String(menuHide) || name == QLatin1String(menuUnhide)) {
        const bool hide = name == QLatin1String(menuHide);
        const bool blocked = m_timelines->blockSignals(true);
        const bool ownBlocked = own->blockSignals(true);
        for (const ZKTranscriptRow &row : selection) {
            // Own rows are neither hidden nor shown; hiding works only on other users' utterances.
            if (isOwnRow(row, projectState->activeUser()))
                continue;
            if (hide)
                own->hideUtterance(ZKProject::Id(row.utteranceId));
            else
                own->showUtterance(ZKProject::Id(row.utteranceId));
        }
        own->blockSignals(ownBlocked);
        m_timelines->blockSignals(blocked);
        emit own->utterancesChanged();
    } else if (name == QLatin1String(menuCopyCsv)) {
        QStringList ids;
        for (const ZKTranscriptRow &row : selection)
            ids << row.utteranceId;
        QGuiApplication::clipboard()->setText(buildCsvText(m_timelines, ids));
    } else if (name == QLatin1String(menuCopyHtml)) {
        putHtmlOnClipboard(buildHtmlTable(selection, QStringLiteral("Courier New"), true, false), QString());
    } else if (name == QLatin1String(menuCopyText)) {
        const QString html = buildPlainTextTable(selection, QStringLiteral("Courier New"), true, false);
        QString text = plainTextOfHtml(html);
        // The plain text of this copy gets CR LF line ends in place of the bare CR that
        // plainTextOfHtml gives.
        text.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        putHtmlOnClipboard(html, text);
    } else if (name == QLatin1String(menuPlayFromHere)) {
        // Seeks to the start of the first selected row.
        if (!selection.isEmpty())
            projectState->setSeekPos(selection.first().start);
    } else if (name == QLatin1String(menuShowHidden)) {
        // The action's check state has already flipped by the time it was triggered, so it holds
        // the new value.
        projectState->setShowHiddenUtterances(entry->isChecked());
    } else if (name == QLatin1String(menuScrollWithPlayback)) {
        m_scrollWithPlayback = entry->isChecked();
    }
}

void ZKTranscriptionControl::onAuthorActionClicked()
{
    auto *entry = qobject_cast<QAction *>(sender());
    ZKProject::Timeline *own = currentUserTimeline();
    if (!entry || !own)
        return;
    // The entries were added by the submenu, which is their parent, so its action list gives every
    // entry to act on.
    QMenu *authors = qobject_cast<QMenu *>(entry->parent());
    if (!authors)
        return;
    const QList<QAction *> entries = authors->actions();
    // For Clear All or Select All, every author entry is set. Its signals are blocked so that this
    // slot does not run again for each one.
    if (!entry->isCheckable()) {
        const bool check = entry->data().toString() == selectAllData;
        for (QAction *author : entries) {
            if (!author->isCheckable())
                continue;
            const QSignalBlocker blocker(author);
            author->setChecked(check);
        }
    }
    bool anyChecked = false;
    for (const QAction *author : entries)
        anyChecked = anyChecked || (author->isCheckable() && author->isChecked());
    // With nobody checked the table would be empty: the filter stays as it was.
    if (!anyChecked)
        return;
    // The filter follows the check marks: a checked but hidden user is shown, an unchecked but
    // shown user is hidden, and the rest are left as they are. Clear All leaves every mark off, so
    // the early return above keeps the filter unchanged.
    for (const QAction *author : entries) {
        if (!author->isCheckable())
            continue;
        const ZKProject::Id user(author->data().toString());
        const bool hidden = own->isUtteranceUserHidden(user);
        if (hidden && author->isChecked())
            own->showUtteranceUser(user);
        else if (!hidden && !author->isChecked())
            own->hideUtteranceUser(user);
    }
}
