// Loop window of the transcription panel.

#include "tst_zktranscriptioncontrol_fixture.h"

#include "zkspinbox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

using namespace ZKProject;

namespace {

// Transcribing on with looping off, the loop length set in the panel.
void prepareLoop(TranscriptFixture &f, double mediaSeconds, int loopSeconds)
{
    f.state()->setMediaDuration(mediaSeconds, false);
    f.setTranscribing(true);
    f.action(ZKActions::EnableLooping)->setChecked(false);
    f.child<ZKSpinBox>("sb_loopDuration")->setValue(loopSeconds);
}

} // namespace

// The rows show the start as the position clamped to the range 0 to media minus length: 100 with
// 103 s of media and a 6 s loop gives 103 − 6 = 97; 50 stays 50; 4 s of media gives 4 − 6 < 0, so
// 0; a duration of 0, not yet known, also gives 0.
void TestZKTranscriptionControl::loopStartsAtThePosition_data()
{
    QTest::addColumn<double>("media");
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("start");

    QTest::newRow("moved back to end with the media") << 103.0 << 100.0 << 6 << 97.0;
    QTest::newRow("at the position") << 103.0 << 50.0 << 6 << 50.0;
    QTest::newRow("media shorter than the loop") << 4.0 << 2.0 << 6 << 0.0;
    QTest::newRow("duration not known yet") << 0.0 << 5.0 << 6 << 0.0;
}

void TestZKTranscriptionControl::loopStartsAtThePosition()
{
    QFETCH(double, media);
    QFETCH(double, position);
    QFETCH(int, length);
    QFETCH(double, start);
    TranscriptFixture f;
    QVERIFY(f.show());
    prepareLoop(f, media, length);
    // The position is set before the checkbox, since the loop start is taken at the moment looping
    // is switched on.
    f.state()->setCurrentPos(position, false);
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(true);
    QVERIFY(f.state()->isLoopEnabled());
    QCOMPARE(f.state()->loopStart(), start);
    QCOMPARE(f.state()->loopLength(), double(length));
    // The advance controls are only enabled while looping is on; the second half checks they are
    // withdrawn again.
    QVERIFY(f.child<ZKSpinBox>("sb_loopAdvance")->isEnabled());
    QVERIFY(f.action(ZKActions::AdvanceLoopForward)->isEnabled());
    QVERIFY(f.child<QToolButton>("btn_loopFwd")->isEnabled());

    f.child<QCheckBox>("chb_loopEnabled")->setChecked(false);
    QVERIFY(!f.state()->isLoopEnabled());
    QVERIFY(!f.child<ZKSpinBox>("sb_loopAdvance")->isEnabled());
    QVERIFY(!f.action(ZKActions::AdvanceLoopForward)->isEnabled());
}

void TestZKTranscriptionControl::loopAdvance()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    prepareLoop(f, 103, 6);
    // sb_loopAdvance is left untouched here; the steps below show it moves the start by 2 s: 95 to
    // 97.
    f.state()->setCurrentPos(95, false);
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(true);
    QCOMPARE(f.state()->loopStart(), 95.0);
    f.control->advanceLoopForward();
    QCOMPARE(f.state()->loopStart(), 97.0);
    // 97 + 2 would pass the cap 103 − 6 = 97, so the start stays at 97.
    f.control->advanceLoopForward();
    QCOMPARE(f.state()->loopStart(), 97.0);

    f.state()->setLoopStart(1);
    // 1 − 2 would be −1, clamped to 0; forward then gives 0 + 2 = 2.
    f.control->advanceLoopBackward();
    QCOMPARE(f.state()->loopStart(), 0.0);
    f.control->advanceLoopForward();
    QCOMPARE(f.state()->loopStart(), 2.0);

    // The buttons, through their actions.
    f.child<ZKSpinBox>("sb_loopAdvance")->setValue(5);
    QTest::mouseClick(f.child<QToolButton>("btn_loopFwd"), Qt::LeftButton);
    QCOMPARE(f.state()->loopStart(), 7.0);
    QTest::mouseClick(f.child<QToolButton>("btn_loopBack"), Qt::LeftButton);
    QCOMPARE(f.state()->loopStart(), 2.0);

    // Media shorter than the loop: forward never goes below 0.
    f.state()->setMediaDuration(4);
    // With 4 s of media the cap 4 − 6 is negative, and the start ends at 0.
    f.control->advanceLoopForward();
    QCOMPARE(f.state()->loopStart(), 0.0);

    // Without looping the buttons do nothing.
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(false);
    // setLoopStart still acts with looping off; only the advance methods are ignored.
    f.state()->setLoopStart(10);
    f.control->advanceLoopForward();
    f.control->advanceLoopBackward();
    QCOMPARE(f.state()->loopStart(), 10.0);
}

// Changing the duration while looping keeps the start where looping was switched on (50), not the
// later position 60.
void TestZKTranscriptionControl::loopDurationKeepsTheStart()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    prepareLoop(f, 103, 6);
    f.state()->setCurrentPos(50, false);
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(true);
    f.state()->setCurrentPos(60, false);
    f.child<ZKSpinBox>("sb_loopDuration")->setValue(10);
    QCOMPARE(f.state()->loopStart(), 50.0);
    QCOMPARE(f.state()->loopLength(), 10.0);

    // A loop set in the state (a loaded project) shows in the panel without
    // the panel's old duration being written back.
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(false);
    // The length is set in the state before looping is enabled there, and the panel's checkbox and
    // spin box follow the state.
    f.state()->setLoopLength(12, false);
    f.state()->setLoopEnabled(true, false);
    f.state()->setLoopStart(20);
    QVERIFY(f.child<QCheckBox>("chb_loopEnabled")->isChecked());
    QCOMPARE(f.child<ZKSpinBox>("sb_loopDuration")->value(), 12);
    QCOMPARE(f.state()->loopLength(), 12.0);
    QCOMPARE(f.state()->loopStart(), 20.0);
}

// The checkbox keeps the user's choice across transcribing toggles, while switching transcribing
// off unchecks it and turns looping off in the state.
void TestZKTranscriptionControl::loopComesBackWithTranscribing()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    f.state()->setMediaDuration(100, false);
    auto *loop = f.child<QCheckBox>("chb_loopEnabled");
    // Before transcribing starts, looping cannot be switched on, even though the fixture enabled
    // every action.
    QVERIFY(!f.action(ZKActions::EnableLooping)->isEnabled());

    // The first time after a new project checks it.
    f.setTranscribing(true);
    QVERIFY(f.action(ZKActions::EnableLooping)->isEnabled());
    QVERIFY(loop->isChecked());
    QVERIFY(f.state()->isLoopEnabled());

    // Off and on again: as the user left it.
    loop->setChecked(false);
    f.setTranscribing(false);
    QVERIFY(!loop->isChecked());
    QVERIFY(!f.action(ZKActions::EnableLooping)->isEnabled());
    f.setTranscribing(true);
    QVERIFY(!loop->isChecked());
    QVERIFY(!f.state()->isLoopEnabled());

    loop->setChecked(true);
    f.setTranscribing(false);
    QVERIFY(!loop->isChecked());
    QVERIFY(!f.state()->isLoopEnabled());
    f.setTranscribing(true);
    QVERIFY(loop->isChecked());
    QVERIFY(f.state()->isLoopEnabled());

    // A new project: transcribing off, and the next time looping comes on.
    loop->setChecked(false);
    // resetTranscribing stands for a new project: it unchecks transcribing and the loop, and the
    // next start of transcribing checks looping once more.
    f.control->resetTranscribing();
    QVERIFY(!f.action(ZKActions::EnableTranscribing)->isChecked());
    QVERIFY(!loop->isChecked());
    f.setTranscribing(true);
    QVERIFY(loop->isChecked());
}

// While export playback is active the loop controls are disabled, but looping stays enabled in the
// state; everything comes back when it ends.
void TestZKTranscriptionControl::loopDuringPreview()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    prepareLoop(f, 100, 6);
    f.child<QCheckBox>("chb_loopEnabled")->setChecked(true);
    QVERIFY(f.state()->isLoopEnabled());

    f.state()->setExportPlaybackActive(true);
    QVERIFY(!f.action(ZKActions::EnableLooping)->isEnabled());
    // The labels are included, so each name is fetched as a QWidget and one loop covers spin
    // boxes, labels and buttons.
    for (const char *name : {"sb_loopAdvance", "sb_loopDuration", "la_advance", "la_duration", "btn_loopFwd",
                             "btn_loopBack"})
        QVERIFY2(!f.child<QWidget>(name)->isEnabled(), name);
    QVERIFY(f.state()->isLoopEnabled());

    f.state()->setExportPlaybackActive(false);
    QVERIFY(f.action(ZKActions::EnableLooping)->isEnabled());
    QVERIFY(f.child<QCheckBox>("chb_loopEnabled")->isChecked());
    for (const char *name : {"sb_loopAdvance", "sb_loopDuration", "la_advance", "la_duration", "btn_loopFwd",
                             "btn_loopBack"})
        QVERIFY2(f.child<QWidget>(name)->isEnabled(), name);
}

void TestZKTranscriptionControl::finishAfterTheLoopWrapped_data()
{
    QTest::addColumn<double>("media");
    QTest::addColumn<double>("loopAt"); // negative: looping off
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("finish");
    QTest::addColumn<double>("expectedStart");
    QTest::addColumn<double>("expectedEnd");

    // The loop is 6 s long and starts where it was switched on.
    QTest::newRow("finished after the wrap") << 60.0 << 34.04 << 37.33 << 36.04 << 37.33 << 40.04;
    // Loop 0 to 6: Start at 5.813 and Finish at 1.0 after the wrap give an end of 6.0.
    QTest::newRow("started just before the wrap of a loop from 0") << 60.0 << 0.0 << 5.813 << 1.0 << 5.813 << 6.0;
    QTest::newRow("finished before the wrap") << 60.0 << 34.04 << 37.33 << 39.5 << 37.33 << 39.5;
    // Loop switched on at 96 with 100 s of media starts at 100 − 6 = 94, so it runs 94 to 100;
    // Start 98 and Finish 95 give an end of 100.
    QTest::newRow("loop ending with the media") << 100.0 << 96.0 << 98.0 << 95.0 << 98.0 << 100.0;
    // Without a loop the two times are swapped: 36.04 to 37.33.
    QTest::newRow("no loop: a finish before the start turns round")
        << 60.0 << -1.0 << 37.33 << 36.04 << 36.04 << 37.33;
    // Start at 41 lies past the loop end 40.04, so a finish at 36 is not a wrap and the times are
    // swapped: 36 to 41.
    QTest::newRow("started after the loop: turns round") << 60.0 << 34.04 << 41.0 << 36.0 << 36.0 << 41.0;
}

// Start and Finish pressed in the panel at the positions the player gave.
void TestZKTranscriptionControl::finishAfterTheLoopWrapped()
{
    QFETCH(double, media);
    QFETCH(double, loopAt);
    QFETCH(double, start);
    QFETCH(double, finish);
    QFETCH(double, expectedStart);
    QFETCH(double, expectedEnd);
    TranscriptFixture f;
    QVERIFY(f.show());
    prepareLoop(f, media, 6);
    // A negative loopAt leaves looping off as prepareLoop set it; otherwise the checkbox is
    // clicked, the user's path.
    if (loopAt >= 0.0) {
        f.state()->setCurrentPos(loopAt, false);
        QTest::mouseClick(f.child<QCheckBox>("chb_loopEnabled"), Qt::LeftButton);
        QVERIFY(f.state()->isLoopEnabled());
    }

    // complete is false for Start, which leaves one open utterance, and true for Finish; qWaitFor
    // returns false after 10 s, failing the QVERIFY.
    auto press = [&](const char *button, double position, int complete) {
        f.state()->setCurrentPos(position);
        // A second press within a tenth of a second is ignored: pressed again until taken.
        return QTest::qWaitFor(
            [&] {
                QTest::mouseClick(f.child<QPushButton>(button), Qt::LeftButton);
                return f.mine->utterances().size() == 1 && f.mine->allUtterancesComplete() == bool(complete);
            },
            10000);
    };
    QVERIFY(press("btn_start", start, false));
    // Start leaves an editor open in the view, and the keys go to whichever widget has focus, so
    // the test waits for both.
    QTRY_VERIFY(QApplication::focusWidget() && f.view()->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    QVERIFY(press("btn_end", finish, true));

    const Utterance *utterance = f.mine->utterances().first();
    QCOMPARE(utterance->start(), expectedStart);
    QCOMPARE(utterance->end(), expectedEnd);
    QCOMPARE(utterance->speaker(), QStringLiteral("Ann"));
    // After Finish, StartNewUtterance is enabled again for the next utterance.
    QVERIFY(f.action(ZKActions::StartNewUtterance)->isEnabled());
}
