#pragma once

#include "zkawsstorage.h"
#include "zkwaitwidget.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class ZKSession;

namespace ZKProject {
class Project;
}

namespace Ui {
class ZKPasscodesDlg;
}

// "Passcode Manager": the user's passcodes, of the current project or of all
// projects, with the ones expired in grey. Generates, removes and copies
// passcodes. Passcodes are secrets: they are never written to a log.
class ZKPasscodesDlg : public QDialog
{
    Q_OBJECT

public:
    enum Column { ProjectColumn = 0, PasscodeColumn, PrivilegesColumn, CreatedColumn, ExpiresColumn };

    explicit ZKPasscodesDlg(QWidget *parent = nullptr);
    ~ZKPasscodesDlg() override;

    // Fetches the passcodes and runs modally. Without a project (or for a
    // local one) it lists all projects.
    void execForProject(ZKProject::Project *project, ZKSession *session);
    bool fetchPasscodes();
    // Column 1 of the first selected row; empty without one.
    QString selectedPasscode() const;
    void selectPasscode(const QString &passcode);

private slots:
    void updateDisplayedData();
    void updateButtons();
    void removeSelectedPasscode();
    void generateNewPasscode();
    void copySelectedPasscode();

private:
    // The current project is online with a video, no offline copy, and the
    // user owns it: it can be shared.
    bool projectCanBeShared() const;

    QList<ZKAwsStorage::ProjectInfo> m_projects;
    QList<ZKAwsStorage::PasscodeInfo> m_passcodes;
    ZKProject::Project *m_project = nullptr;
    ZKSession *m_session = nullptr;
    ZKWaitWidget m_wait;
    std::unique_ptr<Ui::ZKPasscodesDlg> m_ui;
};
