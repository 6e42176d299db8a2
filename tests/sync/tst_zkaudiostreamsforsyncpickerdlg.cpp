/*
 * Checks the dialog in which the user picks a primary and a secondary audio stream to synchronise.
 * makeStreams builds stream lists from a letter code and passes them to setStreams, while box and
 * okButton reach the dialog's combo boxes and OK button through their object names. form checks
 * the fixed texts and the size, then saves a screenshot. choices runs a table of stream lists and
 * selections against primaryStream(), secondaryStream() and the OK button's state, and accepts
 * drives exec() to both of its outcomes. Each test builds its own dialog, so no state passes
 * between tests.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "zkaudiostreamsforsyncpickerdlg.h"
#include "zkgrab.h"
#include "zkstreaminfo.h"

namespace {

// Streams from a short code per stream: v video, a audio, o other; audio
// streams get 2.5 s, 48000 Hz and 2 channels.
QList<ZKStreamInfo> makeStreams(const QString &kinds)
{
    QList<ZKStreamInfo> list;
    for (int i = 0; i < kinds.size(); ++i) {
        ZKStreamInfo stream;
        // The index is the position in the code string, so stream numbers in the expected entries
        // count every stream, audio or not: in "aoova" the last audio stream is #4.
        stream.index = i;
        stream.type = kinds.at(i) == QLatin1Char('v')   ? ZKStreamInfo::Video
                      : kinds.at(i) == QLatin1Char('a') ? ZKStreamInfo::Audio
                                                        : ZKStreamInfo::Other;
        if (stream.type == ZKStreamInfo::Audio) {
            // The duration grows with the position so entries differ: position 1 gets 2.5 + 1 =
            // 3.5 s, which the choices table expects as 00:00:03.500.
            stream.duration = 2.5 + i;
            stream.sampleRate = 48000;
            stream.channels = 2;
        }
        list << stream;
    }
    return list;
}

QComboBox *box(QWidget *dialog, const char *name)
{
    // Returns null when no child has that object name.
    return dialog->findChild<QComboBox *>(QString::fromLatin1(name));
}

QPushButton *okButton(QWidget *dialog)
{
    // The OK button of the standard button box named buttonBox; tests read its text and enabled
    // state and click it.
    return dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

} // namespace

class TestZKAudioStreamsForSyncPickerDlg : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void choices_data();
    void choices();
    void accepts();
};

void TestZKAudioStreamsForSyncPickerDlg::form()
{
    ZKAudioStreamsForSyncPickerDlg picker;
    QCOMPARE(picker.windowTitle(), QStringLiteral("Pick streams to synchronize"));
    QCOMPARE(picker.size(), QSize(400, 170));
    QCOMPARE(picker.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Primary audio stream (the base):"));
    QCOMPARE(picker.findChild<QLabel *>(QStringLiteral("label_2"))->text(),
             QStringLiteral("Secondary audio stream (the one that will be synchronized):"));
    QCOMPARE(okButton(&picker)->text(), QStringLiteral("OK"));
    // Before setStreams there is nothing to choose, and OK starts disabled.
    QVERIFY(!okButton(&picker)->isEnabled());
    picker.setStreams(makeStreams(QStringLiteral("vaa")));
    // Picks the second audio entry as secondary, so the screenshot shows two different streams and
    // an enabled OK.
    box(&picker, "cmb_secondary")->setCurrentIndex(1);
    picker.show();
    // Waits until the window is exposed, so the grab captures a painted dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    ZKTest::grabWidget(&picker, QStringLiteral("streampicker"));
}

void TestZKAudioStreamsForSyncPickerDlg::choices_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("primaryEntry");   // -1: leave as it starts
    QTest::addColumn<int>("secondaryEntry");
    // Expected results of primaryStream() and secondaryStream(). In every row they are positions
    // in the combo boxes, not stream indices: the "aoova" row expects 1 for stream #4. Both are -1
    // when the combos are empty.
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("secondary");
    // Whether OK is enabled; across the rows it is true only when two different audio entries are
    // selected.
    QTest::addColumn<bool>("ok");

    // Only audio streams appear as entries, each named by its stream index with duration, sample
    // rate and channels; the video stream at position 0 of "vaa" is left out.
    const QString one = QStringLiteral("Stream #1 - Duration: 00:00:03.500   Sample rate: 48000   Channels: 2");
    const QString two = QStringLiteral("Stream #2 - Duration: 00:00:04.500   Sample rate: 48000   Channels: 2");
    // With no selection made, both combos start on the first entry, so primary and secondary are
    // equal and OK stays disabled.
    QTest::newRow("video at 0, audio at 1 and 2: as they start")
        << "vaa" << QStringList{one, two} << -1 << -1 << 0 << 0 << false;
    QTest::newRow("second audio stream as secondary") << "vaa" << QStringList{one, two} << -1 << 1 << 0 << 1 << true;
    QTest::newRow("swapped") << "vaa" << QStringList{one, two} << 1 << 0 << 1 << 0 << true;
    // The same entry in both combos keeps OK disabled.
    QTest::newRow("the same stream in both") << "vaa" << QStringList{one, two} << 1 << 1 << 1 << 1 << false;
    QTest::newRow("other streams between")
        << "aoova" << QStringList{QStringLiteral("Stream #0 - Duration: 00:00:02.500   Sample rate: 48000   Channels: 2"),
                                  QStringLiteral("Stream #4 - Duration: 00:00:06.500   Sample rate: 48000   Channels: 2")}
        << 0 << 1 << 0 << 1 << true;
    // Without audio both combos are empty and both getters give -1.
    QTest::newRow("no audio stream") << "vo" << QStringList() << -1 << -1 << -1 << -1 << false;
    QTest::newRow("no stream at all") << "" << QStringList() << -1 << -1 << -1 << -1 << false;
    // A single audio stream lands in both combos; equal choices leave OK off.
    QTest::newRow("one audio stream") << "va" << QStringList{one} << -1 << -1 << 0 << 0 << false;
}

void TestZKAudioStreamsForSyncPickerDlg::choices()
{
    QFETCH(QString, kinds);
    QFETCH(QStringList, entries);
    QFETCH(int, primaryEntry);
    QFETCH(int, secondaryEntry);
    QFETCH(int, primary);
    QFETCH(int, secondary);
    QFETCH(bool, ok);
    ZKAudioStreamsForSyncPickerDlg picker;
    // A second call replaces what the first one filled in.
    picker.setStreams(makeStreams(QStringLiteral("aaa")));
    picker.setStreams(makeStreams(kinds));
    // Both combos must list the same entries, in stream order.
    for (QComboBox *combo : {box(&picker, "cmb_primary"), box(&picker, "cmb_secondary")}) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        QCOMPARE(texts, entries);
    }
    if (primaryEntry >= 0)
        box(&picker, "cmb_primary")->setCurrentIndex(primaryEntry);
    if (secondaryEntry >= 0)
        box(&picker, "cmb_secondary")->setCurrentIndex(secondaryEntry);
    QCOMPARE(picker.primaryStream(), primary);
    QCOMPARE(picker.secondaryStream(), secondary);
    QCOMPARE(okButton(&picker)->isEnabled(), ok);
}

void TestZKAudioStreamsForSyncPickerDlg::accepts()
{
    ZKAudioStreamsForSyncPickerDlg picker;
    picker.setStreams(makeStreams(QStringLiteral("vaa")));
    // A second audio entry is selected so OK is enabled; clicking a disabled button does nothing,
    // and exec() would not return.
    box(&picker, "cmb_secondary")->setCurrentIndex(1);
    // A zero-delay timer fires once exec() runs its own event loop, so the click lands in the open
    // dialog.
    QTimer::singleShot(0, &picker, [&picker]() { okButton(&picker)->click(); });
    QCOMPARE(picker.exec(), int(QDialog::Accepted));
    // The same dialog is run a second time, and Cancel ends it as rejected.
    QTimer::singleShot(0, &picker, [&picker]() {
        picker.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(picker.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(TestZKAudioStreamsForSyncPickerDlg)
#include "tst_zkaudiostreamsforsyncpickerdlg.moc"
