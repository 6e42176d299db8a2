#pragma once

#include <QItemDelegate>
#include <QStringList>

// The editor of the privileges column of the project's users: a combo box of
// the privilege texts whose every choice is written into the list at once.
class ZKOnlineProjectUsersDlgDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kPrivilegesColumn = 1;
    static constexpr int kEditorMinimumHeightPx = 30;

    explicit ZKOnlineProjectUsersDlgDelegate(QObject *parent = nullptr);

    void setItems(const QStringList &items);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private slots:
    void onPrivChanged();

private:
    QStringList m_items;
};
