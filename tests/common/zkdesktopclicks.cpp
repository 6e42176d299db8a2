#include "zkdesktopclicks.h"

#include <memory>

#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace ZKTest {

void clickLikeDesktop(QWidget *widget, const QPoint &pos, int clicks, const std::function<void()> &afterLast)
{
    QWindow *window = widget->window()->windowHandle();
    const QPoint global = widget->mapToGlobal(pos);
    const QPointF local = window->mapFromGlobal(QPointF(global));
    QCursor::setPos(global);
    QCoreApplication::processEvents();

    // Far from QTest's last event, and QTest's next one far from these.
    const int start = QTest::lastMouseTimestamp + 10 * QTest::mouseDoubleClickInterval;
    QTest::lastMouseTimestamp = start + 10 * QTest::mouseDoubleClickInterval;
    const QPointer<QWindow> target(window);
    const auto send = [target, local, global](QEvent::Type type, int timestamp) {
        if (!target)
            return;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(target, local, QPointF(global), held, Qt::LeftButton, type, Qt::NoModifier, timestamp);
    };

    const auto done = std::make_shared<bool>(false);
    // Runs inside the loop of a popup that the first press opened, or right
    // after the first press when it opened none.
    QTimer::singleShot(0, window, [send, start, clicks, afterLast, done] {
        send(QEvent::MouseButtonRelease, start + 10);
        for (int i = 1; i < clicks; ++i) {
            send(QEvent::MouseButtonPress, start + 100 * i);
            send(QEvent::MouseButtonRelease, start + 100 * i + 10);
        }
        if (afterLast)
            afterLast();
        *done = true;
    });
    send(QEvent::MouseButtonPress, start);
    QVERIFY2(QTest::qWaitFor([&done] { return *done; }, 10000), "the clicks were not all sent");
}

} // namespace ZKTest
