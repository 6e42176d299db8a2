/*
 * Asks for a passcode. OK accepts and is enabled only while the trimmed text is longer than
 * kMinimumLengthExclusive; this is checked on each edit and once at construction, so OK starts
 * disabled.
 */
#include "zkusepasscodedlg.h"

#include "ui_zkusepasscodedlg.h"

ZKUsePasscodeDlg::ZKUsePasscodeDlg(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKUsePasscodeDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Join Project Using Passcode"));
    connect(m_ui->le_passcode, &QLineEdit::textChanged, this, &ZKUsePasscodeDlg::updateButtons);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    updateButtons();
}

ZKUsePasscodeDlg::~ZKUsePasscodeDlg() = default;

QString ZKUsePasscodeDlg::passcode() const
{
    return m_ui->le_passcode->text().trimmed();
}

void ZKUsePasscodeDlg::updateButtons()
{
    // 33 characters enable OK; 32, or 34 that trim down to 32, do not.
    m_ui->btn_ok->setEnabled(passcode().size() > kMinimumLengthExclusive);
}
