/*
 * Checks the fine-tune dialog through its child widgets, found by object name. It checks the
 * defaults and spin box limits, the correlation label's percentage text, nudge buttons that stay
 * in the offset range, the volume-to-gain mapping, one changed signal per real value change, and
 * the refine, Apply and Cancel buttons.
 */
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "zkaudiooutsamples.h"
#include "zkdialogchildren.h"
#include "zksyncmanualrefinedlg.h"

using ZKTest::child;

class TestZKSyncManualRefineDlg : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void correlationText_data();
    void correlationText();
    void nudgeButtonsKeepToRange();
    void volumeGivesPlayerGain();
    void changedOncePerSpinBoxChange();
    void autoRefineAndButtons();
};

void TestZKSyncManualRefineDlg::form()
{
    ZKSyncManualRefineDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fine Tune"));
    QCOMPARE(dialog.loopDuration(), 5.0);
    QCOMPARE(dialog.volume1(), 1.0);
    QCOMPARE(dialog.volume2(), 1.0);
    // The label keeps its placeholder until setCorrelation is called.
    QCOMPARE(child<QLabel>(&dialog, "la_coeff")->text(), QStringLiteral("TextLabel"));

    auto *duration = child<QDoubleSpinBox>(&dialog, "sb_duration");
    QCOMPARE(duration->decimals(), 1);
    QCOMPARE(duration->maximum(), 10.0);
    QCOMPARE(duration->suffix(), QStringLiteral("s"));
    auto *offset = child<QDoubleSpinBox>(&dialog, "sb_offset");
    QCOMPARE(offset->decimals(), 3);
    QCOMPARE(offset->minimum(), -100000.0);
    QCOMPARE(offset->singleStep(), 0.002);
    QCOMPARE(offset->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    auto *volume = child<QDoubleSpinBox>(&dialog, "sb_vol2");
    QCOMPARE(volume->maximum(), 2.0);
    QCOMPARE(volume->singleStep(), 0.1);
    auto *apply = child<QPushButton>(&dialog, "btn_apply");
    QVERIFY(apply->isDefault());
    QVERIFY(!apply->autoDefault());
    QVERIFY(!child<QPushButton>(&dialog, "btn_cancel")->autoDefault());

    // Setting a coefficient before showing makes the grab show real text; the image is saved only
    // when KELVANE_GRAB_DIR names a folder.
    dialog.setCorrelation(0.873);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty())
        dialog.grab().save(folder + QStringLiteral("/syncmanualrefinedlg.png"));
}

// The percentage is truncated toward zero: 0.456 gives 45%, not 46%, and -0.005 gives 0% with no
// minus sign.
void TestZKSyncManualRefineDlg::correlationText_data()
{
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.456") << 0.456 << QStringLiteral("45%");
    QTest::newRow("-0.129") << -0.129 << QStringLiteral("-12%");
    QTest::newRow("1") << 1.0 << QStringLiteral("100%");
    QTest::newRow("-0.005") << -0.005 << QStringLiteral("0%");
    // A very negative coefficient is still multiplied by 100 and printed whole: -2147483648 × 100
    // = -214748364800.
    QTest::newRow("window outside a track") << -2147483648.0 << QStringLiteral("-214748364800%");
}

void TestZKSyncManualRefineDlg::correlationText()
{
    QFETCH(double, coefficient);
    QFETCH(QString, text);
    ZKSyncManualRefineDlg dialog;
    dialog.setCorrelation(coefficient);
    QCOMPARE(child<QLabel>(&dialog, "la_coeff")->text(), text);
}

// The range is -1.2 to 0.7 and a nudge moves 0.05. From -1.17, left would reach -1.22 and is
// clamped to -1.2; from 0.68, right would reach 0.73 and is clamped to 0.7.
void TestZKSyncManualRefineDlg::nudgeButtonsKeepToRange()
{
    ZKSyncManualRefineDlg dialog;
    dialog.setOffsetRange(-1.2, 0.7);
    dialog.setOffset(-1.17);
    QSignalSpy changed(&dialog, &ZKSyncManualRefineDlg::changed);
    auto *left = child<QPushButton>(&dialog, "btn_left");
    auto *right = child<QPushButton>(&dialog, "btn_right");
    left->click();
    QCOMPARE(dialog.offset(), -1.2);
    left->click(); // at the lower end: stays at the minimum
    QCOMPARE(dialog.offset(), -1.2);
    // Only the first left click changed the offset, so the click at the minimum emitted nothing.
    QCOMPARE(changed.size(), 1);
    right->click();
    // Compared with a tolerance because -1.2 + 0.05 is not exact in binary.
    QVERIFY(std::abs(dialog.offset() - -1.15) < 1e-9);
    dialog.setOffset(0.68);
    right->click();
    QCOMPARE(dialog.offset(), 0.7);
}

void TestZKSyncManualRefineDlg::volumeGivesPlayerGain()
{
    ZKSyncManualRefineDlg dialog;
    child<QDoubleSpinBox>(&dialog, "sb_vol1")->setValue(1.5);
    QCOMPARE(dialog.volume1(), 1.5);
    // The dialog reports the spin box value; the player gain comes from volumeToGain, which maps
    // 1.5 to about 1.369.
    QVERIFY(std::abs(volumeToGain(dialog.volume1()) - 1.369) < 0.001);
}

void TestZKSyncManualRefineDlg::changedOncePerSpinBoxChange()
{
    ZKSyncManualRefineDlg dialog;
    QSignalSpy changed(&dialog, &ZKSyncManualRefineDlg::changed);
    int expected = 0;
    // For each box: a new value emits once, setting the same value emits nothing, and one step
    // emits once more.
    for (const char *name : {"sb_duration", "sb_vol1", "sb_vol2", "sb_offset"}) {
        auto *box = child<QDoubleSpinBox>(&dialog, name);
        box->setValue(box->minimum() + 0.5);
        QCOMPARE(changed.size(), ++expected);
        box->setValue(box->value()); // no change, no signal
        QCOMPARE(changed.size(), expected);
        box->stepUp();
        QCOMPARE(changed.size(), ++expected);
    }
    // setOffset from code also emits changed, like a user edit.
    dialog.setOffset(3.25);
    QCOMPARE(changed.size(), ++expected);
}

void TestZKSyncManualRefineDlg::autoRefineAndButtons()
{
    ZKSyncManualRefineDlg dialog;
    QSignalSpy refine(&dialog, &ZKSyncManualRefineDlg::autoRefineRequested);
    QSignalSpy changed(&dialog, &ZKSyncManualRefineDlg::changed);
    // The refine button only asks for a refinement; it changes no value, so changed stays silent.
    child<QPushButton>(&dialog, "btn_refine")->click();
    QCOMPARE(refine.size(), 1);
    QCOMPARE(changed.size(), 0);

    // A zero-delay timer runs the click once exec's event loop has started, which lets exec return
    // the dialog's result.
    QTimer::singleShot(0, &dialog, [&dialog]() { child<QPushButton>(&dialog, "btn_apply")->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QTimer::singleShot(0, &dialog, [&dialog]() { child<QPushButton>(&dialog, "btn_cancel")->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(TestZKSyncManualRefineDlg)
#include "tst_zksyncmanualrefinedlg.moc"
