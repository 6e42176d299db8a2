/*
 * Builds a plain-text problem report from an email address, a description and a log file, posts it
 * to an HTTP or HTTPS endpoint taken from the settings, and shows the upload in a modal frameless
 * dialog. upload() reads the log, sets the dialog to its uploading look, starts the post (or
 * schedules an immediate failure when the URL is unusable) and then blocks in exec(). The reply's
 * signals update the status label and the progress bar, and showDone() swaps the stop button for
 * the close button. m_reply is the shared state: onReplyFinished() clears it, onCancel() closes it
 * and the destructor aborts it.
 */
#include "zkreportuploader.h"
#include "ui_zkreportuploader.h"

#include "zklogstream.h"
#include "zkutils.h"

#include <QFile>
#include <QNetworkRequest>
#include <QPainter>
#include <QStyleOption>
#include <QSettings>
#include <QTimer>

ZKReportUploader::ZKReportUploader(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::ZKReportUploader>())
{
    m_ui->setupUi(this);
    connect(m_ui->btn_stop, &QPushButton::clicked, this, &ZKReportUploader::onCancel);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QWidget::close);
}

ZKReportUploader::~ZKReportUploader()
{
    // The reply is disconnected before the abort, so the signals the abort emits reach none of
    // this dialog's slots while it is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString ZKReportUploader::reportUrl()
{
    const QString folder = dataDir();
    if (folder.isEmpty())
        return QString();
    // With no settings file or no key, the value is empty, and upload() then treats the endpoint
    // as missing.
    const QSettings settings(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    return settings.value(QStringLiteral("Online/reportUrl")).toString().trimmed();
}

QByteArray ZKReportUploader::reportBody(const QString &email, const QString &description, const QString &logText)
{
    const QString separator = QStringLiteral("||=||");
    // The multi-argument arg() fills %1 to %4 in one pass, so a "%" in the email or description is
    // not expanded again; e.g. email "a@b", description "x", log "hi" give
    // "EMAIL||=||a@b||=||DESC||=||x||=||LOG||=||aGk=".
    return QStringLiteral("EMAIL%1%2%1DESC%1%3%1LOG%1%4")
        .arg(separator, email, description, QString::fromLatin1(logText.toUtf8().toBase64()))
        .toUtf8();
}

int ZKReportUploader::upload(const QString &email, const QString &description, const QString &logFilePath)
{
    return upload(email, description, logFilePath, QUrl(reportUrl()));
}

int ZKReportUploader::upload(const QString &email, const QString &description, const QString &logFilePath,
                             const QUrl &url)
{
    QString logText;
    // A log that cannot be opened is sent as an empty log rather than stopping the report.
    QFile log(logFilePath);
    if (log.open(QIODevice::ReadOnly))
        logText = QString::fromUtf8(log.readAll());
    const QByteArray body = reportBody(email, description, logText);

    m_ui->btn_close->hide();
    m_ui->btn_stop->show();
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->show();
    m_ui->la_status->setText(tr("Uploading report"));

    const QString scheme = url.scheme().toLower();
    // An empty reportUrl() gives an invalid URL, so a missing setting and a non-HTTP scheme take
    // the same failure path.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ZKLOG(0) << "Report upload: no report endpoint set";
        // Reported once the dialog runs, as a failed reply would be.
        QTimer::singleShot(0, this, [this] {
            onReplyError(QNetworkReply::ProtocolUnknownError);
            showDone();
        });
    } else {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        m_reply = m_network.post(request, body);
        connect(m_reply, &QNetworkReply::finished, this, &ZKReportUploader::onReplyFinished);
        connect(m_reply, &QNetworkReply::errorOccurred, this, &ZKReportUploader::onReplyError);
        connect(m_reply, &QNetworkReply::uploadProgress, this, &ZKReportUploader::onUploadProgress);
    }
    return exec();
}

void ZKReportUploader::onReplyError(QNetworkReply::NetworkError error)
{
    ZKLOG(0) << "Report upload failed:" << int(error);
    m_ui->la_status->setText(tr("Upload failed"));
}

void ZKReportUploader::onReplyFinished()
{
    // A failed reply reports errorOccurred before finished, so "Upload failed" stays on the label
    // because only a NoError reply overwrites it.
    if (m_reply && m_reply->error() == QNetworkReply::NoError)
        m_ui->la_status->setText(tr("Upload finished"));
    if (m_reply)
        m_reply->deleteLater();
    // Once cleared, onCancel() and the destructor no longer touch the finished reply.
    m_reply = nullptr;
    showDone();
}

void ZKReportUploader::onUploadProgress(qint64 sent, qint64 total)
{
    if (total <= 0)
        return;
    // Qt passes a total of -1 when the size is unknown, which the check above skips; e.g. 512 of
    // 2048 bytes gives 25.
    const qint64 percent = sent * 100 / total;
    if (percent >= 0 && percent <= 100)
        m_ui->progressBar->setValue(int(percent));
}

void ZKReportUploader::onCancel()
{
    // The buttons change only when the reply's finished signal reaches onReplyFinished().
    if (m_reply)
        m_reply->close();
}

void ZKReportUploader::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

void ZKReportUploader::showDone()
{
    // The dialog is frameless, so this button is its only way to close once the upload has ended.
    m_ui->btn_close->show();
    m_ui->btn_stop->hide();
    m_ui->progressBar->hide();
}
