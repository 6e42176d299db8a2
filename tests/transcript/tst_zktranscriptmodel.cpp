/*
 * Checks the transcript table model against a small in-memory project. Each test builds a
 * `Fixture`, in which the active user and one other user each own one timeline, and adds
 * utterances with `addUtterance`. It then reads cells, headers, flags and cache figures through
 * the model's item-model interface, or edits them through `setData`. Cells are addressed by column
 * id rather than position, because the Author column appears only in online mode and shifts the
 * others. The model's visible contents come from the project each time it resets. These resets
 * follow the timeline, state and history signals that `resetsOnChanges` lists.
 */
#include <QtTest>

#include <QColor>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextDocument>

#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranscriptmodel.h"
#include "zkutterance.h"

#include <algorithm>
#include <cmath>

using namespace ZKProject;

namespace {

// Creates a timeline with the given id and owner and hands it to the project's timeline group,
// which takes the pointer; the `false` argument is passed through as the group's second
// `addTimeline` flag.
Timeline *addTimeline(Project &project, const char *id, const char *owner)
{
    auto *timeline = new Timeline;
    timeline->setId(Id(id));
    timeline->setOwner(Id(owner));
    project.timelines()->addTimeline(timeline, false);
    return timeline;
}

enum class Announce { Yes, No };

Utterance *addUtterance(Timeline *timeline, const char *id, double start, double end, const QString &text = {},
                        const QString &speaker = {}, Announce announce = Announce::Yes)
{
    // With Announce::No the timeline's signals are blocked while the utterance is set up and no
    // `utterancesChanged` follows, so a model watching the timeline sees none of these additions
    // until it is reset; a null blocker blocks nothing.
    const QSignalBlocker blocker(announce == Announce::No ? timeline : nullptr);
    Utterance *utterance = timeline->addUtterance(Id(id));
    utterance->setStart(start);
    utterance->setEnd(end);
    utterance->setText(text);
    utterance->setSpeaker(speaker);
    // Whoever changes utterances tells the timeline.
    if (announce == Announce::Yes)
        emit timeline->utterancesChanged();
    return utterance;
}

// A project whose active user "me" owns timeline "tme"; "bob" owns "tbob".
struct Fixture
{
    // Declared before `model`, so the project and its timelines outlive the model that points at
    // them when the fixture is destroyed.
    Project project;
    Timeline *mine = nullptr;
    Timeline *bobs = nullptr;
    ZKTranscriptModel model;

    Fixture()
    {
        // The owners below are written "Me" and "Bob", yet the rows report "me" and "bob" and the
        // active user "me" finds its timeline, so the tests expect owner and user names to match
        // without regard to case.
        project.state()->setActiveUser(QStringLiteral("me"), false);
        mine = addTimeline(project, "tme", "Me");
        bobs = addTimeline(project, "tbob", "Bob");
        // The model reads the timelines through the group set here; `resetsOnChanges` shows it
        // follows this group's signals until another one is set.
        model.setProject(project.timelines());
    }

    // Position of a column id among the visible columns, or -1 when the column is hidden, in which
    // case `cell` yields an invalid index.
    int column(int columnId) const { return int(model.visibleColumns().indexOf(columnId)); }
    QModelIndex cell(int row, int columnId) { return model.index(row, column(columnId)); }
    QString text(int row, int columnId, int role = Qt::DisplayRole)
    {
        return model.data(cell(row, columnId), role).toString();
    }
};

} // namespace

class TestZKTranscriptModel : public QObject
{
    Q_OBJECT

private slots:
    void noTimelineOfTheCurrentUser()
    {
        Fixture f;
        addUtterance(f.mine, "u1", 1, 2, QStringLiteral("hello"));
        // An active user with no timeline of its own empties the model, although "me" still has an
        // utterance; data, flags and `setData` on any index are then inert.
        f.project.state()->setActiveUser(QStringLiteral("nobody"), false);
        f.model.reset();
        QCOMPARE(f.model.rowCount(), 0);
        QVERIFY(!f.model.data(f.model.index(0, 0)).isValid());
        QCOMPARE(f.model.flags(f.model.index(0, 0)), Qt::NoItemFlags);
        QVERIFY(!f.model.setData(f.model.index(0, 0), QStringLiteral("x")));
        // The same project with the owner active has its row.
        f.project.state()->setActiveUser(QStringLiteral("ME"), true);
        QCOMPARE(f.model.rowCount(), 1);
    }

    void rowsByStart()
    {
        Fixture f;
        // Rows merge both timelines and sort by start: Bob's utterance at 3.0 s comes first
        // although it was added second, and starts show as hh:mm:ss.zzz.
        addUtterance(f.mine, "late", 12.5, 13, QStringLiteral("late"));
        addUtterance(f.bobs, "early", 3.0, 4, QStringLiteral("early"));
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.text(0, ZKTranscriptColumnText), QStringLiteral("early"));
        QCOMPARE(f.text(0, ZKTranscriptColumnStart), QStringLiteral("00:00:03.000"));
        QCOMPARE(f.text(1, ZKTranscriptColumnText), QStringLiteral("late"));
        QCOMPARE(f.model.rows().at(1).author, QStringLiteral("me"));
        QCOMPARE(f.model.rows().at(0).author, QStringLiteral("bob"));
        // Lookup by utterance id returns the row index after sorting, or -1 for an id that has no
        // row.
        QCOMPARE(f.model.rowOfUtterance(QStringLiteral("late")), 1);
        QCOMPARE(f.model.rowOfUtterance(QStringLiteral("missing")), -1);
        QCOMPARE(f.model.data(f.cell(1, ZKTranscriptColumnText), ZKTranscriptModel::UtteranceIdRole).toString(),
                 QStringLiteral("late"));
    }

    // Equal starts are ordered by end, then id, and keep that order across
    // rebuilds; an edit lands in the utterance of its row.
    void equalStartsKeepTheirOrder()
    {
        Fixture f;
        QStringList ids;
        for (int i = 0; i < 20; ++i) {
            // Multiplying by 7 modulo 20 visits every number from 0 to 19 once but out of order
            // (u00, u07, u14, u01, …), so insertion order differs from the expected order; the
            // two-digit padding makes the string sort match the numeric one.
            const QByteArray id = QByteArray("u") + QByteArray::number((i * 7) % 20).rightJustified(2, '0');
            addUtterance(f.mine, id.constData(), 5.0, 6.0, QString::fromLatin1(id));
            ids << QString::fromLatin1(id);
        }
        // Same start but an earlier end (5.5 against 6.0), so it must come before all twenty
        // others.
        addUtterance(f.mine, "shorter", 5.0, 5.5, QStringLiteral("shorter"));
        std::sort(ids.begin(), ids.end());
        ids.prepend(QStringLiteral("shorter"));
        // Five rebuilds from the same data must give the identical order each time, so ties never
        // depend on hash or insertion order.
        for (int round = 0; round < 5; ++round) {
            f.model.reset();
            QStringList order;
            for (const ZKTranscriptRow &row : f.model.rows())
                order << row.utteranceId;
            QCOMPARE(order, ids);
        }
        // Row 1 holds u00 after sorting; only that utterance's text may change, which shows
        // `setData` writes through the row's utterance id and not through a position in the
        // timeline.
        const QString second = f.model.rows().at(1).utteranceId;
        QVERIFY(f.model.setData(f.cell(1, ZKTranscriptColumnText), QStringLiteral("changed")));
        for (const Utterance *utterance : f.mine->utterances()) {
            if (utterance->id().text() == second)
                QCOMPARE(utterance->text(), QStringLiteral("changed"));
            else
                QCOMPARE(utterance->text(), utterance->id().text());
        }
    }

    void displayModeLineNumbers()
    {
        Fixture f;
        addUtterance(f.mine, "u1", 1, 2, QStringLiteral("hello world again"));
        addUtterance(f.mine, "u2", 3, 4, QStringLiteral("next"));
        f.model.setDisplayMode(ZKTranscriptModel::FixedWidthDisplayMode);
        f.model.setMaxTextWidth(10);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1\n2\n3"));
        QCOMPARE(f.model.headerData(1, Qt::Vertical).toString(), QStringLiteral("4"));
        QVERIFY(!f.model.headerData(2, Qt::Vertical).isValid());
        // The display text carries the soft breaks as "\r", while the edit role gives the stored
        // text without them.
        QCOMPARE(f.text(0, ZKTranscriptColumnText), QStringLiteral("hello \rworld \ragain"));
        QCOMPARE(f.text(0, ZKTranscriptColumnText, Qt::EditRole), QStringLiteral("hello world again"));
        QCOMPARE(f.model.rows().at(0).firstLine, 1);
        QCOMPARE(f.model.rows().at(0).lineCount, 3);
        QCOMPARE(f.model.rows().at(1).firstLine, 4);
        // The cache holds about one entry per row.
        ZKTranscriptModel fresh;
        fresh.setProject(f.project.timelines());
        fresh.setDisplayMode(ZKTranscriptModel::FixedWidthDisplayMode);
        fresh.setMaxTextWidth(10);
        // Before the first build the reformat cache has its default limit; after building two rows
        // it holds one entry per row and its limit has shrunk to a few entries.
        QCOMPARE(fresh.reformatCacheMaxCost(), 10000);
        QCOMPARE(fresh.rowCount(), 2);
        QCOMPARE(fresh.reformatCacheSize(), 2);
        QCOMPARE(fresh.reformatCacheMaxCost(), 3);

        // Mode 0 drops the wrapping: the vertical header returns plain row numbers as integers,
        // and the text comes back unbroken.
        f.model.setDisplayMode(0);
        QCOMPARE(f.model.headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(f.model.headerData(1, Qt::Vertical).toInt(), 2);
        QCOMPARE(f.text(0, ZKTranscriptColumnText), QStringLiteral("hello world again"));
        QCOMPARE(f.model.headerData(0, Qt::Vertical, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignTop));
    }

    void openUtterance()
    {
        Fixture f;
        // An end of -1 marks an utterance still open; it shows a zero duration and a lightened red
        // Speaker cell.
        addUtterance(f.mine, "open", 5, -1, QStringLiteral("open"));
        addUtterance(f.mine, "closed", 7, 9.9, QStringLiteral("closed"));
        QCOMPARE(f.text(0, ZKTranscriptColumnDuration), QStringLiteral("0 s"));
        QCOMPARE(f.model.data(f.cell(0, ZKTranscriptColumnSpeaker), Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::red).lighter(150));
        // 9.9 − 7 = 2.9 s shows as "2 s": the duration keeps whole seconds only.
        QCOMPARE(f.text(1, ZKTranscriptColumnDuration), QStringLiteral("2 s"));
        QVERIFY(!f.model.data(f.cell(1, ZKTranscriptColumnSpeaker), Qt::BackgroundRole).isValid());
        QCOMPARE(f.model.data(f.cell(1, ZKTranscriptColumnDuration), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(f.model.data(f.cell(1, ZKTranscriptColumnText), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // Whole seconds of the duration as the times read in decimals.
    void durationText_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("text");
        // In binary 20.4 − 15.4 is a hair under 5, yet "5 s" is expected, because the times count
        // as the decimals they were written as.
        QTest::newRow("whole seconds across binary rounding") << 15.4 << 20.4 << "5 s";
        QTest::newRow("other decimals") << 0.3 << 3.3 << "3 s";
        QTest::newRow("exact whole seconds") << 10.0 << 15.0 << "5 s";
        QTest::newRow("half a second is cut") << 1.0 << 3.5 << "2 s";
        // 20.399 − 15.4 is really 4.999 s, so the cut gives 4.
        QTest::newRow("a millisecond short") << 15.4 << 20.399 << "4 s";
        QTest::newRow("under one second") << 7.25 << 7.9 << "0 s";
        // 7199.1 − 3599.1 = 3600 s; durations stay in seconds and are not split into minutes or
        // hours.
        QTest::newRow("long recording") << 3599.1 << 7199.1 << "3600 s";
        // A negative duration (7 − 8) shows as zero rather than as "-1 s".
        QTest::newRow("end before start") << 8.0 << 7.0 << "0 s";
    }

    void durationText()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, text);
        Fixture f;
        addUtterance(f.mine, "u", start, end, QStringLiteral("said"));
        QCOMPARE(f.text(0, ZKTranscriptColumnDuration), text);
    }

    // A duration typed in whole seconds shows as typed.
    void typedDurationShowsAsTyped()
    {
        Fixture f;
        Utterance *utterance = addUtterance(f.mine, "u", 15.4, 16.0, QStringLiteral("said"));
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnDuration), 5));
        // Setting a duration of 5 s moves the end to start + 5, here 20.4, and the display reads
        // back exactly "5 s".
        QCOMPARE(utterance->end(), 15.4 + 5);
        QCOMPARE(f.text(0, ZKTranscriptColumnDuration), QStringLiteral("5 s"));
    }

    void rowWithoutStartIsEmpty()
    {
        Fixture f;
        // An utterance with no start (-1) still takes a row, but the row has no data and no flags.
        addUtterance(f.mine, "nostart", -1, -1, QStringLiteral("x"));
        QCOMPARE(f.model.rowCount(), 1);
        QVERIFY(!f.model.data(f.cell(0, ZKTranscriptColumnText)).isValid());
        QCOMPARE(f.model.flags(f.cell(0, ZKTranscriptColumnText)), Qt::NoItemFlags);
    }

    void editStart_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("newStart");
        QTest::addColumn<double>("newEnd");
        QTest::addColumn<bool>("result");

        // A new start shifts the end by the same amount, so the duration stays 4 s.
        QTest::newRow("keeps the duration") << 10.0 << 14.0 << "00:00:12.000" << 12.0 << 16.0 << true;
        QTest::newRow("without end") << 10.0 << -1.0 << "00:00:12.000" << 12.0 << -1.0 << true;
        // 01:02:03.456 is 3600 + 120 + 3.456 = 3723.456 s; an end equal to the old start is left
        // at 10.
        QTest::newRow("milliseconds") << 10.0 << 10.0 << "01:02:03.456" << 3723.456 << 10.0 << true;
        // A value without the hh:mm:ss.zzz form is refused and neither time changes.
        QTest::newRow("unreadable time") << 10.0 << 14.0 << "12" << 10.0 << 14.0 << false;
    }

    void editStart()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, value);
        QFETCH(double, newStart);
        QFETCH(double, newEnd);
        QFETCH(bool, result);
        Fixture f;
        Utterance *utterance = addUtterance(f.mine, "u", start, end);
        QCOMPARE(f.model.setData(f.cell(0, ZKTranscriptColumnStart), value), result);
        QCOMPARE(utterance->start(), newStart);
        QCOMPARE(utterance->end(), newEnd);
    }

    void editDuration_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("newEnd");

        // Zero and an empty value are both accepted by `setData` but leave the end at 14; only a
        // positive duration moves it (5 gives 10 + 5 = 15).
        QTest::newRow("zero") << QVariant(0) << 14.0;
        QTest::newRow("no value") << QVariant() << 14.0;
        QTest::newRow("five") << QVariant(5) << 15.0;
    }

    void editDuration()
    {
        QFETCH(QVariant, value);
        QFETCH(double, newEnd);
        Fixture f;
        Utterance *utterance = addUtterance(f.mine, "u", 10, 14);
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnDuration), value));
        QCOMPARE(utterance->start(), 10.0);
        QCOMPARE(utterance->end(), newEnd);
    }

    void editSpeakerTextAndAuthor()
    {
        Fixture f;
        // Online mode 1 adds the Author column, so row 0 spans five columns, 0 to 4, in the
        // `dataChanged` checks below.
        f.project.state()->setOnlineMode(1, false);
        Utterance *utterance = addUtterance(f.mine, "u", 1, 2, QStringLiteral("old"), QStringLiteral("Ann"));
        QSignalSpy textChanged(&f.model, &ZKTranscriptModel::utteranceTextChanged);
        QSignalSpy dataChanged(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy headerChanged(&f.model, &QAbstractItemModel::headerDataChanged);
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnSpeaker), QStringLiteral("Bea")));
        QCOMPARE(utterance->speaker(), QStringLiteral("Bea"));
        // Views learn that any row may have changed.
        QCOMPARE(dataChanged.count(), 1);
        // The notice covers the first to the last column of the first to the last row; with one
        // row that is index(0,0) to index(0,4). The vertical header is told too, since line
        // numbers may shift.
        QCOMPARE(dataChanged.at(0).at(0).value<QModelIndex>(), f.model.index(0, 0));
        QCOMPARE(dataChanged.at(0).at(1).value<QModelIndex>(), f.model.index(0, 4));
        QCOMPARE(headerChanged.count(), 1);
        QCOMPARE(headerChanged.at(0).at(0).value<Qt::Orientation>(), Qt::Vertical);
        // Only a Text edit emits `utteranceTextChanged`, carrying the row; the Speaker edit before
        // it must not.
        QCOMPARE(textChanged.count(), 0);
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnText), QStringLiteral("<body><b>new</b></body>")));
        QCOMPARE(utterance->text(), QStringLiteral("<body><b>new</b></body>"));
        QCOMPARE(textChanged.count(), 1);
        QCOMPARE(textChanged.at(0).at(0).toInt(), 0);
        QCOMPARE(f.model.rows().at(0).text, QStringLiteral("<body><b>new</b></body>"));
        // The Author edit is accepted but has no effect: the author comes from the timeline's
        // owner.
        QVERIFY(f.model.setData(f.cell(0, ZKTranscriptColumnAuthor), QStringLiteral("mallory")));
        QCOMPARE(f.model.rows().at(0).author, QStringLiteral("me"));
        // Edits come only through the edit role; the display role is refused and the speaker stays
        // as it was.
        QVERIFY(!f.model.setData(f.cell(0, ZKTranscriptColumnSpeaker), QStringLiteral("x"), Qt::DisplayRole));
        QCOMPARE(utterance->speaker(), QStringLiteral("Bea"));
    }

    void otherUsersRows()
    {
        Fixture f;
        f.project.state()->setOnlineMode(1, false);
        addUtterance(f.mine, "own", 1, 2);
        addUtterance(f.bobs, "bobs", 3, 4);
        QCOMPARE(f.model.rowCount(), 2);
        // The active user's row is editable in every column but Author; every column of another
        // user's row is only selectable and enabled.
        const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        QCOMPARE(f.model.flags(f.cell(0, ZKTranscriptColumnText)), readOnly | Qt::ItemIsEditable);
        QCOMPARE(f.model.flags(f.cell(0, ZKTranscriptColumnAuthor)), readOnly);
        for (int columnId : {ZKTranscriptColumnSpeaker, ZKTranscriptColumnStart, ZKTranscriptColumnDuration,
                             ZKTranscriptColumnText})
            QCOMPARE(f.model.flags(f.cell(1, columnId)), readOnly);
        QVERIFY(!f.model.data(f.cell(1, ZKTranscriptColumnText), Qt::BackgroundRole).isValid());

        // Hidden by the current user while hidden utterances are shown: gray.
        f.mine->hideUtterance(Id("bobs"));
        f.mine->hideUtterance(Id("own"));
        // Both hidden utterances keep their rows while hidden utterances are shown. Only Bob's row
        // (row 1) turns gray; the user's own hidden row gets no background.
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.model.data(f.cell(1, ZKTranscriptColumnText), Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::gray));
        QVERIFY(!f.model.data(f.cell(0, ZKTranscriptColumnText), Qt::BackgroundRole).isValid());

        // Not shown: both rows go.
        f.project.state()->setShowHiddenUtterances(false, false);
        f.model.reset();
        QCOMPARE(f.model.rowCount(), 0);

        // A hidden user's utterances are never shown.
        f.mine->showUtterance(Id("bobs"));
        f.mine->showUtterance(Id("own"));
        // With both utterances shown again, hiding Bob as a user drops his row alone, with no
        // explicit reset here.
        f.mine->hideUtteranceUser(Id("bob"));
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(f.model.rows().at(0).utteranceId, QStringLiteral("own"));
    }

    void columns()
    {
        Fixture f;
        addUtterance(f.bobs, "u", 1, 2, QStringLiteral("t"), QStringLiteral("s"));
        // Offline the Author column is hidden, leaving four; `columnField` maps a position to its
        // column id and gives -1 outside 0 to 3.
        QCOMPARE(f.model.columnCount(), 4);
        QStringList titles;
        for (int column = 0; column < f.model.columnCount(); ++column)
            titles << f.model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Start", "Duration", "Speaker", "Text"}));
        QCOMPARE(f.model.columnField(4), -1);
        QCOMPARE(f.model.columnField(-1), -1);
        QCOMPARE(f.model.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(f.model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

        QSignalSpy countChanged(&f.model, &ZKTranscriptModel::columnCountChanged);
        // Turning online mode on adds Author at position 0 and announces the changed count exactly
        // once; Text moves to position 4.
        f.project.state()->setOnlineMode(1, false);
        QCOMPARE(f.model.columnCount(), 5);
        QCOMPARE(countChanged.count(), 1);
        QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Author"));
        QCOMPARE(f.model.data(f.model.index(0, 0)).toString(), QStringLiteral("bob"));
        QCOMPARE(f.model.columnField(4), int(ZKTranscriptColumnText));
        // A column id with no column has an empty title.
        QCOMPARE(ZKTranscriptModel::headerTitle(9), QString());
    }

    void resetsOnChanges()
    {
        ZKProjectHistory history;
        // The model reaches the history through this global instance; the inner block destroys the
        // fixture before the instance is cleared, so the model never outlives the history it
        // listened to.
        ZKProjectHistory::setInstance(&history);
        {
            Fixture f;
            addUtterance(f.mine, "u", 1, 2);
            QCOMPARE(f.model.rowCount(), 1);
            QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
            Utterance *added = f.mine->addUtterance(Id("v"));
            added->setStart(3);
            // Any resets caused while adding "v" are dropped, so the count measures only the
            // explicit signal that follows.
            resets.clear();
            emit f.mine->utterancesChanged();
            QCOMPARE(resets.count(), 1);
            QCOMPARE(f.model.rowCount(), 2);
            // While the project state is busy, timeline changes cause no reset; the next
            // notification after leaving the busy state does.
            f.project.state()->setBusy(true, false);
            emit f.mine->utterancesChanged();
            QCOMPARE(resets.count(), 1);
            f.project.state()->setBusy(false, false);
            emit f.project.timelines()->timelinesChanged();
            QCOMPARE(resets.count(), 2);
            emit f.project.state()->utterancesChanged();
            QCOMPARE(resets.count(), 3);
            // Each of these sources resets once, so the count climbs by one per line: group
            // timelines, state utterances, active user, restored snapshot.
            f.project.state()->setActiveUser(QStringLiteral("bob"));
            QCOMPARE(resets.count(), 4);
            emit history.snapshotRestored();
            QCOMPARE(resets.count(), 5);

            // Another group: the old one's signals no longer reach the model.
            Project other;
            f.model.setProject(other.timelines());
            emit f.mine->utterancesChanged();
            QCOMPARE(resets.count(), 5);
            QCOMPARE(f.model.rowCount(), 2); // as built last
            f.model.reset();
            QCOMPARE(f.model.rowCount(), 0);
        }
        // Clears the global instance so later tests don't reach a destroyed history object.
        ZKProjectHistory::setInstance(nullptr);
    }

    void textSizeHint()
    {
        Fixture f;
        addUtterance(f.mine, "short", 1, 2, QStringLiteral("ab"));
        addUtterance(f.mine, "long", 3, 4, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        addUtterance(f.mine, "lines", 5, 6, QStringLiteral("<body><b>ab</b><br>cd</body>"));
        const QSize shortHint = f.model.data(f.cell(0, ZKTranscriptColumnText), Qt::SizeHintRole).toSize();
        const QSize longHint = f.model.data(f.cell(1, ZKTranscriptColumnText), Qt::SizeHintRole).toSize();
        const QSize linesHint = f.model.data(f.cell(2, ZKTranscriptColumnText), Qt::SizeHintRole).toSize();
        QTextDocument reference;
        reference.setDefaultFont(f.model.font());
        reference.setPlainText(QStringLiteral("ab"));
        // The size hint is the text's layout width plus 10 pixels, and its layout height rounded
        // up, measured with the model's font.
        QCOMPARE(shortHint, QSize(int(reference.size().width()) + 10, int(std::ceil(reference.size().height()))));
        QVERIFY(longHint.width() > shortHint.width() + 50);
        // In mode 0 a long text is wider but not taller; only real line breaks, such as the `<br>`
        // in the third text, add height.
        QCOMPARE(longHint.height(), shortHint.height());
        QVERIFY(linesHint.height() > shortHint.height() * 3 / 2);
        QVERIFY(!f.model.data(f.cell(0, ZKTranscriptColumnSpeaker), Qt::SizeHintRole).isValid());
        // The model's font measures.
        QFont big = f.model.font();
        // Tripling the model's font must show in the vertical header's font role and more than
        // double the text's height hint.
        big.setPointSize(big.pointSize() * 3);
        f.model.setFont(big);
        QCOMPARE(f.model.headerData(0, Qt::Vertical, Qt::FontRole).value<QFont>(), big);
        QVERIFY(f.model.data(f.cell(0, ZKTranscriptColumnText), Qt::SizeHintRole).toSize().height()
                > shortHint.height() * 2);
    }

    // Prints the time of a first build and of the rebuild after one edit
    // (reformat cache warm) for 3,000 utterances in display mode 1 at width 80.
    void rebuildBenchmark()
    {
        Fixture f;
        // A fixed seed gives the same 3,000 texts on every run, so timings can be compared between
        // runs.
        QRandomGenerator random(7);
        const QStringList words{"so", "then", "she", "said", "that", "we", "would", "never", "go", "back",
                                "there", "again,", "really.", "well-known", "and"};
        for (int i = 0; i < 3000; ++i) {
            QString text;
            // Each text takes random words until it reaches 20 to 229 characters, so at width 80
            // it wraps into up to about three lines.
            const int length = random.bounded(20, 230);
            while (text.size() < length)
                text += words.at(random.bounded(words.size())) + u' ';
            // Every fifth text becomes bold rich text, so the build formats rich as well as plain
            // text.
            if (i % 5 == 0)
                text = QStringLiteral("<body><b>") + text.trimmed() + QStringLiteral("</b></body>");
            const QByteArray id = "u" + QByteArray::number(i);
            // Added without announcing, so the timeline is not rebuilt 3,000 times; the single
            // `rowCount` below builds the whole model once.
            addUtterance(f.mine, id.constData(), i * 2.0, i * 2.0 + 1.5, text.trimmed(), QStringLiteral("A"),
                         Announce::No);
        }
        f.model.setMaxTextWidth(80);
        f.model.setDisplayMode(ZKTranscriptModel::FixedWidthDisplayMode);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(f.model.rowCount(), 3000);
        const qint64 firstBuildNs = timer.nsecsElapsed();
        int maxLines = 0;
        for (const ZKTranscriptRow &row : f.model.rows())
            maxLines = qMax(maxLines, row.lineCount);
        // At least one row has to wrap into three or more lines, or the rows never reach the
        // wrapping path being timed.
        QVERIFY(maxLines >= 3);

        QList<qint64> warm;
        for (int i = 0; i < 9; ++i) {
            timer.restart();
            // Rows 0, 100, …, 800 get a Speaker edit, each rebuilding the model with the reformat
            // cache already filled by the first build.
            QVERIFY(f.model.setData(f.cell(i * 100, ZKTranscriptColumnSpeaker), QStringLiteral("B")));
            warm << timer.nsecsElapsed();
        }
        std::sort(warm.begin(), warm.end());
        // The fifth of nine sorted times is the median, which damps outliers; the figures are only
        // printed, not asserted.
        const qint64 warmNs = warm.at(warm.size() / 2);
        qInfo("first build %.2f ms, rebuild after setData (median of 9) %.2f ms, ratio %.3f",
              firstBuildNs / 1e6, warmNs / 1e6, double(warmNs) / double(firstBuildNs));
    }
};

// QTEST_MAIN supplies `main` for the test class; the test class declares Q_OBJECT in this source
// file, so the generated moc file is included at the end.
QTEST_MAIN(TestZKTranscriptModel)
#include "tst_zktranscriptmodel.moc"
