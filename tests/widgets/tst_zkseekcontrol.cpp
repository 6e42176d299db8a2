#include <QtTest>

#include "zkfileinterface.h"
#include "zkgrabkeeper.h"
#include "zkmediafixtures.h"
#include "zkplayercontrol.h"
#include "zkseekcontrol.h"
#include "zktestutils.h"
#include "zkthumbnailwidget.h"
#include "zkvideoplayer.h"

#include <QCursor>
#include <QDialog>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <functional>

namespace {

// Log capture from any thread, for the thumbnail generator's task lines.
QMutex g_logMutex;
QStringList g_logged;
// Called with every line logged in the interface thread.
std::function<void(const QString &)> g_interfaceLogHook;

void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
    {
        QMutexLocker locker(&g_logMutex);
        g_logged << message;
    }
    if (g_interfaceLogHook && QThread::currentThread() == qApp->thread())
        g_interfaceLogHook(message);
}

// The seeks the player was asked for, each with the position the player
// showed when it was asked.
struct SeekRecorder
{
    struct Seek
    {
        double target = 0.0;
        double positionBefore = 0.0;
    };
    QList<Seek> seeks;

    explicit SeekRecorder(const ZKVideoPlayer *player)
    {
        g_interfaceLogHook = [this, player](const QString &line) {
            static const QRegularExpression pattern(QStringLiteral("Player::seek called with following offset:([-0-9.e+]+)s"));
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch())
                seeks.append({match.captured(1).toDouble(), player->position()});
        };
    }
    ~SeekRecorder() { g_interfaceLogHook = nullptr; }
    int count(double target) const
    {
        return int(std::count_if(seeks.cbegin(), seeks.cend(), [target](const Seek &s) { return s.target == target; }));
    }
    const Seek *first(double target) const
    {
        for (const Seek &seek : seeks)
            if (seek.target == target)
                return &seek;
        return nullptr;
    }
};

int thumbnailRuns()
{
    QMutexLocker locker(&g_logMutex);
    int n = 0;
    for (const QString &line : std::as_const(g_logged))
        n += line.startsWith(QLatin1String("0|Generating thumbnail:")) ? 1 : 0;
    return n;
}

// An online video of which only the first part has been downloaded: the
// source reports that part as its one available range and keeps it in the
// cache file it is opened with; reads beyond it wait, as the online reader
// does, until the run stops.
class PartlyDownloadedSource : public ZKFileInterface
{
    Q_OBJECT

public:
    static QByteArray bytes;        // the whole video
    static qint64 availableBytes;   // from the start
    static std::atomic<int> waits;  // reads that had to wait

    static qint64 half() { return bytes.size() / 2; }

    int type() override { return OnlineFile; }
    bool open(const ZKVideoSource &source, const QString &cachePath) override
    {
        m_source = source;
        setCachePath(cachePath);
        if (!cachePath.isEmpty()) {
            QFile cache(cachePath);
            if (!cache.open(QIODevice::WriteOnly) || cache.write(bytes.left(availableBytes)) != availableBytes)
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
        endPos = qMin<qint64>(endPos, availableBytes - 1);
        if (endPos < pos) {
            ++waits;
            while (m_open.load())
                QThread::msleep(5);
            return false;
        }
        *out = bytes.mid(pos, endPos - pos + 1);
        return true;
    }
    void cancelWait() override {}
    QList<ZKByteRange> segments() override { return {ZKByteRange(0, availableBytes - 1)}; }

private:
    std::atomic<bool> m_open{false};
};

QByteArray PartlyDownloadedSource::bytes;
qint64 PartlyDownloadedSource::availableBytes = 0;
std::atomic<int> PartlyDownloadedSource::waits{0};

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
    // Time for events a step has caused to be delivered.
    static constexpr int kSettleMs = 50;

    QString m_dir;
    QString fixture(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

    static QList<ZKVideoSplitterSegment> twoClips()
    {
        return {ZKVideoSplitterSegment(10.0, 20.0, QString()), ZKVideoSplitterSegment(50.0, 55.0, QString())};
    }

    static bool landedAt(const ZKVideoPlayer &player, double seconds)
    {
        return qAbs(player.position() - seconds) < 0.06 && !player.isBusy();
    }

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
        // timer. The generator gives the ffmpeg program a time limit; should
        // a very busy machine still exceed it, the picture stays empty, so an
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
        QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(fixture("50s.mkv"), 500, 10, &log), qPrintable(log));
        // The index at the front, so the first half plays and makes pictures.
        QVERIFY2(ZKMediaFixtures::makeIndexedVideo(fixture("25s.mp4"), 250, 10,
                                                   {"-c:v", "mpeg4", "-q:v", "2", "-movflags", "+faststart"}, &log),
                 qPrintable(log));
        // A minute of the test pattern, 10 pictures a second, index at the front.
        QVERIFY2(ZKTest::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=60", "-c:v",
                                    "mpeg4", "-q:v", "5", "-movflags", "+faststart", fixture("60s.mp4")},
                                   &log),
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

    // A picture on screen goes when what the user does makes it stale: the
    // pointer leaves the bar, another window takes the activation, a modal
    // dialog opens. While that lasts, no picture (not even a cached one that
    // answers at once) shows again. Each case with real events through the
    // window's own event delivery.
    void staleThumbnailHides_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("pointer leaves the bar upwards") << "leave up";
        QTest::newRow("pointer leaves the bar downwards") << "leave down";
        QTest::newRow("another window activated") << "other window";
        QTest::newRow("modal dialog opened") << "modal dialog";
        QTest::newRow("window-modal dialog opened") << "window-modal dialog";
    }

    void staleThumbnailHides()
    {
        QFETCH(QString, what);
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("25s.mkv"))));
        player.setPaused(true);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        ZKThumbnailWidget *popup = bar->thumbnailPopup();
        rig.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        // The mouse enters the bar the way the platform reports it.
        const QPoint inBar = bar->mapTo(&rig.window, QPoint(rig.xAt(17.0) + 1, 12));
        QTest::mouseMove(rig.window.windowHandle(), inBar);
        QTRY_VERIFY(bar->underMouse());
        QVERIFY(rig.restUntilShown(17.0, 100));

        std::unique_ptr<QWidget> other;
        std::unique_ptr<QDialog> dialog;
        if (what.startsWith(QLatin1String("leave"))) {
            const int y = what == QLatin1String("leave up") ? bar->y() - 30 : bar->y() + bar->height() + 30;
            const QPoint outside(inBar.x(), y);
            QCursor::setPos(rig.window.mapToGlobal(outside));
            QTest::mouseMove(rig.window.windowHandle(), outside);
            QVERIFY(!bar->underMouse());
        } else if (what == QLatin1String("other window")) {
            other = std::make_unique<QWidget>();
            other->setWindowTitle(QStringLiteral("Other"));
            other->setGeometry(600, 100, 200, 150);
            other->show();
            other->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(other.get()));
        } else {
            dialog = std::make_unique<QDialog>(&rig.window);
            dialog->resize(200, 100);
            if (what == QLatin1String("modal dialog"))
                dialog->setModal(true);
            else
                dialog->setWindowModality(Qt::WindowModal);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        }
        QVERIFY(!popup->isVisible());

        // The picture is cached: a rest would show it within the call.
        if (!what.startsWith(QLatin1String("leave")))
            rig.pointAt(17.0);
        bar->onThumbHoverTimer();
        QTest::qWait(kSettleMs);
        QVERIFY(!popup->isVisible());

        // Once the cause is gone, resting there shows it again.
        if (what.startsWith(QLatin1String("leave"))) {
            QTest::mouseMove(rig.window.windowHandle(), inBar);
        } else if (other) {
            other->close();
            rig.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        } else {
            dialog->close();
            rig.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        }
        rig.pointAt(17.0);
        bar->onThumbHoverTimer();
        QVERIFY(popup->isVisible());
        QCOMPARE(frameIndex(popup->image()), 100);
    }

    // Resting on one step after the other: a picture the pointer has left and
    // that is still waiting for a child is dropped rather than made, so that
    // on a busy machine the picture under the pointer is not held up behind
    // them; the one it rests on last shows.
    void sweepDropsLeftRequests()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("50s.mkv"))));
        player.setPaused(true);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        ZKThumbnailGenerator *generator = bar->thumbnailGenerator();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const int runsBefore = thumbnailRuns();
        // No event is delivered in between, so no child reports meanwhile.
        for (const double seconds : {5.0, 15.0, 25.0, 35.0, 45.0}) {
            rig.pointAt(seconds);
            bar->onThumbHoverTimer();
        }
        QCOMPARE(generator->runningCount(), 2);
        QCOMPARE(generator->waitingCount(), 1);
        QVERIFY(!generator->cachedEntry(20));
        QVERIFY(!generator->cachedEntry(30));
        QVERIFY(rig.restUntilShown(45.0, 400));
        QTRY_COMPARE_WITH_TIMEOUT(generator->runningCount(), 0, 60000);
        QCOMPARE(thumbnailRuns() - runsBefore, 3);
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
        PartlyDownloadedSource::bytes = file.readAll();
        PartlyDownloadedSource::availableBytes = PartlyDownloadedSource::half();
        ZKVideoDecoderBase::setOnlineFileFactory([] { return new PartlyDownloadedSource; });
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
        const double size = double(PartlyDownloadedSource::bytes.size());
        const int end = int(innerWidth * ((PartlyDownloadedSource::half() - 1 - first) / (size - first)));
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
        QCOMPARE(QFileInfo(cachePath).size(), PartlyDownloadedSource::half());
        rig.pointAt(3.0);
        bar->onThumbHoverTimer();
        QCOMPARE(bar->thumbnailGenerator()->videoFile(), cachePath);
        QVERIFY(rig.restUntilShown(3.0, 0));
        QCOMPARE(bar->thumbnailGenerator()->videoFile(), cachePath);
    }

    // Preview mode through the player frame: the bar is as long as the clips
    // together; a press or drag makes the player itself seek into the clip
    // under the mouse and asks nobody else; the displayed position is the
    // one within the joined clips, 0 between them. An empty list ends it.
    void previewLengthPressAndPosition()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("60s.mp4"))));
        player.setPaused(true);
        ZKPlayerControl frame;
        frame.resize(480, 360);
        frame.setPlayer(&player);
        ZKSeekControl *bar = frame.seekControl();
        bar->setFixedWidth(300); // two thirds of it is a whole pixel
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(bar->width(), 300);
        QVERIFY(qAbs(bar->lengthSeconds() - 60.0) < 0.2);

        frame.setPreviewSegments(twoClips());
        QVERIFY(bar->isPreviewMode());
        QCOMPARE(bar->lengthSeconds(), 15.0);
        QCOMPARE(bar->previewIndex(), -1);
        QVERIFY(bar->isTickTimerActive());
        QSignalSpy barSeeks(bar, &ZKSeekControl::seekRequested);
        QSignalSpy frameSeeks(&frame, &ZKPlayerControl::seekRequested);
        SeekRecorder recorder(&player);

        const double y = bar->height() / 2.0;
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(200, y), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(player.seekPosition(), 50.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 50.0), 30000);
        QVERIFY(player.isPaused());
        // Dragging: left of the bar the first clip's start, right of it the
        // last clip's end, a third of the way half into the first clip.
        sendMouse(bar, QEvent::MouseMove, QPointF(-20, y), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(player.seekPosition(), 10.0);
        sendMouse(bar, QEvent::MouseMove, QPointF(320, y), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(player.seekPosition(), 55.0);
        sendMouse(bar, QEvent::MouseMove, QPointF(100, y), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(player.seekPosition(), 15.0);
        sendMouse(bar, QEvent::MouseButtonRelease, QPointF(100, y), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(recorder.seeks.size(), 4);
        QCOMPARE(barSeeks.count(), 0);
        QCOMPARE(frameSeeks.count(), 0);

        player.seekTo(52.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 52.0), 30000);
        QVERIFY(qAbs(bar->displayPosition() - 12.0) < 0.06);
        const int w = bar->width();
        const int h = bar->height();
        QImage image = bar->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("seek_preview_12_of_15"));
        ZKTest::keepGrab(frame.grab().toImage(), QStringLiteral("seek_preview_frame"));
        const int f = int(bar->displayPosition() * (w - 2) / 15.0);
        for (const int row : {1, h - 2}) {
            QVERIFY(isBlue(image.pixel(3, row)));
            QVERIFY(isBlue(image.pixel(f - 3, row)));
            QCOMPARE(QColor(image.pixel(f + 3, row)), QColor(Qt::black));
        }

        player.seekTo(30.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 30.0), 30000);
        QCOMPARE(bar->displayPosition(), 0.0);
        image = bar->grab().toImage();
        ZKTest::keepGrab(image, QStringLiteral("seek_preview_between_clips"));
        for (int x = 1; x < w - 1; ++x)
            QVERIFY(!isBlue(image.pixel(x, 1)));

        frame.setPreviewSegments({});
        QVERIFY(!bar->isPreviewMode());
        QVERIFY(qAbs(bar->lengthSeconds() - 60.0) < 0.2);
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(150, y), Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, QPointF(150, y), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(barSeeks.count(), 1);
        QCOMPARE(frameSeeks.count(), 1);
        QCOMPARE(frameSeeks.at(0).at(0).toDouble(), bar->lengthSeconds() / 2);
    }

    // Preview playback from 10 s: once past 20 s the tick jumps to 50 s, once
    // past 55 s it stops the player, and the clip index goes -1, 0, 1, -1.
    void previewPlayback()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("60s.mp4"))));
        player.setPaused(true);
        player.seekTo(10.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 10.0), 30000);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        bar->setPreviewSegments(twoClips());
        SeekRecorder recorder(&player);

        double positionAtStop = -1.0;
        connect(&player, &ZKVideoDecoderBase::stopRequested, &player,
                [&] { positionAtStop = player.position(); }, Qt::DirectConnection);
        QList<int> indices{bar->previewIndex()};
        bool indexOneBeforeJump = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (bar->previewIndex() != indices.constLast())
                indices << bar->previewIndex();
            if (bar->previewIndex() == 1 && player.isDecoding() && player.position() < 49.8)
                indexOneBeforeJump = true;
        });
        poll.start(10);

        player.setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(positionAtStop >= 0.0 && !player.isDecoding(), 120000);
        poll.stop();
        // The stop may come between two polls.
        if (bar->previewIndex() != indices.constLast())
            indices << bar->previewIndex();
        QCOMPARE(recorder.seeks.size(), 1);
        QCOMPARE(recorder.seeks.at(0).target, 50.0);
        QVERIFY2(recorder.seeks.at(0).positionBefore > 20.0, qPrintable(QString::number(recorder.seeks.at(0).positionBefore)));
        QVERIFY2(recorder.seeks.at(0).positionBefore < 30.0, qPrintable(QString::number(recorder.seeks.at(0).positionBefore)));
        QVERIFY2(positionAtStop > 55.0, qPrintable(QString::number(positionAtStop)));
        QCOMPARE(bar->previewIndex(), -1);
        QCOMPARE(indices, QList<int>({-1, 0, 1, -1}));
        QVERIFY(!indexOneBeforeJump);
        QVERIFY(bar->isTickTimerActive());
    }

    // A press into an earlier clip plays on from there: after it the next
    // clip follows again, and the player stops after the last.
    void previewPressIntoEarlierClip()
    {
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("60s.mp4"))));
        player.setPaused(true);
        player.seekTo(50.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 50.0), 30000);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        bar->setPreviewSegments({ZKVideoSplitterSegment(10.0, 12.0, QString()),
                                 ZKVideoSplitterSegment(50.0, 52.0, QString())});
        QCOMPARE(bar->lengthSeconds(), 4.0);
        SeekRecorder recorder(&player);
        QList<int> indices{bar->previewIndex()};
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (bar->previewIndex() != indices.constLast())
                indices << bar->previewIndex();
        });
        poll.start(10);
        player.setPaused(false);
        QTRY_COMPARE_WITH_TIMEOUT(bar->previewIndex(), 1, 30000);

        // A quarter of the width: a second into the first clip.
        sendMouse(bar, QEvent::MouseButtonPress, QPointF(100, 10), Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, QPointF(100, 10), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(player.seekPosition(), 11.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isDecoding(), 120000);
        poll.stop();
        if (bar->previewIndex() != indices.constLast())
            indices << bar->previewIndex();
        QCOMPARE(recorder.seeks.size(), 2);
        QCOMPARE(recorder.seeks.at(1).target, 50.0);
        QVERIFY2(recorder.seeks.at(1).positionBefore > 12.0, qPrintable(QString::number(recorder.seeks.at(1).positionBefore)));
        QCOMPARE(indices, QList<int>({-1, 1, 0, 1, -1}));
    }

    void previewPausedSeekOutsideClips_data()
    {
        QTest::addColumn<double>("target");
        QTest::newRow("between the clips") << 30.0;
        QTest::newRow("before the first clip") << 4.0;
        QTest::newRow("after the last clip") << 58.0;
    }

    // A paused player asked to seek outside the clips (from elsewhere than
    // the bar) stays paused there: while it runs up to the target to show
    // its picture, preview ticks neither jump to a clip nor stop the player.
    void previewPausedSeekOutsideClips()
    {
        QFETCH(double, target);
        Player player;
        QVERIFY(player.play(ZKVideoSource(fixture("60s.mp4"))));
        player.setPaused(true);
        player.seekTo(52.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 52.0), 30000);
        Rig rig(&player);
        ZKSeekControl *bar = rig.bar;
        bar->setPreviewSegments(twoClips());
        SeekRecorder recorder(&player);

        player.seekTo(target);
        QElapsedTimer clock;
        clock.start();
        int ticks = 0;
        while (!landedAt(player, target) && clock.elapsed() < 30000) {
            bar->onTimer();
            ++ticks;
            QTest::qWait(1);
        }
        QVERIFY(landedAt(player, target));
        QVERIFY(ticks > 0);
        for (int i = 0; i < 5; ++i) {
            bar->onTimer();
            QTest::qWait(20);
        }
        QCOMPARE(recorder.seeks.size(), 1);
        QVERIFY(player.isPaused());
        QVERIFY(!player.isStopFlagRaised());
        QVERIFY(player.isDecoding());
        QVERIFY(landedAt(player, target));
        QCOMPARE(bar->previewIndex(), -1);
    }

    void previewJumpWait_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("window deleted") << 0;
        QTest::newRow("window closed") << 1;
        QTest::newRow("player stopped") << 2;
        QTest::newRow("clip list replaced") << 3;
    }

    // The tick that jumps to the next clip waits for the seek to take effect
    // while it processes events. Here the data of the second clip has not
    // arrived, so the jump cannot land: during the wait the tick timer is
    // stopped and a tick called inside it seeks nothing; deleting or closing
    // the bar's window, stopping the player or a new clip list ends the
    // wait, cleanly.
    void previewJumpWait()
    {
        QFETCH(int, action);
        QFile file(fixture("60s.mp4"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        PartlyDownloadedSource::bytes = file.readAll();
        // The first 45 seconds have arrived.
        PartlyDownloadedSource::availableBytes = PartlyDownloadedSource::bytes.size() * 3 / 4;
        PartlyDownloadedSource::waits = 0;
        ZKVideoDecoderBase::setOnlineFileFactory([] { return new PartlyDownloadedSource; });
        const auto resetFactory = qScopeGuard([] { ZKVideoDecoderBase::setOnlineFileFactory(nullptr); });

        Player player;
        player.setCacheDir(fixture("zkcache"));
        QVERIFY(player.play(ZKVideoSource(QUrl(QStringLiteral("https://example.invalid/videos/60")), 60)));
        player.setPaused(true);
        player.seekTo(19.0);
        QTRY_VERIFY_WITH_TIMEOUT(landedAt(player, 19.0), 30000);
        QCOMPARE(PartlyDownloadedSource::waits.load(), 0);

        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(400, 100);
        const QPointer<QWidget> windowAlive(window);
        const QPointer<ZKSeekControl> bar(new ZKSeekControl(window));
        bar->setGeometry(0, 50, 400, 24);
        bar->setPlayer(&player);
        window->show();
        bar->setPreviewSegments(twoClips());
        SeekRecorder recorder(&player);

        // While the tick waits, these polls run inside its wait.
        int pollsInWait = 0;
        bool timerActiveInWait = true;
        int seeksAfterNestedTick = -1;
        bool acted = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (acted || !bar || player.seekPosition() != 50.0 || bar->previewIndex() != 0)
                return;
            ++pollsInWait;
            if (pollsInWait == 1) {
                timerActiveInWait = bar->isTickTimerActive();
                bar->onTimer();
                seeksAfterNestedTick = recorder.count(50.0);
            } else if (pollsInWait == 3) {
                acted = true;
                if (action == 0)
                    delete window;
                else if (action == 1)
                    window->close();
                else if (action == 2)
                    player.stop();
                else
                    bar->setPreviewSegments({});
            }
        });
        poll.start(10);
        player.setPaused(false);

        if (action == 2) {
            QTRY_VERIFY_WITH_TIMEOUT(acted && !player.isDecoding() && bar->previewIndex() == 1, 60000);
            QVERIFY(bar->isTickTimerActive());
            delete window;
        } else if (action == 3) {
            // The index belongs to the new list; the player plays on.
            QTRY_VERIFY_WITH_TIMEOUT(acted && bar->isTickTimerActive(), 60000);
            QVERIFY(!bar->isPreviewMode());
            QCOMPARE(bar->previewIndex(), -1);
            QVERIFY(player.isDecoding());
            delete window;
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(acted && bar.isNull(), 60000);
            QVERIFY(windowAlive.isNull());
            // The wait ended without the jump landing: the data is still missing.
            // The position is the jump's target all the same, as for any seek.
            QVERIFY(player.isDecoding());
            QVERIFY(player.isBusy());
            QCOMPARE(player.position(), 50.0);
        }
        poll.stop();
        QVERIFY(PartlyDownloadedSource::waits.load() > 0);
        QVERIFY(!timerActiveInWait);
        QCOMPARE(seeksAfterNestedTick, 1);
        QCOMPARE(recorder.count(50.0), 1);
        player.stop();
        QVERIFY(player.wait(10000));
    }
};

QTEST_MAIN(TestZKSeekControl)
#include "tst_zkseekcontrol.moc"
