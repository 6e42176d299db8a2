/*
 * Checks the tree view over an export bin: its columns, row texts and tooltips, deleting rows,
 * keeping the bin's order after drags and drops, the context menu, and read-only mode. Each slot
 * builds a bin and a tree, changes either the view or the bin, and then compares the row order
 * seen through each item's stored entry index (rowUuids) with the bin's own order (modelUuids).
 * MenuAnswer answers popups from a timer, because the tree's menu runs its own event loop.
 * DropTree lets a drop reach the tree without a real drag.
 */
#include <QtTest>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>

#include <memory>

#include "zkexportbin.h"
#include "zkexportbintreewidget.h"
#include "zkgrab.h"

namespace {

// Title and description are built from the uuid, so "b" gives "Title b", and tests can find a row
// by its first column.
ZKExportBinEntry entry(const QString &uuid, int type = ZKExportBinEntry::SegmentObject, double duration = 1.0)
{
    ZKExportBinEntry result;
    result.prjUuid = QStringLiteral("prj");
    result.prjTitle = QStringLiteral("Title ") + uuid;
    result.objUuid = uuid;
    result.objDesc = QStringLiteral("desc ") + uuid;
    result.objType = type;
    result.duration = duration;
    return result;
}

// Each row is mapped through entryIndexOf to its bin entry. The list therefore shows the view's
// order as the items' stored indices see it, not the items' texts.
QStringList rowUuids(ZKExportBinTreeWidget &tree)
{
    QStringList result;
    for (int row = 0; row < tree.topLevelItemCount(); ++row)
        result << tree.bin()->entryAt(ZKExportBinTreeWidget::entryIndexOf(tree.topLevelItem(row)))->objUuid;
    return result;
}

QStringList modelUuids(const ZKExportBin &bin)
{
    QStringList result;
    for (int i = 0; i < bin.count(); ++i)
        result << bin.entryAt(i)->objUuid;
    return result;
}

// Answers the next context menu: notes its texts and triggers the named entry
// (none: closes it).
struct MenuAnswer
{
    QStringList texts;
    bool shown = false;

    // Call this before the action that opens the menu. The 50 ms timer then fires inside the
    // menu's event loop. If no popup is active at that moment, shown stays false, and
    // readOnlyTreeOnlyLists relies on that.
    void arm(const QString &choice)
    {
        texts.clear();
        shown = false;
        // The lambda captures this, so the MenuAnswer must still exist when the timer fires.
        QTimer::singleShot(50, [this, choice] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                // Separators are recorded as "-" so that the expected lists also check where they
                // sit.
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
                // An empty choice never matches, so the menu is closed with nothing triggered (the
                // "closed" row).
                if (!action->isSeparator() && !choice.isEmpty() && action->text() == choice)
                    chosen = action;
            }
            if (chosen)
                menu->setActiveAction(chosen);
            // Return on the active action triggers it and closes the menu.
            if (chosen)
                QTest::keyClick(menu, Qt::Key_Return);
            else
                menu->close();
        });
    }
};

// Hands a drop straight to the tree, as the view does for a drag of its own
// rows (a drag that the test cannot start without a display).
class DropTree : public ZKExportBinTreeWidget
{
public:
    using ZKExportBinTreeWidget::dropEvent;
};

void dropOn(DropTree &tree, const QPoint &at, int row)
{
    // The mime data names row as the dragged row. The unique_ptr frees it once the drop has been
    // handled.
    std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.model()->index(row, 0)}));
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    tree.dropEvent(&drop);
}

} // namespace

class TestZKExportBinTreeWidget : public QObject
{
    Q_OBJECT

private:
    // A tree in a shown window over five entries a .. e.
    struct Fixture
    {
        ZKExportBin bin;
        DropTree tree;
        // The one-column header set here is replaced by the tree's own columns once setBin runs,
        // as columnsAndTooltips shows. Entries are added at -1, which appends them, giving the
        // order a to e.
        Fixture()
        {
            tree.setColumnCount(1);
            tree.setHeaderLabels({QStringLiteral("1")});
            for (const char *uuid : {"a", "b", "c", "d", "e"})
                bin.addEntry(entry(QString::fromLatin1(uuid)), -1);
            // Entries are added before setBin, but the tree also follows later additions
            // (readOnlyTreeOnlyLists sees six rows).
            tree.setBin(&bin);
            tree.resize(600, 300);
            tree.show();
        }
    };

private slots:
    // Covers the duration formats: 3.25 s gives 00:00:03.250, and 3723.5 s gives 01:02:03.500
    // (3600 + 120 + 3.5). A negative duration shows dashes, and an unknown type (5) gets no
    // prefix. For tooltips, the file name wins over the online id (entry s has both), the id alone
    // is shown for l, and oid -1 with no file gives "not set".
    void columnsAndTooltips()
    {
        ZKExportBin bin;
        ZKExportBinEntry segment = entry("s", ZKExportBinEntry::SegmentObject, 3.25);
        segment.objDesc = "00:00:01 - 00:00:04 (Walk)";
        segment.notes = "a note";
        segment.prjFile = "/data/study.klpr";
        segment.prjOid = 12;
        bin.addEntry(segment, -1);
        ZKExportBinEntry label = entry("l", ZKExportBinEntry::LabelObject, -1);
        label.prjOid = 12;
        bin.addEntry(label, -1);
        bin.addEntry(entry("g", ZKExportBinEntry::SegmentGroupObject, 3723.5), -1);
        ZKExportBinEntry other = entry("x", 5, 0);
        other.prjOid = -1;
        bin.addEntry(other, -1);

        ZKExportBinTreeWidget tree;
        tree.setHeaderLabels({QStringLiteral("1")});
        tree.setBin(&bin);
        // setBin replaces the single column "1" with three headed columns.
        QCOMPARE(tree.columnCount(), 3);
        QCOMPARE(tree.headerItem()->text(0), QStringLiteral("Project Title"));
        QCOMPARE(tree.headerItem()->text(1), QStringLiteral("Object"));
        QCOMPARE(tree.headerItem()->text(2), QStringLiteral("Description Notes"));
        QVERIFY(!tree.rootIsDecorated());
        QCOMPARE(tree.topLevelItemCount(), 4);
        QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Title s"));
        QCOMPARE(tree.topLevelItem(0)->text(1), QStringLiteral("Segment: 00:00:01 - 00:00:04 (Walk)\nDuration: 00:00:03.250"));
        QCOMPARE(tree.topLevelItem(0)->text(2), QStringLiteral("a note"));
        QCOMPARE(tree.topLevelItem(1)->text(1), QStringLiteral("Label: desc l\nDuration: --:--:--"));
        QCOMPARE(tree.topLevelItem(2)->text(1), QStringLiteral("Preset: desc g\nDuration: 01:02:03.500"));
        QCOMPARE(tree.topLevelItem(3)->text(1), QStringLiteral("desc x\nDuration: 00:00:00.000"));
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(tree.topLevelItem(0)->toolTip(column), QStringLiteral("Project Filename:\n  /data/study.klpr"));
            QCOMPARE(tree.topLevelItem(1)->toolTip(column), QStringLiteral("Project Online Id: 12"));
            QCOMPARE(tree.topLevelItem(3)->toolTip(column), QStringLiteral("Project source not set"));
        }
        for (int row = 0; row < 4; ++row) {
            // The stored entry index starts out equal to the row.
            QCOMPARE(tree.topLevelItem(row)->data(0, Qt::UserRole).toInt(), row);
            QCOMPARE(tree.topLevelItem(row)->flags(),
                     Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        }
        QCOMPARE(tree.dragDropMode(), QAbstractItemView::InternalMove);
        QVERIFY(tree.dragEnabled());
        QCOMPARE(tree.selectionBehavior(), QAbstractItemView::SelectRows);

        // The column widths are set once, when the tree first gets wide.
        tree.resize(700, 200);
        tree.show();
        // QTRY is used because the widths are set only after the shown window gets its size.
        // Column 1 takes the width minus 250, so 700 gives 450.
        QTRY_COMPARE_WITH_TIMEOUT(tree.columnWidth(0), 150, 20000);
        QCOMPARE(tree.columnWidth(1), tree.width() - 250);
        QVERIFY(tree.header()->stretchLastSection());
        ZKTest::grabWidget(&tree, QStringLiteral("workshop_tree"));
    }

    void deleteKeepsRowNumber()
    {
        Fixture f;
        f.tree.setCurrentItem(f.tree.topLevelItem(1));
        // After b (row 1) is deleted, the current row stays at 1, which now holds c.
        QVERIFY(f.tree.deleteSelected());
        QCOMPARE(modelUuids(f.bin), (QStringList{"a", "c", "d", "e"}));
        QCOMPARE(rowUuids(f.tree), modelUuids(f.bin));
        QCOMPARE(f.tree.indexOfTopLevelItem(f.tree.currentItem()), 1);
        QCOMPARE(f.tree.currentItem()->text(0), QStringLiteral("Title c"));

        // The Delete key does the same.
        f.tree.setFocus();
        QTest::keyClick(&f.tree, Qt::Key_Delete);
        QCOMPARE(modelUuids(f.bin), (QStringList{"a", "d", "e"}));
        QCOMPARE(f.tree.currentItem()->text(0), QStringLiteral("Title d"));

        f.tree.setCurrentItem(nullptr);
        // With no current item nothing is deleted, and the call reports false.
        QVERIFY(!f.tree.deleteSelected());
        QCOMPARE(f.bin.count(), 3);
    }

    void dragLastRowToTop()
    {
        Fixture f;
        QTreeWidgetItem *last = f.tree.topLevelItem(4);
        f.tree.setCurrentItem(last);
        // The view moves the dragged row (as the item view's drop does) ...
        f.tree.takeTopLevelItem(4);
        f.tree.insertTopLevelItem(0, last);
        // ... and the model follows.
        QSignalSpy changed(&f.bin, &ZKExportBin::changed);
        // Passes the entry index of the moved row. The bin moves e to the front with one changed
        // signal, and the stored indices are renumbered to 0 to 4.
        f.tree.applyViewOrder({4});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(modelUuids(f.bin), (QStringList{"e", "a", "b", "c", "d"}));
        QCOMPARE(rowUuids(f.tree), modelUuids(f.bin));
        QCOMPARE(f.tree.indexOfTopLevelItem(f.tree.currentItem()), 0);
        QCOMPARE(f.tree.currentItem()->text(0), QStringLiteral("Title e"));
        for (int row = 0; row < 5; ++row)
            QCOMPARE(ZKExportBinTreeWidget::entryIndexOf(f.tree.topLevelItem(row)), row);
    }

    void dropBelowRowsKeepsModelOrder()
    {
        Fixture f;
        QTreeWidgetItem *first = f.tree.topLevelItem(0);
        f.tree.setCurrentItem(first);
        // The view appends a row dropped below the last one ...
        f.tree.takeTopLevelItem(0);
        f.tree.addTopLevelItem(first);
        QCOMPARE(rowUuids(f.tree), (QStringList{"b", "c", "d", "e", "a"}));
        // ... but the model keeps its order, and the list shows it again.
        QSignalSpy changed(&f.bin, &ZKExportBin::changed);
        // Drops row 0's data five pixels above the viewport's bottom, below all five rows. The bin
        // must not change, and the tree must go back to the bin's order.
        dropOn(f.tree, QPoint(20, f.tree.viewport()->height() - 5), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modelUuids(f.bin), (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(rowUuids(f.tree), modelUuids(f.bin));
    }

    void contextMenu_data()
    {
        // Row -1 aims at the empty space below the rows. "opened" is the row expected in
        // openRequested, or -1 if none is expected.
        QTest::addColumn<int>("row"); // -1: empty space below the rows
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("opened");
        const QStringList all{"a", "b", "c", "d", "e"};
        // A row offers open, a separator, Delete and Clear All; the empty space offers only Clear
        // All.
        const QStringList onRow{"Open in Kelvane", "-", "Delete", "Clear All"};
        QTest::newRow("open") << 2 << "Open in Kelvane" << onRow << all << 2;
        QTest::newRow("delete") << 3 << "Delete" << onRow << QStringList{"a", "b", "c", "e"} << -1;
        QTest::newRow("clear on row") << 1 << "Clear All" << onRow << QStringList() << -1;
        QTest::newRow("empty space") << -1 << "Clear All" << QStringList{"Clear All"} << QStringList() << -1;
        QTest::newRow("closed") << 0 << "" << onRow << all << -1;
    }

    void contextMenu()
    {
        QFETCH(int, row);
        QFETCH(QString, choice);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, after);
        QFETCH(int, opened);
        Fixture f;
        // Row rectangles and popups need a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        QSignalSpy open(&f.tree, &ZKExportBinTreeWidget::openRequested);
        // 300 px of height leaves free space below the five rows, so the point 5 px above the
        // viewport's bottom hits no row.
        const QPoint at = row >= 0 ? f.tree.visualItemRect(f.tree.topLevelItem(row)).center()
                                   : QPoint(20, f.tree.viewport()->height() - 5);
        MenuAnswer answer;
        answer.arm(choice);
        // The menu opens on the press. The test then waits for the armed timer to answer it before
        // releasing.
        QTest::mousePress(f.tree.viewport(), Qt::RightButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(answer.shown, 20000);
        QTest::mouseRelease(f.tree.viewport(), Qt::RightButton, {}, at);
        QCOMPARE(answer.texts, texts);
        QCOMPARE(modelUuids(f.bin), after);
        if (opened >= 0) {
            QCOMPARE(open.count(), 1);
            // The first argument of the first emission is the row index.
            QCOMPARE(open.first().first().toInt(), opened);
        } else {
            QCOMPARE(open.count(), 0);
        }
    }

    void readOnlyTreeOnlyLists()
    {
        Fixture f;
        // Read-only turns off dragging, drops and the drop indicator, but the tree still lists
        // what the bin holds.
        f.tree.setReadOnly(true);
        QVERIFY(f.tree.isReadOnly());
        QVERIFY(!f.tree.dragEnabled());
        QVERIFY(!f.tree.viewport()->acceptDrops());
        QVERIFY(!f.tree.showDropIndicator());
        f.bin.addEntry(entry("f"), -1);
        QCOMPARE(f.tree.topLevelItemCount(), 6);

        f.tree.setCurrentItem(f.tree.topLevelItem(1));
        f.tree.setFocus();
        QTest::keyClick(&f.tree, Qt::Key_Delete);
        QCOMPARE(f.bin.count(), 6);

        MenuAnswer answer;
        answer.arm(QStringLiteral("Clear All"));
        const QPoint at = f.tree.visualItemRect(f.tree.topLevelItem(1)).center();
        QTest::mouseClick(f.tree.viewport(), Qt::RightButton, {}, at);
        // 200 ms is enough for the 50 ms timer to run and find no popup.
        QTest::qWait(200);
        QVERIFY(!answer.shown);
        QCOMPARE(f.bin.count(), 6);

        // A drop changes nothing either.
        QSignalSpy changed(&f.bin, &ZKExportBin::changed);
        // Drops row f's data onto row b; the bin's order and signal count must stay as they were.
        dropOn(f.tree, at, 5);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modelUuids(f.bin), (QStringList{"a", "b", "c", "d", "e", "f"}));
    }
};

QTEST_MAIN(TestZKExportBinTreeWidget)
#include "tst_zkexportbintreewidget.moc"
