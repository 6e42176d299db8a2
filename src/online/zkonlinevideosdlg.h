#pragma once

#include "zkwaitwidget.h"

#include <QDialog>

#include <memory>

class ZKSession;

namespace Ui {
class ZKOnlineVideosDlg;
}

// "Browse online videos": the user's uploaded videos with their upload and
// processing state and the online projects that use each one. The user may
// delete a video on the service or pick one (Open).
class ZKOnlineVideosDlg : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        FilenameColumn = 0,
        DurationColumn,
        SizeColumn,
        StateColumn,
        ProjectsColumn,
        IdColumn,
        Md5Column
    };

    explicit ZKOnlineVideosDlg(QWidget *parent = nullptr);
    ~ZKOnlineVideosDlg() override;

    // Shows the dialog, fills the list and runs modally; true on Open.
    bool showDialog(ZKSession *session);
    // The id of the first selected row; -1 without one.
    int selectedVideoId() const;
    // Fetches the videos and the projects and rebuilds the list.
    void refresh();

private slots:
    void onRemoveClicked();

private:
    ZKWaitWidget m_wait;
    ZKSession *m_session = nullptr;
    std::unique_ptr<Ui::ZKOnlineVideosDlg> m_ui;
};
