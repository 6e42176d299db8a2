/*
 * Exercises ZKVideoDownloaderDlg, ZKonlineFileSocket and ZKFileSegmentsWidget against media the
 * server makes from ZKServiceStandIn::syntheticBytes. A download writes the target file plus a
 * ".seg" index beside it. The index holds one "first,last" line of inclusive byte offsets for each
 * held range, and later downloads use it to skip bytes already cached. Faults on the "/media/"
 * path slow or stall replies, so a test can cancel partway or look at a partly filled cache. Tests
 * find their own traffic through a request-count mark taken before they act.
 */
#include "zkfilesegmentswidget.h"
#include "zkgrab.h"
#include "zkonlinefilesocket.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zkvideodownloaderdlg.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// An unreadable or missing file yields an empty array, so a comparison with the expected bytes
// fails instead of aborting the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; Truncate drops any longer content
// left by an earlier run.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The first byte of the request's Range field; -1 without one.
qint64 rangeStart(const ZKServiceStandIn::Request &request)
{
    // Built once; (?i) makes the header name match in any case, and (?m) lets ^ match at the start
    // of every line of the raw head.
    static const QRegularExpression pattern(QStringLiteral("(?im)^range:\\s*bytes=(\\d+)-"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(request.head));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Samples only the middle row of the image and counts the columns that are exactly Qt::yellow
// there; the bar draws held ranges in that color.
int yellowColumns(const QImage &image)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, image.height() / 2) == QColor(Qt::yellow))
            ++count;
    }
    return count;
}

} // namespace

class TestZKVideoDownloaderDlg : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    // Requests of the media server since the mark.
    QList<ZKServiceStandIn::Request> mediaRequests(int mark)
    {
        QList<ZKServiceStandIn::Request> result;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(mark)) {
            // Only requests whose path starts with "/media/" are kept, so link requests and other
            // API calls are left out.
            if (request.path.startsWith(QLatin1String("/media/")))
                result << request;
        }
        return result;
    }

    // Must equal the "synthetic" sizes seeded in initTestCase: 600000 for the original media and
    // 70000 for the converted one.
    static constexpr qint64 kSizeBytes = 600000;
    static constexpr qint64 kConvertedSizeBytes = 70000;

    ZKServiceStandIn m_standIn;
    // Every download target lives here, so a rerun starts with no leftover cache or index.
    QTemporaryDir m_dir;
    int m_videoId = -1;
    int m_convertedOnlyId = -1;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
        const QJsonObject made = m_standIn.seed(QJsonDocument::fromJson(R"({
            "users": [{"name": "Ann", "password": "a"}],
            "videos": [{"owner": "Ann", "media": {"synthetic": 600000}},
                       {"owner": "Ann", "media": {"synthetic": 600000}, "converted": {"synthetic": 70000},
                        "completed": false, "conv_state": 2}]})")
                                                    .object());
        QVERIFY(made.value(QStringLiteral("ok")).toBool());
        // The seed reply lists the ids of the new videos in seed order: the first is a plain
        // video, the second has both media and converted media and is not completed.
        m_videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt();
        m_convertedOnlyId = made.value(QStringLiteral("videos")).toArray().at(1).toInt();
    }

    void init() { QVERIFY(m_standIn.clearFaults()); }

    void completeDownload()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const QString path = m_dir.filePath(QStringLiteral("complete.mp4"));
        {
            ZKVideoDownloaderDlg dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Download progress"));
            // The dialog sits in its own scope, so it is destroyed before the file is read back.
            QVERIFY(dialog.download(m_videoId, path, session.get()));
        }
        QVERIFY(fileBytes(path) == ZKServiceStandIn::syntheticBytes(0, kSizeBytes));
        // One range from 0 to 599999 covers all 600000 bytes, so the cache is complete.
        QCOMPARE(fileBytes(path + QStringLiteral(".seg")), QByteArray("0,599999\n"));

        // Complete already: only the link is asked for, no byte moves.
        const int mark = m_standIn.requestCount();
        {
            ZKVideoDownloaderDlg dialog;
            QVERIFY(dialog.download(m_videoId, path, session.get()));
        }
        // A second download of the complete file makes one request, a "videoGetLink", and no media
        // request.
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests(mark);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).action, QStringLiteral("videoGetLink"));
        QVERIFY(fileBytes(path) == ZKServiceStandIn::syntheticBytes(0, kSizeBytes));
    }

    void cancelAndContinue()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const QString path = m_dir.filePath(QStringLiteral("partial.mp4"));
        // count -1 applies the fault to every media reply, which then arrives 4096 bytes every 25
        // ms, so the cancel comes well before the end.
        QVERIFY(m_standIn.addFault(
            QJsonObject{{"path", "/media/"}, {"count", -1}, {"drip", 4096}, {"drip_ms", 25}}));
        bool grabbed = false;
        {
            ZKVideoDownloaderDlg dialog;
            auto *bar = dialog.findChild<ZKFileSegmentsWidget *>(QStringLiteral("mw_segments"));
            QVERIFY(bar);
            QTimer poll;
            poll.setInterval(20);
            // Every 20 ms the bar is grabbed; once any column is yellow, some bytes are cached.
            // The dialog is captured once, and then Cancel is clicked.
            connect(&poll, &QTimer::timeout, &dialog, [&] {
                if (yellowColumns(bar->grab().toImage()) == 0)
                    return;
                // The timer is stopped first, so Cancel is clicked only once.
                poll.stop();
                if (!grabbed) {
                    grabbed = true;
                    ZKTest::grabWidget(&dialog, QStringLiteral("videodownloaderdlg"));
                }
                dialog.findChild<QPushButton *>(QStringLiteral("btn_cancel"))->click();
            });
            poll.start();
            // A cancelled download returns false, and the lambda is what clicks Cancel.
            QVERIFY(!dialog.download(m_videoId, path, session.get()));
        }
        QVERIFY(grabbed);
        QVERIFY(m_standIn.clearFaults());

        // The partial cache and its index stay, with the right bytes.
        const QByteArray index = fileBytes(path + QStringLiteral(".seg"));
        // A cancelled download from 0 leaves one range, such as "0,81919", so the index must split
        // into exactly two fields.
        const QList<QByteArray> fields = index.trimmed().split(',');
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(0), QByteArray("0"));
        const qint64 cachedEnd = fields.at(1).toLongLong();
        // The end must lie strictly inside the file: above 0 and below the last byte 599999.
        QVERIFY2(cachedEnd > 0 && cachedEnd < kSizeBytes - 1, index.constData());
        // Only the held prefix is compared; the bytes after cachedEnd are not checked here.
        QVERIFY(fileBytes(path).left(cachedEnd + 1) == ZKServiceStandIn::syntheticBytes(0, cachedEnd + 1));

        // The next download continues after the cached bytes.
        const int mark = m_standIn.requestCount();
        {
            ZKVideoDownloaderDlg dialog;
            QVERIFY(dialog.download(m_videoId, path, session.get()));
        }
        QVERIFY(fileBytes(path) == ZKServiceStandIn::syntheticBytes(0, kSizeBytes));
        const QList<ZKServiceStandIn::Request> media = mediaRequests(mark);
        QVERIFY(media.size() >= 2);
        // The first media request starts at byte 0, and every later one starts past cachedEnd, so
        // the cached bytes are never fetched again.
        QCOMPARE(rangeStart(media.at(0)), 0); // the probe of the size
        for (int i = 1; i < media.size(); ++i)
            QVERIFY2(rangeStart(media.at(i)) > cachedEnd, qPrintable(QString::number(rangeStart(media.at(i)))));
    }

    void secondSourceWhenTheOriginalHasNoLink()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const QString path = m_dir.filePath(QStringLiteral("converted.mp4"));
        const int mark = m_standIn.requestCount();
        {
            ZKVideoDownloaderDlg dialog;
            QVERIFY(dialog.download(m_convertedOnlyId, path, session.get()));
        }
        QVERIFY(fileBytes(path) == ZKServiceStandIn::syntheticBytes(0, kConvertedSizeBytes));
        QStringList sources;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(mark)) {
            if (request.action == QLatin1String("videoGetLink"))
                sources << request.json().value(QStringLiteral("source")).toString();
        }
        // The link is asked for with source "1" first and then with "0"; every media request goes
        // to /media/<id>/0, so the 70000 converted bytes come through the second link.
        QCOMPARE(sources, QStringList({"1", "0"}));
        for (const ZKServiceStandIn::Request &request : mediaRequests(mark))
            QCOMPARE(request.path, QStringLiteral("/media/%1/0").arg(m_convertedOnlyId));
    }

    void noLinkNoFile()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const QString path = m_dir.filePath(QStringLiteral("none.mp4"));
        ZKVideoDownloaderDlg dialog;
        // A failed download returns false and creates no file at the target path.
        QVERIFY(!dialog.download(987654, path, session.get()));
        QVERIFY(!QFile::exists(path));
    }

    void barShowsTheHeldRanges()
    {
        // A cache of 1000 bytes holding [0, 99] and [500, 699]; the rest
        // never arrives while the bar is looked at.
        const QString path = m_dir.filePath(QStringLiteral("bar.mp4"));
        QVERIFY(writeFile(path, ZKServiceStandIn::syntheticBytes(0, 1000)));
        // Two held ranges, [0, 99] and [500, 699], in the same inclusive "first,last" form the
        // downloader writes.
        QVERIFY(writeFile(path + QStringLiteral(".seg"), "0,99\n500,699\n"));
        const QJsonObject made = m_standIn.seed(QJsonDocument::fromJson(R"({
            "videos": [{"owner": "Ann", "media": {"synthetic": 1000}}]})").object());
        const int videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt();
        const QString url = m_standIn.mediaUrl(videoId);
        // The first fault covers one media request; the second covers every later one (count -1)
        // and stalls its reply after one byte for two minutes, so the cache does not change while
        // the bar is grabbed.
        QVERIFY(m_standIn.addFault(QJsonObject{{"path", "/media/"}, {"count", 1}}));
        QVERIFY(m_standIn.addFault(
            QJsonObject{{"path", "/media/"}, {"count", -1}, {"stall_at", 1}, {"stall_ms", 120000}}));

        ZKonlineFileSocket reader;
        // A size of -1 leaves the size to the reader, which reports the 1000 seeded bytes.
        QVERIFY(reader.open(ZKVideoSource(QUrl(url), -1), path));
        QCOMPARE(reader.size(), 1000);

        ZKFileSegmentsWidget bar;
        bar.resize(400, 10);
        QImage empty = bar.grab().toImage();
        QCOMPARE(yellowColumns(empty), 0);
        // An empty bar with no file attached is all black, with no yellow column.
        QCOMPARE(empty.pixelColor(0, 5), QColor(Qt::black));

        bar.setFile(&reader);
        const QImage image = ZKTest::grabWidget(&bar, QStringLiteral("filesegmentswidget"));
        // 0.4 pixels per byte: [0, 39) and [200, 279) are yellow.
        for (int x = 0; x < 400; ++x) {
            // 400 pixels over 1000 bytes is 0.4 per byte: byte 99 lands at 39.6 and byte 699 at
            // 279.6, and the checks expect the column holding that fraction to stay black.
            const bool held = (x < 39) || (x >= 200 && x < 279);
            // Rows 0 and 9 are the top and bottom edges of the 10-pixel bar, so a range must fill
            // its full height.
            for (int y : {0, 9}) {
                QCOMPARE(image.pixelColor(x, y), held ? QColor(Qt::yellow) : QColor(Qt::black));
            }
        }
        reader.close();
    }
};

QTEST_MAIN(TestZKVideoDownloaderDlg)
#include "tst_zkvideodownloaderdlg.moc"
