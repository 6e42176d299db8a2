// The older plain-text report uploader against the stand-in's "/report".

#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zkreportuploader.h"
#include "zkservicestandin.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

// Drives ZKReportUploader end to end against a ZKServiceStandIn server and checks two of its
// static helpers. The upload() helper calls the dialog's blocking upload(). Meanwhile a
// ZKModalAnswer callback gets the modal widget, optionally grabs or cancels, then polls every 20
// ms until the close button shows. It records the status text, button visibility and a frame
// pixel, then clicks close so upload() can return. init() resets the server before each test, so
// request logs and faults never carry over. endpointFromTheSettings writes the Online group into
// settings.ini and removes it afterwards, leaving reportUrl() empty for the other tests.
const QByteArray kLog = QByteArrayLiteral("0|Line \xc3\xa9\n1|Another\n");

// Truncates and rewrites the log on every call, so each upload sends exactly kLog; the path is
// returned even if opening fails.
QString writeLog()
{
    const QString path = ZKTest::scratchDir() + QStringLiteral("/uploader.log");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(kLog);
    return path;
}

} // namespace

class TestZKReportUploader : public QObject
{
    Q_OBJECT

private:
    ZKServiceStandIn m_standIn;

    // Filled inside the poll callback just before close is clicked; stopShown starts true so a
    // snapshot that never happened fails the !stopShown check.
    struct Outcome
    {
        QString status;
        bool closeShown = false;
        bool stopShown = true;
        int result = -1;
        QColor edge; // the frame's colour, left edge, halfway down
        QImage uploading;
    };

    // Uploads and closes the dialog once the upload has ended (or cancels it
    // first when told to).
    Outcome upload(const QUrl &url, bool cancel = false, const QString &grabName = QString())
    {
        Outcome outcome;
        ZKReportUploader uploader;
        auto *status = uploader.findChild<QLabel *>(QStringLiteral("la_status"));
        auto *close = uploader.findChild<QPushButton *>(QStringLiteral("btn_close"));
        auto *stop = uploader.findChild<QPushButton *>(QStringLiteral("btn_stop"));
        ZKModalAnswer answer([&](QWidget *modal) {
            // Any other modal widget is ignored, so only the uploader dialog is grabbed, cancelled
            // and polled.
            if (modal != &uploader)
                return;
            if (!grabName.isEmpty())
                outcome.uploading = ZKTest::grabWidget(&uploader, grabName + QStringLiteral("_uploading"));
            // cancel() pairs this with a 3000 ms delay on /report, so the stop click lands while
            // the request is still in flight.
            if (cancel)
                stop->click();
            // Polling is needed because the close button becomes visible only when the upload has
            // ended, whether it finished, failed or was stopped; parenting to the uploader ties
            // the timer's lifetime to the dialog.
            auto *poll = new QTimer(&uploader);
            connect(poll, &QTimer::timeout, &uploader, [&, poll] {
                if (!close->isVisible())
                    return;
                poll->stop();
                outcome.status = status->text();
                outcome.closeShown = close->isVisible();
                outcome.stopShown = stop->isVisible();
                const QImage image = grabName.isEmpty() ? uploader.grab().toImage()
                                                        : ZKTest::grabWidget(&uploader, grabName);
                // Left edge, halfway down: for a 300-pixel-high image this reads pixel (0, 150).
                outcome.edge = image.pixelColor(0, image.height() / 2);
                close->click();
            });
            poll->start(20);
        });
        // An empty url selects the overload without one, so the uploader must find its own
        // endpoint, which withoutEndpointFailsAtOnce and endpointFromTheSettings depend on.
        outcome.result = url.isEmpty() ? uploader.upload(QStringLiteral("ann@example.com"), QStringLiteral("Desc"), writeLog())
                                       : uploader.upload(QStringLiteral("ann@example.com"),
                                                         QStringLiteral("Bild friert ein – 速い"), writeLog(), url);
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init() { QVERIFY(m_standIn.reset()); }

    void body()
    {
        // EMAIL, DESC and LOG are joined with ||=|| markers; the description goes in as raw bytes
        // while the log is base64-encoded, and the base64 alphabet has no '|' to clash with the
        // markers.
        QCOMPARE(ZKReportUploader::reportBody(QStringLiteral("a@b.c"), QStringLiteral("Größe"), QString::fromUtf8(kLog)),
                 QByteArray("EMAIL||=||a@b.c||=||DESC||=||Gr\xc3\xb6\xc3\x9f" "e||=||LOG||=||") + kLog.toBase64());
    }

    void uploadFinished()
    {
        const Outcome outcome = upload(QUrl(m_standIn.url(QStringLiteral("/report"))), false,
                                       QStringLiteral("reportuploader_finished"));
        QCOMPARE(outcome.status, QStringLiteral("Upload finished"));
        QVERIFY(outcome.closeShown);
        QVERIFY(!outcome.stopShown);
        QCOMPARE(outcome.edge, QColor(Qt::black));
        QVERIFY(!outcome.uploading.isNull());
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        // The server must have received byte for byte what reportBody builds from the same inputs,
        // non-ASCII description included.
        QCOMPARE(requests.first().body, ZKReportUploader::reportBody(QStringLiteral("ann@example.com"),
                                                                     QStringLiteral("Bild friert ein – 速い"),
                                                                     QString::fromUtf8(kLog)));
        // Lower-casing the head lets any capitalisation of the Content-Type header pass.
        QVERIFY(requests.first().head.toLower().contains("content-type: text/plain"));
    }

    void uploadFailed()
    {
        // /report answers with status 500, so the dialog must reach its failed state.
        QVERIFY(m_standIn.addFault({{QStringLiteral("path"), QStringLiteral("/report")}, {QStringLiteral("status"), 500}}));
        const Outcome outcome = upload(QUrl(m_standIn.url(QStringLiteral("/report"))));
        QCOMPARE(outcome.status, QStringLiteral("Upload failed"));
        QVERIFY(outcome.closeShown);
    }

    void withoutEndpointFailsAtOnce()
    {
        // "settings.ini" sets no endpoint.
        QCOMPARE(ZKReportUploader::reportUrl(), QString());
        const Outcome outcome = upload(QUrl());
        QCOMPARE(outcome.status, QStringLiteral("Upload failed"));
        // With no endpoint the upload fails before any request reaches the server.
        QCOMPARE(m_standIn.requestCount(), 0);
    }

    void endpointFromTheSettings()
    {
        const QString url = m_standIn.url(QStringLiteral("/report"));
        {
            // The inner scope destroys this QSettings, which writes the value to the file before
            // reportUrl() reads it.
            QSettings settings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Online/reportUrl"), url);
        }
        QCOMPARE(ZKReportUploader::reportUrl(), url);
        const Outcome outcome = upload(QUrl());
        QCOMPARE(outcome.status, QStringLiteral("Upload finished"));
        QCOMPARE(m_standIn.requestCount(), 1);
        // Removing the Online group restores the empty endpoint that withoutEndpointFailsAtOnce
        // expects.
        QSettings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat).remove(QStringLiteral("Online"));
    }

    void cancel()
    {
        QVERIFY(m_standIn.addFault({{QStringLiteral("path"), QStringLiteral("/report")}, {QStringLiteral("delay_ms"), 3000}}));
        const Outcome outcome = upload(QUrl(m_standIn.url(QStringLiteral("/report"))), true);
        QCOMPARE(outcome.status, QStringLiteral("Upload failed"));
        QVERIFY(outcome.closeShown);
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("value");
        // 50 of 100 gives 50 and 4096 of 4096 gives 100.
        QTest::newRow("half") << qint64(50) << qint64(100) << 50;
        QTest::newRow("all") << qint64(4096) << qint64(4096) << 100;
        // The last three rows expect the preset 7 to survive: a total of 0 or -1, or more sent
        // than the total, leaves the bar unchanged.
        QTest::newRow("no total") << qint64(10) << qint64(0) << 7;
        QTest::newRow("unknown total") << qint64(10) << qint64(-1) << 7;
        QTest::newRow("over the total") << qint64(300) << qint64(100) << 7;
    }

    void progress()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(int, value);
        ZKReportUploader uploader;
        auto *bar = uploader.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        // The preset 7 tells "left alone" apart from a reset to 0 or a jump to 100.
        bar->setValue(7);
        uploader.onUploadProgress(sent, total);
        QCOMPARE(bar->value(), value);
    }
};

// QTEST_MAIN is used because the test shows and grabs widgets.
QTEST_MAIN(TestZKReportUploader)
#include "tst_zkreportuploader.moc"
