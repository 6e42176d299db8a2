/*
 * Tests the video overlay: which utterances it offers at a playback position, and how it paints
 * them as boxes at the bottom of a picture. The helpers paint the overlay onto a white image and
 * find each box by scanning rows for the grey that black at alpha 100 leaves on white. They then
 * measure the near-white text inside a box, so sizes, stacking and the lines shown can be checked
 * in pixels. OverlayFixture installs its own settings as the global instance for its lifetime and
 * adds one timeline owned by the active user "me" and one owned by "bob". It then hands the
 * project's timelines to the overlay. Each test builds its own fixture, and the last one plays a
 * generated clip through the player canvas.
 */
#include <QtTest>

#include "zkactions.h"
#include "zkgrab.h"
#include "zkgrabkeeper.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkvideodrawing.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksettings.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptioncontrol.h"
#include "zkutterance.h"
#include "zkvideooverlay.h"
#include "zkvideoplayer.h"

#include <QFontMetrics>
#include <QPainter>

using namespace ZKProject;

namespace {

// Black at alpha 100 over white: the bare boxes of the overlay (text and its
// anti-aliased edges are lighter).
bool isBox(QRgb c)
{
    // Black at alpha 100 over white gives 255 × 155 / 255 = 155 on each channel. The 150 to 160
    // band allows for rounding, and the equal channels reject coloured pixels.
    return qRed(c) >= 150 && qRed(c) <= 160 && qRed(c) == qGreen(c) && qRed(c) == qBlue(c);
}

bool rowHasBox(const QImage &image, int y)
{
    // Stops at the first box pixel; a row is only asked whether it holds any box at all.
    for (int x = 0; x < image.width(); ++x)
        if (isBox(image.pixel(x, y)))
            return true;
    return false;
}

bool isText(QRgb c)
{
    // Background white also passes this test, so callers restrict the search to the columns of a
    // box, as textExtent does.
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230;
}

// Runs of rows that hold box pixels, top to bottom: one per box.
QList<QPair<int, int>> boxRuns(const QImage &image)
{
    QList<QPair<int, int>> runs;
    int top = -1;
    // y runs one row past the image so that a box touching the bottom edge is still closed. At y
    // == height, box is false without reading a pixel.
    for (int y = 0; y <= image.height(); ++y) {
        const bool box = y < image.height() && rowHasBox(image, y);
        if (box && top < 0)
            top = y;
        if (!box && top >= 0) {
            // Both ends are inclusive: box rows 330 to 349 give {330, 349}.
            runs.append({top, y - 1});
            top = -1;
        }
    }
    return runs;
}

// Horizontal extent of the text pixels inside the box of the rows top to bottom.
QPair<int, int> textExtent(const QImage &image, int top, int bottom)
{
    // The first pass finds the box's columns, so the white picture to its left and right is not
    // taken for text. With no box in the rows, the second loop is empty and the result is {width,
    // -1}.
    int boxLeft = image.width();
    int boxRight = -1;
    for (int y = qMax(0, top); y <= bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isBox(image.pixel(x, y))) {
                boxLeft = qMin(boxLeft, x);
                boxRight = qMax(boxRight, x);
            }
    // The second pass takes the leftmost and rightmost text pixel over all rows of the box, so the
    // result is the width of its widest line.
    int left = image.width();
    int right = -1;
    for (int y = qMax(0, top); y <= bottom && y < image.height(); ++y)
        for (int x = boxLeft; x <= boxRight; ++x)
            if (isText(image.pixel(x, y))) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    return {left, right};
}

// A white picture with the overlay painted on it.
QImage paintOverlay(ZKVideoOverlay &overlay, double position, const QSize &size)
{
    // RGB32 has no alpha channel, so the overlay is blended onto the white, which is what isBox
    // expects.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    overlay.paint(position, &painter, image.rect(), 100);
    painter.end();
    return image;
}

struct OverlayFixture
{
    // Members are built in declaration order, so settings exists before project and overlay. The
    // destructor body clears the global instance before any member is destroyed.
    ZKSettings settings;
    Project project;
    Timeline *mine = nullptr;
    Timeline *bobs = nullptr;
    ZKVideoOverlay overlay;

    OverlayFixture()
    {
        ZKSettings::setInstance(&settings);
        // The tests measure with QFontMetrics of this same font and size, so the painted boxes can
        // be compared with it.
        settings.overlaySettings.font = QFont(QStringLiteral("DejaVu Sans"), 20);
        project.state()->setActiveUser(QStringLiteral("me"), false);
        mine = addTimeline("tme", "me");
        bobs = addTimeline("tbob", "bob");
        // Both timelines are added before this call.
        overlay.setProject(project.timelines());
    }

    ~OverlayFixture() { ZKSettings::setInstance(nullptr); }

    // Id and owner are what the overlay uses to hide one user's utterances as a whole.
    Timeline *addTimeline(const char *id, const char *owner)
    {
        auto *timeline = new Timeline;
        timeline->setId(Id(id));
        timeline->setOwner(Id(owner));
        project.timelines()->addTimeline(timeline, false);
        return timeline;
    }

    // An end of -1 marks an open utterance, which the overlay never shows.
    Utterance *add(Timeline *timeline, const char *id, double start, double end, const QString &text)
    {
        Utterance *utterance = timeline->addUtterance(Id(id));
        utterance->setStart(start);
        utterance->setEnd(end);
        utterance->setText(text);
        return utterance;
    }
};

} // namespace

class TestZKVideoOverlay : public QObject
{
    Q_OBJECT

private slots:
    // At 3.5 s, "a" (1 to 4) and "b" (3 to 6) are current. "c" is hidden through the active user's
    // timeline although it lies on bob's, and the open "d" is left out.
    void itemsFromTheTimelines()
    {
        OverlayFixture f;
        f.add(f.mine, "a", 1, 4, QStringLiteral("one"));
        f.add(f.bobs, "b", 3, 6, QStringLiteral("two"));
        f.add(f.bobs, "c", 3.5, 7, QStringLiteral("hidden"));
        f.add(f.mine, "d", 2, -1, QStringLiteral("open"));
        f.mine->hideUtterance(Id("c"));
        QStringList texts;
        for (const ZKVideoOverlay::Item &item : f.overlay.itemsAt(3.5))
            texts << item.text;
        QCOMPARE(texts, (QStringList{"one", "two"}));
        // On the start and on the end instant.
        QCOMPARE(f.overlay.itemsAt(1).size(), 1);
        // At 4 s, "a" ends and "b" has started, so an item counts on its end instant as well. At 1
        // s, only "a" has started.
        QCOMPARE(f.overlay.itemsAt(4).size(), 2);
        QCOMPARE(f.overlay.itemsAt(10).size(), 0);
        // Bob's utterances hidden as a whole.
        f.mine->hideUtteranceUser(Id("bob"));
        // With bob hidden, only "one" remains at 3.5 s.
        QCOMPARE(f.overlay.itemsAt(3.5).size(), 1);
        f.project.state()->setShowTranscriptOnVideo(false, false);
        // The project-wide switch empties the list whatever the timelines hold.
        QVERIFY(f.overlay.itemsAt(3.5).isEmpty());
    }

    // Once a transcription control is set, items come from its table instead of from the
    // timelines.
    void itemsFromThePanel()
    {
        OverlayFixture f;
        ZKActions::createActions(true);
        f.add(f.mine, "a", 1, 4, QStringLiteral("one two three four"));
        f.add(f.mine, "d", 2, -1, QStringLiteral("open"));
        ZKTranscriptionControl control;
        control.setProject(f.project.timelines());
        // At width 8 "one two three four" wraps after "one two " (8 characters), then "three ",
        // then "four", with \r between lines. Only one item is found at 2 s because the open "d"
        // is still excluded.
        control.setMaxTextWidth(8);
        control.setDisplayMode(1);
        control.updateTranscript();
        f.overlay.setTranscriptionControl(&control);
        QCOMPARE(f.overlay.transcriptionControl(), &control);
        const QList<ZKVideoOverlay::Item> items = f.overlay.itemsAt(2);
        QCOMPARE(items.size(), 1);
        // The table's display text: wrapped in the fixed-width mode.
        QCOMPARE(items.first().text, QStringLiteral("one two \rthree \rfour"));
        QCOMPARE(items.first().start, 1.0);
        QCOMPARE(items.first().end, 4.0);
    }

    void nothingWhenSwitchedOff()
    {
        OverlayFixture f;
        f.add(f.mine, "a", 0, 10, QStringLiteral("Hello"));
        f.project.state()->setShowTranscriptOnVideo(false, false);
        const QImage image = paintOverlay(f.overlay, 5, QSize(640, 360));
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        // The image is compared pixel for pixel, so not even a transparent box may be drawn.
        QCOMPARE(image, white);
        // Nor without a project.
        ZKVideoOverlay lone;
        // An overlay that was never given a project paints nothing.
        QCOMPARE(paintOverlay(lone, 5, QSize(640, 360)), white);
    }

    void openUtteranceNever()
    {
        OverlayFixture f;
        f.add(f.mine, "a", 0, -1, QStringLiteral("Hello"));
        const QImage image = paintOverlay(f.overlay, 5, QSize(640, 360));
        // The open utterance has started at 0 but has no end, so no box appears at 5 s.
        QVERIFY(boxRuns(image).isEmpty());
    }

    void fontFollowsThePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("pointSize");
        // The rows fit a point size of 20 × width / 640: 1280 gives 40, 320 gives 10 and 640 gives
        // 20.
        QTest::newRow("1280 x 720") << QSize(1280, 720) << 40;
        QTest::newRow("320 x 240") << QSize(320, 240) << 10;
        QTest::newRow("640 x 480") << QSize(640, 480) << 20;
    }

    void fontFollowsThePicture()
    {
        QFETCH(QSize, size);
        QFETCH(int, pointSize);
        OverlayFixture f;
        f.add(f.mine, "a", 0, 10, QStringLiteral("Hello"));
        const QImage image = paintOverlay(f.overlay, 5, size);
        const QList<QPair<int, int>> runs = boxRuns(image);
        QCOMPARE(runs.size(), 1);
        QImage probe(1, 1, QImage::Format_RGB32);
        // The metrics are taken against an image so they use an image's resolution, like the
        // painted picture, rather than the screen's.
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), pointSize), &probe);
        const int height = runs.first().second - runs.first().first + 1;
        // One line of text: the box height must be within 2 pixels of the font's height.
        QVERIFY2(qAbs(height - metrics.height()) <= 2,
                 qPrintable(QStringLiteral("box %1, font %2").arg(height).arg(metrics.height())));
        // 10 pixels above the picture's bottom edge.
        QCOMPARE(runs.first().second, size.height() - 1 - ZKVideoOverlay::bottomOffset);
    }

    // Two overlapping items give two boxes. boxRuns lists them top to bottom, so runs.at(0) is the
    // upper box.
    void overlappingStackUp()
    {
        OverlayFixture f;
        f.add(f.mine, "a", 1, 10, QStringLiteral("Early but a much longer line"));
        f.add(f.bobs, "b", 2, 10, QStringLiteral("Later"));
        const QImage image = paintOverlay(f.overlay, 5, QSize(640, 360));
        const QList<QPair<int, int>> runs = boxRuns(image);
        QCOMPARE(runs.size(), 2);
        // The later start lowest; the earlier 6 pixels above it.
        const QPair<int, int> upper = runs.at(0);
        const QPair<int, int> lower = runs.at(1);
        // The number of rows with no box between the two is one less than boxSpacing, the distance
        // from one box's bottom row to the next box's top row.
        QCOMPARE(lower.first - upper.second - 1, ZKVideoOverlay::boxSpacing - 1);
        const QPair<int, int> upperText = textExtent(image, upper.first, upper.second);
        const QPair<int, int> lowerText = textExtent(image, lower.first, lower.second);
        // Only the long line can be more than twice as wide as "Later", so this tells which box
        // holds which utterance.
        QVERIFY(upperText.second - upperText.first > 2 * (lowerText.second - lowerText.first));
    }

    void firstShownLine_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("first");

        QTest::newRow("five lines, 10 s: at the start") << 0.0 << 0.0 << 10.0 << 5 << 0;
        QTest::newRow("five lines: 3.9 s") << 3.9 << 0.0 << 10.0 << 5 << 0;
        QTest::newRow("five lines: 4 s") << 4.0 << 0.0 << 10.0 << 5 << 2;
        QTest::newRow("five lines: 7.9 s") << 7.9 << 0.0 << 10.0 << 5 << 2;
        QTest::newRow("five lines: 8 s") << 8.0 << 0.0 << 10.0 << 5 << 4;
        QTest::newRow("five lines: on the end") << 10.0 << 0.0 << 10.0 << 5 << 4;
        QTest::newRow("four lines: on the end") << 10.0 << 0.0 << 10.0 << 4 << 2;
        QTest::newRow("start equal to end") << 5.0 << 5.0 << 5.0 << 4 << 0;
        QTest::newRow("three lines") << 11.0 << 10.0 << 13.0 << 3 << 0;
    }

    void firstShownLine()
    {
        QFETCH(double, position);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, lines);
        QFETCH(int, first);
        // A static function, checked without any overlay or fixture.
        QCOMPARE(ZKVideoOverlay::firstShownLine(position, start, end, lines), first);
    }

    // Lines of different widths tell which two are shown.
    void fiveLinesTwoAtATime_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("boxLines");
        QTest::addColumn<QString>("widestLine");
        // The five lines are 20, 1, 10, 1 and 5 W wide, so the widest W run in the box tells which
        // page is painted.
        QTest::newRow("lines 1 and 2") << 1.0 << 2 << "WWWWWWWWWWWWWWWWWWWW";
        QTest::newRow("lines 3 and 4") << 5.0 << 2 << "WWWWWWWWWW";
        QTest::newRow("line 5") << 9.0 << 1 << "WWWWW";
        QTest::newRow("line 5 on the end instant") << 10.0 << 1 << "WWWWW";
    }

    void fiveLinesTwoAtATime()
    {
        QFETCH(double, position);
        QFETCH(int, boxLines);
        QFETCH(QString, widestLine);
        OverlayFixture f;
        f.add(f.mine, "a", 0, 10, QStringLiteral("WWWWWWWWWWWWWWWWWWWW\rW\rWWWWWWWWWW\rW\rWWWWW"));
        const QSize size(640, 360);
        const QImage image = paintOverlay(f.overlay, position, size);
        ZKTest::keepGrab(image, QStringLiteral("transcript_overlay_lines_%1").arg(position));
        const QList<QPair<int, int>> runs = boxRuns(image);
        QCOMPARE(runs.size(), 1);
        QImage probe(1, 1, QImage::Format_RGB32);
        const QFontMetrics metrics(f.settings.overlaySettings.font, &probe);
        // Each line takes lineSpacing + 1 pixels and the box one more, so two lines give 2 ×
        // (lineSpacing + 1) + 1, within 1 pixel.
        const int lineHeight = metrics.lineSpacing() + 1;
        const int height = runs.first().second - runs.first().first + 1;
        QVERIFY2(qAbs(height - (boxLines * lineHeight + 1)) <= 1, qPrintable(QString::number(height)));
        QCOMPARE(runs.first().second, size.height() - 1 - ZKVideoOverlay::bottomOffset);
        const QPair<int, int> extent = textExtent(image, runs.first().first, runs.first().second);
        const int width = extent.second - extent.first + 1;
        const int expected = metrics.horizontalAdvance(widestLine);
        // The measured width may differ from the expected line's advance by less than one W, well
        // below the gap between 20, 10 and 5 Ws.
        QVERIFY2(qAbs(width - expected) < metrics.horizontalAdvance(QLatin1Char('W')),
                 qPrintable(QStringLiteral("%1 against %2").arg(width).arg(expected)));
    }

    // An utterance without length shows its first two lines.
    void startEqualToEnd()
    {
        OverlayFixture f;
        f.add(f.mine, "a", 5, 5, QStringLiteral("WWWWWWWWWWWWWWWWWWWW\rW\rWWWWWWWWWW\rW\rWWWWW"));
        const QImage image = paintOverlay(f.overlay, 5, QSize(640, 360));
        const QList<QPair<int, int>> runs = boxRuns(image);
        QCOMPARE(runs.size(), 1);
        const QFontMetrics metrics(f.settings.overlaySettings.font, &image);
        const QPair<int, int> extent = textExtent(image, runs.first().first, runs.first().second);
        // Wider than 15 Ws means the 20-W first line is inside the box, so the first page is
        // shown.
        QVERIFY(extent.second - extent.first + 1 > metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWWWWWWW")));
    }

    void richText()
    {
        OverlayFixture f;
        // The rich text's entities decode to "<" and ">" around a bold x. Bob's "<x>" must show
        // its angle brackets as text, and the check expects both boxes to read "<x>".
        f.add(f.mine, "a", 0, 10, QStringLiteral("<body>&lt;<b>x</b>&gt;</body>"));
        f.add(f.bobs, "b", 0, 10, QStringLiteral("<x>"));
        const QImage image = paintOverlay(f.overlay, 5, QSize(640, 360));
        const QList<QPair<int, int>> runs = boxRuns(image);
        QCOMPARE(runs.size(), 2);
        // Both read "<x>": the same width, bold a little wider.
        const QPair<int, int> rich = textExtent(image, runs.at(0).first, runs.at(0).second);
        const QPair<int, int> plain = textExtent(image, runs.at(1).first, runs.at(1).second);
        // The two text widths may differ by up to 6 pixels, which leaves room for the bold x.
        QVERIFY(qAbs((rich.second - rich.first) - (plain.second - plain.first)) <= 6);
    }

    // The overlay over a real video picture in the player canvas.
    void overTheVideo()
    {
        // Makes a 4-second, 320 × 240 clip of one flat colour at 25 frames per second. The ffmpeg
        // log becomes the failure message.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/overlay.mkv");
        QString log;
        QVERIFY2(ZKTest::runFfmpeg({"-y", "-f", "lavfi", "-i", "color=c=0x2080c0:s=320x240:r=25:d=4", "-c:v",
                                    "ffv1", path},
                                   &log),
                 qPrintable(log));
        OverlayFixture f;
        // Both utterances run to 100 s, past the end of the 4 s clip, so they cover every frame.
        f.add(f.mine, "a", 0, 100, QStringLiteral("<body>Good <b>morning</b>, everybody.</body>"));
        f.add(f.bobs, "b", 0, 100, QStringLiteral("Morning!"));
        ZKVideoPlayer player;
        ZKPlayerCanvas canvas;
        canvas.resize(640, 480);
        canvas.setPlayer(&player);
        canvas.setOverlay(&f.overlay);
        player.setSource(ZKVideoSource(path));
        player.start(true);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // White text in the lower part of a blue picture comes from the overlay.
        auto textShown = [&] {
            if (canvas.isShowingPlaceholder() || canvas.imageRect().isEmpty())
                return false;
            const QImage image = canvas.grab().toImage();
            const QRect picture = canvas.imageRect();
            int white = 0;
            for (int y = picture.bottom() - picture.height() / 4; y < picture.bottom(); ++y)
                for (int x = picture.left(); x < picture.right(); x += 2)
                    white += isText(image.pixel(x, y)) ? 1 : 0;
            return white > 50;
        };
        // Retried for up to 20 s, until a frame with the overlay's text has been painted.
        QTRY_VERIFY_WITH_TIMEOUT(textShown(), 20000);
        player.setPaused(true);
        const QImage image = ZKTest::grabWidget(&canvas, QStringLiteral("transcript_overlay_video"));
        QVERIFY(!image.isNull());
        // The canvas lets go of the player before it is stopped, and the wait gives the player up
        // to 5000 ms to finish.
        canvas.setPlayer(nullptr);
        player.stop();
        player.wait(5000);
    }
};

QTEST_MAIN(TestZKVideoOverlay)
#include "tst_zkvideooverlay.moc"
