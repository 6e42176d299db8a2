/*
 * A modal test dialog that reads a streaming URL from an editable combo box; its destructor is
 * defaulted here, where the generated Ui type is complete for unique_ptr.
 */
#include "zkonlinefiledialog.h"

#include "ui_zkonlinefiledialog.h"
#include "zkmessagebox.h"

ZKOnlineFileDialog::ZKOnlineFileDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKOnlineFileDialog>())
{
    m_ui->setupUi(this);
    translateButtonBox(m_ui->buttonBox);
    setWindowTitle(tr("Select url for streaming (just for testing)"));
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ZKOnlineFileDialog::~ZKOnlineFileDialog() = default;

QUrl ZKOnlineFileDialog::getUrl()
{
    // Rejecting or closing the dialog returns an empty QUrl.
    if (exec() != QDialog::Accepted)
        return QUrl();
    return QUrl(m_ui->comboBox->currentText());
}
