/*
 * Fills a sortable tree with the online projects the session can reach and lets the user open one,
 * remove an own project with its video, or leave someone else's project. fillList either reuses
 * the process-wide cache or, when forced or when the session id differs from the cached one,
 * fetches into it, then rebuilds every row and reapplies the title and owner filters. Selection
 * changes drive updateButtons, which shows Remove for rows the user owns and Leave for the others.
 * execSelect must hand over the session first, since fillList does nothing without one. A
 * successful remove or leave forces a fresh fetch.
 */
#include "zkonlineprojectsdlg.h"

#include "ui_zkonlineprojectsdlg.h"
#include "zkmessagebox.h"
#include "zksession.h"
#include "zkutils.h"

#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

// The project list of the program run, shared by every instance of the
// dialog, and the session id it was fetched for. Interface thread only.
struct ProjectListCache
{
    // prjList writes into this list in place. sessionId is set only after a fetch without error,
    // so after a failure the next fillList fetches again.
    QList<ZKAwsStorage::ProjectInfo> projects;
    QString sessionId;
};

// Built on the first call and kept until the program ends, so a new dialog sees the list an
// earlier one fetched.
ProjectListCache &projectListCache()
{
    static ProjectListCache cache;
    return cache;
}

// Code for the errors this dialog makes itself, when the project or the own user file is not
// found. Callers treat any non-zero code as a failure.
constexpr int kFailureCode = 1;

// Trims the title and capitalises only its first character, leaving the rest as it is: "  my clip
// " becomes "My clip", and an all-blank title becomes empty.
QString titleText(const QString &title)
{
    QString text = title.trimmed();
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// Maps the project's video conversion state to a label. Any value outside 0 to 2, negative ones
// included, shows as Undefined.
QString stateText(int state)
{
    switch (state) {
    case 0:
        return ZKOnlineProjectsDlg::tr("Not processed yet", "Video processing state");
    case 1:
        return ZKOnlineProjectsDlg::tr("Processing...", "Video processing state");
    case 2:
        return ZKOnlineProjectsDlg::tr("Ready", "Video processing state");
    default:
        return ZKOnlineProjectsDlg::tr("Undefined", "Video processing state");
    }
}

} // namespace

ZKOnlineProjectsDlg::ZKOnlineProjectsDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKOnlineProjectsDlg>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr("Online Projects"));

    m_ui->treeWidget->setHeaderLabels({tr("Owner"), tr("Title"), tr("Upload Time"), tr("Video Duration"),
                                       tr("Video State"), tr("Project UUID")});
    // Sorting is on before any rows exist, so each addTopLevelItem lands in title order. The
    // updateButtons call at the end then disables Open and hides Remove and Leave, since nothing
    // is selected yet.
    m_ui->treeWidget->setSortingEnabled(true);
    m_ui->treeWidget->sortByColumn(TitleColumn, Qt::AscendingOrder);

    connect(m_ui->btn_open, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_remove, &QPushButton::clicked, this, &ZKOnlineProjectsDlg::onRemoveClicked);
    connect(m_ui->btn_leave, &QPushButton::clicked, this, &ZKOnlineProjectsDlg::onLeaveClicked);
    // Selection can change through the current item, keyboard activation or a plain click, and
    // each of these refreshes the buttons.
    connect(m_ui->treeWidget, &QTreeWidget::currentItemChanged, this, &ZKOnlineProjectsDlg::updateButtons);
    connect(m_ui->treeWidget, &QTreeWidget::activated, this, &ZKOnlineProjectsDlg::updateButtons);
    connect(m_ui->treeWidget, &QTreeWidget::clicked, this, &ZKOnlineProjectsDlg::updateButtons);
    connect(m_ui->treeWidget, &QTreeWidget::doubleClicked, this, &ZKOnlineProjectsDlg::onDoubleClicked);
    connect(m_ui->le_filter, &QLineEdit::textChanged, this, &ZKOnlineProjectsDlg::onTitleFilterChanged);
    connect(m_ui->btn_refresh, &QPushButton::clicked, this, &ZKOnlineProjectsDlg::refreshProjects);
    updateButtons();
}

ZKOnlineProjectsDlg::~ZKOnlineProjectsDlg() = default;

void ZKOnlineProjectsDlg::setOwnProjectsOnly(bool ownOnly)
{
    m_ownProjectsOnly = ownOnly;
}

bool ZKOnlineProjectsDlg::execSelect(ZKSession *session)
{
    // Kept as a plain pointer and never deleted here. fillList, userName and every storage call
    // read it.
    m_session = session;
    // show comes before fillList so the dialog is already on screen while a fetch runs under the
    // wait widget. exec then runs the modal loop on the visible dialog.
    show();
    fillList(false);
    return exec() == QDialog::Accepted;
}

ZKNet::KLID ZKOnlineProjectsDlg::selectedProject() const
{
    // Only the first selected item counts. The numeric id comes from the user-role data of the
    // uuid column, where addRow stored it, and the uuid comes from that column's text.
    const QList<QTreeWidgetItem *> selected = m_ui->treeWidget->selectedItems();
    if (selected.isEmpty())
        return ZKNet::KLID();
    const QTreeWidgetItem *item = selected.first();
    return ZKNet::KLID(item->data(UuidColumn, Qt::UserRole).toLongLong(), item->text(UuidColumn));
}

void ZKOnlineProjectsDlg::fillList(bool force)
{
    if (!m_session)
        return;
    ProjectListCache &cache = projectListCache();
    const QString sessionId = m_session->sessionId();
    // Fetches when forced or when the cache belongs to another session id; after a login with a
    // new session id, for example, the old list is replaced.
    if (force || cache.sessionId != sessionId) {
        m_wait.start(tr("Loading projects list"), this, true);
        ZKAwsStorage storage(m_session);
        // Called here with an empty id list, while removeSelectedProject passes a single id to
        // look up one project.
        const ZK::Error error = storage.prjList({}, cache.projects);
        // On failure the session id is not recorded, so the rows below are built from whatever the
        // cache holds and the next call tries again.
        if (error.code != 0)
            showError(tr("Failed to fetch project list"), error, QString(), 2);
        else
            cache.sessionId = sessionId;
        m_wait.stop();
    }

    // The rows are always rebuilt from the cache, even when nothing was fetched. The new rows
    // start visible, so the filters must be applied again at the end.
    m_ui->treeWidget->clear();
    for (const ZKAwsStorage::ProjectInfo &project : std::as_const(cache.projects))
        addRow(project);
    resizeColumns();
    updateButtons();
    onTitleFilterChanged();
}

void ZKOnlineProjectsDlg::addRow(const ZKAwsStorage::ProjectInfo &project)
{
    // The uuid column holds the uuid as text and, under Qt::UserRole, the numeric id, which
    // selectedProject reads back as one pair.
    auto *item = new QTreeWidgetItem;
    item->setText(OwnerColumn, project.owner);
    item->setText(TitleColumn, titleText(project.title));
    // Shown in local time on a 12-hour clock because of AP: 14:05 shows as 02:05 PM. An invalid
    // time shows "(not set)".
    item->setText(UploadTimeColumn, project.uploadTime.isValid()
                                        ? project.uploadTime.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm AP"))
                                        : tr("(not set)"));
    item->setText(DurationColumn, formatTime(project.videoDurationS, false));
    item->setTextAlignment(DurationColumn, Qt::AlignCenter);
    item->setText(StateColumn, stateText(project.videoConversionState));
    item->setText(UuidColumn, project.projectId.uuid);
    item->setData(UuidColumn, Qt::UserRole, project.projectId.id);
    m_ui->treeWidget->addTopLevelItem(item);
}

QString ZKOnlineProjectsDlg::userName() const
{
    return m_session ? m_session->username() : QString();
}

bool ZKOnlineProjectsDlg::isOwnedByUser(const QString &owner) const
{
    // User names are matched without regard to case everywhere in the dialog,
    // so an owner is never offered to leave their own project.
    return owner.compare(userName(), Qt::CaseInsensitive) == 0;
}

QString ZKOnlineProjectsDlg::selectedOwner() const
{
    const QList<QTreeWidgetItem *> selected = m_ui->treeWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(OwnerColumn);
}

void ZKOnlineProjectsDlg::updateButtons()
{
    // Ownership is judged from the first selected row only. With a row selected exactly one of
    // Remove and Leave is visible; with none, Open is disabled and both are hidden.
    const bool anySelected = !m_ui->treeWidget->selectedItems().isEmpty();
    const bool own = anySelected && isOwnedByUser(selectedOwner());
    m_ui->btn_open->setEnabled(anySelected);
    m_ui->btn_remove->setVisible(anySelected && own);
    m_ui->btn_leave->setVisible(anySelected && !own);
}

void ZKOnlineProjectsDlg::onTitleFilterChanged()
{
    // The filter is trimmed, so text made only of spaces shows every row.
    const QString filter = m_ui->le_filter->text().trimmed();
    QTreeWidget *tree = m_ui->treeWidget;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        // A row is hidden when either rule hits: it belongs to someone else while
        // m_ownProjectsOnly is set, or the filter is not a case-insensitive part of its title. The
        // filter "demo" keeps "My Demo" and hides "Draft".
        const bool foreign = m_ownProjectsOnly && !isOwnedByUser(item->text(OwnerColumn));
        const bool filteredOut = !filter.isEmpty() && !item->text(TitleColumn).contains(filter, Qt::CaseInsensitive);
        item->setHidden(foreign || filteredOut);
    }
    // Keeps the current row in view after the rows around it were hidden or shown.
    if (QTreeWidgetItem *current = tree->currentItem())
        tree->scrollToItem(current);
}

void ZKOnlineProjectsDlg::onDoubleClicked()
{
    const ZKNet::KLID project = selectedProject();
    // Accepts only when a selected row has a uuid and an id other than -1; otherwise the
    // double-click does nothing.
    if (!project.uuid.isEmpty() && project.id != -1)
        accept();
}

void ZKOnlineProjectsDlg::refreshProjects()
{
    fillList(true);
}

void ZKOnlineProjectsDlg::onRemoveClicked()
{
    // No is the default button, so pressing Enter at the question cancels.
    if (askQuestion(tr("Are you sure that you want to delete selected project?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    m_wait.start(tr("Removing project"), this, true);
    const ZK::Error error = removeSelectedProject();
    m_wait.stop();
    if (error.code != 0)
        showError(tr("Failed to remove project"), error, QString(), 2);
    else
        fillList(true);
    // Credit info is requested after every removal attempt, whether it failed or not.
    if (m_session)
        m_session->requestCreditInfo();
}

ZK::Error ZKOnlineProjectsDlg::removeSelectedProject()
{
    // The row keeps no video id, so the project is looked up again first. This must happen before
    // prjRemove so the video id is known when the video is removed.
    const ZKNet::KLID project = selectedProject();
    ZKAwsStorage storage(m_session);
    QList<ZKAwsStorage::ProjectInfo> found;
    // The error of this lookup is not checked; only an empty result stops the removal, with the id
    // appended, as in "Failed to locate project with id:42".
    storage.prjList({project}, found);
    if (found.isEmpty())
        return ZK::Error(tr("Failed to locate project with id:") + QString::number(project.id),
                         kFailureCode);

    const int videoId = found.first().videoId;
    ZK::Error error = storage.prjRemove(project);
    if (error.code != 0)
        return error;
    // A project without a video has nothing more to remove.
    if (videoId == -1)
        return ZK::Error();
    // Any error here other than 22 is returned even though the project itself is already removed.
    error = storage.videoRemove(videoId);
    // Another project still uses the video: it stays, and that is fine.
    if (error.code == 22)
        return ZK::Error();
    return error;
}

void ZKOnlineProjectsDlg::onLeaveClicked()
{
    if (askQuestion(tr("Are you sure that you want to leave selected project?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    // Leaving requests no credit info, unlike removing.
    m_wait.start(tr("Leaving project"), this, true);
    const ZK::Error error = leaveSelectedProject();
    m_wait.stop();
    if (error.code != 0)
        showError(tr("Failed to leave project"), error, QString(), 2);
    else
        fillList(true);
}

ZK::Error ZKOnlineProjectsDlg::leaveSelectedProject()
{
    ZKAwsStorage storage(m_session);
    // The storage is pointed at the selected project before its user files are listed.
    storage.setProjectId(selectedProject());
    QList<ZKAwsStorage::UserFileInfo> userFiles;
    const ZK::Error error = storage.prjListUserfiles(userFiles);
    if (error.code != 0)
        return error;

    ZKNet::KLID ownFile;
    // Takes the first user file whose owner matches the user name without regard to case. Leaving
    // disables that file and does not remove it.
    for (const ZKAwsStorage::UserFileInfo &userFile : std::as_const(userFiles)) {
        if (isOwnedByUser(userFile.owner)) {
            ownFile = userFile.fileId;
            break;
        }
    }
    // With no match, or a match lacking a uuid or an id, the method stops before anything is
    // changed on the service.
    if (ownFile.uuid.isEmpty() || ownFile.id == -1)
        return ZK::Error(tr("Failed to find your project file"), kFailureCode);
    return storage.prjUserfileDisable(ownFile);
}

void ZKOnlineProjectsDlg::resizeColumns()
{
    for (int column = 0; column < m_ui->treeWidget->columnCount(); ++column)
        m_ui->treeWidget->resizeColumnToContents(column);
}

void ZKOnlineProjectsDlg::showEvent(QShowEvent *event)
{
    Q_UNUSED(event);
    // Columns are fitted each time the dialog appears, as well as after every fillList.
    resizeColumns();
}
