/*
 * Lists every user file of one online project with its user and privilege, and sends the owner's
 * changes to the service through m_storage. refreshUsers fetches the user files again, rebuilds
 * the tree with its signals blocked and fills m_userFiles, keyed by user name, so later actions
 * can find each user's file id. Editing a privileges cell through the delegate's combo box fires
 * itemChanged, which sets the file active or disabled and then sets its flag. Add and remove work
 * through buttons. setSession and showForProject must run first, since the storage needs both the
 * session and the project id.
 */
#include "zkonlineprojectusers.h"

#include "ui_zkonlineprojectusers.h"
#include "zkmessagebox.h"
#include "zkonlineprojectusersdlgdelegate.h"
#include "zkproject.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

ZKOnlineProjectUsers::ZKOnlineProjectUsers(QWidget *parent)
    : QDialog(parent), m_delegate(std::make_unique<ZKOnlineProjectUsersDlgDelegate>()),
      m_privilegeTexts(privilegeTexts()), m_ui(std::make_unique<Ui::ZKOnlineProjectUsers>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Project's Users"));
    setWindowModality(Qt::ApplicationModal);
    // The delegate and onItemChanged both turn a text back into a Privilege by its position in
    // this list.
    m_delegate->setItems(m_privilegeTexts);
    m_ui->tw_users->setItemDelegate(m_delegate.get());
    m_ui->cmb_privs->setCurrentIndex(0);

    connect(m_ui->tw_users, &QTreeWidget::itemChanged, this, &ZKOnlineProjectUsers::onItemChanged);
    connect(m_ui->btn_remove, &QPushButton::clicked, this, &ZKOnlineProjectUsers::onRemoveClicked);
    connect(m_ui->btn_add, &QPushButton::clicked, this, &ZKOnlineProjectUsers::onAddClicked);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &ZKOnlineProjectUsers::updateButtons);
    connect(m_ui->tw_users, &QTreeWidget::currentItemChanged, this, &ZKOnlineProjectUsers::updateButtons);
}

ZKOnlineProjectUsers::~ZKOnlineProjectUsers()
{
    // The list goes before its delegate.
    m_ui.reset();
}

QStringList ZKOnlineProjectUsers::privilegeTexts()
{
    return {tr("Can see everything"), tr("Can't see timelines made by other users"),
            tr("Disabled")};
}

void ZKOnlineProjectUsers::setSession(ZKSession *session)
{
    m_storage.setSession(session);
    m_ui->lineEdit->setSession(session);
}

bool ZKOnlineProjectUsers::showForProject(ZKProject::Project *project)
{
    // With a null project the storage keeps whatever project id it already had.
    if (project)
        m_storage.setProjectId(ZKNet::KLID(project->onlineId(), project->id().text()));
    m_project = project;
    // updateButtons runs before show so the buttons start in the right state, and refreshUsers
    // runs after show so its wait widget appears over a visible dialog.
    updateButtons();
    show();
    refreshUsers();
    return exec() == QDialog::Accepted;
}

QString ZKOnlineProjectUsers::ownerName() const
{
    return m_project ? m_project->owner().text() : QString();
}

bool ZKOnlineProjectUsers::isOwner(const QString &userName) const
{
    return userName.compare(ownerName(), Qt::CaseInsensitive) == 0;
}

// Compares with the displayed text, so the owner's row, which shows " (owner)" after the name,
// never matches the bare name; isOwner covers that case.
bool ZKOnlineProjectUsers::isListed(const QString &text) const
{
    for (int row = 0; row < m_ui->tw_users->topLevelItemCount(); ++row) {
        if (m_ui->tw_users->topLevelItem(row)->text(UserColumn) == text)
            return true;
    }
    return false;
}

ZKNet::KLID ZKOnlineProjectUsers::userFileOf(const QString &userName) const
{
    // An unknown name gives a default UserFileInfo and so a default KLID.
    return m_userFiles.value(userName).fileId;
}

void ZKOnlineProjectUsers::refreshUsers()
{
    m_wait.start(tr("Updating users"), this, true);
    QList<ZKAwsStorage::UserFileInfo> userFiles;
    // The fetch error is not checked; the rows are built from whatever the list holds afterwards.
    m_storage.prjListUserfiles(userFiles);

    QTreeWidget *tree = m_ui->tw_users;
    // While the rows are rebuilt, setting their texts must not fire itemChanged, which would send
    // privilege changes to the service.
    const QSignalBlocker blocker(tree);
    m_userFiles.clear();
    tree->clear();
    tree->setHeaderLabels({tr("Username"), tr("Privileges")});
    tree->setColumnCount(2);
    tree->header()->setStretchLastSection(true);
    tree->setColumnWidth(UserColumn, kUserColumnWidthPx);

    for (const ZKAwsStorage::UserFileInfo &userFile : std::as_const(userFiles)) {
        auto *item = new QTreeWidgetItem;
        // The bare name is kept under Qt::UserRole because the owner's display text carries a
        // suffix.
        item->setData(UserColumn, Qt::UserRole, userFile.owner);
        if (isOwner(userFile.owner)) {
            item->setText(UserColumn, userFile.owner + QStringLiteral(" (owner)"));
            QFont bold = item->font(UserColumn);
            bold.setWeight(QFont::Bold);
            item->setFont(UserColumn, bold);
            // The owner's row is enabled but neither selectable nor editable, and it has no
            // privilege text.
            item->setFlags(Qt::ItemIsEnabled);
        } else {
            item->setText(UserColumn, userFile.owner);
            // Inactive wins over the flag bit. An active file with flags 3 gives Blind because bit
            // 0 is set, one with flags 2 gives SeesEverything, and an inactive one gives Disabled
            // whatever its flags.
            const Privilege privilege = !userFile.active ? Disabled : (userFile.flags & 1u) ? Blind : SeesEverything;
            item->setText(PrivilegesColumn, m_privilegeTexts.at(privilege));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        }
        tree->addTopLevelItem(item);
        m_userFiles.insert(userFile.owner, userFile);
    }
    m_wait.stop();
}

void ZKOnlineProjectUsers::updateButtons()
{
    const QString name = m_ui->lineEdit->text().trimmed();
    // isListed matches the exact text, while isOwner ignores case.
    m_ui->btn_add->setEnabled(!name.isEmpty() && !isListed(name) && !isOwner(name));
    const QTreeWidgetItem *current = m_ui->tw_users->currentItem();
    m_ui->btn_remove->setEnabled(current && !isOwner(current->data(UserColumn, Qt::UserRole).toString()));
}

void ZKOnlineProjectUsers::onItemChanged(QTreeWidgetItem *item, int column)
{
    if (!item || column != PrivilegesColumn)
        return;
    const QString userName = item->data(UserColumn, Qt::UserRole).toString();
    if (isOwner(userName))
        return;
    // The privilege is found by the cell's text. A text not in the list gives -1, which counts as
    // active and not Blind.
    const int index = m_privilegeTexts.indexOf(item->text(PrivilegesColumn));
    const bool active = index != Disabled;

    m_wait.start(tr("Updating\nprivileges"), this, true);
    const ZKNet::KLID userFile = userFileOf(userName);
    // Two requests run in order, activity first and then the flag. If the first fails, the second
    // is skipped and no refresh happens, so the cell keeps the chosen text.
    ZK::Error error = m_storage.prjUserfileSetActive(userFile, active);
    if (error.code != 0) {
        m_wait.stop();
        showError(tr("Failed to toggle user"), error, QString(), 2);
    } else {
        error = m_storage.prjUserFileSetFlags(userFile, index == Blind ? 1u : 0u);
        m_wait.stop();
        if (error.code != 0)
            showError(tr("Failed to toggle user"), error, QString(), 2);
        // The list is refreshed even when setting the flag failed, so the rows show what the
        // service holds.
        refreshUsers();
    }
    updateButtons();
}

void ZKOnlineProjectUsers::onRemoveClicked()
{
    const QTreeWidgetItem *current = m_ui->tw_users->currentItem();
    if (!current)
        return;
    const QString userName = current->data(UserColumn, Qt::UserRole).toString();
    if (isOwner(userName))
        return;
    if (askQuestion(tr("This will completely remove all data created by this user.\nProceed?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes) {
        m_wait.start(tr("Removing user"), this, true);
        // The user file is found through the bare name kept in the row's user-role data.
        const ZK::Error error = m_storage.prjUserfileRemove(userFileOf(userName));
        m_wait.stop();
        if (error.code != 0)
            showError(tr("Failed to remove user"), error, QString(), 2);
        else
            refreshUsers();
    }
    updateButtons();
}

void ZKOnlineProjectUsers::onAddClicked()
{
    const QString name = m_ui->lineEdit->text().trimmed();
    // The owner check is not repeated here; only the button's enabled state covers it.
    if (name.isEmpty() || isListed(name)) {
        updateButtons();
        return;
    }
    m_wait.start(tr("Adding user\nto project"), this, true);
    const ZKNet::KLID project = m_project ? ZKNet::KLID(m_project->onlineId(), m_project->id().text()) : ZKNet::KLID();
    // Only a Blind choice gives flag 1. Choosing Disabled adds the user with flag 0, the same as
    // SeesEverything.
    const unsigned int blind = m_privilegeTexts.indexOf(m_ui->cmb_privs->currentText()) == Blind ? 1u : 0u;
    const ZK::Error error = m_storage.prjAddUserfile(project, name, blind);
    m_wait.stop();
    if (error.code == kUnknownUserError)
        showMessage(tr("User (%1) does not exist on our server. Please check for any typos and try again").arg(name),
                    QString(), 1);
    else if (error.code != 0)
        showError(tr("Failed to add user"), error, QString(), 2);
    else
        refreshUsers();
    updateButtons();
}
