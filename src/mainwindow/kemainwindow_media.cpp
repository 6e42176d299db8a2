#include "kemainwindow.h"

// The project's media and the player.

void KEMainWindow::stopPlayer(int waitMs)
{
    if (!m_player.isRunning())
        return;
    m_player.stop();
    if (m_player.isRunning())
        m_player.wait(waitMs);
}

void KEMainWindow::restartPlayer()
{
    stopPlayer(5000);
    m_player.start(true);
}
