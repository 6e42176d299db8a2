/*
 * Checks BulkChange, a scope object whose nested instances on one thread form a single run.
 * Callbacks registered with whenFinished wait until the outermost instance ends. Each receiver
 * gets one call per run, and a receiver deleted before then gets none. With no run active, a
 * callback runs at once. A callback may open a run of its own, and a run on one thread is not seen
 * from another.
 */
#include <QtTest>

#include <QThread>

#include "zkbulkchange.h"

using namespace ZKProject;

class TestZKBulkChange : public QObject
{
    Q_OBJECT

private slots:
    void callsOnceAtTheOutermostEnd()
    {
        QObject receiver;
        QObject other;
        int calls = 0;
        int otherCalls = 0;
        QVERIFY(!BulkChange::isActive());
        {
            const BulkChange outer;
            QVERIFY(BulkChange::isActive());
            {
                const BulkChange inner;
                // The same receiver registered twice in one run is called only once when the run
                // ends, as the count of 1 below shows.
                BulkChange::whenFinished(&receiver, [&] { ++calls; });
                BulkChange::whenFinished(&receiver, [&] { ++calls; });
            }
            // Ending the inner instance finishes nothing; the outer one still holds the run open.
            QVERIFY(BulkChange::isActive());
            QCOMPARE(calls, 0);
            BulkChange::whenFinished(&other, [&] { ++otherCalls; });
        }
        QVERIFY(!BulkChange::isActive());
        QCOMPARE(calls, 1);
        QCOMPARE(otherCalls, 1);

        // Without a run: at once.
        BulkChange::whenFinished(&receiver, [&] { ++calls; });
        QCOMPARE(calls, 2);
    }

    void goneReceiverIsNotCalled()
    {
        int calls = 0;
        {
            const BulkChange bulk;
            auto *receiver = new QObject;
            BulkChange::whenFinished(receiver, [&] { ++calls; });
            // The receiver is deleted while the run is still open, so its callback must be dropped
            // rather than called at the end.
            delete receiver;
        }
        QCOMPARE(calls, 0);
    }

    void callMayStartARunOfItsOwn()
    {
        QObject receiver;
        QObject later;
        QStringList order;
        {
            const BulkChange bulk;
            BulkChange::whenFinished(&receiver, [&] {
                order << QStringLiteral("first");
                const BulkChange again;
                BulkChange::whenFinished(&later, [&] { order << QStringLiteral("second"); });
                // While again is alive its own callback waits, so only the first entry has been
                // added at this point.
                QCOMPARE(order.size(), 1);
            });
        }
        QCOMPARE(order, (QStringList{"first", "second"}));
    }

    void runsBelongToTheirThread()
    {
        const BulkChange bulk;
        bool activeThere = true;
        QThread *thread = QThread::create([&] { activeThere = BulkChange::isActive(); });
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        // The worker thread sees no active run, even though this thread holds one for the whole
        // test.
        QVERIFY(!activeThere);
        QVERIFY(BulkChange::isActive());
    }
};

QTEST_GUILESS_MAIN(TestZKBulkChange)
#include "tst_zkbulkchange.moc"
