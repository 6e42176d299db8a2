/*
 * Keeps a check box and a checkable action in one check state: each side's toggled signal sets the
 * other only when they differ, so the exchange stops after one step. onActionChanged copies the
 * elided text, tooltip and enabled state, and resizeEvent reruns it.
 */
#include "zkactioncheckbox.h"

#include "zkactionbuttontooltip.h"

#include <QAction>
#include <QFontMetrics>
#include <QSignalBlocker>

ZKActionCheckBox::ZKActionCheckBox(QWidget *parent) : QCheckBox(parent)
{
    // Connected once here, not in setAction, so it survives changes of action.
    connect(this, &QCheckBox::toggled, this, &ZKActionCheckBox::onCheckBoxToggled);
}

void ZKActionCheckBox::setAction(QAction *action, const QString &customText)
{
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    m_customText = customText;
    if (!action)
        return;
    connect(action, &QAction::toggled, this, &ZKActionCheckBox::onActionToggled);
    connect(action, &QAction::changed, this, &ZKActionCheckBox::onActionChanged);
    {
        // Blocked so the first sync emits no toggled into the action; text and enabled state wait
        // for the action's next change or a resize.
        const QSignalBlocker blocker(this);
        setChecked(action->isChecked());
    }
    setToolTip(actionButtonToolTip(action));
}

QString ZKActionCheckBox::sourceText() const
{
    if (!m_customText.isEmpty())
        return m_customText;
    return m_action ? m_action->text() : QString();
}

void ZKActionCheckBox::onCheckBoxToggled()
{
    if (m_action && m_action->isChecked() != isChecked())
        m_action->setChecked(isChecked());
}

void ZKActionCheckBox::onActionToggled()
{
    if (m_action && m_action->isChecked() != isChecked())
        setChecked(m_action->isChecked());
}

void ZKActionCheckBox::onActionChanged()
{
    if (!m_action)
        return;
    // Leaves 30 pixels beside the text, the same amount sizeHint adds.
    setText(fontMetrics().elidedText(sourceText(), Qt::ElideRight, width() - 30));
    setToolTip(actionButtonToolTip(m_action));
    setEnabled(m_action->isEnabled());
}

QSize ZKActionCheckBox::sizeHint() const
{
    if (!m_action)
        return QCheckBox::sizeHint();
    // Fixed height of 20 whatever the font.
    return QSize(fontMetrics().horizontalAdvance(sourceText()) + 30, 20);
}

QSize ZKActionCheckBox::minimumSizeHint() const
{
    return QSize(0, QCheckBox::minimumSizeHint().height());
}

void ZKActionCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    onActionChanged();
}
