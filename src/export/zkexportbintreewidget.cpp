/*
 * Shows a workshop model's entries as rows of a three-column tree. When the tree is editable, the
 * user can reorder, delete and clear entries or ask for one to be opened. Each change signal from
 * the model rebuilds every row in updateDisplayedData, so a row holds no state beyond its entry
 * index in column 0's user data. Edits go to the model through removeEntry, clear and reorder, and
 * come back to the screen through that rebuild. Dragging uses QTreeWidget's internal move; the
 * resulting row order is then read back and given to the model.
 */
#include "zkexportbintreewidget.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "zkexportbin.h"
#include "zkutils.h"

namespace {

QString objectText(const ZKExportBinEntry &entry)
{
    QString prefix;
    switch (entry.objType) {
    case ZKExportBinEntry::LabelObject:
        prefix = ZKExportBinTreeWidget::tr("Label: ");
        break;
    case ZKExportBinEntry::SegmentGroupObject:
        prefix = ZKExportBinTreeWidget::tr("Preset: ");
        break;
    case ZKExportBinEntry::SegmentObject:
        prefix = ZKExportBinTreeWidget::tr("Segment: ");
        break;
    default:
        break;
    }
    // A duration of -1 is shown as a placeholder instead of a time.
    const QString duration =
        entry.duration == -1 ? QStringLiteral("--:--:--") : formatTime(entry.duration, true);
    return prefix + entry.objDesc + ZKExportBinTreeWidget::tr("\nDuration: ") + duration;
}

QString toolTipText(const ZKExportBinEntry &entry)
{
    // A project file path takes precedence over an online id. A negative id without a file means
    // the entry has no source.
    if (!entry.prjFile.isEmpty())
        return ZKExportBinTreeWidget::tr("Project Filename:\n  ") + entry.prjFile;
    if (entry.prjOid < 0)
        return ZKExportBinTreeWidget::tr("Project source not set");
    return ZKExportBinTreeWidget::tr("Project Online Id: ") + QString::number(entry.prjOid);
}

} // namespace

ZKExportBinTreeWidget::ZKExportBinTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
}

void ZKExportBinTreeWidget::setBin(ZKExportBin *bin)
{
    // Cutting the old model's connections stops its changes from rebuilding this tree.
    if (m_bin)
        disconnect(m_bin, nullptr, this, nullptr);
    m_bin = bin;
    if (m_bin)
        connect(m_bin, &ZKExportBin::changed, this, &ZKExportBinTreeWidget::updateDisplayedData);
    updateDisplayedData();
}

void ZKExportBinTreeWidget::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyDragMode();
}

void ZKExportBinTreeWidget::applyDragMode()
{
    // The four drag-and-drop settings are switched together, so a read-only tree neither starts
    // drags nor accepts drops.
    setDragEnabled(!m_readOnly);
    viewport()->setAcceptDrops(!m_readOnly);
    setDropIndicatorShown(!m_readOnly);
    setDragDropMode(m_readOnly ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
}

int ZKExportBinTreeWidget::entryIndexOf(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    bool ok = false;
    // A row whose user data is not an integer maps to -1, the same as no row at all.
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    return ok ? index : -1;
}

void ZKExportBinTreeWidget::updateDisplayedData()
{
    // A fresh QTreeWidget has one column, so the headers and selection settings are applied only
    // on the first rebuild.
    if (columnCount() == 1) {
        setHeaderLabels({tr("Project Title"), tr("Object"), tr("Description Notes")});
        if (!m_readOnly)
            applyDragMode();
        setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // The current row is remembered by position and restored only if the rebuilt tree still has
    // that many rows.
    const QModelIndex current = currentIndex();
    const int currentRow = current.isValid() ? current.row() : -1;
    clear();
    if (!m_bin)
        return;
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < m_bin->count(); ++i) {
        const ZKExportBinEntry *entry = m_bin->entryAt(i);
        auto *row = new QTreeWidgetItem({entry->prjTitle, objectText(*entry), entry->notes});
        row->setData(0, Qt::UserRole, i);
        const QString tip = toolTipText(*entry);
        for (int column = 0; column < 3; ++column)
            row->setToolTip(column, tip);
        // Editable rows leave out ItemIsDropEnabled, so a drop lands between rows and never turns
        // a row into a child.
        if (!m_readOnly)
            row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        rows << row;
    }
    addTopLevelItems(rows);
    if (currentRow != -1 && currentRow < topLevelItemCount())
        setCurrentItem(topLevelItem(currentRow));
}

bool ZKExportBinTreeWidget::deleteSelected()
{
    QTreeWidgetItem *row = currentItem();
    if (!row)
        return false;
    if (m_bin)
        m_bin->removeEntry(entryIndexOf(row));
    return true;
}

void ZKExportBinTreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // Columns are sized once, at the first resize wider than 100 px. For example, a width of 650
    // gives column 0 150 px and column 1 400 px, and the last column stretches.
    if (m_columnsSized || width() <= 100)
        return;
    m_columnsSized = true;
    setColumnWidth(0, 150);
    setColumnWidth(1, width() - 250);
    header()->setStretchLastSection(true);
}

void ZKExportBinTreeWidget::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first, so the clicked row is already current when a menu action reads
    // currentItem().
    QTreeWidget::mousePressEvent(event);
    if (m_readOnly || !(event->buttons() & Qt::RightButton))
        return;
    QMenu menu(this);
    QAction *open = nullptr;
    QAction *remove = nullptr;
    // Open and delete appear only when the click is on a row; clear all is always offered.
    if (itemAt(event->position().toPoint())) {
        open = menu.addAction(tr("Open in Kelvane"));
        menu.addSeparator();
        remove = menu.addAction(tr("Delete"));
    }
    QAction *clearAll = menu.addAction(tr("Clear All"));
    // menu.exec runs a nested event loop in which this widget may be deleted; the guard stops the
    // code from touching it afterwards.
    QPointer<ZKExportBinTreeWidget> alive(this);
    QAction *chosen = menu.exec(event->globalPosition().toPoint());
    if (!alive || !chosen)
        return;
    if (chosen == remove) {
        deleteSelected();
    } else if (chosen == clearAll) {
        if (m_bin)
            m_bin->clear();
    } else if (chosen == open) {
        emit openRequested(entryIndexOf(currentItem()));
    }
}

void ZKExportBinTreeWidget::keyPressEvent(QKeyEvent *event)
{
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Delete && !m_readOnly)
        deleteSelected();
    setFocus();
}

void ZKExportBinTreeWidget::dropEvent(QDropEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    // The dragged entry indices are read before the base drop moves the items.
    QList<int> dragged;
    for (const QTreeWidgetItem *row : selectedItems())
        dragged << entryIndexOf(row);
    QTreeWidget::dropEvent(event);
    // A drop onto a row position pushes the new row order into the model. A drop elsewhere
    // rebuilds the rows from the model.
    if (itemAt(event->position().toPoint()))
        applyViewOrder(dragged);
    else
        updateDisplayedData(); // the model keeps its order; so does the list on screen
}

void ZKExportBinTreeWidget::applyViewOrder(const QList<int> &draggedIndices)
{
    QList<int> order;
    QTreeWidgetItem *firstDragged = nullptr;
    // The indices are read in screen order. For example, with rows for entries 0, 1, 2 and entry 2
    // dragged to the top, the order is [2, 0, 1].
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = topLevelItem(row);
        const int index = entryIndexOf(item);
        if (!firstDragged && draggedIndices.contains(index))
            firstDragged = item;
        order << index;
    }
    if (firstDragged)
        setCurrentItem(firstDragged);
    // If no model is set or it rejects the order, the rows are rebuilt so the screen matches the
    // model again.
    if (!m_bin || !m_bin->reorder(order))
        updateDisplayedData();
}
