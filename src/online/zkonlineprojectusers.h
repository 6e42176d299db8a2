#pragma once

#include "zkawsstorage.h"
#include "zkwaitwidget.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <memory>

class QTreeWidgetItem;
class ZKOnlineProjectUsersDlgDelegate;
class ZKSession;

namespace ZKProject {
class Project;
}

namespace Ui {
class ZKOnlineProjectUsers;
}

// "Project's Users": every user with a user file in the open online project
// and that user's privilege. The owner adds users by name, changes a user's
// privilege and removes a user with all data that user made. The owner's own
// row can be neither changed nor removed.
class ZKOnlineProjectUsers : public QDialog
{
    Q_OBJECT

public:
    enum Privilege { SeesEverything = 0, Blind = 1, Disabled = 2 };
    enum Column { UserColumn = 0, PrivilegesColumn = 1 };
    static constexpr int kUserColumnWidthPx = 150;
    // The service's answer to a user name it does not know.
    static constexpr int kUnknownUserError = 10;

    explicit ZKOnlineProjectUsers(QWidget *parent = nullptr);
    ~ZKOnlineProjectUsers() override;

    // The login session of every request; the user-name field looks names up
    // with it as well. Set before showForProject.
    void setSession(ZKSession *session);
    // Loads the users of the project and runs modally.
    bool showForProject(ZKProject::Project *project);
    void refreshUsers();

    // The privilege texts, in the order of Privilege.
    static QStringList privilegeTexts();

private slots:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void onRemoveClicked();
    void onAddClicked();
    void updateButtons();

private:
    QString ownerName() const;
    bool isOwner(const QString &userName) const;
    // A row shows exactly this text in the user column.
    bool isListed(const QString &text) const;
    ZKNet::KLID userFileOf(const QString &userName) const;

    ZKWaitWidget m_wait;
    ZKAwsStorage m_storage;
    ZKProject::Project *m_project = nullptr;
    std::unique_ptr<ZKOnlineProjectUsersDlgDelegate> m_delegate;
    QStringList m_privilegeTexts;
    QHash<QString, ZKAwsStorage::UserFileInfo> m_userFiles;
    std::unique_ptr<Ui::ZKOnlineProjectUsers> m_ui;
};
