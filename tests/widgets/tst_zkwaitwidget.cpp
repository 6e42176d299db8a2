#include <QtTest>
#include <QLineEdit>
#include <QSignalSpy>

#include "zkwaitwidget.h"

namespace {

QTimer *freezeTimerOf(ZKWaitWidget &wait)
{
    return wait.findChild<QTimer *>(QStringLiteral("freezeTimer"));
}

// Rows of the image (at column x's neighbourhood) holding light grey text pixels.
QList<int> rowsWithLightPixels(const QImage &image)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() > 150 && c.blue() > 150) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

// Groups consecutive rows into bands.
QList<QPair<int, int>> bands(const QList<int> &rows)
{
    QList<QPair<int, int>> result;
    for (int row : rows) {
        if (!result.isEmpty() && result.last().second + 1 >= row)
            result.last().second = row;
        else
            result.append({row, row});
    }
    return result;
}

} // namespace

class TestZKWaitWidget : public QObject
{
    Q_OBJECT

private slots:
    void coversTheTargetAndFollowsItsSize()
    {
        QWidget target;
        target.resize(400, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        ZKWaitWidget wait;
        QSignalSpy started(&wait, &ZKWaitWidget::waitStarted);
        QSignalSpy finished(&wait, &ZKWaitWidget::waitFinished);

        QVERIFY(wait.start(QStringLiteral("Opening project"), &target, true));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(wait.isActive());
        QCOMPARE(wait.parentWidget(), &target);
        QVERIFY(!wait.isWindow());
        QVERIFY(wait.isVisible());
        QCOMPARE(wait.geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(wait.text(), QStringLiteral("Opening project"));
        QVERIFY(!target.isEnabled());

        target.resize(500, 350);
        QCOMPARE(wait.geometry(), QRect(0, 0, 500, 350));
        target.resize(120, 80);
        QCOMPARE(wait.geometry(), QRect(0, 0, 120, 80));

        QVERIFY(wait.stop());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.isActive());
        QVERIFY(!wait.isVisible());
        QCOMPARE(wait.parentWidget(), nullptr);
        QVERIFY(target.isEnabled());
        // Detached: the target's later sizes no longer move it.
        target.resize(300, 300);
        QCOMPARE(wait.size(), QSize(120, 80));
    }

    void freezesTheTargetOnlyAfterTheDelay()
    {
        QWidget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        ZKWaitWidget wait;
        QTimer *timer = freezeTimerOf(wait);
        QVERIFY(timer);

        // A stop within the delay: the updates stay on throughout.
        wait.start(QStringLiteral("a"), &target, true);
        QVERIFY(target.updatesEnabled());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        QVERIFY(timer->isSingleShot());
        wait.stop();
        QVERIFY(!timer->isActive());
        QVERIFY(target.updatesEnabled());

        // After the delay the picture is frozen, and the target still paints:
        // a target that did not would keep what closed windows left on it.
        wait.start(QStringLiteral("b"), &target, true);
        QVERIFY(!wait.isFrozen());
        QTRY_VERIFY_WITH_TIMEOUT(wait.isFrozen(), 10000);
        QVERIFY(target.updatesEnabled());
        wait.stop();
        QVERIFY(!wait.isFrozen());
        QVERIFY(target.updatesEnabled());

        // A start finds a target left frozen and switches its updates on.
        target.setUpdatesEnabled(false);
        wait.start(QStringLiteral("c"), &target, false);
        QVERIFY(target.updatesEnabled());
        wait.stop();
    }

    // Frozen, the target shows what it showed at the freeze under the veil,
    // whatever changes under it, with its painting on (the main window's
    // exporter test checks that it paints while a dialog waits); the stop
    // shows it as it is now.
    void frozenPictureStaysUnderTheVeil()
    {
        QWidget target;
        target.setAutoFillBackground(true);
        QPalette palette = target.palette();
        palette.setColor(QPalette::Window, Qt::white);
        target.setPalette(palette);
        auto *block = new QWidget(&target);
        block->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, Qt::blue);
        block->setPalette(palette);
        block->setGeometry(20, 20, 60, 40);
        target.resize(300, 200);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));

        ZKWaitWidget wait;
        wait.start(QStringLiteral("Busy"), &target, true);
        QTRY_VERIFY_WITH_TIMEOUT(wait.isFrozen(), 10000);
        const QImage frozen = target.grab().toImage();
        // The blue block under the veil: 255 * 55 / 255 in blue only.
        const QColor blockSeen = frozen.pixelColor(50, 40);
        QVERIFY2(blockSeen.red() < 5 && qAbs(blockSeen.blue() - 55) <= 2, qPrintable(blockSeen.name()));

        // The block moves away under the frozen picture: it stays where it was.
        block->move(200, 120);
        QCoreApplication::processEvents();
        QCOMPARE(target.grab().toImage(), frozen);

        // A resize drops the picture that no longer fits, and freezes again.
        target.resize(320, 200);
        QVERIFY(!wait.isFrozen());
        QTRY_VERIFY_WITH_TIMEOUT(wait.isFrozen(), 10000);

        wait.stop();
        const QImage after = target.grab().toImage();
        QCOMPARE(after.pixelColor(50, 40), QColor(Qt::white));
        QCOMPARE(after.pixelColor(230, 140), QColor(Qt::blue));
    }

    void stopEnablesAndFocusesTheTarget()
    {
        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *target = new QWidget(&window);
        target->setFocusPolicy(Qt::StrongFocus);
        target->setGeometry(0, 40, 200, 100);
        window.resize(220, 160);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        ZKWaitWidget wait;
        wait.start(QStringLiteral(" "), target, false);
        QVERIFY(target->isEnabled());
        wait.stop();
        QVERIFY(target->isEnabled());
        QTRY_VERIFY(target->hasFocus());

        // A target disabled before the start is enabled by the stop as well.
        other->setFocus();
        target->setEnabled(false);
        wait.start(QStringLiteral(" "), target, true);
        wait.stop();
        QVERIFY(target->isEnabled());
        QTRY_VERIFY(target->hasFocus());
    }

    void twoStartsEndWithOneStop()
    {
        QWidget target;
        target.resize(300, 200);
        ZKWaitWidget wait;
        QSignalSpy started(&wait, &ZKWaitWidget::waitStarted);
        QSignalSpy finished(&wait, &ZKWaitWidget::waitFinished);
        wait.start(QStringLiteral("first"), &target, true);
        wait.start(QStringLiteral("second"), &target, true);
        QCOMPARE(started.count(), 2);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(wait.text(), QStringLiteral("second"));
        QCOMPARE(wait.parentWidget(), &target);
        wait.stop();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.isActive());
        QVERIFY(!wait.isVisible());
        QVERIFY(target.isEnabled());
    }

    void aStartOnAnotherTargetReleasesTheFirst()
    {
        QWidget first;
        QWidget second;
        first.resize(100, 100);
        second.resize(300, 200);
        ZKWaitWidget wait;
        wait.start(QStringLiteral("a"), &first, true);
        first.setUpdatesEnabled(false); // as the freeze would
        wait.start(QStringLiteral("b"), &second, true);
        QVERIFY(first.isEnabled());
        QVERIFY(first.updatesEnabled());
        QVERIFY(!second.isEnabled());
        QCOMPARE(wait.parentWidget(), &second);
        QCOMPARE(wait.geometry(), QRect(0, 0, 300, 200));
        first.resize(50, 50); // no longer followed
        QCOMPARE(wait.geometry(), QRect(0, 0, 300, 200));
        wait.stop();
        QVERIFY(second.isEnabled());
    }

    void stopWithoutTarget()
    {
        ZKWaitWidget wait;
        QSignalSpy finished(&wait, &ZKWaitWidget::waitFinished);
        QVERIFY(wait.stop()); // never started
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.isVisible());

        QVERIFY(!wait.start(QStringLiteral("x"), nullptr, true));
        QVERIFY(!wait.isActive());

        // The target goes while the overlay is up elsewhere in its life.
        auto *target = new QWidget;
        target->resize(100, 100);
        wait.start(QStringLiteral("x"), target, true);
        wait.setParent(nullptr); // keep the overlay out of the target's children
        delete target;
        QCOMPARE(wait.target(), nullptr);
        QVERIFY(wait.stop());
        QCOMPARE(finished.count(), 2);
        QVERIFY(!wait.isVisible());
        QVERIFY(!wait.isActive());
    }

    void darkensTheTargetWithCentredLines()
    {
        QWidget target;
        target.setAutoFillBackground(true);
        QPalette palette = target.palette();
        palette.setColor(QPalette::Window, Qt::white);
        target.setPalette(palette);
        target.resize(600, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        ZKWaitWidget wait;

        wait.start(QStringLiteral("Opening project"), &target, true);
        // Taken before the freeze could switch painting off.
        const QImage one = target.grab().toImage();
        // White under black at alpha 200: 255 * 55 / 255.
        const QColor corner = one.pixelColor(2, 2);
        QVERIFY2(qAbs(corner.red() - 55) <= 2 && corner.red() == corner.green() && corner.green() == corner.blue(),
                 qPrintable(corner.name()));
        const QList<QPair<int, int>> oneLine = bands(rowsWithLightPixels(one));
        QCOMPARE(oneLine.size(), 1);
        // Centred vertically.
        QVERIFY(qAbs((oneLine.first().first + oneLine.first().second) / 2 - 150) <= 6);
        wait.stop();

        wait.start(QStringLiteral("Opening project\nplease wait"), &target, true);
        const QImage two = target.grab().toImage();
        const QList<QPair<int, int>> twoLines = bands(rowsWithLightPixels(two));
        QCOMPARE(twoLines.size(), 2);
        QVERIFY(twoLines.at(0).second < 150);
        QVERIFY(twoLines.at(1).first > 150);
        // Both lines are centred horizontally: their light pixels sit around x = 300.
        for (const auto &band : twoLines) {
            int left = two.width();
            int right = -1;
            for (int y = band.first; y <= band.second; ++y) {
                for (int x = 0; x < two.width(); ++x) {
                    const QColor c = two.pixelColor(x, y);
                    if (c.red() > 150) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            QVERIFY(qAbs((left + right) / 2 - 300) <= 6);
        }
        const QString grabs = qEnvironmentVariable("KELVANE_GRAB_DIR");
        if (!grabs.isEmpty())
            two.save(grabs + QStringLiteral("/wait_overlay.png"));
        wait.stop();
    }

    // Texts wider than the target wrap at word boundaries, and a word wider
    // than the target is drawn smaller: no light pixel reaches the margins.
    void textFitsNarrowTargets_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("fits on one line") << 600 << QStringLiteral("Opening project") << 1;
        QTest::newRow("audio tracks dialog") << 400 << QStringLiteral("Removing audio stream") << 2;
        QTest::newRow("one long word") << 200 << QStringLiteral("Synchronizing") << 1;
        QTest::newRow("line feed and wrapping") << 300 << QStringLiteral("Removing audio stream\nplease wait") << 3;
    }

    void textFitsNarrowTargets()
    {
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(int, lines);
        QWidget target;
        target.resize(width, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        ZKWaitWidget wait;
        wait.start(text, &target, true);
        const QImage image = target.grab().toImage();
        QCOMPARE(bands(rowsWithLightPixels(image)).size(), lines);
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).red() > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(left >= 4 && right <= image.width() - 5, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        // Still centred.
        QVERIFY(qAbs((left + right) / 2 - width / 2) <= 6);
        const QString grabs = qEnvironmentVariable("KELVANE_GRAB_DIR");
        if (!grabs.isEmpty())
            image.save(grabs + QStringLiteral("/wait_overlay_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
        wait.stop();
    }
};

QTEST_MAIN(TestZKWaitWidget)
#include "tst_zkwaitwidget.moc"
