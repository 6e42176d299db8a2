/*
 * Checks the wait overlay. It starts inactive and hidden. start puts it over the covered widget as
 * a child filling its whole area, shows the progress bar and cancel button only when asked, and
 * follows the covered widget's size until stop. Progress values reach the bar, and a cancel click
 * only emits a signal. The covered widget is shaded with translucent black, and stop hides the
 * overlay and emits waitFinished.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "zkdialogchildren.h"
#include "zkwaitwidgetwithprogress.h"

using ZKTest::child;

class TestZKWaitWidgetWithProgress : public QObject
{
    Q_OBJECT

private slots:
    void constructedInactive();
    void startCoversAndStopUncovers_data();
    void startCoversAndStopUncovers();
    void followsTheCoveredWidget();
    void progressAndCancel();
    void shadesTheCoveredWidget();
};

void TestZKWaitWidgetWithProgress::constructedInactive()
{
    ZKWaitWidgetWithProgress overlay;
    QVERIFY(!overlay.isActive());
    QVERIFY(overlay.isHidden());
    QCOMPARE(child<QPushButton>(&overlay, "pushButton")->text(), QStringLiteral("Cancel"));
    // The overlay's own style sheet must match this text exactly, line breaks included.
    QCOMPARE(overlay.styleSheet(),
             QStringLiteral(".QLabel{color:lightgray;font-size:20px;}\n.QPushButton{font-size:18px;padding:5px}\n"));
}

void TestZKWaitWidgetWithProgress::startCoversAndStopUncovers_data()
{
    // Each row shows both the bar and the button, or neither.
    QTest::addColumn<bool>("progressBar");
    QTest::addColumn<bool>("cancelButton");
    QTest::newRow("bar and button") << true << true;
    QTest::newRow("text only") << false << false;
}

void TestZKWaitWidgetWithProgress::startCoversAndStopUncovers()
{
    QFETCH(bool, progressBar);
    QFETCH(bool, cancelButton);
    QWidget covered;
    covered.resize(500, 320);
    covered.show();
    // Waiting for exposure makes the visibility checks below reflect real on-screen state.
    QVERIFY(QTest::qWaitForWindowExposed(&covered));
    ZKWaitWidgetWithProgress overlay;
    QSignalSpy started(&overlay, &ZKWaitWidgetWithProgress::waitStarted);
    QSignalSpy finished(&overlay, &ZKWaitWidgetWithProgress::waitFinished);

    QVERIFY(overlay.start(QStringLiteral("Smoothing samples"), &covered, progressBar, cancelButton));
    QCOMPARE(started.size(), 1);
    QVERIFY(overlay.isActive());
    QCOMPARE(overlay.parentWidget(), &covered);
    // The overlay becomes a child at the covered widget's origin, filling all of its 500 × 320.
    QCOMPARE(overlay.geometry(), QRect(0, 0, 500, 320));
    QVERIFY(overlay.isVisible());
    QCOMPARE(overlay.text(), QStringLiteral("Smoothing samples"));
    QCOMPARE(child<QProgressBar>(&overlay, "progressBar")->isVisible(), progressBar);
    QCOMPARE(child<QPushButton>(&overlay, "pushButton")->isVisible(), cancelButton);
    // Nothing else of the covered widget is above it.
    QCOMPARE(covered.childAt(5, 5), static_cast<QWidget *>(&overlay));
    QCOMPARE(overlay.objectName(), QStringLiteral("Form"));

    QVERIFY(overlay.stop());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!overlay.isActive());
    QVERIFY(overlay.isHidden());
    // After stop, updates of the covered widget are enabled.
    QVERIFY(covered.updatesEnabled());
}

void TestZKWaitWidgetWithProgress::followsTheCoveredWidget()
{
    QWidget covered;
    covered.resize(300, 200);
    covered.show();
    ZKWaitWidgetWithProgress overlay;
    overlay.start(QStringLiteral("Finding the sync points..."), &covered, true, true);
    // Resizing the covered widget while the overlay is active resizes the overlay to match.
    covered.resize(640, 480);
    QCOMPARE(overlay.geometry(), QRect(0, 0, 640, 480));
    overlay.stop();
    // No longer following once stopped.
    covered.resize(200, 100);
    QCOMPARE(overlay.geometry(), QRect(0, 0, 640, 480));
}

void TestZKWaitWidgetWithProgress::progressAndCancel()
{
    QWidget covered;
    covered.resize(400, 300);
    covered.show();
    ZKWaitWidgetWithProgress overlay;
    overlay.start(QStringLiteral("Finding the sync points..."), &covered, true, true);
    // Arguments are the value, then the minimum and maximum, as the bar checks below show.
    overlay.setProgress(3, 0, 7);
    auto *bar = child<QProgressBar>(&overlay, "progressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 7);
    QCOMPARE(bar->value(), 3);
    QSignalSpy cancel(&overlay, &ZKWaitWidgetWithProgress::cancelClicked);
    QTest::mouseClick(child<QPushButton>(&overlay, "pushButton"), Qt::LeftButton);
    QCOMPARE(cancel.size(), 1);
    QVERIFY(overlay.isActive()); // the owner decides what a cancel does
}

void TestZKWaitWidgetWithProgress::shadesTheCoveredWidget()
{
    QWidget covered;
    // An auto-filled white background gives a known colour under the shade.
    covered.setAutoFillBackground(true);
    QPalette palette = covered.palette();
    palette.setColor(QPalette::Window, Qt::white);
    covered.setPalette(palette);
    covered.resize(786, 525);
    covered.show();
    QVERIFY(QTest::qWaitForWindowExposed(&covered));
    ZKWaitWidgetWithProgress overlay;
    overlay.start(QStringLiteral("Finding the sync points..."), &covered, true, true);
    overlay.setProgress(2, 0, 5);
    const QImage image = covered.grab().toImage();
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty())
        image.save(folder + QStringLiteral("/waitwidgetwithprogress.png"));
    // Black at alpha 200 over white.
    const QColor corner = image.pixelColor(5, 5);
    // Black at alpha 200 over white leaves 255 - 200 = 55 in every channel; ±2 allows for
    // rounding, and equal channels confirm gray.
    QVERIFY2(std::abs(corner.red() - 55) <= 2 && corner.red() == corner.green() && corner.green() == corner.blue(),
             qPrintable(corner.name()));
}

QTEST_MAIN(TestZKWaitWidgetWithProgress)
#include "tst_zkwaitwidgetwithprogress.moc"
