/*
 * Tests ZKWaitWidget, an overlay that start() puts over a parent with a text and that stop() takes
 * away, emitting waitStarted and waitFinished. In Disable mode, the parent is disabled while the
 * overlay covers it. The overlay keeps matching the parent's size. A parent that was already
 * disabled stays disabled after stop. Starting on a second parent first ends the wait on the
 * first.
 */
#include <QtTest>
#include <QSignalSpy>

#include "zkwaitwidget.h"

class TestZKWaitWidget : public QObject
{
    Q_OBJECT

private slots:
    void coversAndDisablesTheParentUntilStopped()
    {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        ZKWaitWidget wait;
        QSignalSpy started(&wait, &ZKWaitWidget::waitStarted);
        QSignalSpy finished(&wait, &ZKWaitWidget::waitFinished);

        wait.start(&parent, QStringLiteral("Opening project"), ZKWaitWidget::ParentMode::Disable);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(wait.isWaiting());
        QCOMPARE(wait.parentWidget(), &parent);
        QVERIFY(wait.isVisible());
        // The overlay fills the whole parent, from its top-left corner.
        QCOMPARE(wait.geometry(), parent.rect());
        QCOMPARE(wait.text(), QStringLiteral("Opening project"));
        QVERIFY(!parent.isEnabled());

        // The overlay follows a later resize of the parent, not only the size it had at start.
        parent.resize(500, 350);
        QCOMPARE(wait.geometry(), QRect(0, 0, 500, 350));
        const QImage shot = wait.grab().toImage();
        QCOMPARE(shot.size(), QSize(500, 350));

        wait.stop();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.isWaiting());
        QVERIFY(!wait.isVisible());
        QVERIFY(parent.isEnabled());
        // A second stop emits no further waitFinished.
        wait.stop();
        QCOMPARE(finished.count(), 1);
    }

    void keepsTheParentsOwnState()
    {
        QWidget parent;
        parent.resize(200, 100);
        ZKWaitWidget wait;
        wait.start(&parent, QStringLiteral(" "), ZKWaitWidget::ParentMode::KeepEnabled);
        QVERIFY(parent.isEnabled());
        wait.stop();
        QVERIFY(parent.isEnabled());

        // A parent disabled before stays disabled.
        parent.setEnabled(false);
        // Disable mode must bring back the parent's own state, not simply enable it on stop.
        wait.start(&parent, QStringLiteral(" "), ZKWaitWidget::ParentMode::Disable);
        wait.stop();
        QVERIFY(!parent.isEnabled());
    }

    void aSecondStartMovesTheOverlay()
    {
        QWidget first;
        QWidget second;
        first.resize(100, 100);
        second.resize(300, 200);
        ZKWaitWidget wait;
        QSignalSpy finished(&wait, &ZKWaitWidget::waitFinished);
        wait.start(&first, QStringLiteral("a"), ZKWaitWidget::ParentMode::Disable);
        wait.start(&second, QStringLiteral("b"), ZKWaitWidget::ParentMode::Disable);
        // The second start ended the first wait: one waitFinished, and the first parent is enabled
        // again.
        QCOMPARE(finished.count(), 1);
        QVERIFY(first.isEnabled());
        QVERIFY(!second.isEnabled());
        QCOMPARE(wait.parentWidget(), &second);
        QCOMPARE(wait.geometry(), second.rect());
        wait.stop();
        QVERIFY(second.isEnabled());
        wait.setParent(nullptr); // outlives both parents here
    }
};

QTEST_MAIN(TestZKWaitWidget)
#include "tst_zkwaitwidget.moc"
