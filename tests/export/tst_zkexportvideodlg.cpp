/*
 * Exercises the video export dialog: the fixed texts and file-input settings of its form, OK
 * tracking whether an output file name is set, and each modal showing rebuilding the label choices
 * to one checked "Complete video" button. The runOnce helper queues a zero-delay timer and then
 * enters the modal loop through execForLabels. The timer's callback therefore runs inside that
 * loop. It records what is shown, runs the caller's extra step, and then accepts or rejects, which
 * ends the loop.
 */
#include <QtTest>

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "pwfileinput.h"
#include "zkdialogchildren.h"
#include "zkexportvideodlg.h"
#include "zkgrab.h"
#include "zktestutils.h"

using ZKTest::child;

class TestZKExportVideoDlg : public QObject
{
    Q_OBJECT

    // What the dialog shows while it runs, then how it is left.
    struct Showing
    {
        QStringList choices;
        bool completeChecked = false;
        bool okEnabled = false;
    };

    // The timer must be queued before execForLabels, because that call blocks until the dialog
    // closes. If the callback neither clicked OK nor rejected, the test would hang. Capturing seen
    // by reference works because the callback finishes before execForLabels returns. The
    // whileShown step may be empty, and result receives execForLabels's return value.
    Showing runOnce(ZKExportVideoDlg &dialog, const std::function<void()> &whileShown, bool accept, bool *result)
    {
        Showing seen;
        QTimer::singleShot(0, &dialog, [&]() {
            const QList<QRadioButton *> buttons = dialog.findChildren<QRadioButton *>();
            for (QRadioButton *button : buttons) {
                seen.choices << button->text();
                // This is true when any radio button is checked, not necessarily "Complete video".
                // The tests pair it with a one-entry choice list to make it mean that.
                seen.completeChecked = seen.completeChecked || button->isChecked();
            }
            if (whileShown)
                whileShown();
            // This is read after whileShown, so a file name set during the showing counts.
            seen.okEnabled = ZKTest::okButton(&dialog)->isEnabled();
            if (accept)
                ZKTest::okButton(&dialog)->click();
            else
                dialog.reject();
        });
        *result = dialog.execForLabels(this, 12.5);
        return seen;
    }

private slots:
    void form()
    {
        ZKExportVideoDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("Export Video"));
        QCOMPARE(child<QGroupBox>(&dialog, "groupBox")->title(), QString("Labels"));
        QCOMPARE(child<QLabel>(&dialog, "label")->text(), QString("Duration:"));
        QCOMPARE(child<QLabel>(&dialog, "la_duration")->text(), QString("TextLabel"));
        QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), QString("Output filename:"));
        auto *output = child<PWFileInput>(&dialog, "mw_output");
        QCOMPARE(output->mode, int(PWFileInput::SaveMode));
        QCOMPARE(output->filter, QString("MP4 video (*.mp4);;All files (*.*)"));
    }

    // OK only with a file name, disabled again when the name is cleared.
    void okNeedsAFileName()
    {
        ZKExportVideoDlg dialog;
        auto *output = child<PWFileInput>(&dialog, "mw_output");
        // Outside any showing, setting and clearing the name already toggles OK; no modal loop is
        // needed.
        QVERIFY(!ZKTest::okButton(&dialog)->isEnabled());
        output->setFilename("/tmp/video.mp4");
        QVERIFY(ZKTest::okButton(&dialog)->isEnabled());
        output->setFilename(QString());
        QVERIFY(!ZKTest::okButton(&dialog)->isEnabled());

        bool accepted = false;
        const Showing seen = runOnce(
            dialog, [&]() { output->setFilename("/tmp/out.mp4"); }, true, &accepted);
        QVERIFY(seen.okEnabled);
        QVERIFY(accepted);
        // After acceptance, outputFile reports the name entered while the dialog was shown.
        QCOMPARE(dialog.outputFile(), QString("/tmp/out.mp4"));
    }

    // Each showing rebuilds the choices: one "Complete video", checked.
    void twoShowingsOneChoice()
    {
        ZKExportVideoDlg dialog;
        // This starts as true so that the check below proves a rejected showing writes false.
        bool accepted = true;
        const Showing first = runOnce(dialog, {}, false, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(first.choices, QStringList{"Complete video"});
        QVERIFY(first.completeChecked);
        QVERIFY(!first.okEnabled);

        const Showing second = runOnce(
            dialog,
            [&]() {
                // A long path with spaces is set so the grabbed image shows how the file input
                // lays it out.
                child<PWFileInput>(&dialog, "mw_output")->setFilename("/tmp/a very long folder name/of an export/movie.mp4");
                // Let the layouts settle before looking.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(!ZKTest::grabWidget(&dialog, "zkexportvideodlg").isNull());
            },
            false, &accepted);
        QCOMPARE(second.choices, QStringList{"Complete video"});
        QVERIFY(second.completeChecked);
        // findChildren also counts hidden children, so this proves the first showing's button was
        // not kept next to the new one.
        QCOMPARE(dialog.findChildren<QRadioButton *>().size(), 1);
    }
};

QTEST_MAIN(TestZKExportVideoDlg)
#include "tst_zkexportvideodlg.moc"
