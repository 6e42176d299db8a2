#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "zkactions.h"
#include "zkexportbincontrol.h"
#include "zkheaderwidget.h"
#include "zkmessagebox.h"
#include "zkprojectstate.h"
#include "zkutils.h"

#include <QMenuBar>

// The Multi-Project Workshop: its file across runs, the popup window under
// the header, the header's badge and the question before an entry of the open
// project with unsaved changes joins the workshop.

void KEMainWindow::initWorkshop()
{
    // Loaded before the accept callback is installed: loading asks nothing.
    m_exportBin.loadFile(dataDir() + QStringLiteral("/exportbin.bin"));

    m_exportBinControl = std::make_unique<ZKExportBinControl>();
    m_exportBinControl->setSession(&m_session);
    m_exportBinControl->setBin(&m_exportBin);
    m_exportBin.setAddEntryCallback(&KEMainWindow::exportBinAddEntryCallback);

    connect(&m_exportBin, &ZKExportBin::changed, this, &KEMainWindow::onExportBinChanged);
    connect(m_exportBinControl.get(), &ZKExportBinControl::openLocalProject, this, &KEMainWindow::loadProject);
    connect(m_exportBinControl.get(), &ZKExportBinControl::closed, this, &KEMainWindow::onExportBinVisibilityChange);
    connect(m_exportBinControl.get(), &ZKExportBinControl::shown, this, &KEMainWindow::onExportBinVisibilityChange);
    connect(m_exportBinControl.get(), &ZKExportBinControl::exportRequested, this, &KEMainWindow::onBinExportRequested);
    onExportBinChanged();
}

void KEMainWindow::onExportBinChanged()
{
    if (m_ui)
        m_ui->mw_header->setExportBinCount(m_exportBin.count());
}

void KEMainWindow::displayExportBin()
{
    ZKExportBinControl *popup = m_exportBinControl.get();
    if (!popup || !m_ui)
        return;
    popup->setParent(this, Qt::Popup);
    const auto placeUnderHeader = [this, popup] {
        const int top = menuBar()->height() + m_ui->mw_header->geometry().bottom() + 1;
        const QPoint topRight = mapToGlobal(QPoint(width(), top));
        popup->move(topRight.x() - popup->width(), topRight.y());
    };
    // Placed before it shows (no flash elsewhere), and again once its size is final.
    placeUnderHeader();
    popup->show();
    placeUnderHeader();
}

void KEMainWindow::onExportBinVisibilityChange()
{
    QAction *action = ZKActions::action(ZKActions::MultiProjectWorkshop);
    const bool visible = m_exportBinControl && m_exportBinControl->isVisible();
    if (!action || action->isChecked() == visible)
        return;
    const QSignalBlocker block(action);
    action->setChecked(visible);
}

bool KEMainWindow::askSaveBeforeWorkshop(ZKExportBinEntry *entry)
{
    if (!entry || entry->prjUuid != m_project.id().text())
        return true;
    if (!hasUnsavedChanges())
        return true;
    const int answer =
        askQuestion(tr("Project must be saved before adding this segment to the Multi-Project Workshop"),
                    tr("Confirm"), QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
    if (answer != QMessageBox::Save)
        return false;
    // A save that wrote nothing (failed, or its dialog cancelled) refuses the
    // entry: it would name no project and could never be exported.
    if (!saveOpenProject())
        return false;
    entry->prjFile = m_project.state()->projectFilePath();
    entry->prjOid = int(m_project.onlineId());
    return true;
}
