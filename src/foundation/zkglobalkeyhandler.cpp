#include "zkglobalkeyhandler.h"

#include "zkapplication.h"

ZKGlobalKeyHandler::ZKGlobalKeyHandler(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    if (ZKApplication *app = ZKApplication::instance())
        app->addKeyHandler(this);
}

ZKGlobalKeyHandler::~ZKGlobalKeyHandler()
{
    // Leave while still a whole handler; destroyed() would come later.
    if (ZKApplication *app = ZKApplication::instance())
        app->removeKeyHandler(this);
}

bool ZKGlobalKeyHandler::globalKeyPressEvent(QKeyEvent *, bool)
{
    return false;
}
