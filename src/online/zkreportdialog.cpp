/*
 * Collects a description of a problem and sends it to the service as one zip package, together
 * with the program's log and any readable attachments. execForSession() needs a session and logs
 * in first when the session has no id. Send builds the package in a temporary file, reads it back,
 * deletes the file and uploads the bytes. The log pane is filled from the log file when the
 * checkbox shows it, and Send stays off until the description holds non-blank text.
 */
#include "zkreportdialog.h"
#include "ui_zkreportdialog.h"

#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkpackagefile.h"
#include "zksession.h"
#include "zktempfiles.h"
#include "zkutils.h"
#include "zkwaitwidget.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>

namespace {

// The program's current log as text.
QString readLogText()
{
    // When the file cannot be opened the text is empty, and the report then carries only the
    // section headers and the comment.
    QFile file(logFilePath(QStringLiteral("main")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

ZKReportDialog::ZKReportDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKReportDialog>())
{
    m_ui->setupUi(this);
    retranslate();
    connect(m_ui->checkBox, &QCheckBox::toggled, this, &ZKReportDialog::updateButtons);
    connect(m_ui->pt_desc, &QPlainTextEdit::textChanged, this, &ZKReportDialog::updateButtons);
    connect(m_ui->btn_send, &QPushButton::clicked, this, &ZKReportDialog::onSendClicked);
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

ZKReportDialog::~ZKReportDialog() = default;

void ZKReportDialog::retranslate()
{
    m_ui->retranslateUi(this);
    // Called from the constructor and on every language change, so the title follows the current
    // language.
    setWindowTitle(productName() + tr(" Report Dialog"));
}

void ZKReportDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

int ZKReportDialog::execForSession(ZKSession *session, const QStringList &attachments)
{
    m_session = session;
    m_attachments = attachments;
    // Without a session, or after a failed login, the dialog is not shown and Rejected is
    // returned.
    if (!m_session)
        return QDialog::Rejected;
    if (m_session->sessionId().isEmpty() && !m_session->login(true))
        return QDialog::Rejected;
    return exec();
}

void ZKReportDialog::updateButtons()
{
    m_ui->btn_send->setEnabled(!m_ui->pt_desc->toPlainText().trimmed().isEmpty());
    const bool showLog = m_ui->checkBox->isChecked();
    // The log file is read each time the pane goes from hidden to shown, not on every edit of the
    // description.
    if (showLog && m_ui->pt_log->isHidden()) {
        m_ui->pt_log->setPlainText(readLogText());
        // With the log shown both panes get half the width; with it hidden the log pane gets 0.
        m_ui->splitter->setSizes({width() / 2, width() / 2});
    }
    m_ui->la_log->setVisible(showLog);
    m_ui->pt_log->setVisible(showLog);
    if (!showLog)
        m_ui->splitter->setSizes({width(), 0});
}

QByteArray ZKReportDialog::logEntry(const QString &description, const QString &logText)
{
    // Latin-1 character by character: one "?" for each character outside it,
    // also for those that take two UTF-16 units.
    QByteArray comment;
    comment.reserve(description.size());
    // For example é (U+00E9) becomes the byte 0xE9, while € (U+20AC) becomes ?.
    for (const uint c : description.toUcs4())
        comment.append(c <= 0xff ? char(c) : '?');
    // The sections are separated by CRLF; the comment is Latin-1 while the log part is UTF-8.
    return QByteArrayLiteral("====User Comment====\r\n") + comment
        + QByteArrayLiteral("\r\n====Log content====\r\n") + logText.toUtf8();
}

QByteArray ZKReportDialog::buildPackage(QString *error) const
{
    ZKPackageFile package;
    package.insert(QStringLiteral("log.txt"), logEntry(m_ui->pt_desc->toPlainText(), readLogText()));
    for (const QString &path : m_attachments) {
        QFile file(path);
        // Unreadable attachments are logged and left out, and the report is still sent.
        if (!file.open(QIODevice::ReadOnly)) {
            ZKLOG(0) << "Report attachment not readable, left out:" << path;
            continue;
        }
        package.insert(QFileInfo(path).fileName(), file.readAll());
    }
    // The package is written to a temporary file and read back; that file is removed whether
    // saving and reading worked or not.
    const QString packagePath = getTempFileName(QStringLiteral("report.zip"));
    QByteArray bytes;
    if (package.save(packagePath, ZKPackageFile::ZipFormat, 9)) {
        QFile file(packagePath);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    removeTempFile(packagePath);
    // A failed save, a failed read or an empty file all end as empty bytes, which the caller
    // treats as failure.
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("The report package could not be written");
    return bytes;
}

void ZKReportDialog::onSendClicked()
{
    ZKAwsStorage storage(m_session);
    ZKWaitWidget overlay;
    overlay.start(tr("Uploading report to our\n support team..."), this, true);

    QString packageError;
    const QByteArray package = buildPackage(&packageError);
    // A build failure becomes an error with code 1 and takes the same path as a server error.
    const ZK::Error result = package.isEmpty() ? ZK::Error(packageError, 1) : storage.applog(package);
    if (result.code != 0) {
        showError(tr("Server side error"), result, appDisplayName(), 2);
        // The overlay is stopped only after the message box is closed, so it stays over the dialog
        // while the error is shown.
        overlay.stop();
        return;
    }
    showMessage(tr("Report uploaded"));
    overlay.stop();
    // The dialog is accepted only after a successful upload; on an error it stays open for another
    // try.
    accept();
}
