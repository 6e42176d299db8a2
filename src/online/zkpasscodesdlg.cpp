/*
 * Lists the user's passcodes from the service in a tree, either for the current project or for all
 * projects, and lets the user generate, remove or copy them. execForProject() stores the project
 * and session, fetches the passcode and project lists, then builds the rows with
 * updateDisplayedData(). After every remove or generate the lists are fetched again and the tree
 * rebuilt, and the selection survives each rebuild by passcode text. updateButtons() enables
 * Remove and Copy only while a row is selected.
 */
#include "zkpasscodesdlg.h"

#include "ui_zkpasscodesdlg.h"
#include "zkappinfo.h"
#include "zkmessagebox.h"
#include "zkpasscodenewdlg.h"
#include "zkproject.h"
#include "zksession.h"
#include "zkutils.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

namespace {

// Flag 0 gives Full, any value with bit 0 set gives Blind (e.g. 3), and other values such as 2
// leave the cell empty.
QString privilegesText(unsigned int flags)
{
    if (flags == 0)
        return ZKPasscodesDlg::tr("Full");
    if (flags & 1u)
        return ZKPasscodesDlg::tr("Blind");
    return QString();
}

QString timeText(quint64 seconds)
{
    // Service times are seconds since the epoch and are shown in local time.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(Qt::TextDate);
}

} // namespace

ZKPasscodesDlg::ZKPasscodesDlg(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKPasscodesDlg>())
{
    m_ui->setupUi(this);
    // Set before the show() that execForProject() calls ahead of exec(), so other windows are
    // blocked already while the lists are fetched.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr("Passcode Manager"));
    m_ui->tw_passcodes->setHeaderLabels({tr("Project"), tr("Passcode"), tr("Privileges"), tr("Created"), tr("Expires")});

    // A switch toggles both radio buttons, so the list is rebuilt twice; each rebuild reads only
    // the checked state and ends the same.
    connect(m_ui->rb_current, &QRadioButton::toggled, this, &ZKPasscodesDlg::updateDisplayedData);
    connect(m_ui->rb_all, &QRadioButton::toggled, this, &ZKPasscodesDlg::updateDisplayedData);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->btn_generate, &QPushButton::clicked, this, &ZKPasscodesDlg::generateNewPasscode);
    connect(m_ui->tw_passcodes, &QTreeWidget::itemChanged, this, &ZKPasscodesDlg::updateButtons);
    connect(m_ui->tw_passcodes, &QTreeWidget::itemClicked, this, &ZKPasscodesDlg::updateButtons);
    connect(m_ui->btn_remove, &QPushButton::clicked, this, &ZKPasscodesDlg::removeSelectedPasscode);
    connect(m_ui->btn_copy, &QPushButton::clicked, this, &ZKPasscodesDlg::copySelectedPasscode);
}

ZKPasscodesDlg::~ZKPasscodesDlg() = default;

void ZKPasscodesDlg::execForProject(ZKProject::Project *project, ZKSession *session)
{
    m_project = project;
    m_session = session;
    // No project counts as a local one.
    if (!project || project->onlineId() == -1)
        m_ui->rb_all->setChecked(true);
    else
        m_ui->rb_current->setChecked(true);
    show();
    fetchPasscodes();
    updateDisplayedData();
    updateButtons();
    exec();
}

bool ZKPasscodesDlg::fetchPasscodes()
{
    // The project list is requested only when the passcode list came back without error; one
    // message then covers either failure.
    m_wait.start(tr("Fetching data"), this, true);
    ZKAwsStorage storage(m_session);
    ZK::Error error = storage.passcodeList(m_passcodes);
    if (error.code == 0)
        error = storage.prjList({}, m_projects);
    m_wait.stop();
    if (error.code != 0) {
        showError(tr("Failed to fetch passcodes"), error, QString(), 2);
        return false;
    }
    return true;
}

bool ZKPasscodesDlg::projectCanBeShared() const
{
    // The owner check ignores case, e.g. owner text ABC matches session user abc; a project
    // without a video id is never shareable.
    return m_project && m_project->videoId() != -1 && m_project->offlineUser().isEmpty()
           && m_session && m_project->owner().text().compare(m_session->username(), Qt::CaseInsensitive) == 0;
}

QString ZKPasscodesDlg::selectedPasscode() const
{
    const QList<QTreeWidgetItem *> selected = m_ui->tw_passcodes->selectedItems();
    // With several rows selected only the first one counts.
    return selected.isEmpty() ? QString() : selected.first()->text(PasscodeColumn);
}

void ZKPasscodesDlg::selectPasscode(const QString &passcode)
{
    QTreeWidget *tree = m_ui->tw_passcodes;
    // The first row whose passcode text matches becomes current; with no match the current item is
    // left as it is.
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->text(PasscodeColumn) == passcode) {
            tree->setCurrentItem(tree->topLevelItem(row));
            break;
        }
    }
    updateButtons();
}

void ZKPasscodesDlg::updateDisplayedData()
{
    // A project that cannot be shared forces the All filter; the blocker stops the toggle from
    // calling this method again.
    if (!projectCanBeShared()) {
        m_ui->rb_current->setEnabled(false);
        const QSignalBlocker blocker(m_ui->rb_all);
        m_ui->rb_all->setChecked(true);
    }

    QTreeWidget *tree = m_ui->tw_passcodes;
    // Repaints and signals are off while rebuilding, so clear() and the inserts neither repaint
    // row by row nor send itemChanged to updateButtons().
    tree->setUpdatesEnabled(false);
    const QSignalBlocker blocker(tree);
    const bool allProjects = m_ui->rb_all->isChecked();
    // Taken before clear(), which drops the selection; it is restored by text once the rows are
    // added.
    const QString selected = selectedPasscode();
    tree->clear();

    const double now = nowSeconds();
    const QString currentUuid = m_project ? m_project->id().text() : QString();
    QList<QTreeWidgetItem *> rows;
    for (const ZKAwsStorage::PasscodeInfo &passcode : std::as_const(m_passcodes)) {
        QString projectText;
        // The filter needs the cached uuid, so passcodes of uncached projects are listed in both
        // modes, labelled by their numeric id.
        if (const auto cached = cachedOnlineProject(passcode.projectId.uuid)) {
            if (!allProjects && cached->projectId.uuid != currentUuid)
                continue;
            projectText = cached->title;
        } else {
            projectText = tr("Prj.id. %1").arg(passcode.projectId.id);
        }
        // Written as !(now < expiry), so a passcode expiring exactly now counts as expired: expiry
        // 1000 at now 1000 is greyed.
        const bool expired = !(now < double(passcode.expiryTimeS));
        if (expired)
            projectText += QStringLiteral(" [Expired]");
        auto *item = new QTreeWidgetItem;
        item->setText(ProjectColumn, projectText);
        item->setText(PasscodeColumn, passcode.passcode);
        item->setText(PrivilegesColumn, privilegesText(passcode.flags));
        item->setText(CreatedColumn, timeText(passcode.createTimeS));
        item->setText(ExpiresColumn, timeText(passcode.expiryTimeS));
        for (int column = ProjectColumn; column <= ExpiresColumn; ++column)
            item->setForeground(column, expired ? Qt::gray : Qt::black);
        rows << item;
    }
    tree->addTopLevelItems(rows);
    // Runs while the blocker is still alive, so the restored selection emits no signals.
    if (!selected.isEmpty())
        selectPasscode(selected);
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    tree->setUpdatesEnabled(true);
    updateButtons();
}

void ZKPasscodesDlg::updateButtons()
{
    const bool anySelected = !selectedPasscode().isEmpty();
    m_ui->btn_remove->setEnabled(anySelected);
    m_ui->btn_copy->setEnabled(anySelected);
    m_ui->btn_generate->setEnabled(true);
}

void ZKPasscodesDlg::copySelectedPasscode()
{
    const QString passcode = selectedPasscode();
    if (!passcode.isEmpty())
        QApplication::clipboard()->setText(passcode, QClipboard::Clipboard);
}

void ZKPasscodesDlg::removeSelectedPasscode()
{
    const QString passcode = selectedPasscode();
    if (passcode.isEmpty())
        return;
    // No is the default, so pressing Enter does not remove.
    if (askQuestion(tr("Are you sure that you want to remove selected passcode?"), productName(),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_wait.start(tr("Removing selected passcode"), this, true);
    ZKAwsStorage storage(m_session);
    const ZK::Error error = storage.passcodeRemove(passcode);
    m_wait.stop();
    if (error.code != 0)
        showError(tr("Failed to remove passcode"), error, QString(), 2);
    // Refetched even after a failed removal, so the list shows what the service holds.
    fetchPasscodes();
    updateDisplayedData();
}

void ZKPasscodesDlg::generateNewPasscode()
{
    ZKPasscodeNewDlg dialog(this);
    // Only a shareable project is preset; otherwise the dialog opens without a project and
    // Generate stays off until one is picked.
    if (projectCanBeShared())
        dialog.setProject(ZKNet::KLID(m_project->onlineId(), m_project->id().text()));
    // The defaults are an expiry one week ahead and privileges 1, blind.
    dialog.setExpiry(QDateTime::currentDateTime().addDays(7).toSecsSinceEpoch());
    dialog.setPrivileges(1);
    if (!dialog.ask(m_session))
        return;

    m_wait.start(tr("Generating passcode"), this, true);
    ZKAwsStorage storage(m_session);
    QString passcode;
    const ZK::Error error =
        storage.passcodeCreate(dialog.project(), unsigned(dialog.privileges()), quint64(dialog.expiry()), &passcode);
    m_wait.stop();
    if (error.code != 0)
        showError(tr("Failed to generate passcode"), error, QString(), 2);
    // The refetch and rebuild come before the error check, so the list is current in both cases.
    fetchPasscodes();
    updateDisplayedData();
    if (error.code != 0)
        return;
    if (askQuestion(tr("Do you want to copy newly generated passcode to the clipboard?"), productName(),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        QApplication::clipboard()->setText(passcode, QClipboard::Clipboard);
    // Selected after the rebuild; a passcode missing from the refetched list leaves the selection
    // as the rebuild set it.
    selectPasscode(passcode);
}
