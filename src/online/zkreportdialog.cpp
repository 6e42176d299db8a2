#include "zkreportdialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ZKReportDialog::ZKReportDialog(ZKSession *session, const QStringList &reportFiles, QWidget *parent)
    : QDialog(parent), m_session(session), m_reportFiles(reportFiles)
{
    setObjectName(QStringLiteral("ZKReportDialog"));
    auto *layout = new QVBoxLayout(this);
    m_introLabel = new QLabel(this);
    m_introLabel->setObjectName(QStringLiteral("la_intro"));
    m_introLabel->setWordWrap(true);
    m_commentEdit = new QPlainTextEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("pt_comment"));
    m_filesLabel = new QLabel(this);
    m_filesLabel->setObjectName(QStringLiteral("la_files"));
    m_filesList = new QListWidget(this);
    m_filesList->setObjectName(QStringLiteral("lw_files"));
    for (const QString &file : reportFiles) {
        auto *item = new QListWidgetItem(QFileInfo(file).fileName(), m_filesList);
        item->setToolTip(file);
    }
    auto *buttons = new QDialogButtonBox(this);
    m_sendButton = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_sendButton->setObjectName(QStringLiteral("btn_send"));
    m_cancelButton = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("btn_cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(m_introLabel);
    layout->addWidget(m_commentEdit, 2);
    layout->addWidget(m_filesLabel);
    layout->addWidget(m_filesList, 1);
    layout->addWidget(buttons);
    m_filesLabel->setVisible(!reportFiles.isEmpty());
    m_filesList->setVisible(!reportFiles.isEmpty());
    resize(500, 400);
    retranslateUi();
}

QString ZKReportDialog::comment() const
{
    return m_commentEdit->toPlainText();
}

void ZKReportDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void ZKReportDialog::retranslateUi()
{
    setWindowTitle(tr("Send problem report"));
    m_introLabel->setText(tr("Please describe what you were doing when the problem occurred. "
                             "The application log is sent with your comment."));
    m_filesLabel->setText(tr("Attached files:"));
    m_sendButton->setText(tr("Send"));
    m_cancelButton->setText(tr("Cancel"));
}
