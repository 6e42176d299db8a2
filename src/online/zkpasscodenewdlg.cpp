/*
 * Collects the project, privileges and expiry for a new passcode. The caller presets them through
 * the setters; ask() pushes them into the widgets with updateDisplayedData(), runs the dialog and
 * reads the editor back into the members. Picking a project reloads the widgets from the members,
 * and Generate stays disabled until a project id other than -1 is set and the expiry lies in the
 * future.
 */
#include "zkpasscodenewdlg.h"

#include "ui_zkpasscodenewdlg.h"
#include "zkawsstorage.h"
#include "zkonlineprojectsdlg.h"

#include <QDateTime>

ZKPasscodeNewDlg::ZKPasscodeNewDlg(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKPasscodeNewDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Generate New Passcode"));
    // The item data is the flag value kept in m_privileges (1 blind, 0 full), so findData() can
    // map a preset value back to its entry.
    m_ui->cmb_privs->addItem(tr("Blind : User can't see timelines made by others"), 1);
    m_ui->cmb_privs->addItem(tr("Full Access:  User can see everything"), 0);
    connect(m_ui->dt_expires, &QDateTimeEdit::dateTimeChanged, this, &ZKPasscodeNewDlg::updateButtons);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_generate, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btn_project, &QPushButton::clicked, this, &ZKPasscodeNewDlg::selectProject);
}

ZKPasscodeNewDlg::~ZKPasscodeNewDlg() = default;

bool ZKPasscodeNewDlg::ask(ZKSession *session)
{
    m_session = session;
    updateDisplayedData();
    // Set after updateDisplayedData(), so a preset expiry earlier than now plus kMinimumLeadS (120
    // s) is raised to that minimum by the editor.
    m_ui->dt_expires->setMinimumDateTime(QDateTime::currentDateTime().addSecs(kMinimumLeadS));
    const bool accepted = exec() == QDialog::Accepted;
    // Read even on Cancel, so the members follow the editor whichever button closed the dialog.
    m_expiryS = m_ui->dt_expires->dateTime().toSecsSinceEpoch();
    m_privileges = m_ui->cmb_privs->currentData().toInt();
    return accepted;
}

void ZKPasscodeNewDlg::updateDisplayedData()
{
    QString projectText;
    if (m_project.id != -1) {
        // The text appears only for a project in the online-project cache; otherwise the field
        // stays empty though a project is set.
        if (const auto cached = cachedOnlineProject(m_project.uuid))
            projectText = QStringLiteral("%1 ( ID: %2 )").arg(cached->title).arg(cached->projectId.id);
    }
    m_ui->le_project->setText(projectText);
    // An unknown flag value such as 2 has no entry; findData() gives -1 and the first entry,
    // Blind, is shown instead.
    const int entry = m_ui->cmb_privs->findData(m_privileges);
    m_ui->cmb_privs->setCurrentIndex(entry >= 0 ? entry : 0);
    m_ui->dt_expires->setDateTime(QDateTime::fromSecsSinceEpoch(m_expiryS).toLocalTime());
    updateButtons();
}

void ZKPasscodeNewDlg::updateButtons()
{
    // The clock is read only when this runs, so an expiry that passes while the dialog is open
    // does not disable Generate by itself.
    m_ui->btn_generate->setEnabled(m_project.id != -1
                                   && QDateTime::currentDateTime() < m_ui->dt_expires->dateTime());
}

void ZKPasscodeNewDlg::selectProject()
{
    // What the user chose so far stays when the values are shown again.
    m_expiryS = m_ui->dt_expires->dateTime().toSecsSinceEpoch();
    m_privileges = m_ui->cmb_privs->currentData().toInt();
    ZKOnlineProjectsDlg dialog(this);
    dialog.setOwnProjectsOnly(true);
    // On cancel m_project stays as it was; either way the widgets are refilled from the members
    // saved just above.
    if (dialog.execSelect(m_session))
        m_project = dialog.selectedProject();
    updateDisplayedData();
}
