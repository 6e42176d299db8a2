/*
 * Tests the keyboard shortcut page of the settings. A Page helper builds a settings root with
 * chosen user shortcuts, attaches the page and loads it, then finds rows in the tree by the action
 * id held in column 0's user role. The tests work the page as a user would: select a row, type a
 * combination into the shortcut edit, then click Set, Clear or Reset. They then check the row
 * texts, the page's changed signal, hasChanges, the conflict tooltip and, after applyToSettings,
 * the live keyboard group. Loading must come after rootSettings is set, and only applying copies
 * the page's edits into the root.
 */
#include <QtTest>

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkkeyboardsettingswidget.h"
#include "zkmodalanswer.h"
#include "zksettings.h"
#include "zksettingsdialog.h"
#include "zkshortcutedit.h"

using ZKTest::child;

namespace {

using ShortcutMap = QMap<int, QString>;

// A keyboard page loaded from a root whose user shortcuts are `stored`.
struct Page
{
    // Owns the settings the page reads and writes; declared before the page, so it is constructed
    // first and destroyed after the page.
    ZKSettings root;
    ZKKeyboardSettingsWidget page;

    // Each stored entry overrides its action's shortcut before loading, so the page starts from
    // those values; an empty map leaves the defaults in place.
    explicit Page(const ShortcutMap &stored = {})
    {
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            root.keyboardSettings.setShortcut(it.key(), it.value());
        // rootSettings has to point at root before loadFromSettings, which reads from it.
        page.rootSettings = &root;
        page.loadFromSettings();
    }
    QTreeWidget *tree() { return child<QTreeWidget>(&page, "treeWidget"); }
    ZKShortcutEdit *edit() { return child<ZKShortcutEdit>(&page, "le_shortcut"); }
    // Linear scan over the top-level rows for the one whose column 0 user role equals the action
    // id; returns nullptr when no row carries that id.
    QTreeWidgetItem *row(int actionId)
    {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            if (tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == actionId)
                return tree()->topLevelItem(i);
        }
        return nullptr;
    }
    // An id without a row passes nullptr, which leaves the tree with no current item.
    void select(int actionId) { tree()->setCurrentItem(row(actionId)); }
    // Of the ids, the one whose row is displayed first.
    int firstDisplayed(const QList<int> &ids)
    {
        // Walks rows in display order, which follows the tree's sorting, so the answer does not
        // depend on the order of ids in the list; returns -1 when none of them has a row.
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            const int id = tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt();
            if (ids.contains(id))
                return id;
        }
        return -1;
    }
};

// Expected tooltip for a refused shortcut: the holder's group in brackets, then its action text.
QString usedForText(const ZKActions::Action *action)
{
    return QStringLiteral("This shortcut is already used for '[%1] %2'").arg(action->group, action->text());
}

} // namespace

class TestZKKeyboardSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void formAndLoad()
    {
        // TogglePlayback gets F9 stored while Undo keeps its default, so the shortcut column is
        // checked for both a user value and a default.
        Page p({{ZKActions::TogglePlayback, QStringLiteral("F9")}});
        QCOMPARE(p.page.objectName(), QStringLiteral("ZKKeyboardSettingsWidget"));
        QCOMPARE(p.page.title(), QStringLiteral("Keyboard Settings"));
        QCOMPARE(p.page.settings(), &p.root.keyboardSettings);
        QCOMPARE(child<QLabel>(&p.page, "label")->text(), QStringLiteral("Action:"));
        QCOMPARE(child<QLabel>(&p.page, "label_2")->text(), QStringLiteral("Shortcut:"));
        QCOMPARE(child<QToolButton>(&p.page, "btn_set")->text(), QStringLiteral("Set"));
        QCOMPARE(child<QToolButton>(&p.page, "btn_clear")->text(), QStringLiteral("Clear"));
        QCOMPARE(child<QPushButton>(&p.page, "btn_reset")->text(), QStringLiteral("Reset to Defaults"));

        QTreeWidget *tree = p.tree();
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Group"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Action"));
        QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Shortcut"));
        // Fixed widths for the group and action columns; the shortcut column keeps the header's
        // default.
        QCOMPARE(tree->columnWidth(0), 150);
        QCOMPARE(tree->columnWidth(1), 250);
        QVERIFY(tree->isSortingEnabled());
        const QList<ZKActions::Action *> actions = ZKActions::actions();
        QCOMPARE(tree->topLevelItemCount(), actions.size());
        for (const ZKActions::Action *action : actions) {
            QTreeWidgetItem *item = p.row(action->id);
            QVERIFY(item);
            QCOMPARE(item->text(0), action->group);
            QCOMPARE(item->text(1), action->text());
            // The shortcut column shows exactly what the settings return, empty strings included.
            QCOMPARE(item->text(2), p.root.keyboardSettings.shortcut(action->id));
        }
        QCOMPARE(p.row(ZKActions::TogglePlayback)->text(2), QStringLiteral("F9"));
        QCOMPARE(p.row(ZKActions::Undo)->text(2), QStringLiteral("CTRL+Z"));
        // Loading alone leaves the page equal to its settings.
        QVERIFY(!p.page.hasChanges());

        // No current row.
        auto *actionLabel = child<QLabel>(&p.page, "la_action");
        QCOMPARE(actionLabel->text(), QStringLiteral("(not selected)"));
        QVERIFY(!actionLabel->isEnabled());
        QVERIFY(!p.edit()->isEnabled());
        QVERIFY(!child<QToolButton>(&p.page, "btn_set")->isEnabled());
        // With no row selected, Clear and Reset stay enabled while the label, edit and Set are
        // off.
        QVERIFY(child<QToolButton>(&p.page, "btn_clear")->isEnabled());
        QVERIFY(child<QPushButton>(&p.page, "btn_reset")->isEnabled());

        // Selecting a row copies its action text and shortcut into the label and edit and enables
        // them along with Set.
        p.select(ZKActions::Undo);
        QCOMPARE(actionLabel->text(), ZKActions::action(ZKActions::Undo)->text());
        QCOMPARE(p.edit()->text(), QStringLiteral("CTRL+Z"));
        QVERIFY(actionLabel->isEnabled());
        QVERIFY(p.edit()->isEnabled());
        QVERIFY(child<QToolButton>(&p.page, "btn_set")->isEnabled());
    }

    void pageCopyHoldsEveryListedAction()
    {
        Page p;
        // settingsFromUi builds a separate keyboard settings object from the tree; it must hold an
        // entry for every listed action with the root's value, not only for edited rows.
        auto *copy = qobject_cast<ZKKeyboardSettings *>(p.page.settingsFromUi());
        QVERIFY(copy);
        QVERIFY(copy != &p.root.keyboardSettings);
        const QList<ZKActions::Action *> actions = ZKActions::actions();
        for (const ZKActions::Action *action : actions) {
            QVERIFY(copy->shortcuts.contains(action->id));
            QCOMPARE(copy->shortcut(action->id), p.root.keyboardSettings.shortcut(action->id));
        }
    }

    void setShortcut_data()
    {
        QTest::addColumn<ShortcutMap>("stored");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("rowText");
        // Ids whose rows hold the conflicting shortcut; the first displayed is named.
        QTest::addColumn<QList<int>>("conflicting");

        // Id 20 is never in stored, so its shortcut before Set is CTRL+SHIFT+N, which its row
        // keeps whenever Set is refused.
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const QString ctrlShiftReturn = QStringLiteral("CTRL+SHIFT+RETURN");
        QTest::newRow("free, stored upper case")
            << ShortcutMap{{23, ""}} << 20 << int(Qt::Key_E) << ctrlShift << true << "CTRL+SHIFT+E" << QList<int>{};
        // Stored in lower case, the same combination still conflicts, so the comparison ignores
        // letter case.
        QTest::newRow("taken in another letter case")
            << ShortcutMap{{23, "Ctrl+Shift+e"}} << 20 << int(Qt::Key_E) << ctrlShift << false << "CTRL+SHIFT+N"
            << QList<int>{23};
        // Two rows hold the combination; the tooltip names whichever of 23 and 36 the sorted tree
        // displays first, not the lower id.
        QTest::newRow("taken twice: the first row is named")
            << ShortcutMap{{23, "ctrl+shift+e"}, {36, "CTRL+SHIFT+E"}} << 20 << int(Qt::Key_E) << ctrlShift << false
            << "CTRL+SHIFT+N" << QList<int>{23, 36};
        // With nothing stored, both 4 and 5 hold CTRL+SHIFT+RETURN (the row for 20 below conflicts
        // with both); either may take it back while the other holds it, so these two never
        // conflict with each other.
        QTest::newRow("4 takes the shortcut of 5")
            << ShortcutMap{{4, "F9"}} << 4 << int(Qt::Key_Return) << ctrlShift << true << ctrlShiftReturn
            << QList<int>{};
        QTest::newRow("5 takes the shortcut of 4")
            << ShortcutMap{{5, "F9"}} << 5 << int(Qt::Key_Return) << ctrlShift << true << ctrlShiftReturn
            << QList<int>{};
        QTest::newRow("another action takes the shortcut of 4 and 5")
            << ShortcutMap{} << 20 << int(Qt::Key_Return) << ctrlShift << false << "CTRL+SHIFT+N" << QList<int>{4, 5};
        // CTRL+SHIFT+N is already 20's shortcut; Set accepts it and signals, yet hasChanges stays
        // false because the value equals the loaded one.
        QTest::newRow("own shortcut again") << ShortcutMap{} << 20 << int(Qt::Key_N) << ctrlShift << true
                                            << "CTRL+SHIFT+N" << QList<int>{};
    }

    void setShortcut()
    {
        QFETCH(ShortcutMap, stored);
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        QFETCH(QString, rowText);
        QFETCH(QList<int>, conflicting);

        Page p(stored);
        // The page is shown so the conflict tooltip can appear over it.
        p.page.show();
        p.select(current);
        // Hides any tooltip left from an earlier row so the wait below only sees the one Set
        // raises.
        QToolTip::hideText();
        QTest::keyClick(p.edit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The spy starts after typing so only Set's signal is counted.
        QSignalSpy changed(&p.page, &ZKSettingsWidgetBase::changed);
        child<QToolButton>(&p.page, "btn_set")->click();
        QCOMPARE(p.row(current)->text(2), rowText);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        // Traced: for current 4 the stored F9 differs from CTRL+SHIFT+RETURN, so true; for current
        // 20 the fallback CTRL+SHIFT+N is compared, giving true for the free case and false for
        // its own shortcut; refused rows give false.
        QCOMPARE(p.page.hasChanges(), accepted && stored.value(current, QStringLiteral("CTRL+SHIFT+N")) != rowText);
        if (!accepted) {
            const int named = p.firstDisplayed(conflicting);
            // QTRY_COMPARE keeps processing events until the tooltip text matches or the wait
            // times out.
            QTRY_COMPARE(QToolTip::text(), usedForText(ZKActions::action(named)));
            ZKTest::grabWidget(&p.page, QStringLiteral("zkkeyboardsettingswidget_conflict"));
        }
    }

    void setWithAnEmptyEditIsRefused()
    {
        Page p;
        p.page.show();
        // EnableTranscribing starts at CTRL+SHIFT+E, which its row must keep when Set is refused.
        p.select(ZKActions::EnableTranscribing);
        p.edit()->clear();
        QToolTip::hideText();
        QSignalSpy changed(&p.page, &ZKSettingsWidgetBase::changed);
        child<QToolButton>(&p.page, "btn_set")->click();
        QCOMPARE(p.row(ZKActions::EnableTranscribing)->text(2), QStringLiteral("CTRL+SHIFT+E"));
        QCOMPARE(changed.count(), 0);
        // An empty edit counts as the empty shortcut, so the named holder is the first displayed
        // action with no shortcut in the root.
        QList<int> withoutShortcut;
        for (const ZKActions::Action *action : ZKActions::actions()) {
            if (p.root.keyboardSettings.shortcut(action->id).isEmpty())
                withoutShortcut << action->id;
        }
        QTRY_COMPARE(QToolTip::text(), usedForText(ZKActions::action(p.firstDisplayed(withoutShortcut))));

        // Clear removes it.
        child<QToolButton>(&p.page, "btn_clear")->click();
        // Clear empties the current row and is accepted where Set with an empty edit was refused.
        QCOMPARE(p.row(ZKActions::EnableTranscribing)->text(2), QString());
        QCOMPARE(changed.count(), 1);
        // Applying writes the empty shortcut into the root.
        p.page.applyToSettings();
        QCOMPARE(p.root.keyboardSettings.shortcut(ZKActions::EnableTranscribing), QString());
    }

    void clearWithoutCurrentRowStillSignals()
    {
        Page p;
        // Snapshot of every shortcut cell, so the click can be shown to change none of them.
        QList<QString> before;
        for (int i = 0; i < p.tree()->topLevelItemCount(); ++i)
            before << p.tree()->topLevelItem(i)->text(2);
        QSignalSpy changed(&p.page, &ZKSettingsWidgetBase::changed);
        child<QToolButton>(&p.page, "btn_clear")->click();
        QCOMPARE(changed.count(), 1);
        QList<QString> after;
        for (int i = 0; i < p.tree()->topLevelItemCount(); ++i)
            after << p.tree()->topLevelItem(i)->text(2);
        QCOMPARE(after, before);
        // changed is emitted although no row changed, and hasChanges, which compares against the
        // settings, stays false.
        QVERIFY(!p.page.hasChanges());
    }

    void applyMakesTheShortcutLive()
    {
        Page p;
        p.select(ZKActions::TogglePlayback);
        QTest::keyClick(p.edit(), Qt::Key_F8);
        child<QToolButton>(&p.page, "btn_set")->click();
        QVERIFY(p.page.hasChanges());
        // The spy watches the root's keyboard group, not the page, to count writes into the live
        // settings.
        QSignalSpy liveChanged(&p.root.keyboardSettings, &ZKSettingsGroup::changed);
        p.page.applyToSettings();
        QCOMPARE(liveChanged.count(), 1);
        QCOMPARE(p.root.keyboardSettings.shortcut(ZKActions::TogglePlayback), QStringLiteral("F8"));
        // After apply the page and the root agree again.
        QVERIFY(!p.page.hasChanges());
    }

    void resetToDefaults_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }

    // The real main window re-reads the shortcuts of its actions when the
    // live keyboard group changes.
    void resetToDefaults()
    {
        QFETCH(int, button);

        KEMainWindow window;
        ZKSettings *root = window.settings();
        // Before loading, TogglePlayback is moved to F9 and Undo cleared, so the reset has
        // non-default values to undo, and the action objects already show them.
        root->keyboardSettings.setShortcut(ZKActions::TogglePlayback, QStringLiteral("F9"));
        root->keyboardSettings.setShortcut(ZKActions::Undo, QString());
        ZKKeyboardSettingsWidget page;
        page.rootSettings = root;
        page.loadFromSettings();
        QCOMPARE(ZKActions::action(ZKActions::TogglePlayback)->shortcut(), QKeySequence(QStringLiteral("F9")));
        QCOMPARE(ZKActions::action(ZKActions::Undo)->shortcut(), QKeySequence());

        // An edit not applied yet.
        child<QTreeWidget>(&page, "treeWidget")->setCurrentItem(nullptr);
        // The AddLabel cell is edited directly while no row is current, so only the tree holds F7;
        // neither the edit nor the settings do.
        auto *tree = child<QTreeWidget>(&page, "treeWidget");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == ZKActions::AddLabel)
                tree->topLevelItem(i)->setText(2, QStringLiteral("F7"));
        }
        QVERIFY(page.hasChanges());

        QSignalSpy changed(&page, &ZKSettingsWidgetBase::changed);
        // Answers the confirmation box with the chosen button; the test then reads back how many
        // boxes appeared and their text and title.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(button));
        child<QPushButton>(&page, "btn_reset")->click();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), QStringLiteral("This will revert all shortcuts to default values, are you sure?"));
        QCOMPARE(answer.windowTitle(), QStringLiteral("Confirmation"));
        // Yes writes the defaults into the live group, which the window's actions pick up; it also
        // drops the pending F7 edit and signals once.
        if (button == QMessageBox::Yes) {
            // In the live group at once, without Apply.
            QCOMPARE(root->keyboardSettings.shortcut(ZKActions::TogglePlayback), QStringLiteral("CTRL+SHIFT+SPACE"));
            QCOMPARE(root->keyboardSettings.shortcut(ZKActions::Undo), QStringLiteral("CTRL+Z"));
            QCOMPARE(root->keyboardSettings.shortcut(ZKActions::AddLabel), QStringLiteral("CTRL+SHIFT+N"));
            QCOMPARE(ZKActions::action(ZKActions::TogglePlayback)->shortcut(),
                     QKeySequence(QStringLiteral("CTRL+SHIFT+SPACE")));
            QCOMPARE(ZKActions::action(ZKActions::Undo)->shortcut(), QKeySequence(QStringLiteral("CTRL+Z")));
            QVERIFY(!page.hasChanges());
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(root->keyboardSettings.shortcut(ZKActions::TogglePlayback), QStringLiteral("F9"));
            QCOMPARE(ZKActions::action(ZKActions::TogglePlayback)->shortcut(), QKeySequence(QStringLiteral("F9")));
            QVERIFY(page.hasChanges());
            QCOMPARE(changed.count(), 0);
        }
    }

    void shownInTheDialog()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        dialog.show();
        // Row 1 of the dialog's page list opens the keyboard page.
        child<QListWidget>(&dialog, "lw_names")->setCurrentRow(1);
        auto *page = qobject_cast<ZKKeyboardSettingsWidget *>(dialog.currentPage());
        QVERIFY(page);
        auto *tree = child<QTreeWidget>(page, "treeWidget");
        // Selecting the fourth row fills the edit before the screenshot.
        tree->setCurrentItem(tree->topLevelItem(3));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("zksettingsdialog_keyboard"));
        // Setting a shortcut enables Apply.
        QTest::keyClick(child<ZKShortcutEdit>(page, "le_shortcut"), Qt::Key_F11, Qt::ControlModifier);
        child<QToolButton>(page, "btn_set")->click();
        // The dialog's Apply reflects that the page now holds a real change.
        QVERIFY(child<QPushButton>(&dialog, "btn_apply")->isEnabled());
        // Back to what it was: Apply is off again.
        child<QPushButton>(&dialog, "btn_reset")->click();
        QVERIFY(!child<QPushButton>(&dialog, "btn_apply")->isEnabled());
    }
};

// Creates the application object and runs each private slot as a test, data-driven ones once per
// data row.
QTEST_MAIN(TestZKKeyboardSettingsWidget)
#include "tst_zkkeyboardsettingswidget.moc"
