/*
 * Tests ZKTLSegmentDialog, which edits a Segment's start, end and notes through two spin boxes and
 * a text edit. setSegment copies the segment into the widgets, and the Ok button follows
 * isInputValid, which requires start strictly below end. applyToSegment writes start, end and
 * description back, each as its own change. Tests reach the widgets by object name, drive them
 * directly or through ZKModalAnswer inside exec, and spy on Segment::changed to confirm that
 * loading writes nothing. Further cases cover read-only mode, an open end and times finer than the
 * boxes display.
 */
#include <QtTest>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmessagebox.h"
#include "zkmodalanswer.h"
#include "zksegment.h"
#include "zktlsegmentdialog.h"

using ZKProject::Segment;

namespace {

using ZKTest::child;
using ZKTest::okButton;

// These shorthands return the two spin boxes, looked up by object name on every call.
QDoubleSpinBox *startBox(QWidget *dialog)
{
    return child<QDoubleSpinBox>(dialog, "sb_start");
}

QDoubleSpinBox *endBox(QWidget *dialog)
{
    return child<QDoubleSpinBox>(dialog, "sb_end");
}

// Sets the starting fields, passing false as every setter's second argument.
void fillSegment(Segment *segment, double start, double end, const QString &description)
{
    segment->setStart(start, false);
    segment->setEnd(end, false);
    segment->setDescription(description, false);
}

} // namespace

class TestZKTLSegmentDialog : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKTLSegmentDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKTLSegmentDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Segment"));
        QCOMPARE(dialog.size(), QSize(501, 222));

        auto *grid = dialog.findChild<QGridLayout *>();
        QVERIFY(grid);
        const QList<QPair<const char *, QString>> labels{{"label", "Start:"}, {"label_2", "End:"},
                                                         {"label_3", "Description Notes:"}};
        for (int row = 0; row < labels.size(); ++row) {
            auto *label = child<QLabel>(&dialog, labels.at(row).first);
            QCOMPARE(label->text(), labels.at(row).second);
            QCOMPARE(grid->itemAtPosition(row, 0)->widget(), label);
            // Only the Start and End captions are checked for right alignment.
            if (row < 2)
                QVERIFY(label->alignment() & Qt::AlignRight);
        }
        QCOMPARE(grid->itemAtPosition(0, 1)->widget(), startBox(&dialog));
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), endBox(&dialog));
        QCOMPARE(grid->itemAtPosition(2, 1)->widget(), child<QPlainTextEdit>(&dialog, "pt_desc"));
        // Both boxes run from 0 to 1,000,000 with three decimals and a step of 1.
        for (QDoubleSpinBox *box : {startBox(&dialog), endBox(&dialog)}) {
            QCOMPARE(box->maximumWidth(), 120);
            QCOMPARE(box->minimum(), 0.0);
            QCOMPARE(box->maximum(), 1000000.0);
            QCOMPARE(box->decimals(), 3);
            QCOMPARE(box->singleStep(), 1.0);
        }

        // The outer layout is a vertical box of three items; the middle item is a vertically
        // expanding spacer with a size hint of 20 by 53.
        auto *outer = qobject_cast<QVBoxLayout *>(dialog.layout());
        QVERIFY(outer);
        QCOMPARE(outer->count(), 3);
        QSpacerItem *spacer = outer->itemAt(1)->spacerItem();
        QVERIFY(spacer);
        QCOMPARE(spacer->sizeHint(), QSize(20, 53));
        QVERIFY(spacer->expandingDirections() & Qt::Vertical);

        auto *box = child<QDialogButtonBox>(&dialog, "buttonBox");
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(okButton(&dialog)->text(), standardButtonText(QMessageBox::Ok));
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), standardButtonText(QMessageBox::Cancel));
    }

    void setSegmentFillsFields()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 12.5, 20.25, "a note");
        // The spy starts after filling, so only setSegment's effect is counted, and none is
        // expected.
        QSignalSpy changed(&segment, &Segment::changed);
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        QCOMPARE(startBox(&dialog)->value(), 12.5);
        QCOMPARE(endBox(&dialog)->value(), 20.25);
        QCOMPARE(child<QPlainTextEdit>(&dialog, "pt_desc")->toPlainText(), QStringLiteral("a note"));
        QVERIFY(okButton(&dialog)->isEnabled());
        QCOMPARE(changed.count(), 0);

        // A null segment leaves the fields alone.
        dialog.setSegment(nullptr);
        QCOMPARE(startBox(&dialog)->value(), 12.5);
    }

    void validation_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("valid");
        // A valid segment has start strictly below end; equal times, including both zero, disable
        // Ok.
        QTest::newRow("start below end") << 1.0 << 2.0 << true;
        QTest::newRow("from zero") << 0.0 << 0.01 << true;
        QTest::newRow("start equals end") << 3.0 << 3.0 << false;
        QTest::newRow("start above end") << 5.0 << 4.0 << false;
        QTest::newRow("both zero") << 0.0 << 0.0 << false;
        // The box minimum of 0 turns -2 into 0, which is still below 1.
        QTest::newRow("negative start is clamped to zero") << -2.0 << 1.0 << true;
    }
    void validation()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, valid);
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 100.0, 200.0, QString());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        QVERIFY(okButton(&dialog)->isEnabled());
        // Every row sets the end before the start, and the expected button state shows that each
        // value change re-evaluates Ok.
        endBox(&dialog)->setValue(end);
        startBox(&dialog)->setValue(start);
        QCOMPARE(dialog.isInputValid(), valid);
        QCOMPARE(okButton(&dialog)->isEnabled(), valid);
    }

    void invalidSegmentDisablesOk_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("start equals end") << 7.0;
        // The spin boxes already hold these values: no change signal fires.
        QTest::newRow("both zero") << 0.0;
    }
    void invalidSegmentDisablesOk()
    {
        QFETCH(double, time);
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, time, time, QString());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // When both times are zero the boxes emit nothing, so a disabled Ok shows that setSegment
        // checks validity itself.
        QVERIFY(!okButton(&dialog)->isEnabled());
    }

    // Times closer than the boxes show are still a valid segment.
    void closeUntouchedTimesKeepOk()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 1.0001, 1.0004, QString());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // Both times display as 1.000 with three decimals, so judged by the box values alone the
        // segment would look empty.
        QCOMPARE(startBox(&dialog)->value(), endBox(&dialog)->value());
        QVERIFY(okButton(&dialog)->isEnabled());
        dialog.applyToSegment(&segment);
        // Exact comparison shows that untouched boxes leave the stored times unrounded when
        // applied.
        QVERIFY(segment.start() == 1.0001);
        QVERIFY(segment.end() == 1.0004);
    }

    // Times to the millisecond, up to the boxes' maximum, fit their boxes.
    void timesFitTheirBoxes_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("milliseconds") << 15.925 << 20.446;
        QTest::newRow("open end") << 30.0 << Segment::openEnd;
        // 999999.999 lies just below the boxes' maximum, which gives the widest text they show.
        QTest::newRow("largest") << 999999.998 << 999999.999;
    }
    void timesFitTheirBoxes()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, start, end, QString());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // The check needs real geometry, so the dialog is shown and awaited; the grab saves an
        // image named after the data row.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("segment-dialog-") + QTest::currentDataTag());
        for (QDoubleSpinBox *box : {startBox(&dialog), endBox(&dialog)}) {
            auto *edit = box->findChild<QLineEdit *>();
            QVERIFY(edit);
            // The rendered text must be narrower than the line edit's contents rect, or digits
            // would be cut off.
            const int textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
            QVERIFY2(textWidth < edit->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                    .arg(edit->text())
                                    .arg(textWidth)
                                    .arg(edit->contentsRect().width())));
        }
    }

    void typedValuesDriveOk()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 1.0, 5.0, QString());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        QDoubleSpinBox *start = startBox(&dialog);
        // Typing 6 over the selected text and pressing Tab commits 6.0 as the start, which is past
        // the end of 5, so Ok turns off.
        start->selectAll();
        QTest::keyClicks(start, "6");
        QTest::keyClick(start, Qt::Key_Tab);
        QCOMPARE(start->value(), 6.0);
        QVERIFY(!okButton(&dialog)->isEnabled());
    }

    void openSegmentEndClamped()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 30.0, Segment::openEnd, "recording");
        QVERIFY(!segment.isClosed());
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // The open end is shown clamped to the boxes' maximum; applying stores that clamped value,
        // which makes the segment closed.
        QCOMPARE(endBox(&dialog)->value(), 1000000.0);
        QVERIFY(okButton(&dialog)->isEnabled());
        dialog.applyToSegment(&segment);
        QCOMPARE(segment.end(), 1000000.0);
        QVERIFY(segment.isClosed());
    }

    void applyWritesInOrder()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 1.0, 2.0, "old");
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        endBox(&dialog)->setValue(9.5);
        startBox(&dialog)->setValue(4.25);
        child<QPlainTextEdit>(&dialog, "pt_desc")->setPlainText("new");

        QStringList seen;
        connect(&segment, &Segment::changed, this, [&] {
            seen << QStringLiteral("%1|%2|%3").arg(segment.start()).arg(segment.end()).arg(segment.description());
        });
        dialog.applyToSegment(&segment);
        // QString::arg on a double drops trailing zeros, so 2.0 prints as 2; the three entries
        // show start, end and description written in that order.
        QCOMPARE(seen, (QStringList{"4.25|2|old", "4.25|9.5|old", "4.25|9.5|new"}));
    }

    void readOnly()
    {
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 1.0, 2.0, "fixed");
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // Read-only mode covers both boxes and the notes, while Ok stays enabled.
        dialog.setReadOnly(true);
        QVERIFY(startBox(&dialog)->isReadOnly());
        QVERIFY(endBox(&dialog)->isReadOnly());
        QVERIFY(child<QPlainTextEdit>(&dialog, "pt_desc")->isReadOnly());
        QVERIFY(okButton(&dialog)->isEnabled());

        // Typing changes nothing, and Ok still closes the dialog.
        QSignalSpy changed(&segment, &Segment::changed);
        ZKModalAnswer answer([](QWidget *modal) {
            auto *start = modal->findChild<QDoubleSpinBox *>("sb_start");
            start->selectAll();
            QTest::keyClicks(start, "0.5");
            QTest::keyClicks(modal->findChild<QPlainTextEdit *>("pt_desc"), "typed");
            modal->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Ok still accepts, and the fields keep their loaded values despite the typing.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(startBox(&dialog)->value(), 1.0);
        QCOMPARE(child<QPlainTextEdit>(&dialog, "pt_desc")->toPlainText(), QStringLiteral("fixed"));
        QCOMPARE(changed.count(), 0);

        // Turning read-only off makes the fields editable again.
        dialog.setReadOnly(false);
        QVERIFY(!startBox(&dialog)->isReadOnly());
        QVERIFY(!child<QPlainTextEdit>(&dialog, "pt_desc")->isReadOnly());
    }

    void execAcceptedAndRejected_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void execAcceptedAndRejected()
    {
        QFETCH(bool, accept);
        Segment segment(nullptr, ZKProject::Id("lbl"));
        fillSegment(&segment, 1.0, 2.0, "old");
        ZKTLSegmentDialog dialog;
        dialog.setSegment(&segment);
        // Inside the modal loop the end is raised to 8 before the start moves to 3, and then Ok or
        // Cancel ends exec.
        ZKModalAnswer answer([accept](QWidget *modal) {
            modal->findChild<QDoubleSpinBox *>("sb_end")->setValue(8.0);
            modal->findChild<QDoubleSpinBox *>("sb_start")->setValue(3.0);
            modal->findChild<QDialogButtonBox *>("buttonBox")
                ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        const int result = dialog.exec();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Edit Segment"));
        QCOMPARE(result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Only an accepted dialog is applied; Cancel leaves 1 and 2 in place.
        if (result == QDialog::Accepted)
            dialog.applyToSegment(&segment);
        QCOMPARE(segment.start(), accept ? 3.0 : 1.0);
        QCOMPARE(segment.end(), accept ? 8.0 : 2.0);
    }
};

QTEST_MAIN(TestZKTLSegmentDialog)
#include "tst_zktlsegmentdialog.moc"
