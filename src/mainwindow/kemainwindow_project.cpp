#include "kemainwindow.h"

// Project workflow: opening, saving and closing projects.

bool KEMainWindow::openProject(const QString &path)
{
    // No project model is owned yet, so nothing can be opened.
    Q_UNUSED(path);
    return false;
}
