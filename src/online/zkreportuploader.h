#pragma once

#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace Ui {
class ZKReportUploader;
}

// A stand-alone, frameless dialog that posts a problem report as plain text
// ("EMAIL||=||<address>||=||DESC||=||<description>||=||LOG||=||<Base64 log>")
// to the report endpoint, showing the upload's progress. The endpoint is the
// setting "Online/reportUrl" of "settings.ini" in the data folder; without
// it the upload fails at once.
class ZKReportUploader : public QDialog
{
    Q_OBJECT

public:
    explicit ZKReportUploader(QWidget *parent = nullptr);
    ~ZKReportUploader() override;

    // The endpoint from the settings; empty when none is set.
    static QString reportUrl();
    // The request body of a report.
    static QByteArray reportBody(const QString &email, const QString &description, const QString &logText);

    // Posts the report and runs the dialog modally until it is closed.
    int upload(const QString &email, const QString &description, const QString &logFilePath);
    // The same to the given endpoint.
    int upload(const QString &email, const QString &description, const QString &logFilePath, const QUrl &url);

public slots:
    void onReplyError(QNetworkReply::NetworkError error);
    void onReplyFinished();
    void onUploadProgress(qint64 sent, qint64 total);
    void onCancel();

protected:
    // Draws the style sheet's frame, which a dialog does not draw by itself.
    void paintEvent(QPaintEvent *event) override;

private:
    void showDone();

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Ui::ZKReportUploader> m_ui;
};
