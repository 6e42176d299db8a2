/*
 * Tests for ZKQuickKeyEdit, whose edit() takes the current key, an allowed set and the keys used
 * by other labels, and returns one key character with a confirmed flag. Typed letters show
 * upper-cased, and the last accepted one wins. A key in the used set is refused with a tooltip and
 * the previous key comes back. A key outside a non-empty allowed set is ignored, and modified keys
 * change nothing. Return and Enter confirm only a non-null key, Escape and the parent's
 * destruction cancel, and a press outside confirms and is delivered afterwards.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPointer>
#include <QToolTip>

#include "zkapplication.h"
#include "zkkeyprobe.h"
#include "zklabel.h"
#include "zkpopupeditorrun.h"
#include "zkpressrecorder.h"
#include "zkquickkeyedit.h"

namespace {

int g_argc = 1;
char g_arg0[] = "tst_zkquickkeyedit";
char *g_argv[] = {g_arg0, nullptr};

// Duplicate characters collapse, so charSet("AA") has one member.
QSet<QChar> charSet(const QString &text)
{
    QSet<QChar> set;
    for (const QChar c : text)
        set.insert(c);
    return set;
}

// What the timeline control passes: every label key character except the
// keys of the other labels.
QSet<QChar> allowedWithout(const QString &usedKeys)
{
    QSet<QChar> allowed = charSet(ZKProject::labelKeyCharacters());
    for (const QChar c : usedKeys)
        allowed.remove(c);
    return allowed;
}

} // namespace

class TestZKQuickKeyEdit : public QObject
{
    Q_OBJECT

private:
    ZKApplication *m_app = nullptr;
    QWidget *m_host = nullptr;
    ZKPressRecorder *m_target = nullptr;
    ZKKeyProbe *m_probe = nullptr;

    struct Run : ZKTest::PopupEditorRun
    {
        QChar key;
    };

    // allowed and used are passed separately. A key in neither set is ignored silently, while one
    // in used is refused with a tooltip, as the typing rows show.
    Run runEditor(QChar currentKey, const QSet<QChar> &allowed, const QSet<QChar> &used,
                  const std::function<void(ZKQuickKeyEdit *)> &action)
    {
        Run run;
        auto *editor = new ZKQuickKeyEdit(m_host);
        editor->setGeometry(10, 10, 24, 24);
        const auto edit = [&](ZKQuickKeyEdit *e) { run.key = e->edit(currentKey, allowed, used, &run.confirmed); };
        ZKTest::runPopupEditor<ZKQuickKeyEdit>(m_app, editor, run, action, edit);
        return run;
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_QUICKKEYEDIT"));
        m_host = new QWidget;
        m_host->resize(400, 300);
        m_target = new ZKPressRecorder(m_host);
        m_target->setGeometry(0, 150, 400, 150);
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
        // Any tooltip left by the previous case is hidden, so the typing checks read only their
        // own.
        QToolTip::hideText();
        QVERIFY(m_app->globalKeysEnabled);
    }

    // Keys typed one after the other; after each, the text and the tooltip
    // then shown ("" for none).
    void typing_data()
    {
        QTest::addColumn<QChar>("currentKey");
        QTest::addColumn<QString>("usedKeys");
        QTest::addColumn<bool>("allowEverything");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("tooltips");
        QTest::addColumn<QChar>("result");

        // Typing b then c shows B, then C; D is the only used key, so neither letter is refused
        // and C is returned.
        QTest::newRow("last typed counts, upper case")
            << QChar('A') << "D" << false << "bc" << QStringList{"B", "C"} << QStringList{"", ""} << QChar('C');
        QTest::newRow("key of another label")
            << QChar('A') << "DE" << false << "d" << QStringList{"A"}
            << QStringList{"Key 'D' is assigned to another label"} << QChar('A');
        // B is accepted and E is then refused, so the text drops back to B rather than A.
        QTest::newRow("refused key restores the last accepted one")
            << QChar('A') << "E" << false << "be" << QStringList{"B", "B"}
            << QStringList{"", "Key 'E' is assigned to another label"} << QChar('B');
        QTest::newRow("no label key character: beep only")
            << QChar('A') << "" << false << "#" << QStringList{"A"} << QStringList{""} << QChar('A');
        QTest::newRow("own key stays allowed")
            << QChar('G') << "H" << false << "g" << QStringList{"G"} << QStringList{""} << QChar('G');
        QTest::newRow("digit") << QChar('A') << "" << false << "7" << QStringList{"7"} << QStringList{""} << QChar('7');
        // allowEverything passes an empty allowed set, which lets through even #, a character the
        // other rows refuse.
        QTest::newRow("empty allowed set allows every key")
            << QChar('A') << "" << true << "#" << QStringList{"#"} << QStringList{""} << QChar('#');
        // A null current key starts with an empty text. After X is refused the text stays empty,
        // and Return then gives a null key, unconfirmed.
        QTest::newRow("no key yet, refused key leaves it empty")
            << QChar() << "X" << false << "x" << QStringList{""}
            << QStringList{"Key 'X' is assigned to another label"} << QChar();
    }
    void typing()
    {
        QFETCH(QChar, currentKey);
        QFETCH(QString, usedKeys);
        QFETCH(bool, allowEverything);
        QFETCH(QString, typed);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, tooltips);
        QFETCH(QChar, result);

        QStringList seenTexts;
        QStringList seenTooltips;
        QString startText;
        const QSet<QChar> allowed = allowEverything ? QSet<QChar>() : allowedWithout(usedKeys);
        const Run run = runEditor(currentKey, allowed, charSet(usedKeys), [&](ZKQuickKeyEdit *editor) {
            startText = editor->text();
            for (const QChar c : typed) {
                // Each key starts with no tooltip showing, so a tooltip seen after the press was
                // raised by that key.
                QToolTip::hideText();
                // The tooltip closes on a key release: look at it in between.
                QTest::keyPress(editor, c.toLatin1());
                seenTexts << editor->text();
                seenTooltips << (QToolTip::isVisible() ? QToolTip::text() : QString());
                QTest::keyRelease(editor, c.toLatin1());
            }
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QCOMPARE(startText, currentKey.isNull() ? QString() : QString(currentKey));
        QCOMPARE(seenTexts, texts);
        QCOMPARE(seenTooltips, tooltips);
        QCOMPARE(run.key, result);
        // In every row, a null result is reported as unconfirmed and a non-null one as confirmed.
        QCOMPARE(run.confirmed, !result.isNull());
        QVERIFY(m_probe->keys().isEmpty());
        QVERIFY(run.keysOffInLoop);
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(run.hiddenAfter);
        QVERIFY(run.deletedLater);
    }

    void modifiedKeysAreIgnored()
    {
        QString text;
        const Run run = runEditor('A', allowedWithout("C"), charSet("C"), [&](ZKQuickKeyEdit *editor) {
            // Shift+B and Ctrl+B both leave the A in place.
            QTest::keyClick(editor, Qt::Key_B, Qt::ShiftModifier);
            QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
            text = editor->text();
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QCOMPARE(text, QStringLiteral("A"));
        QCOMPARE(run.key, QChar('A'));
        QVERIFY(run.confirmed);
    }

    void deletedKeyIsNoKey()
    {
        const Run run = runEditor('A', allowedWithout("C"), charSet("C"), [](ZKQuickKeyEdit *editor) {
            // Backspace clears the key, so Enter then returns a null key unconfirmed, as in the
            // empty typing row.
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClick(editor, Qt::Key_Enter);
        });
        QVERIFY(run.key.isNull());
        QVERIFY(!run.confirmed);
    }

    void escapeCancels()
    {
        const Run run = runEditor('A', allowedWithout(""), {}, [](ZKQuickKeyEdit *editor) {
            // The lower-case k shows as K and is returned, even though Escape leaves it
            // unconfirmed.
            QTest::keyClick(editor, 'k');
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QVERIFY(!run.confirmed);
        QCOMPARE(run.key, QChar('K'));
        QVERIFY(run.deletedLater);
    }

    void clickOutsideConfirmsAndReachesTarget()
    {
        int pressesInLoop = -1;
        const Run run = runEditor('A', allowedWithout(""), {}, [&](ZKQuickKeyEdit *editor) {
            QTest::keyClick(editor, 'm');
            // The press outside confirms M. It is held back during the loop and delivered once
            // afterwards, which QTRY_COMPARE waits for.
            QTest::mousePress(m_target, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
            pressesInLoop = int(m_target->presses().size());
        });
        QVERIFY(run.confirmed);
        QCOMPARE(run.key, QChar('M'));
        QCOMPARE(pressesInLoop, 0);
        QTRY_COMPARE(m_target->presses(), QList<QPoint>{QPoint(100, 20)});
        QTest::mouseRelease(m_target, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    }

    void parentDestroyedWhileEditing()
    {
        auto *parent = new QWidget(m_host);
        parent->setGeometry(0, 0, 200, 100);
        parent->show();
        QPointer<ZKQuickKeyEdit> editor = new ZKQuickKeyEdit(parent);
        QTimer::singleShot(0, parent, [parent] { parent->deleteLater(); });
        bool confirmed = true;
        // edit() runs directly with empty sets; deleting the parent from its loop returns a null
        // key instead of the current A and destroys the editor.
        const QChar key = editor->edit('A', {}, {}, &confirmed);
        QVERIFY(!confirmed);
        QVERIFY(key.isNull());
        QVERIFY(editor.isNull());
        QVERIFY(m_app->globalKeysEnabled);
    }
};

QTEST_APPLESS_MAIN(TestZKQuickKeyEdit)
#include "tst_zkquickkeyedit.moc"
