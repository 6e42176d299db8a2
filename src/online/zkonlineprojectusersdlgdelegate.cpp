/*
 * Gives the privileges column a combo box editor filled with the texts passed to setItems.
 * setEditorData preselects the cell's current text without signalling a change. Every later choice
 * commits at once through onPrivChanged, so setModelData writes the text into the model and the
 * dialog's itemChanged handler runs while the editor is still open.
 */
#include "zkonlineprojectusersdlgdelegate.h"

#include <QComboBox>
#include <QSignalBlocker>

ZKOnlineProjectUsersDlgDelegate::ZKOnlineProjectUsersDlgDelegate(QObject *parent) : QItemDelegate(parent) {}

void ZKOnlineProjectUsersDlgDelegate::setItems(const QStringList &items)
{
    m_items = items;
}

QWidget *ZKOnlineProjectUsersDlgDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    Q_UNUSED(option);
    // Returning null for any other column leaves it without an editor from this delegate.
    if (index.column() != kPrivilegesColumn)
        return nullptr;
    auto *combo = new QComboBox(parent);
    combo->addItems(m_items);
    combo->setMinimumHeight(kEditorMinimumHeightPx);
    connect(combo, &QComboBox::currentIndexChanged, this, &ZKOnlineProjectUsersDlgDelegate::onPrivChanged);
    return combo;
}

void ZKOnlineProjectUsersDlgDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    // Preselecting the cell's value must not count as a user choice and be committed back.
    const QSignalBlocker blocker(combo);
    const int found = combo->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A cell whose text matches no item selects index 0.
    combo->setCurrentIndex(found >= 0 ? found : 0);
}

void ZKOnlineProjectUsersDlgDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                                   const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
}

void ZKOnlineProjectUsersDlgDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                           const QModelIndex &index) const
{
    Q_UNUSED(index);
    QRect rect = option.rect;
    const int minimumHeight = editor->minimumHeight();
    // A row shorter than the editor's minimum gets a taller editor centred on it: a 20 px row
    // spanning y 100 to 119 gives a 30 px editor spanning y 95 to 124.
    if (rect.height() < minimumHeight) {
        const QPoint center = rect.center();
        rect.setHeight(minimumHeight);
        rect.moveCenter(QPoint(center.x(), center.y()));
    }
    editor->setGeometry(rect);
}

void ZKOnlineProjectUsersDlgDelegate::onPrivChanged()
{
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}
