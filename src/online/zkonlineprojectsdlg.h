#pragma once

#include "zkawsstorage.h"
#include "zknetklid.h"
#include "zkwaitwidget.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QShowEvent;
class ZKSession;

namespace Ui {
class ZKOnlineProjectsDlg;
}

// "Online Projects": the modal list of the online projects the logged-in user
// can reach. The user narrows it by title, opens the selected project, removes
// an own project (with its video) or leaves another user's project (the own
// user file of it is disabled). The list is kept for the whole program run
// and fetched again only for another session id or when asked to.
class ZKOnlineProjectsDlg : public QDialog
{
    Q_OBJECT

public:
    enum Column { OwnerColumn = 0, TitleColumn, UploadTimeColumn, DurationColumn, StateColumn, UuidColumn };

    explicit ZKOnlineProjectsDlg(QWidget *parent = nullptr);
    ~ZKOnlineProjectsDlg() override;

    // Hides the projects of other owners; set before the dialog runs.
    void setOwnProjectsOnly(bool ownOnly);
    // Shows the list (fetched only when the cached one belongs to another
    // session id) and runs modally; true when accepted.
    bool execSelect(ZKSession *session);
    // Id and uuid of the first selected row; id -1 and no uuid without one.
    ZKNet::KLID selectedProject() const;
    // Fetches the list when forced or when the session id changed, then
    // rebuilds the rows.
    void fillList(bool force);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void updateButtons();
    void onRemoveClicked();
    void onLeaveClicked();
    void onDoubleClicked();
    void onTitleFilterChanged();
    void refreshProjects();

private:
    void addRow(const ZKAwsStorage::ProjectInfo &project);
    // The owner text of the first selected row; empty without one.
    QString selectedOwner() const;
    bool isOwnedByUser(const QString &owner) const;
    QString userName() const;
    void resizeColumns();
    // Runs the removal on the service; the error of the first failed step.
    ZK::Error removeSelectedProject();
    ZK::Error leaveSelectedProject();

    ZKWaitWidget m_wait;
    ZKSession *m_session = nullptr;
    bool m_ownProjectsOnly = false;
    std::unique_ptr<Ui::ZKOnlineProjectsDlg> m_ui;
};
