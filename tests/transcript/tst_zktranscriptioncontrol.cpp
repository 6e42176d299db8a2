// The panel and the transcribing workflow; loop, context menu and exports are
// in the helper sources of this test.

#include "tst_zktranscriptioncontrol_fixture.h"

#include "zkactionbutton.h"
#include "zkactioncheckbox.h"
#include "zkactiontoolbutton.h"
#include "zkappinfo.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zklayoutsettle.h"
#include "zkmodalanswer.h"
#include "zkspinbox.h"
#include "zktestutils.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace ZKProject;

namespace {

// Writes the bytes into the test's scratch directory and returns the path. If writing fails, it
// only warns, and the path is still returned, so the test fails at a later check.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Answers the file dialog with the path, the import dialog with OK and any
// notice with OK.
ZKModalAnswer::Action importAnswers(const QString &path)
{
    // A file dialog gets the path, a message box gets OK, and any other modal has its OK button
    // clicked if it has one.
    const ZKModalAnswer::Action choose = ZKModalAnswer::chooseFile(path);
    return [choose](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            choose(modal);
        else if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::Ok)->click();
        else if (QPushButton *ok = ZKTest::okButton(modal))
            ok->click();
    };
}

// Runs until the start or finish is accepted (the last one may lie less than
// 0.1 s back).
template<typename Call, typename Accepted>
bool retryUntilAccepted(Call call, Accepted accepted)
{
    // `qWaitFor` calls `call` and then polls `accepted` until it holds. It gives up after 10000 ms
    // and returns false.
    return QTest::qWaitFor([&] {
        call();
        return accepted();
    }, 10000);
}

} // namespace

void TestZKTranscriptionControl::initTestCase()
{
    // Menus open without animation, so context menus in the tests appear at once.
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
}

void TestZKTranscriptionControl::form()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    ZKTranscriptionControl *control = f.control.get();
    QCOMPARE(control->objectName(), QStringLiteral("ZKTranscriptionControl"));
    QCOMPARE(f.child<ZKActionCheckBox>("chb_enableTranscribing")->action(),
             f.action(ZKActions::EnableTranscribing));
    QCOMPARE(f.child<ZKActionCheckBox>("chb_loopEnabled")->action(), f.action(ZKActions::EnableLooping));
    QCOMPARE(f.child<ZKActionCheckBox>("chb_showOnVideo")->action(), f.action(ZKActions::ShowTranscriptsOnVideo));
    QCOMPARE(f.child<ZKActionToolButton>("btn_loopBack")->action(), f.action(ZKActions::AdvanceLoopBackward));
    QCOMPARE(f.child<ZKActionToolButton>("btn_loopFwd")->action(), f.action(ZKActions::AdvanceLoopForward));
    QCOMPARE(f.child<ZKActionButton>("btn_start")->action(), f.action(ZKActions::StartNewUtterance));
    QCOMPARE(f.child<ZKActionButton>("btn_end")->action(), f.action(ZKActions::FinishUtterance));
    QCOMPARE(f.child<ZKActionButton>("btn_import")->action(), f.action(ZKActions::ImportTranscript));
    // Both loop buttons are 26 by 20 pixels scaled by the UI factor, each side truncated to an
    // integer.
    const QSize loopButton(int(26 * uiScale()), int(20 * uiScale()));
    QCOMPARE(f.child<ZKActionToolButton>("btn_loopBack")->size(), loopButton);
    QCOMPARE(f.child<ZKActionToolButton>("btn_loopFwd")->size(), loopButton);
    QCOMPARE(f.child<QPushButton>("btn_export")->menu()->actions(),
             (QList<QAction *>{f.action(ZKActions::ExportTranscriptExcel), f.action(ZKActions::ExportTranscriptCSV)}));
    QCOMPARE(f.child<QPushButton>("btn_copy")->menu()->actions(),
             (QList<QAction *>{f.action(ZKActions::CopyToClipboardCSV), f.action(ZKActions::CopyToClipboardHTMLTable),
                               f.action(ZKActions::CopyToClipboardPlainText)}));
    QCOMPARE(f.child<QPushButton>("btn_export")->text(), QStringLiteral("Export Transcript"));
    QCOMPARE(f.child<QPushButton>("btn_start")->focusPolicy(), Qt::NoFocus);
    auto *advance = f.child<ZKSpinBox>("sb_loopAdvance");
    QCOMPARE(advance->value(), 2);
    QCOMPARE(advance->minimum(), 1);
    QCOMPARE(advance->maximum(), 50);
    QCOMPARE(advance->suffix(), QStringLiteral("s"));
    QVERIFY(f.view()->wordWrap());
    QCOMPARE(f.view()->textElideMode(), Qt::ElideNone);
    QCOMPARE(f.view()->displayMode(), 0);
    QCOMPARE(f.view()->transcriptDelegate()->maxTextWidth(), 80);
    QCOMPARE(f.model()->maxTextWidth(), 80);
    QVERIFY(f.view()->isReadOnly());

    // The panel is filled #595959 between its widgets.
    const QImage image = control->grab().toImage();
    const QRect loop = f.child<QWidget>("chb_loopEnabled")->geometry();
    const QRect label = f.child<QWidget>("la_advance")->geometry();
    // The midpoint between the loop checkbox and the advance label only falls on the panel's own
    // background if the gap between them is more than two pixels.
    QVERIFY(label.left() - loop.right() > 2);
    QCOMPARE(QColor(image.pixel((loop.right() + label.left()) / 2, loop.center().y())), QColor(0x59, 0x59, 0x59));

    // The display mode and line width reach the table.
    control->setDisplayMode(1);
    control->setMaxTextWidth(12);
    QCOMPARE(control->displayMode(), 1);
    QCOMPARE(f.view()->displayMode(), 1);
    QCOMPARE(f.model()->maxTextWidth(), 12);
}

void TestZKTranscriptionControl::startOpensTheSpeakerEditor()
{
    TranscriptFixture f;
    // Existing utterances at 2 s and 20 s place the one started at 10 s in sorted row 1. An end of
    // -1 marks it as still open.
    f.addUtterance(f.mine, QStringLiteral("u1"), 2, 4, QStringLiteral("earlier"));
    f.addUtterance(f.mine, QStringLiteral("u2"), 20, 24, QStringLiteral("later"));
    QVERIFY(f.show());
    f.setTranscribing(true);
    QVERIFY(!f.view()->isReadOnly());
    f.state()->setCurrentPos(10);
    f.control->startNewTranscript();

    const QList<Utterance *> utterances = f.sorted(f.mine);
    QCOMPARE(utterances.size(), 3);
    const Utterance *opened = utterances.at(1);
    QCOMPARE(opened->start(), 10.0);
    QCOMPARE(opened->end(), -1.0);
    const QModelIndex speaker = f.cell(1, ZKTranscriptColumnSpeaker);
    QCOMPARE(f.model()->data(speaker, ZKTranscriptModel::UtteranceIdRole).toString(), opened->id().text());
    QCOMPARE(f.view()->currentIndex(), speaker);
    QVERIFY(f.view()->isEditing());
    QCOMPARE(f.view()->editingIndex(), speaker);
    QVERIFY(qobject_cast<QComboBox *>(f.view()->transcriptDelegate()->currentEditor()));
    QVERIFY(!f.action(ZKActions::StartNewUtterance)->isEnabled());
    QVERIFY(f.action(ZKActions::FinishUtterance)->isEnabled());
}

void TestZKTranscriptionControl::transcribeEndToEnd()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    f.setTranscribing(true);
    f.state()->setCurrentPos(10);
    // The button, as the user clicks it.
    QTest::mouseClick(f.child<QPushButton>("btn_start"), Qt::LeftButton);
    QCOMPARE(f.mine->utterances().size(), 1);

    auto *combo = qobject_cast<QComboBox *>(f.view()->transcriptDelegate()->currentEditor());
    QVERIFY(combo);
    // Focus may land on the combo box or on its line edit, and either one takes the typed name.
    QTRY_VERIFY(QApplication::focusWidget() == combo->lineEdit() || QApplication::focusWidget() == combo);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    // Tab: the speaker is written and the text editor opens on the same row.
    QTRY_COMPARE(f.view()->currentIndex(), f.cell(0, ZKTranscriptColumnText));
    QCOMPARE(f.mine->utterances().first()->speaker(), QStringLiteral("Ann"));
    QTRY_VERIFY(qobject_cast<QPlainTextEdit *>(f.view()->transcriptDelegate()->currentEditor()));
    auto *text = qobject_cast<QPlainTextEdit *>(f.view()->transcriptDelegate()->currentEditor());
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClicks(text, QStringLiteral("hello world"));
    // Return: the text is written and the (only) row's speaker is next.
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_COMPARE(f.view()->currentIndex(), f.cell(0, ZKTranscriptColumnSpeaker));
    QCOMPARE(f.mine->utterances().first()->text(), QStringLiteral("hello world"));
    QTRY_VERIFY(f.view()->isEditing());

    // Finish at 13 s: one utterance, the same row current and its editor open again.
    f.state()->setCurrentPos(13);
    QVERIFY(retryUntilAccepted([&] { f.control->endCurrentTranscript(); },
                               [&] { return f.mine->allUtterancesComplete(); }));
    const QList<Utterance *> utterances = f.mine->utterances();
    QCOMPARE(utterances.size(), 1);
    QCOMPARE(utterances.first()->start(), 10.0);
    QCOMPARE(utterances.first()->end(), 13.0);
    QCOMPARE(utterances.first()->speaker(), QStringLiteral("Ann"));
    QCOMPARE(utterances.first()->text(), QStringLiteral("hello world"));
    QCOMPARE(f.view()->currentIndex(), f.cell(0, ZKTranscriptColumnSpeaker));
    QVERIFY(f.view()->isEditing());
    QCOMPARE(f.view()->editingIndex(), f.cell(0, ZKTranscriptColumnSpeaker));
    QVERIFY(f.action(ZKActions::StartNewUtterance)->isEnabled());
    QVERIFY(!f.action(ZKActions::FinishUtterance)->isEnabled());
}

void TestZKTranscriptionControl::startAndFinishAlternate()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    QAction *start = f.action(ZKActions::StartNewUtterance);
    QAction *finish = f.action(ZKActions::FinishUtterance);
    QVERIFY(!start->isEnabled());
    QVERIFY(!finish->isEnabled());
    f.setTranscribing(true);
    // Round r starts at 10r + 1 s and finishes at 10r + 5 s. While an utterance is open, only
    // Finish is enabled, and after it finishes only Start is.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(start->isEnabled());
        QVERIFY(!finish->isEnabled());
        f.state()->setCurrentPos(10 * round + 1);
        QVERIFY(retryUntilAccepted([&] { f.control->startNewTranscript(); },
                                   [&] { return f.mine->utterances().size() == round + 1; }));
        QVERIFY(!start->isEnabled());
        QVERIFY(finish->isEnabled());
        // Start while an utterance is open does nothing.
        f.control->startNewTranscript();
        QCOMPARE(f.mine->utterances().size(), round + 1);
        f.state()->setCurrentPos(10 * round + 5);
        QVERIFY(retryUntilAccepted([&] { f.control->endCurrentTranscript(); },
                                   [&] { return f.mine->allUtterancesComplete(); }));
    }
    // Switching transcribing off disables both actions and makes the table read-only again.
    f.setTranscribing(false);
    QVERIFY(!start->isEnabled());
    QVERIFY(!finish->isEnabled());
    QVERIFY(f.view()->isReadOnly());
}

void TestZKTranscriptionControl::startsAndFinishesTooCloseTogether()
{
    TranscriptFixture f;
    QVERIFY(f.show());
    f.setTranscribing(true);
    f.state()->setCurrentPos(5);
    bool startChecked = false;
    bool finishChecked = false;
    // Timing depends on the machine, so up to 20 attempts are made. A check only counts when the
    // second call came within the minimum interval after the accepted start.
    for (int attempt = 0; attempt < 20 && !(startChecked && finishChecked); ++attempt) {
        const int before = int(f.mine->utterances().size());
        QElapsedTimer sinceAccepted;
        QVERIFY(retryUntilAccepted(
            [&] {
                // The timer restarts just before each call, so its elapsed time is at least the
                // time since the accepted start.
                sinceAccepted.start();
                f.control->startNewTranscript();
            },
            [&] { return f.mine->utterances().size() == before + 1; }));
        if (!finishChecked) {
            // A finish right after the start (a click and the shortcut).
            f.control->endCurrentTranscript();
            if (sinceAccepted.elapsed() < ZKTranscriptionControl::minimumStartFinishIntervalMs) {
                QVERIFY(!f.mine->allUtterancesComplete());
                finishChecked = true;
            }
        }
        // Closing the open utterances at 6 s makes everything complete again, so the next start is
        // refused only because of the interval.
        f.mine->completeOpenUtterances(6);
        if (!startChecked) {
            // All complete again: only the interval keeps a second start out.
            f.control->startNewTranscript();
            if (sinceAccepted.elapsed() < ZKTranscriptionControl::minimumStartFinishIntervalMs) {
                QCOMPARE(f.mine->utterances().size(), before + 1);
                startChecked = true;
            }
            f.mine->completeOpenUtterances(6);
        }
    }
    QVERIFY2(startChecked && finishChecked, "no start and finish came within 0.1 s in 20 attempts");
}

void TestZKTranscriptionControl::tabFromTheLastTextWraps()
{
    TranscriptFixture f;
    // Three utterances at 0 to 4, 5 to 9 and 10 to 14 s. Tab from the last row's text wraps around
    // to the first row's speaker and keeps an editor open.
    for (int i = 0; i < 3; ++i)
        f.addUtterance(f.mine, QStringLiteral("u%1").arg(i), i * 5.0, i * 5.0 + 4, QStringLiteral("text %1").arg(i));
    QVERIFY(f.show());
    f.setTranscribing(true);
    const QModelIndex lastText = f.cell(2, ZKTranscriptColumnText);
    f.view()->setCurrentIndex(lastText);
    f.view()->edit(lastText);
    QTRY_VERIFY(qobject_cast<QPlainTextEdit *>(f.view()->transcriptDelegate()->currentEditor()));
    auto *text = qobject_cast<QPlainTextEdit *>(f.view()->transcriptDelegate()->currentEditor());
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Tab);
    QTRY_COMPARE(f.view()->currentIndex(), f.cell(0, ZKTranscriptColumnSpeaker));
    QVERIFY(f.view()->isEditing());
    QCOMPARE(f.view()->editingIndex(), f.cell(0, ZKTranscriptColumnSpeaker));
}

void TestZKTranscriptionControl::moveEditFocus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("columnId");
    QTest::addColumn<int>("targetRow");
    QTest::addColumn<int>("targetColumnId");

    // From Text, focus goes to the next row's Speaker, and from the last row back to row 0. From
    // Start or Duration, it goes one column to the right in the same row, so Duration is followed
    // by Speaker.
    QTest::newRow("speaker to text") << 1 << int(ZKTranscriptColumnSpeaker) << 1 << int(ZKTranscriptColumnText);
    QTest::newRow("text to the next speaker") << 0 << int(ZKTranscriptColumnText) << 1
                                              << int(ZKTranscriptColumnSpeaker);
    QTest::newRow("second last text to the last speaker")
        << 1 << int(ZKTranscriptColumnText) << 2 << int(ZKTranscriptColumnSpeaker);
    QTest::newRow("last text to the first speaker") << 2 << int(ZKTranscriptColumnText) << 0
                                                    << int(ZKTranscriptColumnSpeaker);
    QTest::newRow("start one to the right") << 1 << int(ZKTranscriptColumnStart) << 1
                                            << int(ZKTranscriptColumnDuration);
    QTest::newRow("duration one to the right") << 2 << int(ZKTranscriptColumnDuration) << 2
                                               << int(ZKTranscriptColumnSpeaker);
}

void TestZKTranscriptionControl::moveEditFocus()
{
    QFETCH(int, row);
    QFETCH(int, columnId);
    QFETCH(int, targetRow);
    QFETCH(int, targetColumnId);
    TranscriptFixture f;
    for (int i = 0; i < 3; ++i)
        f.addUtterance(f.mine, QStringLiteral("u%1").arg(i), i * 5.0, i * 5.0 + 4, QStringLiteral("text %1").arg(i));
    QVERIFY(f.show());
    f.setTranscribing(true);
    f.view()->setCurrentIndex(f.cell(row, columnId));
    // Called directly with the step the delegate emits, 1, and the target editor is opened at
    // once.
    f.control->onShouldMoveEditFocus(1);
    QCOMPARE(f.view()->currentIndex(), f.cell(targetRow, targetColumnId));
    QVERIFY(f.view()->isEditing());
}

void TestZKTranscriptionControl::playbackRows_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("gapRow");

    // Rows: 1-4, 5-9 (bob), 8-12, 10-14, and an open one from 20.
    QTest::newRow("inside the first") << 2.0 << QList<int>{0} << int(ZKTranscriptView::noPlaybackGapRow);
    // An utterance starting exactly at the position counts as playing. At 8.5 s, both Bob's 5 to 9
    // s utterance and the 8 to 12 s one play.
    QTest::newRow("on a start") << 5.0 << QList<int>{1} << int(ZKTranscriptView::noPlaybackGapRow);
    QTest::newRow("inside two") << 8.5 << QList<int>{1, 2} << int(ZKTranscriptView::noPlaybackGapRow);
    // With no row playing, the gap row is the row before the position: 0 between the first two
    // rows, -1 before all rows, and 3 after the last complete row. The open utterance from 20 s
    // does not count as playing at 25 s.
    QTest::newRow("between") << 4.5 << QList<int>{} << 0;
    QTest::newRow("before all") << 0.5 << QList<int>{} << -1;
    QTest::newRow("after all, beside the open one") << 25.0 << QList<int>{} << 3;
}

void TestZKTranscriptionControl::playbackRows()
{
    QFETCH(double, position);
    QFETCH(QList<int>, rows);
    QFETCH(int, gapRow);
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1, 4, QStringLiteral("one"));
    f.addUtterance(f.bobs, QStringLiteral("b"), 5, 9, QStringLiteral("two"));
    f.addUtterance(f.mine, QStringLiteral("c"), 8, 12, QStringLiteral("three"));
    f.addUtterance(f.mine, QStringLiteral("d"), 10, 14, QStringLiteral("four"));
    f.addUtterance(f.mine, QStringLiteral("e"), 20, -1, QStringLiteral("open"));
    QVERIFY(f.show());
    QCOMPARE(f.model()->rowCount(), 5);
    f.state()->setCurrentPos(position);
    f.control->onPlaybackPosTimer();
    QList<int> playing = f.view()->playbackRows().values();
    // The playing rows are a set, so they are sorted before being compared with the expected list.
    std::sort(playing.begin(), playing.end());
    QCOMPARE(playing, rows);
    if (rows.isEmpty())
        QCOMPARE(f.view()->playbackGapRow(), gapRow);
}

void TestZKTranscriptionControl::unchangedPositionDoesNothing()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1, 4, QStringLiteral("one"));
    QVERIFY(f.show());
    f.state()->setCurrentPos(2);
    f.control->onPlaybackPosTimer();
    QCOMPARE(f.view()->playbackRows(), QSet<int>{0});
    // The rows are only recomputed when the position changes, so a tick at the unchanged position
    // keeps the manually set row 7.
    f.view()->setPlaybackRows({7});
    f.control->onPlaybackPosTimer();
    QCOMPARE(f.view()->playbackRows(), QSet<int>{7});
    f.state()->setCurrentPos(3);
    f.control->onPlaybackPosTimer();
    QCOMPARE(f.view()->playbackRows(), QSet<int>{0});
}

void TestZKTranscriptionControl::scrollWithPlayback()
{
    TranscriptFixture f;
    for (int i = 0; i < 60; ++i)
        f.addUtterance(f.mine, QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), i * 2.0, i * 2.0 + 1,
                       QStringLiteral("line %1").arg(i));
    QVERIFY(f.show(QSize(700, 300)));
    auto rowInSight = [&](int row) {
        const QRect cell = f.view()->visualRect(f.cell(row, ZKTranscriptColumnText));
        return !cell.isEmpty() && f.view()->viewport()->rect().contains(cell.center());
    };
    QVERIFY(!rowInSight(50));
    f.state()->setCurrentPos(100.5);
    f.control->onPlaybackPosTimer();
    // Without scroll-with-playback, the playing row stays out of sight.
    QVERIFY(!rowInSight(50));

    std::unique_ptr<QMenu> menu(f.control->createContextMenu(nullptr));
    QAction *scroll = menu->findChild<QAction *>(QLatin1String(ZKTranscriptionControl::menuScrollWithPlayback));
    QVERIFY(scroll);
    scroll->setChecked(true);
    // The checked menu entry switches on scrolling. The position is then changed to 100.6, because
    // an unchanged position would leave the rows alone.
    f.control->runContextMenuEntry(scroll);
    QVERIFY(f.control->isScrollWithPlayback());
    f.state()->setCurrentPos(100.6);
    f.control->onPlaybackPosTimer();
    QTRY_VERIFY(rowInSight(50));
    QVERIFY(rowInSight(49));
    QVERIFY(rowInSight(51));
}

void TestZKTranscriptionControl::showOnVideo()
{
    TranscriptFixture f;
    // The switch starts off. Toggling the checkbox sets the state and emits `changed`, and setting
    // the state back unchecks both the action and the checkbox.
    f.state()->setShowTranscriptOnVideo(false, false);
    QVERIFY(f.show());
    auto *box = f.child<QCheckBox>("chb_showOnVideo");
    QVERIFY(!box->isChecked());
    QSignalSpy changed(f.state(), &State::changed);
    box->setChecked(true);
    QVERIFY(f.state()->showTranscriptOnVideo());
    QVERIFY(changed.count() >= 1);
    f.state()->setShowTranscriptOnVideo(false);
    QVERIFY(!f.action(ZKActions::ShowTranscriptsOnVideo)->isChecked());
    QVERIFY(!box->isChecked());
}

void TestZKTranscriptionControl::importMergesOnce()
{
    TranscriptFixture f;
    // Already in the project (another user's timeline counts too).
    f.addUtterance(f.bobs, QStringLiteral("known"), 3, 4, QStringLiteral("Known words"), QStringLiteral("Bob"));
    QVERIFY(f.show());
    // Bob's existing "Known words" line is skipped. The two identical "Twice the same" lines are
    // both added, so the file's five lines give 4 new utterances in one `utterancesChanged`
    // emission.
    const QString path = writeFile(QStringLiteral("merge.csv"),
                                   "Anna,0:00:01.000,0:00:02.000,Hello there\n"
                                   "Bob,0:00:03.000,0:00:04.000,Known words\n"
                                   "Anna,0:00:05.000,0:00:06.000,Twice the same\n"
                                   "Anna,0:00:05.000,0:00:06.000,Twice the same\n"
                                   "Bob,0:00:07.500,0:00:09.000,The end\n");
    QSignalSpy changed(f.mine, &Timeline::utterancesChanged);
    {
        ZKModalAnswer answer(importAnswers(path));
        QCOMPARE(f.control->parseTranscriptCsv(path), 4);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(changed.count(), 1);
    QStringList added;
    for (const Utterance *utterance : f.sorted(f.mine))
        added << QStringLiteral("%1 %2 %3 %4")
                     .arg(utterance->start())
                     .arg(utterance->end())
                     .arg(utterance->speaker(), utterance->text());
    QCOMPARE(added, (QStringList{"1 2 Anna Hello there", "5 6 Anna Twice the same", "5 6 Anna Twice the same",
                                 "7.5 9 Bob The end"}));
    // Five rows: the four imported utterances and Bob's existing one.
    QCOMPARE(f.model()->rowCount(), 5);
    {
        ZKModalAnswer answer(importAnswers(path));
        // A second import of the same file adds nothing, because every line now matches an
        // existing utterance.
        QCOMPARE(f.control->parseTranscriptCsv(path), 0);
    }
    QCOMPARE(f.mine->utterances().size(), 4);
    // The key is the MD5 hex digest of "start speaker text", with the start written to six
    // significant digits, so 1234567 becomes "1.23457e+06".
    QCOMPARE(ZKTranscriptionControl::utteranceKey(12.5, QStringLiteral("A"), QStringLiteral("b")),
             QString::fromLatin1(QCryptographicHash::hash("12.5 A b", QCryptographicHash::Md5).toHex()));
    QCOMPARE(ZKTranscriptionControl::utteranceKey(1234567, QStringLiteral("A"), QStringLiteral("b")),
             QString::fromLatin1(QCryptographicHash::hash("1.23457e+06 A b", QCryptographicHash::Md5).toHex()));
}

void TestZKTranscriptionControl::importWaitPairs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("notice");
    // A cancelled dialog, an unreadable file and a good file must each produce exactly one
    // `startWait` and one `stopWait`. Only the unreadable file shows a notice.
    QTest::newRow("cancelled") << QString() << 0 << QString();
    QTest::newRow("unreadable") << "binary" << 0 << "Failed to load translation from given file";
    QTest::newRow("imported") << "good" << 2 << QString();
}

void TestZKTranscriptionControl::importWaitPairs()
{
    QFETCH(QString, file);
    QFETCH(int, added);
    QFETCH(QString, notice);
    TranscriptFixture f;
    QVERIFY(f.show());
    QString path;
    if (file == QLatin1String("binary"))
        path = writeFile(QStringLiteral("wait-binary.csv"), QByteArray("\x00\x01\x02,\x03\n", 6));
    else if (file == QLatin1String("good"))
        path = writeFile(QStringLiteral("wait-good.csv"), "Anna,0:00:01.000,0:00:02.000,Hello there\n"
                                                          "Bob,0:00:03.000,0:00:04.000,Bye now\n");
    QStringList events;
    connect(f.control.get(), &ZKTranscriptionControl::startWait, this,
            [&events](const QString &text) { events << QStringLiteral("start ") + text; });
    connect(f.control.get(), &ZKTranscriptionControl::stopWait, this, [&events] { events << QStringLiteral("stop"); });
    QString notes;
    const ZKModalAnswer::Action answerImport = importAnswers(path);
    ZKModalAnswer answer(
        [&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                notes = box->text();
            // An empty path means the "cancelled" row, which closes the file dialog without
            // choosing a file.
            if (path.isEmpty())
                ZKModalAnswer::cancelFileDialog()(modal);
            else
                answerImport(modal);
        },
        3);
    f.control->importTranscript();
    QCOMPARE(events, (QStringList{"start Importing transcript...", "stop"}));
    QCOMPARE(notes, notice);
    QCOMPARE(int(f.mine->utterances().size()), added);
}

void TestZKTranscriptionControl::looks()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1.5, 4, QStringLiteral("Good morning, everybody."),
                   QStringLiteral("Ann"));
    f.addUtterance(f.bobs, QStringLiteral("b"), 4.2, 9, QStringLiteral("<body>Morning! Did you <b>all</b> sleep well?</body>"),
                   QStringLiteral("Bob"));
    f.addUtterance(f.mine, QStringLiteral("c"), 9.5, 14, QStringLiteral("Yes, thank you.\rAnd you?"),
                   QStringLiteral("Ann"));
    // The open utterance has an end of -1 and no text, so the screenshot includes a row still
    // being transcribed.
    f.addUtterance(f.mine, QStringLiteral("d"), 15, -1, QString(), QStringLiteral("Cid"));
    f.state()->setMediaDuration(120, false);
    QVERIFY(f.show(QSize(879, 300)));
    f.setTranscribing(true);
    QVERIFY(f.child<QCheckBox>("chb_loopEnabled")->isChecked());
    QVERIFY(f.child<QWidget>("la_duration")->isEnabled());
    QVERIFY(f.child<QWidget>("btn_loopFwd")->isEnabled());
    QVERIFY(f.action(ZKActions::FinishUtterance)->isEnabled());
    f.state()->setCurrentPos(5);
    f.control->onPlaybackPosTimer();
    // The view's resize timer has to finish first, so the grabbed image shows the settled layout.
    QTRY_VERIFY(!f.view()->resizeUpdateTimer()->isActive());
    const QImage image = ZKTest::grabWidget(f.control.get(), QStringLiteral("transcript_panel"));
    QVERIFY(!image.isNull());
}

void TestZKTranscriptionControl::barRowsFollowTheWidthAtOnce_data()
{
    QTest::addColumn<bool>("narrowing");
    QTest::newRow("narrowed: the buttons go under the loop controls") << true;
    QTest::newRow("widened: the buttons come back beside them") << false;
}

// A width that moves the buttons between the bar's two rows and its four
// gives the panel its new minimum size and its widgets their new places at
// once, before the panel's posted layout request runs: a parent laying out
// first must not read the old minimum height.
void TestZKTranscriptionControl::barRowsFollowTheWidthAtOnce()
{
    QFETCH(bool, narrowing);
    TranscriptFixture f;
    QVERIFY(f.show());
    ZKTranscriptionControl *control = f.control.get();
    // The narrow width is the panel's minimum width, and 3000 pixels is wide enough for the
    // single-row bar.
    const int narrow = control->minimumSizeHint().width();
    const int wide = 3000;
    control->resize(narrowing ? wide : narrow, 400);
    QCOMPARE(ZKTest::settleLayout(control), QString());
    const QList<QWidget *> watched{f.view(), f.child<QWidget>("chb_enableTranscribing"), f.child<QWidget>("btn_start"),
                                   f.child<QWidget>("btn_import"), f.child<QWidget>("chb_showOnVideo")};
    // Stacked, the start button sits under the transcribing switch.
    QCOMPARE(watched.at(2)->x() == watched.at(1)->x(), !narrowing);

    control->resize(narrowing ? narrow : wide, 400);
    // The minimum size hint and the widget positions are read right after the resize, before any
    // posted layout request runs. They must already equal the values after the layout settles.
    const QSize hintAtOnce = control->minimumSizeHint();
    QList<QRect> placesAtOnce;
    for (const QWidget *widget : watched)
        placesAtOnce << widget->geometry();
    QCOMPARE(ZKTest::settleLayout(control), QString());
    QCOMPARE(hintAtOnce, control->minimumSizeHint());
    for (int i = 0; i < watched.size(); ++i)
        QVERIFY2(placesAtOnce.at(i) == watched.at(i)->geometry(), qPrintable(watched.at(i)->objectName()));
    QCOMPARE(watched.at(2)->x() == watched.at(1)->x(), narrowing);
}

QTEST_MAIN(TestZKTranscriptionControl)
