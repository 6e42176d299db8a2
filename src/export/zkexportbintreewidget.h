#pragma once

#include <QPointer>
#include <QTreeWidget>

class ZKExportBin;

// The entries of a workshop model as a three-column tree, one row per entry
// carrying the entry's index as user data of column 0. Editable trees reorder
// the model by dragging rows and offer open, delete and clear; a read-only
// tree only lists.
class ZKExportBinTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ZKExportBinTreeWidget(QWidget *parent = nullptr);

    void setBin(ZKExportBin *bin);
    ZKExportBin *bin() const { return m_bin; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // The entry index a row stands for; -1 for none.
    static int entryIndexOf(const QTreeWidgetItem *item);

    // After the rows were moved in the view: the first row whose entry is one
    // of the dragged ones becomes current and the model takes the view's order.
    void applyViewOrder(const QList<int> &draggedIndices);

signals:
    void openRequested(int index);

public slots:
    void updateDisplayedData();
    bool deleteSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyDragMode();

    bool m_readOnly = false;
    bool m_columnsSized = false;
    QPointer<ZKExportBin> m_bin;
};
