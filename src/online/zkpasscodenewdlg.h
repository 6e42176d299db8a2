#pragma once

#include "zknetklid.h"

#include <QDialog>

#include <memory>

class ZKSession;

namespace Ui {
class ZKPasscodeNewDlg;
}

// "Generate New Passcode": the project, the privileges and the expiry of a
// new passcode. The caller presets the values, runs ask() and reads them back.
class ZKPasscodeNewDlg : public QDialog
{
    Q_OBJECT

public:
    // The earliest expiry the editor takes, after the dialog opened.
    static constexpr qint64 kMinimumLeadS = 120;

    explicit ZKPasscodeNewDlg(QWidget *parent = nullptr);
    ~ZKPasscodeNewDlg() override;

    void setProject(const ZKNet::KLID &project) { m_project = project; }
    ZKNet::KLID project() const { return m_project; }
    // Flags: 0 full access, bit 0 blind.
    void setPrivileges(int privileges) { m_privileges = privileges; }
    int privileges() const { return m_privileges; }
    // Seconds since 1970 (UTC).
    void setExpiry(qint64 expiryS) { m_expiryS = expiryS; }
    qint64 expiry() const { return m_expiryS; }

    // Runs modally and takes the editor's expiry and privileges back,
    // whatever the answer; true when accepted.
    bool ask(ZKSession *session);

private slots:
    void updateDisplayedData();
    void selectProject();
    void updateButtons();

private:
    ZKNet::KLID m_project;
    int m_privileges = 0;
    qint64 m_expiryS = 0;
    ZKSession *m_session = nullptr;
    std::unique_ptr<Ui::ZKPasscodeNewDlg> m_ui;
};
