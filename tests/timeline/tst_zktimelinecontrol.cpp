/*
 * Drives the timeline panel, ZKTimelineControl, through Qt Test. Each slot builds a small project
 * in a Model and puts the panel in a window through Panel. It then presses keys, turns the wheel,
 * clicks or calls the panel's handlers, and checks labels, segments, view scale, focus and logged
 * text. Context menus are answered by runners given to setMenuRunner, and modal boxes and dialogs
 * by ZKModalAnswer, so no step waits for a user. The application object is made once in
 * initTestCase, and every Qt message is copied into g_log, which is emptied before each test.
 * Every test declares its Model before its Panel, so the panel is destroyed while the project it
 * points to still exists.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWheelEvent>

#include "project/zklabel.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zkdesktopclicks.h"
#include "zkjsonserializer.h"
#include "zklayoutsettle.h"
#include "zklabelingsettings.h"
#include "zkmodalanswer.h"
#include "zkpermanentmenu.h"
#include "zkprojectstate.h"
#include "zkquickcoloredit.h"
#include "zkquickedit.h"
#include "zkquickkeyedit.h"
#include "zksegment.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zktimescalewidget.h"
#include "zkutils.h"
#include "zkwheel.h"
#include "zkwritelimit.h"

using namespace ZKProject;

namespace {

// Arguments handed to ZKApplication in initTestCase. They are globals because a Qt application
// keeps referring to the argument count and strings it was built with for as long as it exists.
int g_argc = 1;
char g_arg0[] = "tst_zktimelinecontrol";
char *g_argv[] = {g_arg0, nullptr};

// Text of every Qt message since the last init(), in arrival order. Tests look for exact log lines
// in it, so a message must match to the character, trailing space included.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
// Installed as the Qt message handler. It records the text, then passes the message to the handler
// that was in place before, so the usual output still appears.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// A project with one timeline per owner. Each timeline gets the id "<owner>-tl" and that owner,
// under a State with the given active user and a media duration of 100 s unless another is given.
struct Model
{
    explicit Model(const QStringList &owners, const QString &activeUser = QStringLiteral("alice"),
                   double durationS = 100.0)
    {
        state.setActiveUser(activeUser, false);
        state.setMediaDuration(durationS, false);
        for (const QString &owner : owners) {
            auto *timeline = new Timeline;
            timeline->setId(Id(owner + QStringLiteral("-tl")));
            timeline->setOwner(Id(owner));
            // The group takes the timelines; the helpers below find them again by the derived id.
            group.addTimeline(timeline);
        }
    }
    Timeline *timeline(const QString &owner) const { return group.timeline(Id(owner + QStringLiteral("-tl"))); }
    // Adds a label with the given key, sort order and the fixed colour (1,2,3). Without a name it
    // is called "Label " plus the id, so id "lb" becomes "Label lb", which is the form the
    // copy-target menu texts are compared with.
    Label *addLabel(const QString &owner, const QString &id, QChar key, int sortOrder, const QString &name = QString())
    {
        Label *label = timeline(owner)->addLabel(Id(id));
        label->setName(name.isEmpty() ? QStringLiteral("Label ") + id : name, false);
        label->setKey(key, false);
        label->setSortOrder(sortOrder, false);
        label->setColor(QColor(1, 2, 3), false);
        return label;
    }
    // Adds a segment under the given id. Passing Segment::openEnd as end leaves it open, which
    // segmentsText prints as "open".
    static Segment *addSegment(Label *label, const QString &id, double start, double end,
                               const QString &description = QString())
    {
        Segment *segment = label->addSegment(Id(id));
        segment->setStart(start, false);
        segment->setEnd(end, false);
        segment->setDescription(description, false);
        return segment;
    }
    // state is declared before group, so it is built first and destroyed last. The group is
    // constructed with a pointer to it.
    State state;
    TimelineGroup group{&state};
};

// The panel in a window, over a project, with the time axis at 10 pixels per second.
struct Panel
{
    // Builds a 1300×420 window holding the panel at 1200×400, with a line edit to its right that
    // tests use to move the focus out of the panel. The window must be active before focus can be
    // checked. The scale (10 px/s) and offset (0) are set after showing and the label painters
    // refreshed, so row rectangles exist before a test clicks. Finally the view takes the focus,
    // because key coding needs it there.
    explicit Panel(Model *model)
    {
        host.resize(1300, 420);
        control = new ZKTimelineControl(&host);
        control->setGeometry(0, 0, 1200, 400);
        other = new QLineEdit(&host);
        other->setGeometry(1210, 10, 80, 24);
        control->setProject(&model->group);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        view()->setPps(10.0);
        view()->setOffset(0.0, true);
        view()->refreshLabelPainters();
        view()->setFocus();
        QTRY_VERIFY(view()->hasFocus());
    }
    ZKTimelineWidget *view() const { return control->timelineWidget(); }
    // Global screen point of a time on the view's axis, 5 px below the top. The axis starts at the
    // name column's right edge. With pps 10, offset 0 and a 150 px column, 1.5 s maps to x = 150 +
    // 1.5 × 10 = 165 in the view.
    QPoint globalAt(double timeS) const
    {
        return view()->mapToGlobal(QPoint(qRound(view()->nameColumnWidth() + (timeS - view()->offset()) * view()->pps()), 5));
    }
    // Finds a descendant of the panel by object name, or null if none has that name.
    template <typename T> T *child(const char *name) const { return control->findChild<T *>(QLatin1String(name)); }

    QWidget host;
    ZKTimelineControl *control = nullptr;
    QLineEdit *other = nullptr;
};

// Prints a label's segments sorted by start as "start-end", or "start-open" for an open one,
// joined by commas. Segments 10-20 and 1.5-2.25 give "1.5-2.25,10-20". A label with no segments
// gives an empty string, which the expected columns use for "nothing coded".
QString segmentsText(const Label *label)
{
    QList<Segment *> segments = label->segments();
    std::sort(segments.begin(), segments.end(), [](const Segment *a, const Segment *b) { return a->start() < b->start(); });
    QStringList parts;
    for (const Segment *segment : segments)
        parts << QString::number(segment->start()) + QLatin1Char('-')
                     + (segment->isClosed() ? QString::number(segment->end()) : QStringLiteral("open"));
    return parts.join(QLatin1Char(','));
}

// Depth-first list of every action in a menu. Each submenu's entries follow the action that opens
// it, so an entry can be found at any depth.
QList<QAction *> allActions(QMenu *menu)
{
    QList<QAction *> result;
    for (QAction *action : menu->actions()) {
        result << action;
        if (action->menu())
            result += allActions(action->menu());
    }
    return result;
}

// Texts of the menu's own entries, separators left out and submenus not entered. This is what
// tests compare as "the menu shown".
QStringList topLevelTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// A menu runner choosing the entry with the text (anywhere in the menu), and
// noting the top-level entries.
ZKTimelineControl::MenuRunner choose(const QString &text, QStringList *shown = nullptr)
{
    // A menu runner gets the built menu and its position and returns the action to trigger, or
    // null to trigger nothing. A text found at any depth is picked, so a submenu entry such as a
    // copy target can be chosen directly. The top level is recorded before the search.
    return [text, shown](QMenu *menu, const QPoint &) -> QAction * {
        if (shown)
            *shown = topLevelTexts(menu);
        for (QAction *action : allActions(menu))
            if (action->text() == text)
                return action;
        return nullptr;
    };
}

// Notes every quick editor shown while it lives.
class QuickEditorsShown : public QObject
{
public:
    // Watches events of every object in the application from construction to destruction.
    QuickEditorsShown() { qApp->installEventFilter(this); }
    ~QuickEditorsShown() override { qApp->removeEventFilter(this); }
    // Records the widget each time a quick name, colour or key editor receives a Show event.
    // Returning false lets every event go on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show
            && (qobject_cast<ZKQuickEdit *>(watched) || qobject_cast<ZKQuickColorEdit *>(watched)
                || qobject_cast<ZKQuickKeyEdit *>(watched)))
            editors << static_cast<QWidget *>(watched);
        return false;
    }
    // QPointer entries become null when an editor is deleted, so a test can tell a hidden editor
    // from a deleted one.
    QList<QPointer<QWidget>> editors;
};

// Creates, if needed, a named subfolder of the test scratch directory and returns its path. mkpath
// also succeeds when the folder already exists, so data rows can reuse it.
QString scratchFolder(const QString &name)
{
    const QString folder = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Qt Test runs the private slots in declaration order. An xxx_data slot supplies the rows for the
// slot of the same name, and init runs before every test.
class TestZKTimelineControl : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;

    // Sets the playback position to timeS, then clicks one key, so a labeling key codes at that
    // time. The token is a key with an optional prefix. "S+", "C+" and "M+" add Shift, Control and
    // Alt and are stripped as two characters. A leading capital "K" adds the keypad modifier and
    // is stripped alone, so "K1" sends '1' from the keypad.
    void pressAt(Panel &panel, Model &model, double timeS, const QString &token)
    {
        model.state.setCurrentPos(timeS);
        Qt::KeyboardModifiers modifiers;
        QString key = token;
        if (key.startsWith(QLatin1String("S+")))
            modifiers = Qt::ShiftModifier;
        else if (key.startsWith(QLatin1String("C+")))
            modifiers = Qt::ControlModifier;
        else if (key.startsWith(QLatin1String("M+")))
            modifiers = Qt::AltModifier;
        else if (key.startsWith(QLatin1String("K")))
            modifiers = Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier)
            key = key.mid(key.startsWith(QLatin1Char('K')) ? 1 : 2);
        // The key goes to whichever widget has focus, as a real key would. When the application
        // has no focus widget, it falls back to the view.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : panel.view();
        // Only the first remaining character is sent.
        QTest::keyClick(target, key.at(0).toLatin1(), modifiers);
        Q_UNUSED(panel);
    }

private slots:
    void initTestCase()
    {
        // The application is created here because the main macro below makes none.
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_TIMELINECONTROL"));
        // The handler is installed after the application exists, and the previous one is kept for
        // forwarding and for restoring.
        g_previousHandler = qInstallMessageHandler(captureMessage);
    }
    void cleanupTestCase()
    {
        // The old handler is restored before the application is deleted, so captureMessage
        // receives nothing during teardown.
        qInstallMessageHandler(g_previousHandler);
        delete m_app;
    }
    // Each test starts with an empty log, so log checks see only its own messages.
    void init() { g_log.clear(); }

    // ---------------------------------------------------------------- hot keys

    void hotKeyCoding_data()
    {
        // mode is the labeling mode as in the mode box data: 1 single press, 2 double press. Then
        // come the open and close lead times and the default duration in seconds, and a script of
        // "time:key" steps separated by ";". The last three columns are the expected segmentsText
        // of the labels keyed A, B and 1.
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("leadOpen");
        QTest::addColumn<double>("leadClose");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expectedA");
        QTest::addColumn<QString>("expectedB");
        QTest::addColumn<QString>("expected1");
        // Double press: the first press opens at position minus the open lead, 10 − 2 = 8. The
        // second closes at position minus the close lead, 15 − 2 = 13.
        QTest::newRow("double: open and close") << 2 << 2.0 << 2.0 << 10.0 << "10:a;15:a" << "8-13" << "" << "";
        // One press leaves the segment open at 8.
        QTest::newRow("double: open is open-ended") << 2 << 2.0 << 2.0 << 10.0 << "10:a" << "8-open" << "" << "";
        // A close point before the opening becomes the new start. 10 opens at 8; the press at 7
        // gives 7 − 2 = 5, so the segment is 5-8.
        QTest::newRow("double: seek back before the start") << 2 << 2.0 << 2.0 << 10.0 << "10:a;7:a" << "5-8" << "" << "";
        // Times below zero are clamped: 1 − 2 gives a start of 0.
        QTest::newRow("double: lead before zero") << 2 << 2.0 << 2.0 << 10.0 << "1:a" << "0-open" << "" << "";
        // 3 opens at 1. Then 1.5 − 2 = −0.5 clamps to 0, which lies before the start, so the
        // segment is 0-1.
        QTest::newRow("double: close point below zero") << 2 << 2.0 << 2.0 << 10.0 << "3:a;1.5:a" << "0-1" << "" << "";
        // With open lead 0 and close lead 3, 10 opens at 10, 20 closes at 17 and 30 opens a new
        // segment at 30.
        QTest::newRow("double: other lead times") << 2 << 0.0 << 3.0 << 10.0 << "10:a;20:a;30:a" << "10-17,30-open" << "" << "";
        // Labels are coded independently: A opens at 8, B opens at 10 and closes at 18, and A
        // closes at 23.
        QTest::newRow("double: two labels at once") << 2 << 2.0 << 2.0 << 10.0 << "10:a;12:b;20:b;25:a" << "8-23" << "10-18" << "";
        // Single press: each press makes a closed segment of the default duration from position
        // minus lead. So 30 gives 28-38 and 31 gives 29-39, overlapping.
        QTest::newRow("single: every press adds") << 1 << 2.0 << 2.0 << 10.0 << "30:a;31:a" << "28-38,29-39" << "" << "";
        // 0.5 − 1 clamps to 0, and the 5 s duration counts from the clamped start, giving 0-5
        // rather than 0-4.5.
        QTest::newRow("single: duration 5") << 1 << 1.0 << 2.0 << 5.0 << "0.5:b" << "" << "0-5" << "";
        // Shift, Control or Alt with the label key makes nothing.
        QTest::newRow("modifiers never code") << 1 << 2.0 << 2.0 << 10.0 << "10:S+a;10:C+a;10:M+a" << "" << "" << "";
        // The keypad digit reaches the label keyed '1': 10 − 2 = 8, plus 10 s, gives 8-18.
        QTest::newRow("keypad digit codes") << 1 << 2.0 << 2.0 << 10.0 << "10:K1" << "" << "" << "8-18";
        // In double mode the plain digit opens at 10 − 2 = 8 and closes at 11 − 2 = 9.
        QTest::newRow("plain digit codes") << 2 << 2.0 << 2.0 << 10.0 << "10:1;11:1" << "" << "" << "8-9";
        // A key bound to no label codes nothing anywhere.
        QTest::newRow("unbound key") << 2 << 2.0 << 2.0 << 10.0 << "10:z" << "" << "" << "";
    }
    // Sets the mode and the times through the panel's own widgets and checks they reach
    // labelingSettings before any key is pressed. Lowercase letters are pressed for labels keyed
    // with capitals.
    void hotKeyCoding()
    {
        QFETCH(int, mode);
        QFETCH(double, leadOpen);
        QFETCH(double, leadClose);
        QFETCH(double, duration);
        QFETCH(QString, script);
        Model model({QStringLiteral("alice")});
        Label *a = model.addLabel("alice", "la", 'A', 0);
        Label *b = model.addLabel("alice", "lb", 'B', 1);
        Label *one = model.addLabel("alice", "l1", '1', 2);
        Panel panel(&model);
        auto *modeBox = panel.child<QComboBox>("cb_labelingMode");
        // findData picks the item whose data is the mode number, not the row index.
        modeBox->setCurrentIndex(modeBox->findData(mode));
        panel.child<QDoubleSpinBox>("sb_leadOpenTime")->setValue(leadOpen);
        panel.child<QDoubleSpinBox>("sb_leadCloseTime")->setValue(leadClose);
        panel.child<QDoubleSpinBox>("sb_duration")->setValue(duration);
        ZKLabelingSettings *settings = panel.control->labelingSettings();
        QCOMPARE(settings->labelingMode, mode);
        QCOMPARE(settings->leadOpenTime, leadOpen);
        QCOMPARE(settings->leadCloseTime, leadClose);
        QCOMPARE(settings->defaultSegmentDuration, duration);

        for (const QString &step : script.split(QLatin1Char(';'))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            pressAt(panel, model, parts.at(0).toDouble(), parts.at(1));
        }
        QTEST(segmentsText(a), "expectedA");
        QTEST(segmentsText(b), "expectedB");
        QTEST(segmentsText(one), "expected1");
    }

    // The first press does not subtract the close lead when it closes a segment that was already
    // open from 4 s: it ends exactly at 20. The next press opens a new segment two seconds before
    // the press, at 28.
    void keyClosesForeignOpenSegmentWithoutLead()
    {
        Model model({QStringLiteral("alice")});
        Label *a = model.addLabel("alice", "la", 'A', 0);
        Model::addSegment(a, "s1", 4.0, Segment::openEnd);
        Panel panel(&model);
        panel.control->labelingSettings()->setLabelingMode(2);
        pressAt(panel, model, 20.0, "a");
        QCOMPARE(segmentsText(a), QStringLiteral("4-20"));
        pressAt(panel, model, 30.0, "a");
        QCOMPARE(segmentsText(a), QStringLiteral("4-20,28-open"));
    }

    // Two labels share key A. The one with the lower sort order, 1, takes the press even though it
    // was added second.
    void firstRowWinsForDuplicateKeys()
    {
        Model model({QStringLiteral("alice")});
        Label *second = model.addLabel("alice", "l2", 'A', 5);
        Label *first = model.addLabel("alice", "l1", 'A', 1);
        Panel panel(&model);
        panel.control->labelingSettings()->setLabelingMode(1);
        pressAt(panel, model, 10.0, "a");
        QCOMPARE(first->segmentCount(), 1);
        QCOMPARE(second->segmentCount(), 0);
    }

    // Keys code nothing while the media duration is 0, or while another widget in the window has
    // focus. With focus on the panel itself they code. A line edit in a window of its own keeps
    // the key.
    void keysIgnoredWithoutDurationOrFocus()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 0.0);
        Label *a = model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        panel.control->labelingSettings()->setLabelingMode(1);
        pressAt(panel, model, 10.0, "a");
        QCOMPARE(a->segmentCount(), 0);

        // The duration is now known, so the next refusal comes from the focus alone.
        model.state.setMediaDuration(100.0);
        // Focus in another panel of the window.
        panel.other->setFocus();
        QTRY_VERIFY(panel.other->hasFocus());
        pressAt(panel, model, 10.0, "a");
        QCOMPARE(a->segmentCount(), 0);
        // Focus on the panel itself codes.
        panel.control->setFocus();
        QTRY_VERIFY(panel.control->hasFocus());
        pressAt(panel, model, 10.0, "a");
        QCOMPARE(a->segmentCount(), 1);

        // A window of its own has the keys.
        QWidget dialog;
        auto *edit = new QLineEdit(&dialog);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        model.state.setCurrentPos(40.0);
        QTest::keyClick(edit, 'a');
        // The count stays at the one segment made with focus on the panel.
        QCOMPARE(a->segmentCount(), 1);
    }

    // ----------------------------------------------------------- controls

    void labelingModeControls()
    {
        // The mode box has exactly two entries, whose data are 1 and 2. Choosing an entry sets the
        // settings once, and setting the settings moves the box back, so the two stay in step both
        // ways.
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        ZKLabelingSettings *settings = panel.control->labelingSettings();
        auto *modeBox = panel.child<QComboBox>("cb_labelingMode");
        QCOMPARE(modeBox->count(), 2);
        QCOMPARE(modeBox->itemText(0), QStringLiteral("Single Press Mode"));
        QCOMPARE(modeBox->itemData(0).toInt(), 1);
        QCOMPARE(modeBox->itemText(1), QStringLiteral("Double Press Mode"));
        QCOMPARE(modeBox->itemData(1).toInt(), 2);

        QSignalSpy modeChanged(settings, &ZKLabelingSettings::labelingModeChanged);
        modeBox->setCurrentIndex(0);
        QCOMPARE(settings->labelingMode, 1);
        QCOMPARE(modeChanged.count(), 1);
        // Single mode shows one lead time and the duration; the close lead and its label are
        // hidden.
        QCOMPARE(panel.child<QLabel>("la_lead")->text(), QStringLiteral("Lead Time:"));
        QVERIFY(panel.child<QLabel>("la_close")->isHidden());
        QVERIFY(panel.child<QDoubleSpinBox>("sb_leadCloseTime")->isHidden());
        QVERIFY(!panel.child<QDoubleSpinBox>("sb_duration")->isHidden());

        // Double mode swaps them: both lead times shown, the duration and its label hidden.
        settings->setLabelingMode(2);
        QCOMPARE(modeBox->currentIndex(), 1);
        QCOMPARE(panel.child<QLabel>("la_lead")->text(), QStringLiteral("Lead Time - Open:"));
        QVERIFY(!panel.child<QDoubleSpinBox>("sb_leadCloseTime")->isHidden());
        QVERIFY(panel.child<QDoubleSpinBox>("sb_duration")->isHidden());
        QVERIFY(panel.child<QLabel>("la_duration")->isHidden());

        // Hiding the controls hides the mode box and the add button but leaves the time scale
        // slider shown.
        panel.control->setControlsVisible(false);
        QVERIFY(panel.child<QComboBox>("cb_labelingMode")->isHidden());
        QVERIFY(panel.child<QWidget>("btn_addLabel")->isHidden());
        QVERIFY(!panel.child<QWidget>("mw_timescale")->isHidden());
        panel.control->setControlsVisible(true);
        QVERIFY(!panel.child<QComboBox>("cb_labelingMode")->isHidden());
        // Only the current mode's controls come back.
        QVERIFY(panel.child<QDoubleSpinBox>("sb_duration")->isHidden());
        QVERIFY(!panel.child<QDoubleSpinBox>("sb_leadCloseTime")->isHidden());
    }

    void barRowsFollowTheWidthAtOnce_data()
    {
        // narrowing says which way the width moves: from wide to the panel's smallest width, or
        // back.
        QTest::addColumn<bool>("narrowing");
        QTest::newRow("narrowed: the file buttons go under the coding controls") << true;
        QTest::newRow("widened: the file buttons come back beside them") << false;
    }

    // A width that moves the file buttons between the bar's one row and its
    // second gives the panel its new minimum size and its widgets their new
    // places at once, before the panel's posted layout request runs: a parent
    // laying out first must not read the old minimum height.
    void barRowsFollowTheWidthAtOnce()
    {
        // The panel starts at the opposite width and is settled there before the switch is
        // measured.
        QFETCH(bool, narrowing);
        Model model({QStringLiteral("alice")});
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        ZKTimelineControl *control = panel.control;
        // The panel's minimum width is used as narrow; 3000 px is the wide width.
        const int narrow = control->minimumSizeHint().width();
        const int wide = 3000;
        control->resize(narrowing ? wide : narrow, 400);
        // An empty result means the layout settled; any text is reported as the mismatch.
        QCOMPARE(ZKTest::settleLayout(&panel.host), QString());
        const QList<QWidget *> watched{control->timelineWidget(), panel.child<QWidget>("btn_addLabel"),
                                       panel.child<QWidget>("btn_load"), panel.child<QWidget>("btn_save")};
        // Index 1 is the add-label button and index 2 the load button. The load button lies lower
        // only in the two-row layout.
        QCOMPARE(watched.at(2)->y() > watched.at(1)->y(), !narrowing);

        control->resize(narrowing ? narrow : wide, 400);
        // Read right after resize, before any event is processed. These are the values a parent
        // laying out at once would see.
        const QSize hintAtOnce = control->minimumSizeHint();
        QList<QRect> placesAtOnce;
        for (const QWidget *widget : watched)
            placesAtOnce << widget->geometry();
        QCOMPARE(ZKTest::settleLayout(&panel.host), QString());
        QCOMPARE(hintAtOnce, control->minimumSizeHint());
        // After the posted layout requests have run, nothing may have moved; a failure names the
        // widget.
        for (int i = 0; i < watched.size(); ++i)
            QVERIFY2(placesAtOnce.at(i) == watched.at(i)->geometry(), qPrintable(watched.at(i)->objectName()));
        // Two rows when narrow, one when wide.
        QCOMPARE(watched.at(2)->y() > watched.at(1)->y(), narrowing);
    }

    // The view shows its focus indicator only while it holds the focus. While the global Enable
    // Transcribing action is checked, the view requires a modifier.
    void focusIndicatorAndTranscribing()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        QTRY_VERIFY(panel.view()->focusIndicator());
        panel.other->setFocus();
        QTRY_VERIFY(!panel.view()->focusIndicator());

        QAction *transcribing = ZKActions::action(ZKActions::EnableTranscribing);
        QVERIFY(transcribing);
        transcribing->setChecked(true);
        QVERIFY(panel.view()->requireModifier());
        transcribing->setChecked(false);
        QVERIFY(!panel.view()->requireModifier());
    }

    void wheel_data()
    {
        // With Ctrl, the wheel scales pps by 1.1 per notch up and 0.9 down: 10 → 11, 20 → 18. A
        // plain notch of 120 scrolls 150 px, which at 100 px/s is 1.5 s, so 10 becomes 11.5 or
        // 8.5. From 1, 1 − 1.5 stops at 0.
        QTest::addColumn<double>("pps");
        QTest::addColumn<double>("startOffset");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("expectedPps");
        QTest::addColumn<double>("expectedOffset");
        QTest::newRow("ctrl up zooms in") << 10.0 << 0.0 << 120 << int(Qt::ControlModifier) << 11.0 << 0.0;
        QTest::newRow("ctrl down zooms out") << 20.0 << 0.0 << -120 << int(Qt::ControlModifier) << 18.0 << 0.0;
        QTest::newRow("plain up scrolls 150 px") << 100.0 << 10.0 << 120 << 0 << 100.0 << 11.5;
        QTest::newRow("plain down scrolls back") << 100.0 << 10.0 << -120 << 0 << 100.0 << 8.5;
        QTest::newRow("plain down stops at zero") << 100.0 << 1.0 << -120 << 0 << 100.0 << 0.0;
        // Ctrl and Shift together neither zoom nor scroll.
        QTest::newRow("ctrl shift does nothing") << 10.0 << 0.0 << 120 << int(Qt::ControlModifier | Qt::ShiftModifier) << 10.0 << 0.0;
    }
    void wheel()
    {
        QFETCH(double, pps);
        QFETCH(double, startOffset);
        QFETCH(int, delta);
        QFETCH(int, modifiers);
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        panel.view()->setPps(pps);
        panel.view()->setOffset(startOffset, true);
        QCOMPARE(panel.view()->offset(), startOffset);
        // The event carries one notch of vertical angle delta and no pixel delta. It is sent
        // straight to the panel rather than to the widget under the point.
        QWheelEvent event(QPointF(50, 50), QPointF(panel.control->mapToGlobal(QPoint(50, 50))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(panel.control, &event);
        QTEST(panel.view()->pps(), "expectedPps");
        QFETCH(double, expectedOffset);
        // The offset is compared within 1e-9 because 11.5 and 8.5 come out of a division.
        QVERIFY2(qAbs(panel.view()->offset() - expectedOffset) < 1e-9,
                 qPrintable(QString::number(panel.view()->offset())));
    }

    // Ctrl+wheel where the user turns it: on the deepest widget under the
    // pointer, from where the event climbs to the panel. x and y are in the
    // view; the time under the pointer stays under it. In the name column
    // (x < 150) the playback cursor (at 40 s) stays where it is instead.
    void ctrlWheelZoomsAroundThePointer_data()
    {
        // Each row starts at pps 40 and the given offset. With the 150 px name column noted above,
        // x 600 at offset 30 is 30 + 450 / 40 = 41.25 s. steps notches are turned, each of the
        // given delta.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("steps");
        QTest::newRow("in, left of the axis") << 160 << 60 << 30.0 << 120 << 1;
        QTest::newRow("in, middle") << 600 << 60 << 30.0 << 120 << 1;
        QTest::newRow("in, right") << 1100 << 60 << 30.0 << 120 << 1;
        QTest::newRow("in, five steps, middle") << 600 << 60 << 30.0 << 120 << 5;
        QTest::newRow("out, middle") << 600 << 60 << 30.0 << -120 << 1;
        QTest::newRow("out, three steps, right") << 1000 << 60 << 35.0 << -120 << 3;
        // y 5 lies in the ruler band at the top; the zoom anchors there as well.
        QTest::newRow("in, on the ruler band") << 700 << 5 << 20.0 << 120 << 2;
        // In the name column the anchor is the playback cursor at 40 s, at x = 150 + (40 − 30) ×
        // 40 = 550.
        QTest::newRow("in, name column: the cursor stays") << 50 << 60 << 30.0 << 120 << 2;
        QTest::newRow("out, name column: the cursor stays") << 50 << 60 << 30.0 << -120 << 2;
    }
    void ctrlWheelZoomsAroundThePointer()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(double, offset);
        QFETCH(int, delta);
        QFETCH(int, steps);
        Model model({QStringLiteral("alice")});
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        ZKTimelineWidget *view = panel.view();
        view->setPps(40.0);
        view->setOffset(offset, true);
        model.state.setCurrentPos(40.0);
        QCOMPARE(view->offset(), offset);
        const int axisLeft = view->nameColumnWidth();
        const bool onAxis = x >= axisLeft;
        // Anchor pixel: the pointer when it is on the axis, otherwise the cursor's pixel.
        const double anchorX = onAxis ? x : axisLeft + (40.0 - view->offset()) * view->pps();
        // Time at the anchor before zooming, from the view's own offset, column and scale.
        const double anchorTime = view->offset() + (anchorX - axisLeft) / view->pps();
        const QPoint inHost = view->mapTo(&panel.host, QPoint(x, y));
        // turnWheel delivers to the deepest widget under this point in the window, so the event
        // reaches the panel by propagation.
        for (int i = 0; i < steps; ++i)
            ZKTest::turnWheel(&panel.host, inHost, delta, Qt::ControlModifier);
        // Five notches in give 40 × 1.1⁵ ≈ 64.42 px/s; one notch out gives 36.
        const double expectedPps = 40.0 * std::pow(delta > 0 ? 1.1 : 0.9, steps);
        QVERIFY2(qAbs(view->pps() - expectedPps) < 1e-9, qPrintable(QString::number(view->pps())));
        // The time now under the anchor pixel must equal the time there before.
        const double after = view->offset() + (anchorX - axisLeft) / view->pps();
        QVERIFY2(qAbs(after - anchorTime) < 1e-9,
                 qPrintable(QStringLiteral("%1 s moved to %2 s").arg(anchorTime).arg(after)));
        // On the axis, the view's own global-to-time mapping must agree as well.
        if (onAxis)
            QVERIFY(qAbs(view->timeAtGlobalPos(view->mapToGlobal(QPoint(x, y)).x()) - anchorTime) < 1e-9);
        // Zooming never moves the playback cursor.
        QCOMPARE(view->cursorTime(), 40.0);
    }

    // Zooming out ends where the whole media fits, with the view at its start;
    // a zoom in from there starts from that scale.
    void ctrlWheelOutStopsAtTheMedia()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 100.0);
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        ZKTimelineWidget *view = panel.view();
        view->setPps(60.0);
        view->setOffset(70.0, true);
        const QPoint inHost = view->mapTo(&panel.host, QPoint(900, 60));
        // Sixty notches out from 60 px/s would reach 60 × 0.9⁶⁰ ≈ 0.11 px/s. The media limit ends
        // the zoom, not the number of notches.
        for (int i = 0; i < 60; ++i)
            ZKTest::turnWheel(&panel.host, inHost, -120, Qt::ControlModifier);
        // The fitting scale leaves 30 px after the media's end: the axis width minus 30, over the
        // 100 s duration.
        const double fit = (view->width() - view->nameColumnWidth() - 30) / 100.0;
        QVERIFY2(qAbs(view->pps() - fit) < 1e-9, qPrintable(QStringLiteral("%1 vs %2").arg(view->pps()).arg(fit)));
        QCOMPARE(view->offset(), 0.0);
        QVERIFY(view->visibleSpan() >= 100.0);
        // Below the fitting scale (the slider went there), a step out changes nothing.
        view->setPps(fit / 2);
        ZKTest::turnWheel(&panel.host, inHost, -120, Qt::ControlModifier);
        QCOMPARE(view->pps(), fit / 2);
        ZKTest::turnWheel(&panel.host, inHost, 120, Qt::ControlModifier);
        QVERIFY(qAbs(view->pps() - fit / 2 * 1.1) < 1e-9);
    }

    void wheelAtMediaEndKeepsOffsetWithinDuration()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 100.0);
        Panel panel(&model);
        panel.view()->setPps(100.0);
        // One hundred notches of 150 px at 100 px/s would move 150 s.
        for (int i = 0; i < 100; ++i) {
            QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(panel.control, &event);
        }
        QVERIFY(panel.view()->offset() <= 100.0);
        // visibleSpan is in seconds, and the 30 px margin at pps 100 is 0.3 s. The offset stops
        // where the end of the 100 s media plus that margin meets the right edge, or at 100 if
        // that is less.
        const double widgetLimit = 100.0 - panel.view()->visibleSpan() + 30.0 / panel.view()->pps();
        QVERIFY(widgetLimit > 80.0);
        QCOMPARE(panel.view()->offset(), qMin(100.0, widgetLimit));
    }

    // The time scale slider and the view's scale follow each other in both directions.
    void timeScaleAndPpsFollowEachOther()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        auto *scale = panel.child<ZKTimeScaleWidget>("mw_timescale");
        QVERIFY(scale);
        panel.view()->setPps(20.0);
        QCOMPARE(scale->value(), 20.0);
        scale->setValue(30.0);
        QCOMPARE(panel.view()->pps(), 30.0);
    }

    // With no duration, a fit request leaves the scale alone, still after 600 ms. Once the
    // duration becomes 50 s, the fit is applied within 1.5 s, so the request waited for the
    // duration rather than being dropped.
    void zoomToFitRetriesUntilDurationKnown()
    {
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 0.0);
        Panel panel(&model);
        panel.view()->setPps(10.0);
        panel.control->zoomTimelineToFit();
        QCOMPARE(panel.view()->pps(), 10.0);
        QTest::qWait(600);
        QCOMPARE(panel.view()->pps(), 10.0);
        model.state.setMediaDuration(50.0);
        // Same formula as the media-fit limit: the axis width minus 30 px, over 50 s.
        const double expected = (panel.view()->width() - panel.view()->nameColumnWidth() - 30) / 50.0;
        QTRY_COMPARE_WITH_TIMEOUT(panel.view()->pps(), expected, 1500);
    }

    // A zoom chosen while the fit still waits for the duration stays when
    // the duration comes, by the slider or by the view.
    void zoomChosenWhileFitWaitsStays_data()
    {
        QTest::addColumn<bool>("bySlider");
        QTest::newRow("time scale slider") << true;
        QTest::newRow("view") << false;
    }
    // A scale of 40 chosen after the pending fit request, by slider or by view, is still 40 after
    // the duration arrives and over a second passes.
    void zoomChosenWhileFitWaitsStays()
    {
        QFETCH(bool, bySlider);
        Model model({QStringLiteral("alice")}, QStringLiteral("alice"), 0.0);
        Panel panel(&model);
        panel.view()->setPps(10.0);
        panel.control->zoomTimelineToFit();
        if (bySlider)
            panel.child<ZKTimeScaleWidget>("mw_timescale")->setValue(40.0);
        else
            panel.view()->setPps(40.0);
        model.state.setMediaDuration(50.0);
        QTest::qWait(1100);
        QCOMPARE(panel.view()->pps(), 40.0);
    }

    // A seek request from the view sets the state's seek position and emits one change signal.
    void seekRequestSetsSeekPos()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        QSignalSpy seek(&model.state, &State::seekPosChanged);
        emit panel.view()->seekRequested(42.5);
        QCOMPARE(model.state.seekPos(), 42.5);
        QCOMPARE(seek.count(), 1);
    }

    // ----------------------------------------------------------- adding labels

    void addLabel_data()
    {
        // names are the existing labels. Each gets the next key character and an order of three
        // times its index. The first usedColors take the default colours in list order, the rest
        // the fixed test colour.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedKey");
        QTest::addColumn<int>("usedColors");
        // With no labels, the new one gets the first name, the first key character and the first
        // default colour.
        QTest::newRow("empty timeline") << QStringList() << "Label 1" << "A" << 0;
        // The number is one past the highest "Label n", 3 → 4, not the first gap. Two keys are
        // taken, so the third key character follows.
        QTest::newRow("after 1 and 3") << QStringList{"Label 1", "Label 3"} << "Label 4" << "C" << 2;
        // A suffix that is not a number counts as 0, giving Label 1.
        QTest::newRow("text counts 0") << QStringList{"Label x"} << "Label 1" << "B" << 1;
        // Only names of the exact form count, so lowercase "label 7" and "Walking" are ignored;
        // both labels still hold keys, so the key is the third.
        QTest::newRow("other names") << QStringList{"Walking", "label 7"} << "Label 1" << "C" << 0;
        // 36 labels take the first 36 key characters and the first 24 default colours; the test
        // expects no key left.
        QStringList many;
        for (int i = 1; i <= 36; ++i)
            many << QStringLiteral("Label %1").arg(i);
        QTest::newRow("all keys and colours used") << many << "Label 37" << "" << 24;
    }
    void addLabel()
    {
        QFETCH(QStringList, names);
        QFETCH(int, usedColors);
        Model model({QStringLiteral("alice")});
        const QString keys = labelKeyCharacters();
        const QStringList colors = Label::defaultColors();
        // Keys follow labelKeyCharacters in order, so after n labels the next free key is the
        // (n+1)th character.
        for (int i = 0; i < names.size(); ++i) {
            Label *label = model.addLabel("alice", QStringLiteral("l%1").arg(i), keys.at(i), i * 3, names.at(i));
            label->setColor(i < usedColors ? QColor(colors.at(i)) : QColor(1, 2, 3), false);
        }
        // The drawing label is left out of every collected set.
        Label *drawing = model.addLabel("alice", Label::drawingLabelId(), QChar(), 1000, QStringLiteral("Label 90"));
        // The drawing label's name "Label 90" and its colour must not count. Its colour is the
        // first default when there are no labels and the last otherwise, so counting it would
        // shift the expected number and colour.
        drawing->setColor(QColor(colors.at(names.isEmpty() ? 0 : colors.size() - 1)), false);
        Panel panel(&model);
        QSignalSpy labelsChanged(model.timeline("alice"), &Timeline::labelsChanged);
        const QList<Id> before = model.timeline("alice")->labelIds();
        // Called directly, it must add exactly one label and emit labelsChanged once.
        panel.control->onAddLabelClicked();
        QCOMPARE(labelsChanged.count(), 1);
        Label *added = nullptr;
        // The added label is the one whose id was not there before.
        for (Label *label : model.timeline("alice")->labels())
            if (!before.contains(label->id()))
                added = label;
        QVERIFY(added);
        QTEST(added->name(), "expectedName");
        // A null key is compared as an empty string.
        QTEST(added->key().isNull() ? QString() : QString(added->key()), "expectedKey");
        // When every default colour is in use the new label gets an invalid colour; otherwise it
        // takes the first unused one.
        if (usedColors >= colors.size())
            QVERIFY(!added->color().isValid());
        else
            QCOMPARE(added->color().rgb(), QColor(colors.at(usedColors)).rgb());
        // The new label sorts one after the highest order among the other non-drawing labels, (n −
        // 1) × 3 + 1, or 1 with none. The drawing label's order of 1000 does not count.
        QCOMPARE(added->sortOrder(), names.isEmpty() ? 1 : (names.size() - 1) * 3 + 1);
    }

    // The add button matches the name column's width and never takes focus. The button and the
    // global AddLabel action each add one label, named Label 1 and Label 2.
    void addLabelButtonAndActionAddOneLabelEach()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        auto *button = panel.child<QPushButton>("btn_addLabel");
        QVERIFY(button);
        QCOMPARE(button->width(), panel.view()->nameColumnWidth());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(model.timeline("alice")->labels().size(), 1);
        ZKActions::action(ZKActions::AddLabel)->trigger();
        QCOMPARE(model.timeline("alice")->labels().size(), 2);
        QStringList names;
        for (const Label *label : model.timeline("alice")->labels())
            names << label->name();
        names.sort();
        QCOMPARE(names, (QStringList{"Label 1", "Label 2"}));
    }

    // Right-clicking the empty timeline offers only Add label, and choosing it adds Label 1.
    void emptyTimelineMenuAddsLabel()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        QStringList shown;
        panel.control->setMenuRunner(choose(QStringLiteral("Add label"), &shown));
        panel.control->onEmptyTimelineRightClicked();
        QCOMPARE(shown, QStringList{QStringLiteral("Add label")});
        QCOMPARE(model.timeline("alice")->labels().size(), 1);
        QCOMPARE(model.timeline("alice")->labels().first()->name(), QStringLiteral("Label 1"));
    }

    // ----------------------------------------------------------- segment menu

    void segmentMenuEntries_data()
    {
        // Expected top-level texts of a right-click menu on a label row. labelId and segmentId
        // pick what was clicked; an empty segmentId means a free place. selection lists segments
        // selected first, and blind makes the active user's timeline blind.
        QTest::addColumn<QString>("labelId");
        QTest::addColumn<QString>("segmentId");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<bool>("blind");
        QTest::addColumn<QStringList>("expected");
        const QString mpw = QStringLiteral("Add to Multi-Project Workshop");
        // The own segment offers Edit and Delete but no hiding.
        QTest::newRow("own segment") << "la" << "own1" << QStringList{"own1"} << false
                                     << QStringList{"Edit", "Delete", "Copy to...", mpw, "Play from here", "Authors"};
        // hid1 belongs to the other owner and is hidden in the own timeline, so Un-hide replaces
        // Move and Hide.
        QTest::newRow("foreign hidden") << "la" << "hid1" << QStringList() << false
                                        << QStringList{"Un-hide", "Copy to...", mpw, "Play from here", "Authors"};
        QTest::newRow("foreign shown") << "la" << "bob1" << QStringList() << false
                                       << QStringList{"Move to my timeline", "Hide", "Copy to...", mpw, "Play from here", "Authors"};
        // The drawing label's segment offers only Copy to..., playback and authors.
        QTest::newRow("drawing label") << Label::drawingLabelId() << "draw1" << QStringList() << false
                                       << QStringList{"Copy to...", "Play from here", "Authors"};
        QTest::newRow("empty place") << "la" << "" << QStringList() << false
                                     << QStringList{mpw, "Play from here", "Authors"};
        // With more than one selected, the single-segment entries give way to deleting the whole
        // selection.
        QTest::newRow("several selected") << "la" << "own1" << QStringList{"own1", "bob1"} << false
                                          << QStringList{"Copy to...", "Delete selected segments", mpw, "Play from here", "Authors"};
        // A blind timeline offers no Authors submenu.
        QTest::newRow("blind timeline") << "la" << "" << QStringList() << true << QStringList{mpw, "Play from here"};
    }
    void segmentMenuEntries()
    {
        QFETCH(QString, labelId);
        QFETCH(QString, segmentId);
        QFETCH(QStringList, selection);
        QFETCH(bool, blind);
        Model model({QStringLiteral("alice"), QStringLiteral("bob")});
        model.timeline("alice")->setBlind(blind);
        Label *own = model.addLabel("alice", "la", 'A', 0);
        model.addLabel("alice", "lb", 'B', 1);
        Label *drawing = model.addLabel("alice", Label::drawingLabelId(), QChar(), 2);
        Label *foreign = model.addLabel("bob", "la", 'A', 0);
        Model::addSegment(own, "own1", 1, 2);
        Model::addSegment(foreign, "bob1", 3, 4);
        Model::addSegment(foreign, "hid1", 5, 6);
        Model::addSegment(drawing, "draw1", 7, 8);
        model.timeline("alice")->hideSegment(Id("hid1"));
        Panel panel(&model);
        for (const QString &id : selection)
            panel.view()->onSegmentSelectionToggled(Id(id));
        QStringList shown;
        QStringList copyTargets;
        // Records the top level and the entries of the Copy to... submenu, and chooses nothing.
        panel.control->setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            shown = topLevelTexts(menu);
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == QLatin1String("Copy to..."))
                    copyTargets = topLevelTexts(action->menu());
            return nullptr;
        });
        // A null segment stands for a click on a free place of the row.
        Segment *segment = segmentId.isEmpty() ? nullptr : model.group.segment(Id(segmentId));
        panel.control->onLabelRightClicked(Id(labelId), segment, panel.globalAt(1.5));
        QTEST(shown, "expected");
        // Copy targets are the own timeline's labels other than the clicked one and the drawing
        // label, each named "Label: " plus the label name.
        if (shown.contains(QLatin1String("Copy to...")))
            QCOMPARE(copyTargets, (labelId == QLatin1String("la") ? QStringList{"Label: Label lb"}
                                                                  : QStringList{"Label: Label la", "Label: Label lb"}));
    }

    // A click on an unknown label logs its id, the timeline, its owner and the active user, and
    // shows no menu. With no media duration, nothing is logged at all.
    void segmentMenuMissingLabelLogs()
    {
        Model model({QStringLiteral("alice")});
        Panel panel(&model);
        bool ran = false;
        panel.control->setMenuRunner([&](QMenu *, const QPoint &) -> QAction * {
            ran = true;
            return nullptr;
        });
        panel.control->onLabelRightClicked(Id("nolabel"), nullptr, QPoint());
        QVERIFY(!ran);
        QVERIFY(g_log.contains(QStringLiteral(
            "0|Failed to find label - id:\"nolabel\" timelineid:\"alice-tl\" owner:\"alice\" activeuser:\"alice\" ")));
        // No media: nothing at all.
        g_log.clear();
        model.state.setMediaDuration(0.0);
        panel.control->onLabelRightClicked(Id("nolabel"), nullptr, QPoint());
        QVERIFY(g_log.isEmpty());
    }

    void segmentCommands()
    {
        Model model({QStringLiteral("alice"), QStringLiteral("bob")});
        Label *own = model.addLabel("alice", "la", 'A', 0);
        Label *target = model.addLabel("alice", "lb", 'B', 1);
        Label *foreign = model.addLabel("bob", "la", 'A', 0);
        Model::addSegment(own, "own1", 1, 2, "first");
        Segment *bob1 = Model::addSegment(foreign, "bob1", 3, 4, "bobs");
        Panel panel(&model);
        Timeline *alice = model.timeline("alice");

        // Hide, un-hide, move.
        panel.control->setMenuRunner(choose(QStringLiteral("Hide")));
        // Hide marks bob1 hidden in the own timeline, and Un-hide clears the mark.
        panel.control->onLabelRightClicked(Id("la"), bob1, panel.globalAt(3.5));
        QVERIFY(alice->isSegmentHidden(Id("bob1")));
        panel.control->setMenuRunner(choose(QStringLiteral("Un-hide")));
        panel.control->onLabelRightClicked(Id("la"), bob1, panel.globalAt(3.5));
        QVERIFY(!alice->isSegmentHidden(Id("bob1")));
        // Move to my timeline copies the segment into the own label with the same id, la. It keeps
        // the original in the group and hides it.
        panel.control->setMenuRunner(choose(QStringLiteral("Move to my timeline")));
        panel.control->onLabelRightClicked(Id("la"), bob1, panel.globalAt(3.5));
        QVERIFY(alice->isSegmentHidden(Id("bob1")));
        QCOMPARE(segmentsText(own), QStringLiteral("1-2,3-4"));
        QVERIFY(model.group.segment(Id("bob1")));

        // Copy two selected segments into another label.
        panel.view()->onSegmentSelectionToggled(Id("own1"));
        panel.view()->onSegmentSelectionToggled(Id("bob1"));
        // With two segments selected, the chosen copy target receives both, descriptions included,
        // whoever owns them.
        panel.control->setMenuRunner(choose(QStringLiteral("Label: Label lb")));
        panel.control->onLabelRightClicked(Id("la"), own->segment(Id("own1")), panel.globalAt(1.5));
        QCOMPARE(segmentsText(target), QStringLiteral("1-2,3-4"));
        QStringList descriptions;
        for (const Segment *segment : target->segments())
            descriptions << segment->description();
        descriptions.sort();
        QCOMPARE(descriptions, (QStringList{"bobs", "first"}));

        // Play from here.
        QSignalSpy seek(&model.state, &State::seekPosChanged);
        panel.control->setMenuRunner(choose(QStringLiteral("Play from here")));
        // Play from here seeks to the time under the click, within 0.2 s of 20, which is 2 px at
        // 10 px/s.
        panel.control->onLabelRightClicked(Id("la"), nullptr, panel.globalAt(20.0));
        QCOMPARE(seek.count(), 1);
        QCOMPARE(model.state.seekPos(), panel.view()->timeAtGlobalPos(panel.globalAt(20.0).x()));
        QVERIFY(qAbs(model.state.seekPos() - 20.0) < 0.2);

        // The require-modifier flag is set while the menu runs and restored.
        bool flagInMenu = false;
        // While a menu runs the view requires a modifier; the flag is cleared afterwards.
        panel.control->setMenuRunner([&](QMenu *, const QPoint &) -> QAction * {
            flagInMenu = panel.view()->requireModifier();
            return nullptr;
        });
        panel.control->onLabelRightClicked(Id("la"), nullptr, panel.globalAt(20.0));
        QVERIFY(flagInMenu);
        QVERIFY(!panel.view()->requireModifier());
    }

    void deleteSelectedSegments()
    {
        Model model({QStringLiteral("alice"), QStringLiteral("bob")});
        Label *own = model.addLabel("alice", "la", 'A', 0);
        Label *foreign = model.addLabel("bob", "la", 'A', 0);
        Model::addSegment(own, "own1", 1, 2);
        Model::addSegment(foreign, "bob1", 3, 4);
        Panel panel(&model);
        panel.view()->onSegmentSelectionToggled(Id("own1"));
        panel.view()->onSegmentSelectionToggled(Id("bob1"));

        {
            // Answers the next modal box with No, then checks its text and title.
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::No));
            panel.control->setMenuRunner(choose(QStringLiteral("Delete selected segments")));
            panel.control->onLabelRightClicked(Id("la"), own->segment(Id("own1")), panel.globalAt(1.5));
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.text(), QStringLiteral("Are you sure that you want to delete selected segments?"));
            QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
        }
        // Deferred deletions run here, so a deleted segment is really gone before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(own->segment(Id("own1")));
        QCOMPARE(panel.view()->selectedSegmentIds().size(), 2);

        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            // The Delete key on the panel asks the same question. Yes deletes the own segment,
            // only hides the foreign one and empties the selection.
            QTest::keyClick(panel.control, Qt::Key_Delete);
            QCOMPARE(answer.count(), 1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!own->segment(Id("own1")));
        QVERIFY(foreign->segment(Id("bob1")));
        QVERIFY(model.timeline("alice")->isSegmentHidden(Id("bob1")));
        QVERIFY(panel.view()->selectedSegmentIds().isEmpty());

        // Nothing selected: no question.
        ZKModalAnswer none(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
        // With nothing selected no box appears; the wait gives any box time to show.
        panel.control->deleteSelectedSegments();
        QTest::qWait(100);
        QCOMPARE(none.count(), 0);
    }

    // A click on a segment selects it and gives the view the focus; the
    // Delete key then reaches the panel, wherever in it the focus is, unless
    // an input of its own takes the key. Backspace deletes nothing.
    void deleteKeyOnAClickedSegment_data()
    {
        // focus is "view", "panel" or the object name of a panel child that gets the focus after
        // the click.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("view, Delete") << "view" << int(Qt::Key_Delete) << true;
        QTest::newRow("view, Backspace") << "view" << int(Qt::Key_Backspace) << false;
        QTest::newRow("panel, Delete") << "panel" << int(Qt::Key_Delete) << true;
        QTest::newRow("panel, Backspace") << "panel" << int(Qt::Key_Backspace) << false;
        QTest::newRow("lead time input, Delete") << "sb_leadOpenTime" << int(Qt::Key_Delete) << false;
    }
    void deleteKeyOnAClickedSegment()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, deletes);
        Model model({QStringLiteral("alice")});
        Label *own = model.addLabel("alice", "la", 'A', 0);
        Model::addSegment(own, "s1", 20, 30);
        Model::addSegment(own, "s2", 40, 50);
        Panel panel(&model);
        // Focus starts outside the panel, so the click itself must bring it to the view.
        panel.other->setFocus();
        QTRY_VERIFY(panel.other->hasFocus());
        ZKTimelineWidget *view = panel.view();
        // The segment's rectangle comes from its row painter, so the click lands on it whatever
        // the scale.
        const QRect segment = view->painterOfLabel(Id("la"))->segmentRect(own->segment(Id("s1")));
        QVERIFY(!segment.isEmpty());
        QTest::mouseMove(view, segment.center());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, segment.center());
        QCOMPARE(view->selectedSegmentIds(), QSet<Id>{Id("s1")});
        QTRY_VERIFY(view->hasFocus());
        if (focus == QLatin1String("panel"))
            panel.control->setFocus();
        else if (focus != QLatin1String("view"))
            panel.child<QWidget>(focus.toLatin1().constData())->setFocus();
        // Waits until the focus has left the view, unless the view is meant to keep it.
        QTRY_VERIFY(QApplication::focusWidget() != view || focus == QLatin1String("view"));

        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
        // The key is clicked on the window, so it goes to whatever widget has focus, as from a
        // keyboard.
        QTest::keyClick(panel.host.windowHandle(), Qt::Key(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (deletes) {
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.text(), QStringLiteral("Are you sure that you want to delete selected segments?"));
            QVERIFY(!own->segment(Id("s1")));
            QVERIFY(view->selectedSegmentIds().isEmpty());
        } else {
            // No box is expected; the wait lets any box that would come appear.
            QTest::qWait(100);
            QCOMPARE(answer.count(), 0);
            QVERIFY(own->segment(Id("s1")));
            QCOMPARE(view->selectedSegmentIds(), QSet<Id>{Id("s1")});
        }
        // The unselected segment survives in every case.
        QVERIFY(own->segment(Id("s2")));
    }

    void doubleClickOnEmptyRowSeeks_data()
    {
        // At 11 px/s pixel times are not round. At 40 s the seek goes to the exact time under the
        // pointer. At 99.95 s it lands at 99, one second before the 100 s end. Beyond the duration
        // there is no seek, so the value stays −1.
        QTest::addColumn<double>("timeS");
        QTest::addColumn<double>("expected");
        QTest::newRow("inside") << 40.0 << 40.0;
        QTest::newRow("at the very end") << 99.95 << 99.0;
        QTest::newRow("beyond the duration") << 101.0 << -1.0;
    }
    void doubleClickOnEmptyRowSeeks()
    {
        QFETCH(double, timeS);
        QFETCH(double, expected);
        Model model({QStringLiteral("alice")});
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        panel.view()->setPps(11.0);
        // −1 marks that no seek happened.
        model.state.setSeekPos(-1.0, false);
        const QPoint global = panel.globalAt(timeS);
        const double atPointer = panel.view()->timeAtGlobalPos(global.x());
        panel.control->onLabelDoubleClicked(Id("la"), nullptr, global);
        if (expected == 40.0)
            QCOMPARE(model.state.seekPos(), atPointer);
        else
            QVERIFY2(qAbs(model.state.seekPos() - expected) < 1e-9, qPrintable(QString::number(model.state.seekPos())));
    }

    // Double-clicking a segment opens ZKTLSegmentDialog for own and foreign segments alike, and
    // the view requires a modifier while it is open. Text typed into the editable boxes is stored
    // only for the own segment.
    void segmentDialogEditsOnlyOwnSegments()
    {
        Model model({QStringLiteral("alice"), QStringLiteral("bob")});
        Label *own = model.addLabel("alice", "la", 'A', 0);
        Label *foreign = model.addLabel("bob", "la", 'A', 0);
        Segment *mine = Model::addSegment(own, "own1", 1, 2, "mine");
        Segment *bobs = Model::addSegment(foreign, "bob1", 3, 4, "bobs");
        Panel panel(&model);
        bool flagInDialog = false;
        // Notes the modifier flag, writes into every editable plain text box and accepts.
        auto accept = [&](QWidget *modal) {
            flagInDialog = panel.view()->requireModifier();
            for (QPlainTextEdit *edit : modal->findChildren<QPlainTextEdit *>())
                if (!edit->isReadOnly())
                    edit->setPlainText(QStringLiteral("changed"));
            static_cast<QDialog *>(modal)->accept();
        };
        {
            ZKModalAnswer answer(accept);
            panel.control->onLabelDoubleClicked(Id("la"), mine, QPoint());
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.className(), QStringLiteral("ZKTLSegmentDialog"));
        }
        QVERIFY(flagInDialog);
        QVERIFY(!panel.view()->requireModifier());
        QCOMPARE(mine->description(), QStringLiteral("changed"));
        {
            ZKModalAnswer answer(accept);
            panel.control->onLabelDoubleClicked(Id("la"), bobs, QPoint());
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(bobs->description(), QStringLiteral("bobs"));
    }

    // A double click on the segment opens the dialog; what the user leaves
    // alone comes back exactly, what he types is stored as typed.
    void segmentDialogKeepsUntouchedTimes_data()
    {
        // Typed values are given in C notation and typed in the locale's format; an empty string
        // leaves the box alone.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("typedStart"); // empty: left alone
        QTest::addColumn<QString>("typedEnd");
        QTest::addColumn<double>("expectedStart");
        QTest::addColumn<double>("expectedEnd");
        // Shown to three decimals and kept exactly.
        QTest::newRow("untouched, milliseconds") << 15.925 << 20.446 << "" << "" << 15.925 << 20.446;
        // Shown as 15.925 and 20.446 but stored with more digits; left alone, they stay unrounded.
        QTest::newRow("untouched, below a millisecond")
            << 15.9254321 << 20.4456789 << "" << "" << 15.9254321 << 20.4456789;
        QTest::newRow("untouched, odd milliseconds") << 0.001 << 59.999 << "" << "" << 0.001 << 59.999;
        QTest::newRow("start typed") << 15.925 << 20.446 << "16.5" << "" << 16.5 << 20.446;
        QTest::newRow("end typed") << 15.925 << 20.446 << "" << "21.25" << 15.925 << 21.25;
        // Typed values replace the stored ones exactly, even where the stored value had more
        // digits.
        QTest::newRow("milliseconds typed") << 15.9254321 << 20.446 << "15.931" << "20.447" << 15.931 << 20.447;
    }
    void segmentDialogKeepsUntouchedTimes()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, typedStart);
        QFETCH(QString, typedEnd);
        QFETCH(double, expectedStart);
        QFETCH(double, expectedEnd);
        Model model({QStringLiteral("alice")});
        Label *label = model.addLabel("alice", "la", 'A', 0);
        Segment *segment = Model::addSegment(label, "s1", start, end, "note");
        Panel panel(&model);
        panel.view()->setPps(40.0);
        // The offset is five seconds before the start, so at 40 px/s the segment lies inside the
        // view.
        panel.view()->setOffset(start - 5.0, true);

        QStringList shown;
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *startBox = modal->findChild<QDoubleSpinBox *>(QStringLiteral("sb_start"));
            auto *endBox = modal->findChild<QDoubleSpinBox *>(QStringLiteral("sb_end"));
            shown << startBox->text() << endBox->text();
            // Each non-empty value is typed over the selected text, formatted with the locale to
            // three decimals. Tab then leaves the box so the value is taken.
            for (const auto &[box, typed] : {std::pair{startBox, typedStart}, std::pair{endBox, typedEnd}}) {
                if (typed.isEmpty())
                    continue;
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, QLocale().toString(typed.toDouble(), 'f', 3));
                QTest::keyClick(box, Qt::Key_Tab);
            }
            // Ok goes through the button box as a user's click would.
            QTest::mouseClick(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ZKTimelineLabelPainter *row = panel.view()->painterOfLabel(Id("la"));
        QVERIFY(row);
        // Half a second into the segment, at the row's vertical centre.
        const QPoint inside(panel.view()->mapFromGlobal(panel.globalAt(start + 0.5)).x(), row->rect().center().y());
        QTest::mouseDClick(panel.view(), Qt::LeftButton, Qt::NoModifier, inside);
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("ZKTLSegmentDialog"));

        // Shown to the millisecond.
        QCOMPARE(shown, (QStringList{QLocale().toString(start, 'f', 3), QLocale().toString(end, 'f', 3)}));
        // Compared exactly, not within a tolerance.
        QVERIFY2(segment->start() == expectedStart, qPrintable(QString::number(segment->start(), 'g', 17)));
        QVERIFY2(segment->end() == expectedEnd, qPrintable(QString::number(segment->end(), 'g', 17)));
        QCOMPARE(segment->description(), QStringLiteral("note"));
    }

    // ----------------------------------------------------------- label menu

    void labelMenu()
    {
        // The drawing label's menu has only Add label and the workshop entry; a normal label adds
        // Edit and Delete with its name. Deleting asks "Are you sure?". No keeps the label; Yes
        // logs the deletion and removes it once deferred deletions run.
        Model model({QStringLiteral("alice")});
        model.addLabel("alice", "la", 'A', 0, QStringLiteral("Walk"));
        model.addLabel("alice", Label::drawingLabelId(), QChar(), 1, QStringLiteral("Drawings"));
        Panel panel(&model);
        QStringList shown;
        panel.control->setMenuRunner(choose(QString(), &shown));
        panel.control->onLabelNameRightClicked(Id(Label::drawingLabelId()), QPoint());
        QCOMPARE(shown, (QStringList{"Add label", "Add to Multi-Project Workshop"}));
        panel.control->onLabelNameRightClicked(Id("la"), QPoint());
        QCOMPARE(shown, (QStringList{"Add label", "Edit label - Walk", "Delete label - Walk",
                                     "Add to Multi-Project Workshop"}));

        panel.control->setMenuRunner(choose(QStringLiteral("Delete label - Walk")));
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::No));
            panel.control->onLabelNameRightClicked(Id("la"), QPoint());
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.text(), QStringLiteral("Are you sure?"));
            QCOMPARE(answer.windowTitle(), QStringLiteral("Delete label"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(model.timeline("alice")->label(Id("la")));
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            panel.control->onLabelNameRightClicked(Id("la"), QPoint());
            QCOMPARE(answer.count(), 1);
        }
        QVERIFY(g_log.contains(QStringLiteral("0|Label deleted:\"Walk\" ")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!model.timeline("alice")->label(Id("la")));
    }

    // Area 2 of a double click on a label name opens the key editor. The timer runs inside the
    // popup's loop. It notes that global keys are off, types 'b', which label lb holds and which
    // is refused, then 'c', which is taken as 'C'. Afterwards global keys are on again and the
    // focus is back on the panel.
    void keyPopupRefusesOtherLabelsKeys()
    {
        Model model({QStringLiteral("alice")});
        Label *walk = model.addLabel("alice", "la", 'A', 0);
        model.addLabel("alice", "lb", 'B', 1);
        Panel panel(&model);
        bool keysOff = false;
        QTimer::singleShot(50, [&] {
            keysOff = !m_app->globalKeysEnabled;
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(editor);
            QTest::keyClick(editor, 'b');
            QTest::keyClick(editor, 'c');
            QTest::keyClick(editor, Qt::Key_Return);
        });
        panel.control->onLabelNameDoubleClicked(Id("la"), QPoint(), 2);
        QVERIFY(keysOff);
        QVERIFY(m_app->globalKeysEnabled);
        QCOMPARE(walk->key(), QChar('C'));
        QTRY_VERIFY(panel.control->hasFocus());
    }

    // Area 0 opens the name editor with the current name. Global keys are off while it runs.
    void nameEditorAndLabelDialog()
    {
        Model model({QStringLiteral("alice")});
        Label *walk = model.addLabel("alice", "la", 'A', 0, QStringLiteral("Walk"));
        Panel panel(&model);
        QSignalSpy changed(walk, &Label::changed);
        bool keysOff = false;
        QTimer::singleShot(50, [&] {
            keysOff = !m_app->globalKeysEnabled;
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            QCOMPARE(editor->text(), QStringLiteral("Walk"));
            // Typed text never codes while the popup runs.
            editor->selectAll();
            // 'aaa' would code label A if the keys reached the panel. No segment is made, and the
            // name changes with one signal.
            QTest::keyClicks(editor, QStringLiteral("aaa"));
            QTest::keyClick(editor, Qt::Key_Return);
        });
        model.state.setCurrentPos(10.0);
        panel.control->onLabelNameDoubleClicked(Id("la"), QPoint(), 0);
        QVERIFY(keysOff);
        QCOMPARE(walk->name(), QStringLiteral("aaa"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(walk->segmentCount(), 0);
        QTRY_VERIFY(panel.control->hasFocus());

        // Any other area, and "Edit label" of the label menu, open the label dialog.
        for (int area : {-1, 7}) {
            // Areas −1 and 7 both open the label dialog, rejected here, as does Edit label from
            // the menu.
            ZKModalAnswer answer([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
            panel.control->onLabelNameDoubleClicked(Id("la"), QPoint(), area);
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.className(), QStringLiteral("ZKTLLabelDialog"));
        }
        ZKModalAnswer answer([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        panel.control->setMenuRunner(choose(QStringLiteral("Edit label - aaa")));
        panel.control->onLabelNameRightClicked(Id("la"), QPoint());
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("ZKTLLabelDialog"));
        QCOMPARE(walk->name(), QStringLiteral("aaa"));

        // The drawing label is never edited.
        model.addLabel("alice", Label::drawingLabelId(), QChar(), 1);
        // The drawing label gets no dialog from any area.
        ZKModalAnswer none([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        panel.control->onLabelNameDoubleClicked(Id(Label::drawingLabelId()), QPoint(), -1);
        QTest::qWait(100);
        QCOMPARE(none.count(), 0);
    }

    void quickEditorStaysOpenAfterItsClicks_data()
    {
        // area 0 is the name, 1 the colour swatch, 2 the key box; clicks is one or two.
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("clicks");
        QTest::newRow("name, click") << 0 << 1;
        QTest::newRow("name, double click") << 0 << 2;
        QTest::newRow("colour, click") << 1 << 1;
        QTest::newRow("colour, double click") << 1 << 2;
        QTest::newRow("key, click") << 2 << 1;
        QTest::newRow("key, double click") << 2 << 2;
    }

    // A click or a double click on a label's name, colour swatch or key box,
    // delivered as a desktop delivers it, opens that one editor, which is
    // still open once the clicks and what they posted are handled; a click
    // elsewhere then closes it, changing nothing (the colour is cancelled, the
    // name and the key confirmed as they were). The press that opened it is
    // over: playback scrolls the view again.
    void quickEditorStaysOpenAfterItsClicks()
    {
        QFETCH(int, area);
        QFETCH(int, clicks);
        Model model({QStringLiteral("alice")});
        Label *walk = model.addLabel("alice", "la", 'A', 0, QStringLiteral("Walk"));
        model.addLabel("alice", "lb", 'B', 1, QStringLiteral("Talk"));
        Panel panel(&model);
        ZKTimelineWidget *view = panel.view();
        view->setPps(40.0);
        const ZKTimelineLabelPainter *row = view->painterOfLabel(Id("la"));
        QVERIFY(row);
        // The rectangle of the chosen area comes from the row painter and must lie inside the
        // view.
        const QRect target = area == 0 ? row->nameRect() : area == 1 ? row->colorRect() : row->keyRect();
        QVERIFY(view->rect().contains(target));

        // Recording starts before the clicks, so any editor a click opens is seen.
        const QuickEditorsShown shown;
        QPointer<QWidget> openAfterwards;
        ZKTest::clickLikeDesktop(view, target.center(), clicks, [&] {
            // Runs after the events that the clicks posted.
            QTimer::singleShot(0, &panel.host, [&] {
                // Exactly one editor must have been shown, still visible when this timer runs.
                if (shown.editors.size() == 1 && shown.editors.first() && shown.editors.first()->isVisible())
                    openAfterwards = shown.editors.first();
                // A click on the other line edit closes the editor without changing the label.
                QTest::mouseClick(panel.host.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  panel.other->geometry().center());
            });
        });
        QTRY_VERIFY(!openAfterwards || !openAfterwards->isVisible());
        QCOMPARE(shown.editors.size(), 1);
        QVERIFY(openAfterwards);
        // An editor already deleted is reported as "deleted", which fails the comparison.
        const QString kind = QString::fromLatin1(shown.editors.first() ? shown.editors.first()->metaObject()->className()
                                                                         : "deleted");
        QCOMPARE(kind, QStringList({"ZKQuickEdit", "ZKQuickColorEdit", "ZKQuickKeyEdit"}).at(area));
        QCOMPARE(walk->name(), QStringLiteral("Walk"));
        QCOMPARE(walk->color(), QColor(1, 2, 3));
        QCOMPARE(walk->key(), QChar('A'));

        // No pan is left pending from the press, so the view follows playback again: moving to 60
        // s scrolls it from 0.
        QVERIFY(view->panStart().isNull());
        QCOMPARE(view->offset(), 0.0);
        model.state.setCurrentPos(60.0);
        QVERIFY2(view->offset() > 0.0, qPrintable(QString::number(view->offset())));
    }

    // ----------------------------------------------------------- authors

    void authorsFilter()
    {
        // Owner "Bob" is capitalised to show that the menu entries are lowercase.
        Model model({QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")});
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        QSignalSpy displayedChanged(&model.state, &State::displayedTimelineUsersChanged);
        QStringList checkedAfterClear;
        // The whole check runs inside the menu runner while the Authors submenu exists.
        panel.control->setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            QMenu *authors = nullptr;
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == QLatin1String("Authors"))
                    authors = action->menu();
            if (!authors)
                return nullptr;
            // QVERIFY and QCOMPARE return from the function they are in. The runner must return an
            // action, so each check sits in an immediately called lambda that returns void.
            [&] { QVERIFY(qobject_cast<ZKPermanentMenu *>(authors)); }();
            QList<QAction *> entries;
            QAction *clearAll = nullptr;
            QAction *selectAll = nullptr;
            for (QAction *action : authors->actions()) {
                if (action->isCheckable())
                    entries << action;
                else if (action->text() == QLatin1String("Clear All"))
                    clearAll = action;
                else if (action->text() == QLatin1String("Select All"))
                    selectAll = action;
            }
            [&] {
                QCOMPARE(entries.size(), 3);
                QStringList texts;
                for (QAction *entry : entries)
                    texts << entry->text();
                QStringList expected;
                // Entries are the group's users in lowercase, in the group's order, all checked at
                // first.
                for (const QString &user : model.group.users())
                    expected << user.toLower();
                QCOMPARE(texts, expected);
                for (QAction *entry : entries)
                    QVERIFY(entry->isChecked());
                QVERIFY(clearAll && selectAll);
            }();
            // Clear All unchecks every entry, emits no change signal and leaves the displayed list
            // empty.
            clearAll->trigger();
            for (QAction *entry : entries)
                if (entry->isChecked())
                    checkedAfterClear << entry->text();
            [&] {
                QCOMPARE(displayedChanged.count(), 0);
                QVERIFY(model.state.displayedTimelineUsers().isEmpty());
            }();
            // Finds an entry by text, falling back to the first.
            auto entry = [&](const QString &name) {
                for (QAction *action : entries)
                    if (action->text() == name)
                        return action;
                return entries.first();
            };
            auto inMenuOrder = [&](const QStringList &names) {
                QStringList ordered;
                for (QAction *action : entries)
                    if (names.contains(action->text()))
                        ordered << action->text();
                return ordered;
            };
            // Each checked entry adds its user. The stored list follows menu order, not click
            // order, and Select All lists all three, so three signals are emitted in total.
            entry("bob")->trigger();
            [&] { QCOMPARE(model.state.displayedTimelineUsers(), QStringList{"bob"}); }();
            entry("carol")->trigger();
            [&] { QCOMPARE(model.state.displayedTimelineUsers(), inMenuOrder({"bob", "carol"})); }();
            selectAll->trigger();
            [&] { QCOMPARE(model.state.displayedTimelineUsers(), inMenuOrder({"alice", "bob", "carol"})); }();
            return nullptr;
        });
        panel.control->onLabelRightClicked(Id("la"), nullptr, panel.globalAt(1.0));
        QVERIFY(checkedAfterClear.isEmpty());
        QCOMPARE(displayedChanged.count(), 3);

        // A stored list checks only its users.
        model.state.setDisplayedTimelineUsers({QStringLiteral("CAROL")});
        // A stored "CAROL" checks only "carol": users are matched without regard to case.
        QStringList checked;
        panel.control->setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *action : allActions(menu))
                if (action->isCheckable() && action->isChecked())
                    checked << action->text();
            return nullptr;
        });
        panel.control->onLabelRightClicked(Id("la"), nullptr, panel.globalAt(1.0));
        QCOMPARE(checked, QStringList{"carol"});
    }

    // A release on a checkable entry triggers it and toggles its check, and the menu stays open. A
    // disabled entry triggers nothing and leaves the menu open too.
    void permanentMenuStaysOpen()
    {
        QWidget host;
        host.show();
        ZKPermanentMenu menu(&host);
        QAction *entry = menu.addAction(QStringLiteral("bob"));
        entry->setCheckable(true);
        QAction *disabled = menu.addAction(QStringLiteral("off"));
        disabled->setEnabled(false);
        QSignalSpy triggered(entry, &QAction::triggered);
        menu.popup(QPoint(100, 100));
        QTRY_VERIFY(menu.isVisible());
        const QPoint center = menu.actionGeometry(entry).center();
        QTest::mouseMove(&menu, center);
        QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, center);
        QCOMPARE(triggered.count(), 1);
        QVERIFY(entry->isChecked());
        QVERIFY(entry->isEnabled());
        QVERIFY(menu.isVisible());
        QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, center);
        QCOMPARE(triggered.count(), 2);
        QVERIFY(!entry->isChecked());
        QVERIFY(menu.isVisible());
        // A disabled entry: nothing is triggered and the menu stays.
        QSignalSpy disabledTriggered(disabled, &QAction::triggered);
        const QPoint off = menu.actionGeometry(disabled).center();
        QTest::mouseMove(&menu, off);
        QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, off);
        QCOMPARE(disabledTriggered.count(), 0);
        QCOMPARE(triggered.count(), 2);
        QVERIFY(!disabled->isEnabled());
        QVERIFY(menu.isVisible());
        menu.close();
    }

    // ----------------------------------------------------------- timeline files

    void timelineFileRoundTrip()
    {
        const QString folder = scratchFolder(QStringLiteral("tlfiles"));
        const QString path = folder + QStringLiteral("/mine.kltl");
        QByteArray saved;
        {
            Model model({QStringLiteral("alice")});
            Label *a = model.addLabel("alice", "la", 'A', 0, QStringLiteral("Walk"));
            Model::addSegment(a, "s1", 1.5, 2.25, "one");
            Model::addSegment(a, "s2", 10, 20);
            Panel panel(&model);
            // Answers the save dialog with path.
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(path));
            panel.control->onSaveClicked();
            QCOMPARE(answer.count(), 1);
            QVERIFY(readFile(path, saved));
            QByteArray expected;
            // The saved bytes must equal the compressed serializer's output for the same timeline.
            QVERIFY(ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimelineFile(model.timeline("alice"), expected));
            QCOMPARE(saved, expected);
            QVERIFY(g_log.contains(QStringLiteral("0|Timeline saved to file:\"%1\" success:true ").arg(path)));
        }
        // A fresh project with its own label lx. Loading adds la with its segments and description
        // and keeps lx as the same object.
        Model other({QStringLiteral("alice")});
        Label *mine = other.addLabel("alice", "lx", 'X', 0, QStringLiteral("Mine"));
        Panel panel(&other);
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(path));
            panel.control->onLoadClicked();
            QCOMPARE(answer.count(), 1);
        }
        QVERIFY(g_log.contains(QStringLiteral("0|Timeline loaded from:\"%1\" success:true ").arg(path)));
        Label *walk = other.timeline("alice")->label(Id("la"));
        QVERIFY(walk);
        QCOMPARE(walk->name(), QStringLiteral("Walk"));
        QCOMPARE(segmentsText(walk), QStringLiteral("1.5-2.25,10-20"));
        QCOMPARE(walk->segment(Id("s1"))->description(), QStringLiteral("one"));
        QVERIFY(other.timeline("alice")->label(Id("lx")) == mine);
    }

    // A full disk: the box names the file and the reason, the earlier file
    // stays as it was to the byte and nothing is left beside it.
    void failedSaveKeepsTheFile()
    {
        const QString folder = scratchFolder(QStringLiteral("tlfull"));
        const QString path = folder + QStringLiteral("/mine.kltl");
        const QByteArray before("the earlier timeline");
        QVERIFY(writeFile(path, before));
        Model model({QStringLiteral("alice")});
        Label *a = model.addLabel("alice", "la", 'A', 0, QStringLiteral("Walk"));
        Model::addSegment(a, "s1", 1.5, 2.25, "one");
        Panel panel(&model);
        // Answers up to three modals: the file dialog, the question whether to replace the
        // existing file, and the failure notice.
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                if (qobject_cast<QFileDialog *>(modal)) {
                    // Accepted from the event loop: the question whether to
                    // replace the file is a nested box the polling must see.
                    QTimer::singleShot(0, modal, [modal, path] { ZKModalAnswer::chooseFile(path)(modal); });
                } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    // Yes confirms replacing the file; the final notice offers only Ok.
                    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                        yes->click();
                    else
                        box->button(QMessageBox::Ok)->click();
                }
            },
            3);
        {
            // Writes fail while the limit lives, and the save runs inside it.
            ZKTest::WriteLimit limit(0);
            QVERIFY(limit.isActive());
            panel.control->onSaveClicked();
        }
        QCOMPARE(answer.count(), 3); // the file dialog, its question, the notice
        // The notice names the file and the reason on separate lines.
        QCOMPARE(answer.text(), QStringLiteral("Failed to save timeline\n%1\n\nFile too large").arg(path));
        QByteArray after;
        QVERIFY(readFile(path, after));
        QCOMPARE(after, before);
        // Only the original file remains in the folder, hidden files included.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mine.kltl")});
        QVERIFY(g_log.contains(QStringLiteral("0|Timeline saved to file:\"%1\" success:false ").arg(path)));
    }

    void malformedTimelineFileChangesNothing_data()
    {
        // With exists false there is no file at all; otherwise the bytes are written first.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QByteArray valid;
        {
            Timeline timeline;
            Label *label = timeline.addLabel(Id("la"));
            label->setName(QStringLiteral("Walk"), false);
            Model::addSegment(label, "s1", 1, 2);
            ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimelineFile(&timeline, valid);
        }
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("garbage") << QByteArray("\x01\x02garbage not a timeline", 24) << true;
        // Half of a valid compressed file.
        QTest::newRow("truncated") << valid.left(valid.size() / 2) << true;
        QTest::newRow("plain json without labels") << QByteArray("{\"x\":\"1\"}") << true;
        QTest::newRow("plain json labels not array") << QByteArray("{\"labels\":\"1\"}") << true;
    }
    void malformedTimelineFileChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const QString path = scratchFolder(QStringLiteral("badfiles")) + QStringLiteral("/bad.kltl");
        QFile::remove(path);
        if (exists)
            QVERIFY(writeFile(path, bytes));
        Model model({QStringLiteral("alice")});
        Label *a = model.addLabel("alice", "la", 'A', 0, QStringLiteral("Mine"));
        Model::addSegment(a, "s0", 5, 6);
        // Checksum of the own timeline before the load, compared after the failed load.
        const QString before = model.timeline("alice")->checksum(true);
        Panel panel(&model);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        // loadTimeline returns false and shows exactly one "Failed to load timeline" box.
        QVERIFY(!panel.control->loadTimeline(path));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), QStringLiteral("Failed to load timeline"));
        QCOMPARE(model.timeline("alice")->checksum(true), before);
        QCOMPARE(a->name(), QStringLiteral("Mine"));
        QVERIFY(g_log.contains(QStringLiteral("0|Timeline loaded from:\"%1\" success:false ").arg(path)));
    }

    // The active user zed owns no timeline in the project, so even a valid file is refused. One
    // box appears and label la is added nowhere.
    void loadWithoutOwnTimelineFails()
    {
        const QString path = scratchFolder(QStringLiteral("noowner")) + QStringLiteral("/x.kltl");
        Timeline timeline;
        timeline.addLabel(Id("la"));
        QByteArray valid;
        QVERIFY(ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimelineFile(&timeline, valid));
        QVERIFY(writeFile(path, valid));
        Model model({QStringLiteral("alice")}, QStringLiteral("zed"));
        Panel panel(&model);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(!panel.control->loadTimeline(path));
        QCOMPARE(answer.count(), 1);
        QVERIFY(!model.timeline("alice")->label(Id("la")));
    }

    // A label renamed in the quick name editor, in the label dialog or by a
    // timeline file keeps its row: labels that share a sort order (the four
    // default labels all have 0) are ordered by name, so they first get
    // orders of their own. Labels as "name:sortOrder"; ids run against the
    // names, so the map order is no help.
    void renamingKeepsTheRows_data()
    {
        // how is "editor", "dialog" or "file"; renamed is the index of the label to rename;
        // expectedRows are the names in row order afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("renamed");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("expectedRows");
        // Four labels at order 0, ordered by name, and one at order 1.
        const QStringList defaults{"Label 1:0", "Label 2:0", "Label 3:0", "Label 4:0", "Label 5:1"};
        QTest::newRow("name editor, first default") << "editor" << defaults << 0 << "Play"
                                                    << QStringList{"Play", "Label 2", "Label 3", "Label 4", "Label 5"};
        QTest::newRow("name editor, to the front of the alphabet")
            << "editor" << defaults << 3 << "Aaa" << QStringList{"Label 1", "Label 2", "Label 3", "Aaa", "Label 5"};
        QTest::newRow("label dialog") << "dialog" << defaults << 1 << "Zebra"
                                      << QStringList{"Label 1", "Zebra", "Label 3", "Label 4", "Label 5"};
        QTest::newRow("timeline file") << "file" << defaults << 2 << "Aaa"
                                       << QStringList{"Label 1", "Label 2", "Aaa", "Label 4", "Label 5"};
        // Distinct orders b:2, a:1, c:3 give rows a, b, c; renaming a to z keeps it first.
        QTest::newRow("own orders") << "editor" << QStringList{"b:2", "a:1", "c:3"} << 1 << "z"
                                    << QStringList{"z", "b", "c"};
    }
    void renamingKeepsTheRows()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, labels);
        QFETCH(int, renamed);
        QFETCH(QString, newName);
        QFETCH(QStringList, expectedRows);
        Model model({QStringLiteral("alice")});
        QList<Label *> made;
        for (int i = 0; i < labels.size(); ++i) {
            const QStringList parts = labels.at(i).split(QLatin1Char(':'));
            // Ids run l9, l8, … while names run 1, 2, …, so id order is the reverse of name order.
            // Keys run A, B, C and onward.
            made << model.addLabel("alice", QStringLiteral("l%1").arg(9 - i), QChar(u'A' + i), parts.at(1).toInt(),
                                   parts.at(0));
        }
        QList<int> ownOrders;
        for (const Label *label : std::as_const(made))
            ownOrders << label->sortOrder();
        // True when every label had an order of its own, the only case where the orders must stay
        // unchanged.
        const bool distinct = QSet<int>(ownOrders.begin(), ownOrders.end()).size() == ownOrders.size();
        Panel panel(&model);
        Label *target = made.at(renamed);
        const Id targetId = target->id();

        if (how == QLatin1String("editor")) {
            QTimer::singleShot(50, [&] {
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                QVERIFY(editor);
                editor->selectAll();
                QTest::keyClicks(editor, newName);
                QTest::keyClick(editor, Qt::Key_Return);
            });
            panel.control->onLabelNameDoubleClicked(targetId, QPoint(), 0);
        } else if (how == QLatin1String("dialog")) {
            ZKModalAnswer answer([&](QWidget *modal) {
                auto *name = modal->findChild<QLineEdit *>(QStringLiteral("le_name"));
                QVERIFY(name);
                name->selectAll();
                QTest::keyClicks(name, newName);
                static_cast<QDialog *>(modal)->accept();
            });
            panel.control->onLabelNameDoubleClicked(targetId, QPoint(), -1);
            QCOMPARE(answer.count(), 1);
        } else {
            // Builds a file holding a copy of the target under the same id with the new name, so
            // loading it renames the label.
            Timeline file;
            Label *copy = file.addLabel(targetId);
            copy->copyFrom(target);
            copy->setName(newName, false);
            QByteArray bytes;
            QVERIFY(ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimelineFile(&file, bytes));
            const QString path = scratchFolder(QStringLiteral("renamefile")) + QStringLiteral("/rename.kltl");
            QVERIFY(writeFile(path, bytes));
            QVERIFY(panel.control->loadTimeline(path));
        }
        QCOMPARE(target->name(), newName);

        QStringList ordered;
        // Rows as the group orders the active user's labels.
        for (const Id &id : model.group.labelIds({QStringLiteral("alice")}))
            ordered << model.group.label(id)->name();
        QCOMPARE(ordered, expectedRows);
        // The rows, rebuilt as any later change of the labels rebuilds them.
        const QPointer<ZKTimelineLabelPainter> oldRow = panel.view()->painters().first();
        emit model.timeline("alice")->labelsChanged();
        QTRY_VERIFY(!oldRow);
        QStringList rows;
        for (const Id &id : panel.view()->labelIds())
            rows << model.group.label(id)->name();
        QCOMPARE(rows, expectedRows);
        // Labels with orders of their own keep them.
        if (distinct) {
            QList<int> orders;
            for (const Label *label : std::as_const(made))
                orders << label->sortOrder();
            QCOMPARE(orders, ownOrders);
        }
    }

    // reloadProject keeps the same group and rebuilds its one row. setProject with a null group
    // clears it; the cast picks the TimelineGroup overload.
    void reloadProjectRebuildsRows()
    {
        Model model({QStringLiteral("alice")});
        model.addLabel("alice", "la", 'A', 0);
        Panel panel(&model);
        QCOMPARE(panel.view()->labelIds().size(), 1);
        panel.control->reloadProject();
        QCOMPARE(panel.control->project(), &model.group);
        QTRY_COMPARE(panel.view()->labelIds().size(), 1);
        panel.control->setProject(static_cast<TimelineGroup *>(nullptr));
        QVERIFY(!panel.control->project());
    }
};

// The main macro makes no application object; initTestCase creates the ZKApplication.
QTEST_APPLESS_MAIN(TestZKTimelineControl)
#include "tst_zktimelinecontrol.moc"
