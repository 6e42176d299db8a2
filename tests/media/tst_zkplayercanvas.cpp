#include <QtTest>

#include "zkdrawcontrol.h"
#include "zkgrab.h"
#include "zkplayercanvas.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksettings.h"
#include "zktestutils.h"
#include "zkvideodrawing.h"
#include "zkvideooverlaybase.h"
#include "zkvideoplayer.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <memory>

namespace {

bool isRed(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80;
}

bool isBlack(QRgb c)
{
    return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
}

bool isWhite(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

bool isGreen(QRgb c)
{
    return qGreen(c) > 150 && qRed(c) < 100 && qBlue(c) < 100;
}

int countPixels(const QImage &image, const QRect &area, bool (*test)(QRgb))
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

class RecordingOverlay : public ZKVideoOverlayBase
{
public:
    void paint(double time, QPainter *painter, const QRect &area, double duration) override
    {
        ++calls;
        lastTime = time;
        lastArea = area;
        lastDuration = duration;
        // A careless overlay: the canvas must not inherit its painter state.
        painter->setPen(Qt::blue);
    }

    int calls = 0;
    double lastTime = -1.0;
    QRect lastArea;
    double lastDuration = -1.0;
};

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void move(QWidget *w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

void press(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

void release(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

void enter(QWidget *w, QPoint pos)
{
    const QPointF local(pos);
    QEnterEvent event(local, local, QPointF(w->mapToGlobal(pos)));
    QCoreApplication::sendEvent(w, &event);
}

// A player showing a video on a canvas of the given size, paused once a
// picture is shown.
struct Rig
{
    ZKVideoPlayer player;
    ZKPlayerCanvas canvas;

    ~Rig()
    {
        canvas.setPlayer(nullptr);
        player.stop();
        player.wait(5000);
    }

    bool show(const QString &path, const QSize &size, bool pause = true)
    {
        canvas.resize(size);
        canvas.setPlayer(&player);
        player.setSource(ZKVideoSource(path));
        player.start(true);
        canvas.show();
        if (!QTest::qWaitForWindowExposed(&canvas))
            return false;
        if (!QTest::qWaitFor([&] { return player.isDecoding(); }, 10000))
            return false;
        // A picture is shown once the centre of the image rectangle has colour.
        auto shown = [&] {
            const QImage image = canvas.grab().toImage();
            const QRect r = canvas.imageRect();
            const QRgb c = image.pixel(r.center().x(), r.top() + r.height() / 4);
            return isRed(c) || isBlue(c);
        };
        if (!QTest::qWaitFor(shown, 10000))
            return false;
        if (pause) {
            QTest::qWait(500);
            player.setPaused(true);
            QTest::qWait(100);
        }
        return true;
    }
};

} // namespace

class TestZKPlayerCanvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutPlayer();
    void placement_data();
    void placement();
    void firstFrameWhilePaused();
    void statusTextsAndSourceLabel();
    void overlayOncePerPaint();
    void titleStripAndOpacity();
    void clicks();
    void strokeAddsPointsWithHistoryOff();
    void strokeStartsAtThePress();
    void readOnlyDrawing();
    void noDrawingWhenIdleOrNearEnd();
    void clearFrameHeld();
    void drawingSpaceNotice();
    void everyPictureAtSpeed_data();
    void everyPictureAtSpeed();

private:
    QString m_dir;
    QString m_counting; // 160 x 120 at 30 fps, 8 s, a new picture every frame
    QString m_plain;   // 160 x 120, top half red, bottom half blue, 10 s
    QString m_rotated; // the same shown turned a quarter clockwise
    QString m_wide;    // the same with pixels twice as wide as high
};

void TestZKPlayerCanvas::initTestCase()
{
    m_dir = ZKTest::scratchDir();
    m_plain = m_dir + QStringLiteral("/plain.mp4");
    m_rotated = m_dir + QStringLiteral("/rotated.mp4");
    m_wide = m_dir + QStringLiteral("/wide.mp4");
    const QStringList halves{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=red:s=160x60:r=10:d=10"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=blue:s=160x60:r=10:d=10"), QStringLiteral("-filter_complex")};
    const QStringList codec{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                            QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    QString log;
    QVERIFY2(ZKTest::runFfmpeg(halves + QStringList{QStringLiteral("vstack")} + codec + QStringList{m_plain}, &log),
             qPrintable(log));
    QVERIFY2(ZKTest::runFfmpeg(halves + QStringList{QStringLiteral("vstack,setsar=2")} + codec + QStringList{m_wide},
                               &log),
             qPrintable(log));
    m_counting = m_dir + QStringLiteral("/counting.mp4");
    QVERIFY2(ZKTest::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("testsrc=s=160x120:r=30:d=8")}
                                   + codec + QStringList{m_counting},
                               &log),
             qPrintable(log));
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-i"), m_plain, QStringLiteral("-c"), QStringLiteral("copy"),
                                QStringLiteral("-metadata:s:v"), QStringLiteral("rotate=90"), m_rotated},
                               &log),
             qPrintable(log));
}

// No player: black only, and the ticks do nothing.
void TestZKPlayerCanvas::withoutPlayer()
{
    ZKPlayerCanvas canvas;
    QImage placeholder(64, 36, QImage::Format_RGB888);
    placeholder.fill(Qt::red);
    canvas.setPlaceholderImage(placeholder);
    QVERIFY(canvas.isShowingPlaceholder());
    canvas.resize(200, 100);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QTest::qWait(100);
    const QImage image = canvas.grab().toImage();
    QCOMPARE(countPixels(image, image.rect(), isBlack), image.width() * image.height());
    QCOMPARE(canvas.imageRect(), QRect(0, 0, 200, 100));
}

void TestZKPlayerCanvas::placement_data()
{
    QTest::addColumn<int>("video");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("quarter");
    QTest::addColumn<double>("drawingAspect");

    // 4:3 in 400 x 200: full height, 266 wide, centred.
    QTest::newRow("plain") << 0 << QSize(400, 200) << QRect(67, 0, 266, 200) << false << 160.0 / 120.0;
    // Turned: 3:4 in 400 x 300.
    QTest::newRow("rotated") << 1 << QSize(400, 300) << QRect(87, 0, 225, 300) << true << 120.0 / 160.0;
    // Pixel aspect 2: 8:3 in 400 x 300, full width, 150 high.
    QTest::newRow("wide pixels") << 2 << QSize(400, 300) << QRect(0, 75, 400, 150) << false << 160.0 / 120.0;
}

void TestZKPlayerCanvas::placement()
{
    QFETCH(int, video);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    QFETCH(bool, quarter);
    QFETCH(double, drawingAspect);

    Rig rig;
    ZKVideoDrawing drawing;
    rig.canvas.setDrawing(&drawing);
    const QString path = video == 0 ? m_plain : video == 1 ? m_rotated : m_wide;
    QVERIFY(rig.show(path, size));
    QCOMPARE(rig.canvas.imageRect(), expected);
    QVERIFY(qAbs(drawing.aspectRatio() - drawingAspect) < 1e-9);

    const QImage image = rig.canvas.grab().toImage();
    const QRect r = expected;
    const int midX = r.left() + r.width() / 2;
    const int midY = r.top() + r.height() / 2;
    if (quarter) {
        // The top (red) went to the right, the bottom (blue) to the left.
        QVERIFY(isBlue(image.pixel(r.left() + r.width() / 4, midY)));
        QVERIFY(isRed(image.pixel(r.left() + 3 * r.width() / 4, midY)));
    } else {
        QVERIFY(isRed(image.pixel(midX, r.top() + r.height() / 4)));
        QVERIFY(isBlue(image.pixel(midX, r.top() + 3 * r.height() / 4)));
    }
    // Black around the picture, colour just inside its edges.
    if (r.left() > 0) {
        QVERIFY(isBlack(image.pixel(r.left() - 3, midY)));
        QVERIFY(isBlack(image.pixel(r.right() + 3, midY)));
        QVERIFY(!isBlack(image.pixel(r.left() + 3, midY)));
        QVERIFY(!isBlack(image.pixel(r.right() - 3, midY)));
    }
    if (r.top() > 0) {
        QVERIFY(isBlack(image.pixel(midX, r.top() - 3)));
        QVERIFY(isBlack(image.pixel(midX, r.bottom() + 3)));
        QVERIFY(!isBlack(image.pixel(midX, r.top() + 3)));
        QVERIFY(!isBlack(image.pixel(midX, r.bottom() - 3)));
    }
}

// A seek while paused shows one frame only; the rectangle must fit that
// frame, not the 16:9 placeholder shown before it.
void TestZKPlayerCanvas::firstFrameWhilePaused()
{
    Rig rig;
    QImage placeholder(64, 36, QImage::Format_RGB888);
    placeholder.fill(Qt::green);
    rig.canvas.setPlaceholderImage(placeholder);
    QVERIFY(rig.show(m_plain, QSize(400, 200)));
    // A paused seek settles with the player no longer busy.
    rig.player.seekTo(1.0);
    QVERIFY(QTest::qWaitFor([&] { return !rig.player.isBusy() && rig.player.isPaused(); }, 10000));
    QTest::qWait(200);
    rig.canvas.onVideoFinished();
    QVERIFY(rig.canvas.isShowingPlaceholder());
    QCOMPARE(rig.canvas.imageRect(), QRect(22, 0, 355, 200));

    rig.player.seekTo(2.0);
    QVERIFY(QTest::qWaitFor([&] { return !rig.canvas.isShowingPlaceholder(); }, 10000));
    QTest::qWait(200); // several refresh ticks with nothing new due
    QVERIFY(rig.player.isPaused());
    QCOMPARE(rig.canvas.imageRect(), QRect(67, 0, 266, 200));
}

void TestZKPlayerCanvas::statusTextsAndSourceLabel()
{
    ZKSettings settings;
    settings.overlaySettings.color = QColor(0, 255, 0);
    ZKSettings::setInstance(&settings);
    Rig rig;
    QVERIFY(rig.show(m_plain, QSize(400, 300)));

    QImage image = ZKTest::grabWidget(&rig.canvas, QStringLiteral("canvas_source_tag"));
    // "Local source" in the overlay colour in the top right corner, nowhere else.
    QVERIFY(countPixels(image, QRect(250, 0, 150, 20), isGreen) > 10);
    QCOMPARE(countPixels(image, QRect(0, 20, 400, 280), isGreen), 0);
    QCOMPARE(countPixels(image, QRect(100, 120, 200, 60), isWhite), 0);

    rig.canvas.onWaitingOnData();
    image = rig.canvas.grab().toImage();
    QVERIFY(countPixels(image, QRect(100, 120, 200, 60), isWhite) > 20); // "Loading..."

    rig.canvas.onDataReady();
    image = rig.canvas.grab().toImage();
    QCOMPARE(countPixels(image, QRect(100, 120, 200, 60), isWhite), 0);
    ZKSettings::setInstance(nullptr);
}

void TestZKPlayerCanvas::overlayOncePerPaint()
{
    Rig rig;
    RecordingOverlay overlay;
    rig.canvas.setOverlay(&overlay);
    QVERIFY(rig.show(m_wide, QSize(400, 300)));
    QVERIFY(rig.player.isPaused());

    const int before = overlay.calls;
    const QImage image = rig.canvas.grab().toImage();
    QCOMPARE(overlay.calls, before + 1);
    QCOMPARE(overlay.lastTime, rig.player.position());
    QVERIFY(overlay.lastTime > 0.0);
    QCOMPARE(overlay.lastDuration, rig.player.duration());
    QVERIFY(qAbs(overlay.lastDuration - 10.0) < 0.2);
    // From the picture's top to its bottom coordinate as the height.
    QCOMPARE(overlay.lastArea, QRect(0, 75, 400, 224));
    rig.canvas.grab();
    QCOMPARE(overlay.calls, before + 2);
}

void TestZKPlayerCanvas::titleStripAndOpacity()
{
    Rig rig;
    rig.canvas.setTitle(QStringLiteral("Clip"));
    QPixmap close(18, 18);
    close.fill(QColor(0, 255, 0));
    rig.canvas.setCloseButtonPixmap(close);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));
    QCOMPARE(rig.canvas.closeButtonRect(), QRect(377, 4, 18, 18));

    // The platform may have put the pointer over the new window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.canvas, &leave);
    QImage image = rig.canvas.grab().toImage();
    QVERIFY2(isRed(image.pixel(200, 12)), qPrintable(QColor(image.pixel(200, 12)).name())); // no strip yet
    QVERIFY(!isGreen(image.pixel(386, 13)));

    enter(&rig.canvas, QPoint(200, 150));
    image = rig.canvas.grab().toImage();
    // Dimmed band 25 rows high over the picture, close button at 0.85.
    const QRgb band = image.pixel(200, 12);
    QVERIFY(qRed(band) > 60 && qRed(band) < 130);
    QVERIFY(isRed(image.pixel(200, 26)));
    const QRgb button = image.pixel(386, 13);
    QVERIFY(qGreen(button) > 200 && qGreen(button) < 235);
    QVERIFY(countPixels(image, QRect(5, 0, 60, 25), isWhite) > 5); // the title text

    // Over the close button it is drawn fully opaque.
    move(&rig.canvas, QPoint(386, 13));
    image = rig.canvas.grab().toImage();
    QVERIFY(qGreen(image.pixel(386, 13)) > 250);

    // Opacity 0: black only, not even the strip.
    rig.canvas.setOpacity(0.0);
    image = rig.canvas.grab().toImage();
    QCOMPARE(countPixels(image, image.rect(), isBlack), image.width() * image.height());
    rig.canvas.setOpacity(1.0);

    QCoreApplication::sendEvent(&rig.canvas, &leave);
    image = rig.canvas.grab().toImage();
    QVERIFY(isRed(image.pixel(200, 12)));
}

void TestZKPlayerCanvas::clicks()
{
    ZKPlayerCanvas canvas;
    canvas.resize(400, 300);
    QPixmap close(18, 18);
    close.fill(Qt::white);
    canvas.setCloseButtonPixmap(close);
    QSignalSpy clicked(&canvas, &ZKPlayerCanvas::clicked);
    QSignalSpy closeClicked(&canvas, &ZKPlayerCanvas::closeButtonClicked);

    press(&canvas, QPoint(100, 100));
    release(&canvas, QPoint(100, 100));
    QCOMPARE(clicked.count(), 1);
    press(&canvas, QPoint(100, 100), Qt::RightButton);
    release(&canvas, QPoint(100, 100), Qt::RightButton);
    QCOMPARE(clicked.count(), 1);

    // The press position decides, even when no move reached the button first.
    press(&canvas, QPoint(386, 13));
    release(&canvas, QPoint(386, 13));
    QCOMPARE(closeClicked.count(), 1);
    QCOMPARE(clicked.count(), 1);

    // Drawing on: a click without a drag is a click, emitted at the release.
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    canvas.setDrawControl(&control);
    press(&canvas, QPoint(100, 100));
    QCOMPARE(clicked.count(), 1);
    release(&canvas, QPoint(100, 100));
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(closeClicked.count(), 1);
}

void TestZKPlayerCanvas::strokeAddsPointsWithHistoryOff()
{
    ZKProject::Project project;
    ZKProjectHistory history;
    history.setProject(&project);
    ZKProjectHistory::setInstance(&history);

    Rig rig;
    ZKVideoDrawing drawing;
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QSignalSpy clicked(&rig.canvas, &ZKPlayerCanvas::clicked);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));
    QCOMPARE(rig.canvas.imageRect(), QRect(0, 0, 400, 300));

    // Hovering shows the brush and adds nothing.
    move(&rig.canvas, QPoint(100, 150));
    QCOMPARE(rig.canvas.cursor().position, QPointF(0.25, 0.5));
    QCOMPARE(rig.canvas.cursor().brushSize, control.currentBrushSize());
    QCOMPARE(drawing.pointCount(), 0);

    press(&rig.canvas, QPoint(100, 150));
    QVERIFY(history.isEnabled());
    move(&rig.canvas, QPoint(100, 150), Qt::LeftButton);
    QVERIFY(!history.isEnabled());
    QCOMPARE(drawing.pointCount(), 1);
    // One fast move across half the width: one point per widget pixel, both ends included.
    move(&rig.canvas, QPoint(300, 150), Qt::LeftButton);
    QCOMPARE(drawing.pointCount(), 1 + 201);
    // Along y the step is one pixel of the height.
    move(&rig.canvas, QPoint(300, 225), Qt::LeftButton);
    QCOMPARE(drawing.pointCount(), 1 + 201 + 76);
    QVERIFY(!history.isEnabled());
    release(&rig.canvas, QPoint(300, 225));
    QVERIFY(history.isEnabled());
    QCOMPARE(clicked.count(), 0);

    // Every point lies on the line, in the toolbar's colour, at the paused time.
    const qint64 key = drawingFrameKey(rig.player.position());
    QCOMPARE(drawing.frames().size(), 1);
    const QList<ZKVideoDrawing::Point> points = drawing.frames().value(key);
    QCOMPARE(points.size(), 278);
    for (const ZKVideoDrawing::Point &p : points) {
        QCOMPARE(int(p.colour), control.currentColor());
        QCOMPARE(int(p.size), control.currentBrushSize());
    }
    QCOMPARE(int(points.at(1).x), 80);   // 0.25 of 320
    QCOMPARE(int(points.at(201).x), 240); // 0.75 of 320

    // The drawing layer is painted over the picture (colour 1 is white).
    QTest::qWait(200); // the drawing reports its change a little later
    const QImage image = rig.canvas.grab().toImage();
    QVERIFY(isWhite(image.pixel(200, 150)));
    QVERIFY(isWhite(image.pixel(300, 190)));
    QVERIFY(isRed(image.pixel(200, 100)));

    // Leaving removes the brush.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.canvas, &leave);
    QCOMPARE(rig.canvas.cursor().position, QPointF(0.0, 0.0));

    // Drawing switched off in the middle of a stroke: the release still turns the history back on.
    press(&rig.canvas, QPoint(50, 50));
    move(&rig.canvas, QPoint(60, 50), Qt::LeftButton);
    QVERIFY(!history.isEnabled());
    control.setDrawingEnabled(false);
    release(&rig.canvas, QPoint(60, 50));
    QVERIFY(history.isEnabled());
    ZKProjectHistory::setInstance(nullptr);
}

// The press point is the first point of a stroke.
void TestZKPlayerCanvas::strokeStartsAtThePress()
{
    ZKProject::Project project;
    ZKProjectHistory history;
    history.setProject(&project);
    ZKProjectHistory::setInstance(&history);

    Rig rig;
    ZKVideoDrawing drawing;
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));

    press(&rig.canvas, QPoint(300, 200));
    move(&rig.canvas, QPoint(320, 200), Qt::LeftButton);
    release(&rig.canvas, QPoint(320, 200));
    QTest::qWait(200); // the drawing reports its change a little later
    ZKTest::grabWidget(&rig.canvas, QStringLiteral("canvas_stroke_from_press"));
    const QList<ZKVideoDrawing::Point> points = drawing.frames().value(drawingFrameKey(rig.player.position()));
    // From 0.75 to 0.8 of the width (240 to 256 on the grid of 320), one point per widget pixel.
    QVERIFY2(points.size() >= 20 && points.size() <= 21, qPrintable(QString::number(points.size())));
    QCOMPARE(int(points.first().x), 240);
    QVERIFY(int(points.last().x) >= 255);
    for (const ZKVideoDrawing::Point &p : points) {
        QVERIFY(p.x >= 240);
        QCOMPARE(p.y, points.first().y);
    }
    ZKProjectHistory::setInstance(nullptr);
}

void TestZKPlayerCanvas::readOnlyDrawing()
{
    ZKProjectHistory history;
    ZKProjectHistory::setInstance(&history);
    Rig rig;
    ZKVideoDrawing drawing;
    drawing.setReadOnly(true);
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QSignalSpy attempted(&rig.canvas, &ZKPlayerCanvas::readOnlyDrawAttempted);
    QSignalSpy clicked(&rig.canvas, &ZKPlayerCanvas::clicked);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));

    move(&rig.canvas, QPoint(100, 100));
    QCOMPARE(attempted.count(), 0);
    press(&rig.canvas, QPoint(100, 100));
    for (int i = 1; i <= 3; ++i)
        move(&rig.canvas, QPoint(100 + 10 * i, 100), Qt::LeftButton);
    QCOMPARE(attempted.count(), 3);
    QCOMPARE(drawing.pointCount(), 0);
    QVERIFY(history.isEnabled());
    QCOMPARE(rig.canvas.cursor().position, QPointF(0.0, 0.0));
    release(&rig.canvas, QPoint(130, 100));
    QCOMPARE(clicked.count(), 1);
    ZKProjectHistory::setInstance(nullptr);
}

void TestZKPlayerCanvas::noDrawingWhenIdleOrNearEnd()
{
    ZKVideoDrawing drawing;
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    {
        // A player with a source that does not run.
        ZKVideoPlayer player;
        player.setSource(ZKVideoSource(m_plain));
        ZKPlayerCanvas canvas;
        canvas.resize(400, 300);
        canvas.setPlayer(&player);
        canvas.setDrawing(&drawing);
        canvas.setDrawControl(&control);
        press(&canvas, QPoint(100, 100));
        move(&canvas, QPoint(100, 100), Qt::LeftButton);
        move(&canvas, QPoint(200, 100), Qt::LeftButton);
        release(&canvas, QPoint(200, 100));
        QCOMPARE(drawing.pointCount(), 0);
        QCOMPARE(canvas.cursor().position, QPointF(0.0, 0.0));
    }

    Rig rig;
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));
    move(&rig.canvas, QPoint(100, 100));
    QVERIFY(rig.canvas.cursor().position != QPointF(0.0, 0.0));
    rig.player.seekTo(9.7);
    QVERIFY(QTest::qWaitFor([&] { return !rig.player.isBusy() && rig.player.position() > 9.5; }, 10000));
    QVERIFY(rig.player.isPaused());
    press(&rig.canvas, QPoint(100, 100));
    move(&rig.canvas, QPoint(100, 100), Qt::LeftButton);
    move(&rig.canvas, QPoint(200, 100), Qt::LeftButton);
    release(&rig.canvas, QPoint(200, 100));
    QCOMPARE(drawing.pointCount(), 0);
    QCOMPARE(rig.canvas.cursor().position, QPointF(0.0, 0.0));
}

void TestZKPlayerCanvas::clearFrameHeld()
{
    Rig rig;
    ZKVideoDrawing drawing;
    ZKDrawControl control;
    control.setDrawingEnabled(true);
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QVERIFY(rig.show(m_plain, QSize(400, 300)));
    const double t = rig.player.position();
    // Something drawn at the play head and 0.2 s after it.
    drawing.addPoint(t, 0.5f, 0.5f, 1, 3);
    drawing.addPoint(t + 0.2, 0.5f, 0.5f, 1, 3);
    QCOMPARE(drawing.frames().size(), 2);

    emit control.clearCurrentFramePressed();
    QTest::qWait(100); // a few refresh ticks
    const qint64 key = drawingFrameKey(t);
    QCOMPARE(drawing.frames().size(), 1);
    QCOMPARE(drawing.frames().firstKey(), key);
    QCOMPARE(drawing.frames().value(key).size(), 1);
    QCOMPARE(int(drawing.frames().value(key).first().size), 0); // a clear marker
    emit control.clearCurrentFrameReleased();
    QCOMPARE(drawing.pointCount(), 0); // a leading clear marker is dropped
    drawing.addPoint(t, 0.5f, 0.5f, 1, 3);
    emit control.clearAll();
    QCOMPARE(drawing.pointCount(), 0);
}

// The usage line over black, and the red notice once the drawing is full.
void TestZKPlayerCanvas::drawingSpaceNotice()
{
    Rig rig;
    ZKVideoDrawing drawing;
    ZKDrawControl control;
    rig.canvas.setDrawing(&drawing);
    rig.canvas.setDrawControl(&control);
    QVERIFY(rig.show(m_wide, QSize(400, 300))); // black above the picture
    const QRect corner(0, 0, 300, 60);
    auto isDimRed = [](QRgb c) { return qRed(c) > 70 && qRed(c) < 140 && qGreen(c) < 30 && qBlue(c) < 30; };
    auto count = [&](bool (*test)(QRgb)) { return countPixels(rig.canvas.grab().toImage(), corner, test); };

    control.setDrawingEnabled(false);
    drawing.setMaximumPixelCount(4);
    drawing.addPoint(1.0, 0.5f, 0.5f, 1, 3);
    QCOMPARE(count(isWhite), 0); // drawing disabled: no notice
    control.setDrawingEnabled(true);
    QVERIFY(count(isWhite) > 10); // "Drawing space usage: 25.0%"
    QCOMPARE(count(isDimRed), 0);
    for (int i = 0; i < 3; ++i)
        drawing.addPoint(1.0, 0.5f, 0.5f, 1, 3);
    QVERIFY(count(isDimRed) > 1000); // the full notice on its red box
    drawing.setMaximumPixelCount(0);
    QCOMPARE(count(isWhite), 0);
}

void TestZKPlayerCanvas::everyPictureAtSpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("2x") << 2.0;
}

// Pictures of a 30 fps video come every 33 ms at 1x, every 22 ms at 1.5x and
// every 17 ms at 2x, within the screen's refresh rate: the canvas paints each
// one. A canvas that only takes the newest picture every 30 ms paints about
// 73 % of them at 1.5x and 55 % at 2x.
void TestZKPlayerCanvas::everyPictureAtSpeed()
{
    QFETCH(double, speed);
    Rig rig;
    rig.player.setSpeed(speed);
    rig.canvas.resize(320, 240);
    rig.canvas.setPlayer(&rig.player);
    rig.player.setSource(ZKVideoSource(m_counting));
    rig.player.start(true);
    rig.canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.canvas));
    const double ratio = 1.0 / speed; // ring seconds per media second
    const double fromClock = 0.5;
    const double toClock = 6.5 * ratio;
    QVERIFY(QTest::qWaitFor([&] { return rig.player.clock() >= fromClock; }, 20000));
    const double startClock = rig.player.clock();
    const qint64 startPainted = rig.canvas.paintedFrameCount();
    bool regularTicks = true;
    while (rig.player.isDecoding() && rig.player.clock() < toClock) {
        QTest::qWait(5);
        if (rig.canvas.refreshTimerInterval() != ZKPlayerCanvas::refreshIntervalMs)
            regularTicks = false;
    }
    const double endClock = rig.player.clock();
    const qint64 painted = rig.canvas.paintedFrameCount() - startPainted;
    QVERIFY2(endClock > startClock + 1.0, qPrintable(QStringLiteral("%1 to %2").arg(startClock).arg(endClock)));
    // Pictures whose time (n / 30 s of media, in ring time) lies in the window.
    const double pictureClock = ratio / 30.0;
    const int due = int(std::floor(endClock / pictureClock)) - int(std::floor(startClock / pictureClock));
    const double shown = double(painted) / due;
    qInfo("%.1fx: %lld of %d pictures painted (%.3f)", speed, painted, due, shown);
    QVERIFY2(shown >= 0.85, qPrintable(QStringLiteral("%1 of %2").arg(painted).arg(due)));
    QVERIFY2(shown <= 1.05, qPrintable(QStringLiteral("%1 of %2").arg(painted).arg(due)));
    // At 1x the pictures come less often than the regular ticks: those stay.
    if (speed == 1.0)
        QVERIFY(regularTicks);
}

QTEST_MAIN(TestZKPlayerCanvas)
#include "tst_zkplayercanvas.moc"
