#pragma once

#include <QDialog>

class ZKSession;

namespace Ui {
class ZKProjectDlg;
}
namespace ZKProject {
class Project;
}

// The details of the open project: title, type, transcript line width,
// description, the media file and how its path is stored, and whether the
// media is embedded in the project file; for an online project also the owner
// and the online id. Without a valid project it is the "New project" dialog,
// which asks only for the title. The project changes only through
// applyToProject, after the user confirmed.
class ZKProjectDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKProjectDlg(QWidget *parent = nullptr);
    ~ZKProjectDlg() override;

    // Fills and arranges the dialog for the project (null or invalid: a new
    // project); read-only leaves only a Close button. Does not run it.
    void setProject(ZKSession *session, const ZKProject::Project *project, bool readOnly);
    // Writes the dialog's values into the project; emits its
    // projectTypeChanged() and changed().
    void applyToProject(ZKProject::Project *project) const;

public slots:
    void updateButtons();
    void updateEmbedChb();
    void onRelPathToggled();
    void onLocalVideoPathChanged();
    void onProjectTypeComboChanged();
    // Picks an online video (logging in first when needed).
    void onSetVideoIdClicked();

private:
    // The relative display of the file follows "Store Relative Path" while
    // the video is not embedded.
    void updateRelativeMode();

    Ui::ZKProjectDlg *m_ui = nullptr;
    // The session an online video would be chosen with; not owned.
    ZKSession *m_session = nullptr;
    bool m_readOnly = false;
    // The project's media is an online video (it has a video id).
    bool m_hasOnlineVideo = false;
};
