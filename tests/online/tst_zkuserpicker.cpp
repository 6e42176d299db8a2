/*
 * Exercises ZKUserPicker against the seeded ZKServiceStandIn server: typing starts a delayed
 * "userList" lookup, and its answer fills the ZKUserPickerTooltip drop-down. Every test gets a
 * fresh picker and session but shares m_standIn. A test takes a request-count mark before acting
 * and looks only at lookups made after it. The checks cover that lookups wait for typing to pause,
 * that only a session allows them, and that a newer lookup hides the older answer. They also cover
 * the placeholder rows and how keys act in the drop-down.
 */
#include "zkgrab.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zkuserpicker.h"
#include "zkuserpickertooltip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

// Returns the row texts in row order, so one comparison checks both which names appear and their
// order.
QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

} // namespace

class TestZKUserPicker : public QObject
{
    Q_OBJECT

private:
    // Opens a session as the named seeded user on m_standIn; the caller owns it and must keep it
    // alive while a picker holds its raw pointer.
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    // Keeps only "userList" requests made after the mark, so other requests of the session never
    // count as lookups.
    QList<ZKServiceStandIn::Request> lookupsSince(int mark)
    {
        QList<ZKServiceStandIn::Request> result;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(mark)) {
            if (request.action == QLatin1String("userList"))
                result << request;
        }
        return result;
    }

    // One server serves the whole test case; it is seeded once in initTestCase, so every test sees
    // the same user names.
    ZKServiceStandIn m_standIn;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
        // The filter "an" matches Ann, Annika and Joanna but not Bob, and later tests rely on
        // exactly that split.
        QJsonArray users{QJsonObject{{"name", "Ann"}, {"password", "a"}}, QJsonObject{{"name", "Annika"}, {"password", "a"}},
                         QJsonObject{{"name", "Joanna"}, {"password", "a"}}, QJsonObject{{"name", "Bob"}, {"password", "b"}}};
        // arg(i, 2, 10, '0') pads to two digits, so the names run member01 to member20 and all
        // twenty match "member".
        for (int i = 1; i <= 20; ++i)
            users.append(QJsonObject{{"name", QStringLiteral("member%1").arg(i, 2, 10, QLatin1Char('0'))}, {"password", "m"}});
        QVERIFY(m_standIn.seed(QJsonObject{{"users", users}}).value(QStringLiteral("ok")).toBool());
    }

    // Faults added by one test, such as the held-back answers of newLookupAbortsTheSlowOne, are
    // removed before the next test starts.
    void init() { QVERIFY(m_standIn.clearFaults()); }

    void withoutSessionNothingIsLookedUp()
    {
        const int mark = m_standIn.requestCount();
        ZKUserPicker picker;
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("ann"));
        QCOMPARE(picker.text(), QStringLiteral("ann"));
        // Three lookup delays give the lookup timer ample time to fire, so a lookup would have
        // been sent by now if a picker without a session made one.
        QTest::qWait(ZKUserPicker::kLookupDelayMs * 3);
        QVERIFY(!picker.dropDown()->isVisible());
        QCOMPARE(lookupsSince(mark).size(), 0);
    }

    void quickKeystrokesMakeOneLookup()
    {
        // The session is declared before the picker, so it is destroyed after it and the picker's
        // pointer stays valid for the picker's whole life.
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const int mark = m_standIn.requestCount();
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.resize(300, 24);
        picker.show();
        // Keystrokes handled one after another, the timer never fires between them.
        QTest::keyClicks(&picker, QStringLiteral(" an"));
        QCOMPARE(lookupsSince(mark).size(), 0);
        // The typed text " an" leads to one request whose filter is "*an*": the leading space is
        // dropped and the text is wrapped in asterisks.
        QTRY_COMPARE_WITH_TIMEOUT(entries(picker.dropDown()), QStringList({"Ann", "Annika", "Joanna"}), 30000);
        const QList<ZKServiceStandIn::Request> lookups = lookupsSince(mark);
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.at(0).json().value(QStringLiteral("filter")).toString(), QStringLiteral("*an*"));
        QCOMPARE(lookups.at(0).json().value(QStringLiteral("sessid")).toString(), session->sessionId());
        QVERIFY(picker.dropDown()->isVisible());
        // The drop-down takes the picker's width, here 300 after the resize.
        QCOMPARE(picker.dropDown()->width(), picker.width());
        // Programmatic changes start nothing.
        picker.setText(QStringLiteral("bob"));
        // Waiting again for three delays shows that setText starts no timer, so the count stays at
        // one.
        QTest::qWait(ZKUserPicker::kLookupDelayMs * 3);
        QCOMPARE(lookupsSince(mark).size(), 1);
    }

    void newLookupAbortsTheSlowOne()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        // userList answers are held back 4000 ms, so the first lookup is still open when the rest
        // of the text is typed.
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "userList"}, {"delay_ms", 4000}}));
        const int mark = m_standIn.requestCount();
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("b"));
        QTRY_COMPARE_WITH_TIMEOUT(lookupsSince(mark).size(), 1, 30000);
        // While a lookup is open, the drop-down shows one disabled, dark gray placeholder row
        // instead of names.
        QCOMPARE(entries(picker.dropDown()), QStringList{"retrieving usernames..."});
        QCOMPARE(picker.dropDown()->item(0)->flags(), Qt::NoItemFlags);
        QCOMPARE(picker.dropDown()->item(0)->foreground().color(), QColor(Qt::darkGray));
        // Id of the open lookup; a newer lookup gets a different id, and the id goes back to -1
        // once an answer is shown.
        const int firstId = picker.dropDown()->pendingRequestId();
        // The text becomes "bob", so the second lookup's answer holds only Bob.
        QTest::keyClicks(&picker, QStringLiteral("ob"));
        QTRY_COMPARE_WITH_TIMEOUT(lookupsSince(mark).size(), 2, 30000);
        QVERIFY(picker.dropDown()->pendingRequestId() != firstId);
        QTRY_COMPARE_WITH_TIMEOUT(entries(picker.dropDown()), QStringList{"Bob"}, 30000);
        QCOMPARE(picker.dropDown()->pendingRequestId(), -1);
        // The first lookup's answer ("*b*": Bob and more) never shows.
        QTest::qWait(500);
        QCOMPARE(entries(picker.dropDown()), QStringList{"Bob"});
    }

    void twentyNamesShowElevenRows()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.resize(300, 24);
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("member"));
        ZKUserPickerTooltip *dropDown = picker.dropDown();
        QTRY_COMPARE_WITH_TIMEOUT(dropDown->count(), 20, 30000);
        // The height ends 5 pixels below row 10, so eleven of the twenty rows show and the scroll
        // bar has a range.
        QCOMPARE(dropDown->height(), dropDown->visualItemRect(dropDown->item(10)).bottom() + 5);
        QVERIFY(dropDown->verticalScrollBar()->maximum() > 0);
        ZKTest::grabWidget(dropDown, QStringLiteral("userpickertooltip"));
    }

    void noNameFound()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("zzz"));
        QTRY_COMPARE_WITH_TIMEOUT(entries(picker.dropDown()), QStringList{"username not found"}, 30000);
        // A lookup with no match leaves one disabled row, so there is nothing to pick.
        QCOMPARE(picker.dropDown()->item(0)->flags(), Qt::NoItemFlags);
    }

    void keysInTheDropDown_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stillShown");
        QTest::addColumn<QString>("text");

        // Down moves the current row from 0 to 1, and the text follows to "Annika"; Escape and
        // Return close the list and keep the typed text; a letter closes it and is appended.
        QTest::newRow("Down") << int(Qt::Key_Down) << true << "Annika";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << "ann";
        QTest::newRow("Return") << int(Qt::Key_Return) << false << "ann";
        QTest::newRow("a letter") << int(Qt::Key_X) << false << "annx";
    }

    void keysInTheDropDown()
    {
        QFETCH(int, key);
        QFETCH(bool, stillShown);
        QFETCH(QString, text);

        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("ann"));
        ZKUserPickerTooltip *dropDown = picker.dropDown();
        QTRY_COMPARE_WITH_TIMEOUT(entries(dropDown), QStringList({"Ann", "Annika", "Joanna"}), 30000);
        // Making row 0 current without selecting it copies "Ann" into the picker; setText then
        // restores "ann", so every key starts from the same text.
        dropDown->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QCOMPARE(picker.text(), QStringLiteral("Ann"));
        picker.setText(QStringLiteral("ann"));
        QTest::keyClick(dropDown, Qt::Key(key));
        QCOMPARE(dropDown->isVisible(), stillShown);
        QCOMPARE(picker.text(), text);
    }

    void downShowsTheDropDownAgain()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKUserPicker picker;
        picker.setSession(session.get());
        picker.show();
        QTest::keyClicks(&picker, QStringLiteral("bob"));
        QTRY_COMPARE_WITH_TIMEOUT(entries(picker.dropDown()), QStringList{"Bob"}, 30000);
        // The list is hidden by hand, so only the Down key can make it visible again.
        picker.dropDown()->hide();
        QTest::keyClick(&picker, Qt::Key_Down);
        QVERIFY(picker.dropDown()->isVisible());
    }
};

QTEST_MAIN(TestZKUserPicker)
#include "tst_zkuserpicker.moc"
