/*
 * Tests for ZKQuickEdit, whose edit() runs a loop and returns the text with a confirmed flag.
 * Return and Enter confirm, and Escape cancels but still hands back the typed text. A press
 * outside and a loss of focus both confirm, and the outside press is held back and delivered once
 * afterwards. Typed keys never reach the key probe while editing, and destroying the parent ends
 * edit() unconfirmed with an empty text. The host also carries m_other, a line edit that holds
 * focus between cases.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPointer>

#include "zkapplication.h"
#include "zkkeyprobe.h"
#include "zkpopupeditorrun.h"
#include "zkpressrecorder.h"
#include "zkquickedit.h"

namespace {

int g_argc = 1;
char g_arg0[] = "tst_zkquickedit";
char *g_argv[] = {g_arg0, nullptr};

} // namespace

class TestZKQuickEdit : public QObject
{
    Q_OBJECT

private:
    ZKApplication *m_app = nullptr;
    QWidget *m_host = nullptr;
    ZKPressRecorder *m_target = nullptr;
    QLineEdit *m_other = nullptr;
    ZKKeyProbe *m_probe = nullptr;

    // Adds the text that edit() returned to the outcome flags that runPopupEditor fills in.
    struct Run : ZKTest::PopupEditorRun
    {
        QString text;
    };

    // Opens an editor over the host with the text, runs the action inside its
    // loop, and reports how the editor ended.
    Run runEditor(const QString &text, const std::function<void(ZKQuickEdit *)> &action)
    {
        Run run;
        auto *editor = new ZKQuickEdit(m_host);
        editor->setText(text);
        // The editor sits at the host's top left, clear of m_other at x 200 and of the press
        // target below y 150.
        editor->setGeometry(10, 10, 120, 24);
        const auto edit = [&](ZKQuickEdit *e) { run.text = e->edit(&run.confirmed); };
        ZKTest::runPopupEditor<ZKQuickEdit>(m_app, editor, run, action, edit);
        return run;
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_QUICKEDIT"));
        m_host = new QWidget;
        m_host->resize(400, 300);
        m_target = new ZKPressRecorder(m_host);
        m_target->setGeometry(0, 150, 400, 150);
        m_other = new QLineEdit(m_host);
        m_other->setGeometry(200, 10, 100, 24);
        m_probe = new ZKKeyProbe(m_host);
        m_probe->setGeometry(0, 0, 1, 1);
        m_host->show();
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host));
    }

    void cleanupTestCase()
    {
        delete m_host;
        delete m_app;
    }

    void init()
    {
        m_target->clear();
        m_probe->clear();
        // Focus starts on m_other in each case, so an editor that has focus inside the loop took
        // it on opening.
        m_other->setFocus();
        QVERIFY(m_app->globalKeysEnabled);
    }

    void confirmingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void confirmingKeys()
    {
        QFETCH(int, key);
        const Run run = runEditor("Label 1", [key](ZKQuickEdit *editor) {
            editor->selectAll();
            // selectAll makes the typing replace "Label 1" entirely.
            QTest::keyClicks(editor, "Walk");
            QTest::keyClick(editor, Qt::Key(key));
        });
        QVERIFY(run.confirmed);
        QCOMPARE(run.text, QStringLiteral("Walk"));
        QVERIFY(run.keysOffInLoop);
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(run.hiddenAfter);
        QVERIFY(run.deletedLater);
    }

    void escapeCancels()
    {
        const Run run = runEditor("Label 1", [](ZKQuickEdit *editor) {
            // Without a selection the digits are appended after the existing text.
            QTest::keyClicks(editor, "23");
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QVERIFY(!run.confirmed);
        // The text comes back whatever the flag.
        QCOMPARE(run.text, QStringLiteral("Label 123"));
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(run.deletedLater);
    }

    void typedKeysCodeNothing()
    {
        // The editor starts empty, so the result is exactly the two typed letters.
        const Run run = runEditor("", [](ZKQuickEdit *editor) {
            QTest::keyClicks(editor, "ab");
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QCOMPARE(run.text, QStringLiteral("ab"));
        QVERIFY(m_probe->keys().isEmpty());
        // Dispatch is on again afterwards.
        QTest::keyClick(m_other, Qt::Key_C);
        QCOMPARE(m_probe->keys(), QList<int>{Qt::Key_C});
    }

    void clickOutsideConfirmsAndReachesTarget_data()
    {
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("sent to the widget") << false;
        QTest::newRow("through the window system") << true;
    }
    void clickOutsideConfirmsAndReachesTarget()
    {
        QFETCH(bool, throughWindow);
        const QPoint local(30, 40);
        const QPoint inWindow = m_target->mapTo(m_host, local);
        int pressesInLoop = -1;
        const Run run = runEditor("Old", [&](ZKQuickEdit *editor) {
            editor->selectAll();
            QTest::keyClicks(editor, "New");
            if (throughWindow)
                QTest::mousePress(m_host->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
            else
                QTest::mousePress(m_target, Qt::LeftButton, Qt::NoModifier, local);
            pressesInLoop = int(m_target->presses().size());
        });
        QVERIFY(run.confirmed);
        QCOMPARE(run.text, QStringLiteral("New"));
        // Held back and posted again: one press in all. (The window-system
        // path processes posted events before it returns.)
        if (!throughWindow)
            QCOMPARE(pressesInLoop, 0);
        QTRY_COMPARE(m_target->presses(), QList<QPoint>{local});
        if (throughWindow)
            QTest::mouseRelease(m_host->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        else
            QTest::mouseRelease(m_target, Qt::LeftButton, Qt::NoModifier, local);
        // After the release and a 50 ms wait the count is still one, so the re-posted press is not
        // delivered twice.
        QTest::qWait(50);
        QCOMPARE(m_target->presses().size(), 1);
    }

    void clickInsideKeepsEditing()
    {
        bool confirmedEarly = true;
        const Run run = runEditor("Stay", [&](ZKQuickEdit *editor) {
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            // Still open: the next keys still reach it.
            QTimer::singleShot(20, editor, [&, editor] {
                confirmedEarly = !editor->isVisible();
                QTest::keyClicks(editor, "s");
                QTest::keyClick(editor, Qt::Key_Return);
            });
        });
        QVERIFY(!confirmedEarly);
        QVERIFY(run.confirmed);
        // Only the presence of the s is checked, since the click at (5,5) may have moved the
        // cursor.
        QVERIFY(run.text.contains('s'));
    }

    void focusLossConfirms()
    {
        const Run run = runEditor("Focus", [&](ZKQuickEdit *editor) {
            QVERIFY(editor->hasFocus());
            // Moving focus to m_other ends editing as a confirmation, leaving the text untouched.
            m_other->setFocus(Qt::TabFocusReason);
        });
        QVERIFY(run.confirmed);
        QCOMPARE(run.text, QStringLiteral("Focus"));
    }

    void parentDestroyedWhileEditing()
    {
        auto *parent = new QWidget(m_host);
        parent->setGeometry(0, 0, 200, 100);
        parent->show();
        QPointer<ZKQuickEdit> editor = new ZKQuickEdit(parent);
        editor->setText("Gone");
        QTimer::singleShot(0, parent, [parent] { parent->deleteLater(); });
        bool confirmed = true;
        // edit() is called directly, and the timer deletes the parent from within its loop; the
        // result is empty although the text was "Gone".
        const QString text = editor->edit(&confirmed);
        QVERIFY(!confirmed);
        QVERIFY(text.isEmpty());
        QVERIFY(editor.isNull());
        QVERIFY(m_app->globalKeysEnabled);
    }
};

QTEST_APPLESS_MAIN(TestZKQuickEdit)
#include "tst_zkquickedit.moc"
