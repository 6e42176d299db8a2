#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "zkactions.h"

// The online session: what follows a change of the session id.

void KEMainWindow::onSessionChanged()
{
    updateWindowTitle();
    const bool loggedIn = !m_session.sessionId().isEmpty();
    if (m_ui)
        m_ui->mw_header->setUserName(loggedIn ? m_session.username() : QString());

    const auto setEnabled = [](int id, bool enabled) {
        if (QAction *action = ZKActions::action(id))
            action->setEnabled(enabled);
    };
    if (QAction *login = ZKActions::action(ZKActions::Login))
        login->setVisible(!loggedIn);
    if (QAction *logout = ZKActions::action(ZKActions::Logout))
        logout->setVisible(loggedIn);
    setEnabled(ZKActions::PasscodeManager, loggedIn);
    setEnabled(ZKActions::JoinProjectUsingPasscode, loggedIn);
    setEnabled(ZKActions::BrowseOnlineProjects, loggedIn);

    const bool valid = m_project.isValid();
    const bool online = m_project.onlineId() >= 0;
    setEnabled(ZKActions::SaveChangesToOnlineProject, loggedIn && online);
    setEnabled(ZKActions::RefreshOnlineProject, loggedIn && online);
    setEnabled(ZKActions::PublishProject, loggedIn && m_project.onlineId() == -1 && valid);
    const bool owner =
        QString::compare(m_session.username(), m_project.owner().text(), Qt::CaseInsensitive) == 0;
    setEnabled(ZKActions::EditProjectUsers, loggedIn && online && valid
                                                && m_project.state()->projectFilePath().isEmpty() && owner);

    swapPendingUploads();

    m_previousUserName = m_session.username();
    m_previousSessid = m_session.sessionId();
}
