#include <QtTest>

#include "zkfileinterface.h"
#include "zkgrabkeeper.h"
#include "zkmediafixtures.h"
#include "zkseekcontrol.h"
#include "zktestutils.h"
#include "zkthumbnailwidget.h"
#include "zkvideoplayer.h"

#include <QCursor>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QSignalSpy>

#include <atomic>

namespace {

// Log capture from any thread, for the thumbnail generator's task lines.
QMutex g_logMutex;
QStringList g_logged;

void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
    QMutexLocker locker(&g_logMutex);
    g_logged << message;
}

int thumbnailRuns()
{
    QMutexLocker locker(&g_logMutex);
    int n = 0;
    for (const QString &line : std::as_const(g_logged))
        n += line.startsWith(QLatin1String("0|Generating thumbnail:")) ? 1 : 0;
    return n;
}

// An online video of which only the first half has been downloaded: the
// source reports that half as its one available range and keeps it in the
// cache file it is opened with; reads beyond it wait, as the online reader
// does, until the run stops.
class HalfDownloadedSource : public ZKFileInterface
{
    Q_OBJECT

public:
    static QByteArray bytes; // the whole video

    static qint64 half() { return bytes.size() / 2; }

    int type() override { return OnlineFile; }
    bool open(const ZKVideoSource &source, const QString &cachePath) override
    {
        m_source = source;
        setCachePath(cachePath);
        if (!cachePath.isEmpty()) {
            QFile cache(cachePath);
            if (!cache.open(QIODevice::WriteOnly) || cache.write(bytes.left(half())) != half())
                return false;
        }
        m_open = true;
        return true;
    }
    bool isOpen() override { return m_open.load(); }
    bool close() override
    {
        m_open = false;
        return true;
    }
    qint64 size() override { return bytes.size(); }
    bool read(qint64 pos, qint64 endPos, QByteArray *out) override
    {
        out->clear();
        endPos = qMin<qint64>(endPos, half() - 1);
        if (endPos < pos) {
            while (m_open.load())
                QThread::msleep(5);
            return false;
        }
        *out = bytes.mid(pos, endPos - pos + 1);
        return true;
    }
    void cancelWait() override {}
    QList<ZKByteRange> segments() override { return {ZKByteRange(0, half() - 1)}; }

private:
    std::atomic<bool> m_open{false};
};

QByteArray HalfDownloadedSource::bytes;

void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

int frameIndex(const QImage &image)
{
    if (image.isNull())
        return -1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return ZKMediaFixtures::frameIndexFromRgb24(rgb.constBits(), int(rgb.bytesPerLine()), rgb.width(), rgb.height());
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 40 && qGreen(c) < 40;
}

bool isYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 40;
}

bool isNearWhite(QRgb c)
{
    return qRed(c) > 225 && qGreen(c) > 225 && qBlue(c) > 225;
}

// A player of the test, stopped and waited for at the end.
struct Player : ZKVideoPlayer
{
    ~Player() override
    {
        stop();
        wait(10000);
    }
    bool play(const ZKVideoSource &source)
    {
        setSource(source);
        start(true);
        return QTest::qWaitFor([this] { return isDecoding(); }, 30000);
    }
};

} // namespace

class TestZKSeekControl : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QString fixture(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

    // The bar in a window, 400 x 24, with the player attached.
    struct Rig
    {
        QWidget window;
        ZKSeekControl *bar = nullptr;
        explicit Rig(ZKVideoPlayer *player)
        {
            window.resize(500, 300);
            bar = new ZKSeekControl(&window);
            bar->setGeometry(50, 200, 400, 24);
            bar->setPlayer(player);
            window.show();
        }
        int xAt(double seconds) const { return int(seconds / bar->lengthSeconds() * bar->width()); }
        void pointAt(double seconds) const { QCursor::setPos(bar->mapToGlobal(QPoint(xAt(seconds) + 1, 12))); }

        // Rests the pointer at the time until the picture of its step shows
        // frame expectedFrame: the first time by a mouse move and the hover
        // timer. The generator gives the ffmpeg program two seconds; on a
        // loaded machine a picture may come too late and stay empty, so an
        // empty one is asked for again with an emptied cache.
        bool restUntilShown(double seconds, int expectedFrame)
        {
            ZKThumbnailWidget *popup = bar->thumbnailPopup();
            ZKThumbnailGenerator *generator = bar->thumbnailGenerator();
            const int step = int(seconds) / 10 * 10;
            const auto shown = [&] { return popup->isVisible() && frameIndex(popup->image()) == expectedFrame; };
            for (int attempt = 0; attempt < 5; ++attempt) {
                pointAt(seconds);
                if (attempt == 0)
                    sendMouse(bar, QEvent::MouseMove, bar->mapFromGlobal(QCursor::pos()), Qt::NoButton, Qt::NoButton);
                else
                    bar->onThumbHoverTimer();
                const bool settled = QTest::qWaitFor(
                    [&] {
                        const ZKThumbnailGenerator::Entry *entry = generator->cachedEntry(step);
                        return shown() || (entry && entry->done && entry->image.isNull());
                    },
                    60000);
                if (!settled)
                    return false;
                if (shown())
                    return true;
                generator->setVideoFile(QString());
            }
            return false;
        }
    };

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureHandler);
        m_dir = ZKTest::scratchDir();
        QString log;
        // 25 seconds at 10 frames a second: frame n is shown at n / 10 s.
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("25s.mkv"), 250, 10, &log), qPrintable(log));
        // The index at the front, so the first half plays and makes pictures.
        QVERIFY2(ZKMediaFixtures::makeIndexedVideo(fixture("25s.mp4"), 250, 10,
                                                   {"-c:v", "mpeg4", "-q:v", "2", "-movflags", "+faststart"}, &log),
                 qPrintable(log));
    }

    // Presses and drags ask for the time under the pointer, clamped to the
    // bar: left of it 0, right of it the length.
    void pressAndDragSeek()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("25s.mkv"))));
        player.setPaused(true);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        QVERIFY(qAbs(bar->lengthSeconds() - 25.0) < 0.1);
        QSignalSpy spy(bar, &ZKSeekControl::seekRequested);

        sendMouse(bar, QEvent::MouseButtonPress, QPointF(-5, 10), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 0.0);
        sendMouse(bar, QEvent::MouseMove, QPointF(200, 10), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toDouble(), bar->lengthSeconds() / 2);
        sendMouse(bar, QEvent::MouseMove, QPointF(450, 10), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toDouble(), bar->lengthSeconds());
        sendMouse(bar, QEvent::MouseButtonRelease, QPointF(450, 10), Qt::LeftButton, Qt::NoButton);
        sendMouse(bar, QEvent::MouseMove, QPointF(100, 10), Qt::NoButton, Qt::NoButton);
        QCOMPARE(spy.count(), 3);
        // Any button seeks.
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(100, 10), Qt::RightButton, Qt::RightButton);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(3).at(0).toDouble(), bar->lengthSeconds() / 4);

        // Without a player nothing is asked for and no picture either.
        bar->setPlayer(nullptr);
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(100, 10), Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPointF(120, 10), Qt::NoButton, Qt::LeftButton);
        bar->onThumbHoverTimer();
        bar->onTimer();
        QCOMPARE(spy.count(), 4);
        QVERIFY(bar->thumbnailGenerator()->videoFile().isEmpty());
    }

    // A rest shows the picture of its 10-second step above the pointer; a
    // second rest on the step shows the cached picture at once, without
    // another ffmpeg run; a picture of a step the pointer has left is not
    // shown; leaving the bar hides the picture.
    void thumbnailRest()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("25s.mkv"))));
        player.setPaused(true);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        ZKThumbnailWidget *popup = bar->thumbnailPopup();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QVERIFY(!popup->isVisible());
        QVERIFY(popup->windowFlags() & Qt::ToolTip);
        QVERIFY(qAbs(popup->windowOpacity() - 0.85) < 0.01);
        const int runsBefore = thumbnailRuns();

        QVERIFY(rig.restUntilShown(17.0, 100));
        QCOMPARE(popup->image().width(), 128);
        const QPoint cursor = QCursor::pos();
        const int barTop = bar->mapToGlobal(QPoint(0, 0)).y();
        QCOMPARE(popup->geometry(), QRect(QPoint(cursor.x(), barTop - popup->image().height()), popup->image().size()));
        QVERIFY(thumbnailRuns() > runsBefore);
        int runs = thumbnailRuns();
        QCOMPARE(bar->thumbnailGenerator()->videoFile(), fixture("25s.mkv"));
        {
            // The picture where it shows, over the window.
            QImage shot = rig.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QPainter painter(&shot);
            painter.drawPixmap(popup->geometry().topLeft() - rig.window.mapToGlobal(QPoint(0, 0)), popup->grab());
            painter.end();
            ZKTest::keepGrab(shot, QStringLiteral("seek_thumbnail"));
        }

        // The second rest on the same step.
        bar->onThumbHideTimer();
        QVERIFY(!popup->isVisible());
        rig.pointAt(12.0);
        bar->onThumbHoverTimer();
        QVERIFY(popup->isVisible());
        QCOMPARE(frameIndex(popup->image()), 100);
        QCOMPARE(thumbnailRuns(), runs);

        // A picture that arrives once the pointer rests over another step is
        // not shown. (Moving the pointer also moves the mouse over the bar, so
        // the cached picture of the step it rests on may show meanwhile.)
        bar->onThumbHideTimer();
        QSignalSpy ready(bar->thumbnailGenerator(), &ZKThumbnailGenerator::thumbReady);
        rig.pointAt(5.0);
        bar->onThumbHoverTimer();
        rig.pointAt(17.0);
        const auto readyFor = [&ready](int time) {
            for (const QList<QVariant> &arguments : std::as_const(ready))
                if (arguments.at(0).toInt() == time)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readyFor(0), 60000);
        QVERIFY(!popup->isVisible() || frameIndex(popup->image()) == 100);
        QCOMPARE(thumbnailRuns(), runs + 1);
        QVERIFY(rig.restUntilShown(5.0, 0));
        runs = thumbnailRuns();

        // Moving off the bar: the picture is not shown again and hides.
        QCursor::setPos(bar->mapToGlobal(QPoint(100, 60)));
        sendMouse(bar, QEvent::MouseMove, QPointF(100, 60), Qt::NoButton, Qt::NoButton);
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(thumbnailRuns(), runs);

        // Hiding the bar and the application losing activation hide it too.
        rig.pointAt(5.0);
        bar->onThumbHoverTimer();
        QVERIFY(popup->isVisible());
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
        QVERIFY(!popup->isVisible());
        bar->onThumbHoverTimer();
        QVERIFY(popup->isVisible());
        bar->hide();
        QVERIFY(!popup->isVisible());
    }

    // Enabled: black, white outline, blue progress and the white time text.
    // Disabled (a live preview): dark grey with light grey text, no progress
    // and no time.
    void enabledAndDisabledLook()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("25s.mkv"))));
        player.setPaused(true);
        player.seekTo(12.5);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.position() - 12.5) < 0.05 && !player.isBusy(), 30000);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        const int w = bar->width();
        const int h = bar->height();

        QImage image = bar->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("seek_enabled"));
        const int f = int(bar->displayPosition() * (w - 2) / bar->lengthSeconds());
        QVERIFY(qAbs(f - 199) <= 1);
        QVERIFY(isBlue(image.pixel(10, h - 3)));
        QVERIFY(isBlue(image.pixel(f - 5, 3)));
        QCOMPARE(QColor(image.pixel(f + 10, h - 3)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(w - 5, 3)), QColor(Qt::black));
        for (const QPoint p : {QPoint(0, 5), QPoint(w - 1, 5), QPoint(100, 0), QPoint(100, h - 1)})
            QCOMPARE(QColor(image.pixel(p)), QColor(Qt::white));
        int textPixels = 0;
        for (int y = 2; y < h - 2; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x)
                textPixels += qGray(image.pixel(x, y)) > 150 ? 1 : 0;
        QVERIFY(textPixels > 30);

        bar->setEnabled(false);
        image = bar->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("seek_disabled"));
        QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::darkGray));
        QCOMPARE(QColor(image.pixel(w - 4, h - 4)), QColor(Qt::darkGray));
        QCOMPARE(QColor(image.pixel(0, 5)), QColor(Qt::white));
        int lightGrey = 0;
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                const QRgb c = image.pixel(x, y);
                QVERIFY2(!isBlue(c), qPrintable(QStringLiteral("blue at %1,%2").arg(x).arg(y)));
                QVERIFY2(!isNearWhite(c), qPrintable(QStringLiteral("white at %1,%2").arg(x).arg(y)));
                lightGrey += QColor(c) == QColor(Qt::lightGray) ? 1 : 0;
            }
        }
        QVERIFY(lightGrey > 20);

        // Disabled through an ancestor looks the same.
        bar->setEnabled(true);
        rig.window.setEnabled(false);
        QCOMPARE(bar->grab().toImage(), image);
    }

    // An online video of which the first half is downloaded: one yellow strip
    // over rows 0 to 3 of the left half only, and pictures come from the
    // cache file the byte source was opened with.
    void onlineFirstHalf()
    {
        QFile file(fixture("25s.mp4"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        HalfDownloadedSource::bytes = file.readAll();
        ZKVideoDecoderBase::setOnlineFileFactory([] { return new HalfDownloadedSource; });
        const auto resetFactory = qScopeGuard([] { ZKVideoDecoderBase::setOnlineFileFactory(nullptr); });

        Player player;
        player.setCacheDir(fixture("zkcache"));
        QVERIFY(player.play(ZKVideoSource(QUrl(QStringLiteral("https://example.invalid/videos/42")), 42)));
        QCOMPARE(player.fileType(), int(ZKFileInterface::OnlineFile));
        QTRY_VERIFY_WITH_TIMEOUT(player.firstPacketPosition() >= 0, 30000);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        const int w = bar->width();
        const int innerWidth = w - 2;

        const QImage image = bar->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("seek_online_half"));
        const double first = double(player.firstPacketPosition());
        const double size = double(HalfDownloadedSource::bytes.size());
        const int end = int(innerWidth * ((HalfDownloadedSource::half() - 1 - first) / (size - first)));
        // The bytes before the first packet hold the index: the half of the
        // bytes covers a little less than half of the bar.
        QVERIFY2(end > innerWidth / 3 && end <= innerWidth / 2, qPrintable(QString::number(end)));
        for (int y = 0; y <= 3; ++y) {
            for (int x = 2; x < end - 1; ++x)
                QVERIFY2(isYellow(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            for (int x = end + 1; x < w; ++x)
                QVERIFY2(!isYellow(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        for (int x = 0; x < w; ++x)
            QVERIFY(!isYellow(image.pixel(x, 4)));

        // The picture is made from the downloaded part in the cache file.
        const QString cachePath = player.fileCachePath();
        QVERIFY(!cachePath.isEmpty());
        QCOMPARE(QFileInfo(cachePath).size(), HalfDownloadedSource::half());
        rig.pointAt(3.0);
        bar->onThumbHoverTimer();
        QCOMPARE(bar->thumbnailGenerator()->videoFile(), cachePath);
        QVERIFY(rig.restUntilShown(3.0, 0));
        QCOMPARE(bar->thumbnailGenerator()->videoFile(), cachePath);
    }
};

QTEST_MAIN(TestZKSeekControl)
#include "tst_zkseekcontrol.moc"
