/*
 * Tests ZKActionButton and ZKActionToolButton, buttons bound to a QAction through setAction.
 * makeBound builds each case as a window that owns an action and a button of the chosen kind, so
 * data-driven tests run the same checks on both kinds through the Kind column. Clicks and triggers
 * are expected to pass between button and action exactly once, and tooltip, enabled state, icon
 * and check state to follow the action. A rebound or null action must cut the old link. Some cases
 * cover one kind only: eliding for the push button, text override and hide-when-disabled for the
 * tool button.
 */
#include "zkactionbutton.h"
#include "zkactiontoolbutton.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

enum class Kind { Push, Tool };

// One bound button of either kind, in a window that holds the action.
struct Bound
{
    // Owns the window, which owns the button and the action as children; the raw pointers are
    // valid only while window lives.
    std::unique_ptr<QWidget> window;
    QAbstractButton *button = nullptr;
    QAction *action = nullptr;
};

Bound makeBound(Kind kind, const QString &title, const QString &shortcut = QString())
{
    Bound bound;
    bound.window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(bound.window.get());
    bound.action = new QAction(title, bound.window.get());
    if (!shortcut.isEmpty())
        bound.action->setShortcut(QKeySequence(shortcut));
    // WidgetWithChildrenShortcut limits the shortcut to times when focus is inside the window,
    // which is why shortcutClicksButtonOnce activates the window and focuses the button first.
    bound.action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bound.window->addAction(bound.action);
    if (kind == Kind::Push) {
        auto *button = new ZKActionButton(bound.window.get());
        button->setAction(bound.action);
        bound.button = button;
    } else {
        auto *button = new ZKActionToolButton(bound.window.get());
        button->setAction(bound.action);
        bound.button = button;
    }
    layout->addWidget(bound.button);
    return bound;
}

} // namespace

// Lets Kind go into a test column and come back out through QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestZKActionButton : public QObject
{
    Q_OBJECT

private slots:
    void triggerEachOtherOnce_data();
    void triggerEachOtherOnce();
    void shortcutClicksButtonOnce_data();
    void shortcutClicksButtonOnce();
    void tooltip_data();
    void tooltip();
    void mirrorsEnabledAndIcon();
    void pushButtonElidesToWidth();
    void rebindingDropsTheOldAction();
    void nullActionIsInert_data();
    void nullActionIsInert();
    void toolButtonSetTextKeepsActionText();
    void toolButtonHidesWhenDisabled();
    void toolButtonMirrorsCheckState();
    void toolButtonCustomText();
};

void TestZKActionButton::triggerEachOtherOnce_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("push button") << Kind::Push;
    QTest::newRow("tool button") << Kind::Tool;
}

void TestZKActionButton::triggerEachOtherOnce()
{
    QFETCH(Kind, kind);
    Bound bound = makeBound(kind, QStringLiteral("Save"));
    int handled = 0;
    // handled counts triggers and clicked counts clicks; each route below must raise both by
    // exactly one, so neither side echoes back into the other.
    connect(bound.action, &QAction::triggered, this, [&] { ++handled; });
    QSignalSpy clicked(bound.button, &QAbstractButton::clicked);

    QTest::mouseClick(bound.button, Qt::LeftButton);
    QCOMPARE(handled, 1);
    QCOMPARE(clicked.count(), 1);

    bound.action->trigger();
    QCOMPARE(handled, 2);
    QCOMPARE(clicked.count(), 2);

    bound.button->click();
    QCOMPARE(handled, 3);
    QCOMPARE(clicked.count(), 3);
}

void TestZKActionButton::shortcutClicksButtonOnce_data()
{
    triggerEachOtherOnce_data();
}

void TestZKActionButton::shortcutClicksButtonOnce()
{
    QFETCH(Kind, kind);
    Bound bound = makeBound(kind, QStringLiteral("Toggle Playback"), QStringLiteral("CTRL+SHIFT+SPACE"));
    bound.window->show();
    bound.window->activateWindow();
    // Without an active window the shortcut cannot fire, so the test is skipped rather than
    // failed.
    if (!QTest::qWaitForWindowActive(bound.window.get()))
        QSKIP("window cannot be activated on this platform");
    bound.button->setFocus();
    int handled = 0;
    connect(bound.action, &QAction::triggered, this, [&] { ++handled; });
    QSignalSpy clicked(bound.button, &QAbstractButton::clicked);
    // One key press must trigger the action and click the button once each, not once through the
    // shortcut and again through the button.
    QTest::keyClick(bound.window.get(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(handled, 1);
    QCOMPARE(clicked.count(), 1);
}

void TestZKActionButton::tooltip_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("expected");
    QTest::newRow("push, no shortcut") << Kind::Push << QString() << "Add Label";
    // The tooltip is the action text plus the shortcut in native form in brackets: "CTRL+SHIFT+N"
    // shows as "Ctrl+Shift+N".
    QTest::newRow("push, shortcut") << Kind::Push << "CTRL+SHIFT+N" << "Add Label (Ctrl+Shift+N)";
    QTest::newRow("tool, no shortcut") << Kind::Tool << QString() << "Add Label";
    QTest::newRow("tool, shortcut") << Kind::Tool << "CTRL+SHIFT+," << "Add Label (Ctrl+Shift+,)";
}

void TestZKActionButton::tooltip()
{
    QFETCH(Kind, kind);
    QFETCH(QString, shortcut);
    QFETCH(QString, expected);
    Bound bound = makeBound(kind, QStringLiteral("Add Label"), shortcut);
    QCOMPARE(bound.button->toolTip(), expected);
    // The tooltip follows the action, never the custom text.
    bound.action->setShortcut(QKeySequence(QStringLiteral("F2")));
    QCOMPARE(bound.button->toolTip(), QStringLiteral("Add Label (F2)"));
}

void TestZKActionButton::mirrorsEnabledAndIcon()
{
    Bound bound = makeBound(Kind::Push, QStringLiteral("Save"));
    auto *button = static_cast<ZKActionButton *>(bound.button);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    bound.action->setIcon(QIcon(pixmap));
    // Equal cache keys show that the button displays the action's own icon.
    QCOMPARE(button->icon().cacheKey(), bound.action->icon().cacheKey());
    bound.action->setEnabled(false);
    QVERIFY(!button->isEnabled());
    bound.action->setEnabled(true);
    QVERIFY(button->isEnabled());

    // With useActionIcon off, a later action change such as setText must leave the cleared icon
    // null.
    button->setUseActionIcon(false);
    QVERIFY(!button->useActionIcon());
    button->setIcon(QIcon());
    bound.action->setText(QStringLiteral("Save again"));
    QVERIFY(button->icon().isNull());
}

void TestZKActionButton::pushButtonElidesToWidth()
{
    const QString title = QStringLiteral("Export Movie Builder Video To A Very Long File Name");
    QAction action(title);
    ZKActionButton button;
    button.setAction(&action);
    // The size hint asks for the full text width while the minimum is 0, so a layout may shrink
    // the button and leave the text to be elided.
    QCOMPARE(button.sizeHint().width(), button.fontMetrics().horizontalAdvance(title));
    QCOMPARE(button.minimumSizeHint().width(), 0);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    button.resize(80, 30);
    // QTRY waits for the resize to be handled; at 80 pixels the text is expected to end in an
    // ellipsis, U+2026, and fit within 40 pixels.
    QTRY_VERIFY(button.text().endsWith(QChar(0x2026)));
    QVERIFY(button.fontMetrics().horizontalAdvance(button.text()) <= 40);
    // With 60 pixels to spare the full title comes back, and the tooltip keeps the full title
    // throughout.
    button.resize(button.fontMetrics().horizontalAdvance(title) + 60, 30);
    QTRY_COMPARE(button.text(), title);
    QCOMPARE(button.toolTip(), title);

    // A custom text replaces the shown text but not the tooltip.
    button.setAction(&action, QStringLiteral("Export"));
    QCOMPARE(button.text(), QStringLiteral("Export"));
    QCOMPARE(button.toolTip(), title);
}

void TestZKActionButton::rebindingDropsTheOldAction()
{
    Bound bound = makeBound(Kind::Push, QStringLiteral("First"));
    auto *button = static_cast<ZKActionButton *>(bound.button);
    auto *second = new QAction(QStringLiteral("Second"), bound.window.get());
    // Rebinding must drop the first action: its trigger no longer clicks the button, a click
    // triggers only second, and renaming it leaves the text alone.
    button->setAction(second);
    int firstHandled = 0;
    int secondHandled = 0;
    connect(bound.action, &QAction::triggered, this, [&] { ++firstHandled; });
    connect(second, &QAction::triggered, this, [&] { ++secondHandled; });
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    bound.action->trigger();
    QCOMPARE(clicked.count(), 0);
    button->click();
    // firstHandled is 1 only because of the direct trigger above.
    QCOMPARE(firstHandled, 1);
    QCOMPARE(secondHandled, 1);
    bound.action->setText(QStringLiteral("Renamed"));
    QVERIFY(!button->text().contains(QStringLiteral("Renamed")));
}

void TestZKActionButton::nullActionIsInert_data()
{
    triggerEachOtherOnce_data();
}

void TestZKActionButton::nullActionIsInert()
{
    QFETCH(Kind, kind);
    Bound bound = makeBound(kind, QStringLiteral("Bound"));
    int handled = 0;
    connect(bound.action, &QAction::triggered, this, [&] { ++handled; });
    // QAbstractButton has no setAction, so the pointer is cast to each kind.
    if (kind == Kind::Push)
        static_cast<ZKActionButton *>(bound.button)->setAction(nullptr);
    else
        static_cast<ZKActionToolButton *>(bound.button)->setAction(nullptr);
    const QString shown = bound.button->text();
    QSignalSpy clicked(bound.button, &QAbstractButton::clicked);
    bound.button->click();
    // A click still emits clicked but reaches no action, and the old action neither clicks the
    // button nor changes its text.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(handled, 0);
    bound.action->trigger();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(bound.button->text(), shown);
}

void TestZKActionButton::toolButtonSetTextKeepsActionText()
{
    Bound bound = makeBound(Kind::Tool, QStringLiteral("Undo"));
    auto *button = static_cast<ZKActionToolButton *>(bound.button);
    QCOMPARE(button->text(), QStringLiteral("Undo"));
    // The tool button shows the action text beside the icon by default.
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // setText is ignored while the action text is used; setTextForced overrides it only until the
    // action text next changes.
    button->setText(QStringLiteral("Caption from a form"));
    QCOMPARE(button->text(), QStringLiteral("Undo"));
    button->setTextForced(QStringLiteral("Forced"));
    QCOMPARE(button->text(), QStringLiteral("Forced"));
    bound.action->setText(QStringLiteral("Undo Edit"));
    QCOMPARE(button->text(), QStringLiteral("Undo Edit"));

    // Turning off the action text leaves the button with no text.
    button->setUseActionText(false);
    QCOMPARE(button->text(), QString());
}

void TestZKActionButton::toolButtonHidesWhenDisabled()
{
    Bound bound = makeBound(Kind::Tool, QStringLiteral("Publish"));
    auto *button = static_cast<ZKActionToolButton *>(bound.button);
    // The window is shown first so the button can report visible at all.
    bound.window->show();
    // With hideWhenDisabled set, the button hides and disables along with the action and returns
    // with it.
    button->setHideWhenDisabled(true);
    QVERIFY(button->isVisible());
    bound.action->setEnabled(false);
    QVERIFY(!button->isVisible());
    QVERIFY(!button->isEnabled());
    bound.action->setEnabled(true);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
}

void TestZKActionButton::toolButtonMirrorsCheckState()
{
    Bound bound = makeBound(Kind::Tool, QStringLiteral("Enable Looping"));
    auto *button = static_cast<ZKActionToolButton *>(bound.button);
    QVERIFY(!button->isCheckable());
    // Checkable and checked state follow the action; one click toggles the action once, and both
    // end unchecked.
    bound.action->setCheckable(true);
    QVERIFY(button->isCheckable());
    bound.action->setChecked(true);
    QVERIFY(button->isChecked());
    QSignalSpy toggled(bound.action, &QAction::toggled);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(!bound.action->isChecked());
    QVERIFY(!button->isChecked());
}

void TestZKActionButton::toolButtonCustomText()
{
    Bound bound = makeBound(Kind::Tool, QStringLiteral("Fullscreen"));
    auto *button = static_cast<ZKActionToolButton *>(bound.button);
    // With a custom text the tooltip still shows the action text, and turning off the action icon
    // is kept.
    button->setAction(bound.action, QStringLiteral("Full"));
    QCOMPARE(button->text(), QStringLiteral("Full"));
    button->setUseActionIcon(false);
    QVERIFY(!button->useActionIcon());
    QCOMPARE(button->toolTip(), QStringLiteral("Fullscreen"));
}

QTEST_MAIN(TestZKActionButton)
#include "tst_zkactionbutton.moc"
