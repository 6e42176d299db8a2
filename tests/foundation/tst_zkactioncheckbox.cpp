/*
 * Tests ZKActionCheckBox, a check box bound to a checkable QAction through setAction. The checked
 * state is expected to pass between box and action in both directions with one toggled signal on
 * each side. Binding takes the action's state silently, and text, tooltip, enabled state and size
 * hints follow the action, with the text elided to the box's width.
 */
#include "zkactioncheckbox.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

class TestZKActionCheckBox : public QObject
{
    Q_OBJECT

private slots:
    void checkStatesFollowEachOtherOnce();
    void bindingTakesStateWithoutSignals();
    void textIsElidedToWidth();
    void tooltipAndEnabled();
    void sizeHints();
};

void TestZKActionCheckBox::checkStatesFollowEachOtherOnce()
{
    QAction action(QStringLiteral("Enable Transcribing"));
    action.setCheckable(true);
    ZKActionCheckBox box;
    box.setAction(&action);
    // Each change must emit exactly one toggled on each side; a count of 2 after one change would
    // mean the sync echoed back.
    QSignalSpy actionToggled(&action, &QAction::toggled);
    QSignalSpy boxToggled(&box, &QCheckBox::toggled);

    box.setChecked(true);
    QVERIFY(action.isChecked());
    QCOMPARE(actionToggled.count(), 1);
    QCOMPARE(boxToggled.count(), 1);

    action.setChecked(false);
    QVERIFY(!box.isChecked());
    QCOMPARE(actionToggled.count(), 2);
    QCOMPARE(boxToggled.count(), 2);

    // Clicking the centre toggles the box, and both sides must agree afterwards.
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    QCOMPARE(action.isChecked(), box.isChecked());
}

void TestZKActionCheckBox::bindingTakesStateWithoutSignals()
{
    QAction action(QStringLiteral("Labels"));
    action.setCheckable(true);
    action.setChecked(true);
    ZKActionCheckBox box;
    QSignalSpy boxToggled(&box, &QCheckBox::toggled);
    box.setAction(&action);
    QVERIFY(box.isChecked());
    // Binding copies the action's checked state without any toggled signal from the box.
    QCOMPARE(boxToggled.count(), 0);
    QCOMPARE(box.action(), &action);
}

void TestZKActionCheckBox::textIsElidedToWidth()
{
    const QString title = QStringLiteral("Show Transcripts On Video While Playing Every Utterance");
    QAction action(title);
    action.setCheckable(true);
    ZKActionCheckBox box;
    box.setAction(&action);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.resize(90, 20);
    QTRY_VERIFY(box.text().endsWith(QChar(0x2026)));
    // At 90 pixels the text ends in an ellipsis and fits within 60 pixels; QTRY waits for the
    // resize to be handled.
    QVERIFY(box.fontMetrics().horizontalAdvance(box.text()) <= 60);
    box.resize(box.fontMetrics().horizontalAdvance(title) + 40, 20);
    QTRY_COMPARE(box.text(), title);
    box.setAction(&action, QStringLiteral("Show"));
    // The custom text shows after the next resize, so the width is nudged by one pixel; the
    // tooltip keeps the action title.
    box.resize(box.width() + 1, 20);
    QTRY_COMPARE(box.text(), QStringLiteral("Show"));
    QCOMPARE(box.toolTip(), title);
}

void TestZKActionCheckBox::tooltipAndEnabled()
{
    QAction action(QStringLiteral("Enable Looping"));
    action.setCheckable(true);
    ZKActionCheckBox box;
    box.setAction(&action);
    QCOMPARE(box.toolTip(), QStringLiteral("Enable Looping"));
    action.setShortcut(QKeySequence(QStringLiteral("CTRL+SHIFT+L")));
    QCOMPARE(box.toolTip(), QStringLiteral("Enable Looping (Ctrl+Shift+L)"));
    action.setEnabled(false);
    QVERIFY(!box.isEnabled());
    action.setEnabled(true);
    QVERIFY(box.isEnabled());
}

void TestZKActionCheckBox::sizeHints()
{
    ZKActionCheckBox unbound;
    QCheckBox plain;
    // Unbound, the box sizes like a plain QCheckBox. Bound, it asks for the text width plus 30 by
    // 20 and allows shrinking to width 0.
    QCOMPARE(unbound.sizeHint(), plain.sizeHint());
    QAction action(QStringLiteral("Loop"));
    ZKActionCheckBox box;
    box.setAction(&action);
    QCOMPARE(box.sizeHint(), QSize(box.fontMetrics().horizontalAdvance(QStringLiteral("Loop")) + 30, 20));
    QCOMPARE(box.minimumSizeHint().width(), 0);
}

QTEST_MAIN(TestZKActionCheckBox)
#include "tst_zkactioncheckbox.moc"
