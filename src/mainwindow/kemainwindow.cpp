#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "pwlog.h"
#include "pwlogwidget.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zklanguage.h"
#include "zkreportdialog.h"
#include "zksession.h"
#include "zksettings.h"
#include "zkwaitwidget.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>

KEMainWindow::KEMainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::KEMainWindow>()), m_settings(std::make_unique<ZKSettings>())
{
    // The log window first, so that it shows everything logged from here on.
    m_logWidget = new PWLogWidget(nullptr);
    m_logWidget->setObjectName(QStringLiteral("mw_log"));
    m_logWidget->setWindowTitle(tr("Log"));
    PWLog::addReceiver(m_logWidget);

    // Long-lived parts, in this order: waveform builder, update checker,
    // project history, Multi-Project Workshop, upload queue, settings,
    // session, project and player.
    m_session = new ZKSession(this);

    initSettings();
    setLanguage(m_settings->uiSettings.language);
    ZKActions::createActions(true);
    const QList<ZKActions::Action *> allActions = ZKActions::actions();
    for (ZKActions::Action *action : allActions)
        addAction(action);

    m_ui->setupUi(this);
    setWindowTitle(appDisplayName());
    m_waitWidget = new ZKWaitWidget(this);

    if (QAction *translationEditor = ZKActions::action(ZKActions::TranslationEditor))
        connect(translationEditor, &QAction::triggered, this, &KEMainWindow::openTranslationEditor);

    registerForLanguageChange(this);
    retranslateUi();
}

KEMainWindow::~KEMainWindow()
{
    saveSettingsAtExit();
    // Then: the Multi-Project Workshop list is saved, the session logs out of
    // the online service and the player is stopped; then the parts go.

    delete m_session;
    m_session = nullptr;
    delete m_logWidget; // leaves the log's receivers through destroyed()
    m_logWidget = nullptr;
}

QString KEMainWindow::projectFilePath() const
{
    return QString();
}

bool KEMainWindow::openFile(const QString &path)
{
    if (!path.toLower().endsWith(QStringLiteral("klpr")))
        return false;
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const QString openPath = projectFilePath();
    if (!openPath.isEmpty() && QFileInfo(openPath).absoluteFilePath() == absolutePath)
        return false;
    return openProject(absolutePath);
}

void KEMainWindow::onSingleInstanceMessage(const QString &message)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (!message.isEmpty() && QFileInfo(message).isFile())
        openFile(message);
}

void KEMainWindow::showSendReportDialog(const QStringList &reportFiles)
{
    PWLog::flushFile();
    ZKReportDialog dialog(m_session, reportFiles, this);
    dialog.exec();
}

void KEMainWindow::showLogWindow()
{
    m_logWidget->show();
    m_logWidget->raise();
    m_logWidget->activateWindow();
}

void KEMainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void KEMainWindow::retranslateUi()
{
    m_ui->retranslateUi(this);
    setWindowTitle(appDisplayName());
    m_logWidget->setWindowTitle(tr("Log"));
}
