/*
 * Lists every registered action as one row of a three-column tree; the action id is kept as user
 * data on the group column. The rows' shortcut texts are the page's working state.
 * loadFromSettings fills the rows from the live keyboard group; Set, Clear and Reset edit them.
 * settingsFromUi copies the live group and writes each row's shortcut into the copy. Set compares
 * shortcuts case-insensitively by upper-casing both sides.
 */
#include "zkkeyboardsettingswidget.h"

#include "ui_zkkeyboardsettingswidget.h"
#include "zkactions.h"
#include "zkmessagebox.h"
#include "zksettings.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QToolTip>

namespace {

// Matches the order of the header labels set in loadFromSettings.
enum Column { GroupColumn = 0, ActionColumn = 1, ShortcutColumn = 2 };

int actionIdOf(const QTreeWidgetItem *item)
{
    // loadFromSettings stores the id under Qt::UserRole of the group column; a row without it
    // yields 0.
    return item->data(GroupColumn, Qt::UserRole).toInt();
}

// The two utterance actions have one default shortcut and may keep sharing it.
bool mayShareShortcut(int actionId)
{
    return actionId == ZKActions::StartNewUtterance || actionId == ZKActions::FinishUtterance;
}

// The action groups as the first column shows them; the registry keeps
// their untranslated names.
const char *const kGroupTitles[] = {
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Application"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Edit"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "File"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Help"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Online"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Playback"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Timeline"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Tools"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "Transcription"),
    QT_TRANSLATE_NOOP("ZKKeyboardSettingsWidget", "View"),
};

// Matches the untranslated registry name against the marked titles and translates it in the same
// context it was marked in. A group not in the list is shown as it is.
QString groupTitle(const QString &group)
{
    for (const char *title : kGroupTitles) {
        if (group == QLatin1String(title))
            return ZKKeyboardSettingsWidget::tr(title);
    }
    return group;
}

} // namespace

ZKKeyboardSettingsWidget::ZKKeyboardSettingsWidget(QWidget *parent)
    : ZKSettingsWidgetBase(parent), m_ui(new Ui::ZKKeyboardSettingsWidget)
{
    m_ui->setupUi(this);
    // A flat list: no room for branch decorations.
    m_ui->treeWidget->setRootIsDecorated(false);
    connect(m_ui->treeWidget, &QTreeWidget::itemSelectionChanged, this, &ZKKeyboardSettingsWidget::onItemChanged);
    connect(m_ui->le_shortcut, &QLineEdit::textChanged, this, &ZKKeyboardSettingsWidget::onShortcutEditChanged);
    connect(m_ui->btn_set, &QToolButton::clicked, this, &ZKKeyboardSettingsWidget::onSetClicked);
    connect(m_ui->btn_reset, &QPushButton::clicked, this, &ZKKeyboardSettingsWidget::onResetToDefaults);
    connect(m_ui->btn_clear, &QToolButton::clicked, this, &ZKKeyboardSettingsWidget::onClearClicked);
    onItemChanged();
    // Sorting is turned on after the first fill. Rows are found by their stored id, never by
    // position, so the sort order does not matter to settingsFromUi.
    m_ui->treeWidget->setSortingEnabled(true);
}

ZKKeyboardSettingsWidget::~ZKKeyboardSettingsWidget()
{
    delete m_ui;
}

QString ZKKeyboardSettingsWidget::staticTitle()
{
    return tr("Keyboard Settings");
}

QString ZKKeyboardSettingsWidget::title() const
{
    return staticTitle();
}

ZKSettingsGroup *ZKKeyboardSettingsWidget::settings() const
{
    return liveKeyboard();
}

ZKKeyboardSettings *ZKKeyboardSettingsWidget::liveKeyboard() const
{
    // Null while no root settings are attached; every caller checks for that.
    return rootSettings ? &rootSettings->keyboardSettings : nullptr;
}

ZKSettingsGroup *ZKKeyboardSettingsWidget::settingsFromUi()
{
    // Copying the live group first keeps any fields other than shortcuts. Each row then overwrites
    // its action's shortcut, including empty ones.
    auto *copy = pageCopy<ZKKeyboardSettings>();
    if (const ZKSettingsGroup *live = settings())
        copy->copyFrom(live);
    QTreeWidget *tree = m_ui->treeWidget;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        copy->setShortcut(actionIdOf(item), item->text(ShortcutColumn));
    }
    return copy;
}

void ZKKeyboardSettingsWidget::loadFromSettings()
{
    QTreeWidget *tree = m_ui->treeWidget;
    // Rebuilds every row and resets the first two columns to 150 and 250 px before any fitting.
    tree->clear();
    tree->setHeaderLabels({tr("Group"), tr("Action"), tr("Shortcut")});
    tree->setColumnWidth(GroupColumn, 150);
    tree->setColumnWidth(ActionColumn, 250);
    if (const ZKKeyboardSettings *live = liveKeyboard()) {
        const QList<ZKActions::Action *> actions = ZKActions::actions();
        for (const ZKActions::Action *action : actions) {
            auto *item = new QTreeWidgetItem({groupTitle(action->group), action->text(), live->shortcut(action->id)});
            item->setData(GroupColumn, Qt::UserRole, action->id);
            tree->addTopLevelItem(item);
        }
    }
    // The fit uses the viewport width, so it runs here only while the page is shown; otherwise
    // showEvent runs it.
    if (isVisible())
        fitShortcutColumn();
    applyToSettings();
}

void ZKKeyboardSettingsWidget::showEvent(QShowEvent *event)
{
    ZKSettingsWidgetBase::showEvent(event);
    fitShortcutColumn();
}

void ZKKeyboardSettingsWidget::fitShortcutColumn()
{
    QTreeWidget *tree = m_ui->treeWidget;
    const QFontMetrics metrics(tree->font());
    // Text margins of an item, taken as the width of two average characters.
    const int padding = 2 * metrics.averageCharWidth();
    // Starting from the header's size hint keeps each column at least as wide as its title.
    int shortcutWidth = tree->header()->sectionSizeHint(ShortcutColumn);
    int actionWidth = 0;
    int groupWidth = tree->header()->sectionSizeHint(GroupColumn);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        shortcutWidth = qMax(shortcutWidth, metrics.horizontalAdvance(item->text(ShortcutColumn)) + padding);
        actionWidth = qMax(actionWidth, metrics.horizontalAdvance(item->text(ActionColumn)) + padding);
        groupWidth = qMax(groupWidth, metrics.horizontalAdvance(item->text(GroupColumn)) + padding);
    }
    // The shortcuts take the room left of the viewport. Without room enough
    // for them beside the usual widths, the action column narrows down to its
    // longest text and then the group column down to its own.
    const int viewport = tree->viewport()->width();
    // With a 600 px viewport and a 120 px shortcut: min(250, 330) is 250 and spare is 80, so the
    // group column stays 150. With a 400 px viewport, a 120 px shortcut and a 180 px longest
    // action: min(250, 130) is 130, raised to 180; spare is −50, so the group column gets
    // max(groupWidth, 100).
    const int action = qMax(actionWidth, qMin(250, viewport - 150 - shortcutWidth));
    const int spare = viewport - 150 - action - shortcutWidth;
    tree->setColumnWidth(GroupColumn, spare >= 0 ? 150 : qMax(groupWidth, 150 + spare));
    tree->setColumnWidth(ActionColumn, action);
}

void ZKKeyboardSettingsWidget::onItemChanged()
{
    const QTreeWidgetItem *item = m_ui->treeWidget->currentItem();
    if (item) {
        m_ui->la_action->setText(item->text(ActionColumn));
        m_ui->le_shortcut->setText(item->text(ShortcutColumn));
    } else {
        m_ui->la_action->setText(tr("(not selected)"));
        m_ui->le_shortcut->clear();
    }
    const bool hasRow = item != nullptr;
    m_ui->la_action->setEnabled(hasRow);
    m_ui->le_shortcut->setEnabled(hasRow);
    m_ui->btn_set->setEnabled(hasRow);
    // Clear and Reset stay enabled without a row; Clear then only empties the edit.
    m_ui->btn_clear->setEnabled(true);
    m_ui->btn_reset->setEnabled(true);
}

void ZKKeyboardSettingsWidget::onShortcutEditChanged() {}

void ZKKeyboardSettingsWidget::onSetClicked()
{
    QTreeWidget *tree = m_ui->treeWidget;
    QTreeWidgetItem *current = tree->currentItem();
    if (!current)
        return;
    // Upper-cased before both the comparison and the storing, so a row always keeps its shortcut
    // in upper case.
    const QString shortcut = m_ui->le_shortcut->text().toUpper();
    const int currentId = actionIdOf(current);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        if (item == current || item->text(ShortcutColumn).toUpper() != shortcut)
            continue;
        // A match between the two utterance actions ends the scan and accepts the shortcut.
        if (mayShareShortcut(currentId) && mayShareShortcut(actionIdOf(item)))
            break;
        QApplication::beep();
        const QString owner = QStringLiteral("[%1] %2").arg(item->text(GroupColumn), item->text(ActionColumn));
        // The refusal is a beep and a tool tip at the pointer naming the owner as "[group]
        // action"; the row is left unchanged.
        QToolTip::showText(QCursor::pos(), tr("This shortcut is already used for") + QStringLiteral(" '%1'").arg(owner));
        return;
    }
    current->setText(ShortcutColumn, shortcut);
    emit changed();
}

void ZKKeyboardSettingsWidget::onClearClicked()
{
    m_ui->le_shortcut->clear();
    // The edit is emptied first, so its now empty text is what the current row receives.
    if (QTreeWidgetItem *current = m_ui->treeWidget->currentItem())
        current->setText(ShortcutColumn, m_ui->le_shortcut->text());
    emit changed();
}

void ZKKeyboardSettingsWidget::onResetToDefaults()
{
    const int answer = askQuestion(tr("This will revert all shortcuts to default values, are you sure?"),
                                   tr("Confirmation"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (ZKKeyboardSettings *live = liveKeyboard())
        live->shortcuts.clear();
    loadFromSettings();
    // The page has no changes now; the dialog's buttons follow.
    emit changed();
}
