/*
 * Binds a tool button to a QAction both ways, without elision: onActionChanged copies check state,
 * visibility, icon, text and tooltip, and the overridden setText sends every plain text change
 * back through that refresh. Clicks and triggers forward to each other once, guarded by m_busy.
 */
#include "zkactiontoolbutton.h"

#include "zkactionbuttontooltip.h"

#include <QAction>

ZKActionToolButton::ZKActionToolButton(QWidget *parent) : QToolButton(parent) {}

void ZKActionToolButton::setAction(QAction *action, const QString &customText)
{
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    disconnect(this, &QToolButton::clicked, this, &ZKActionToolButton::onButtonClicked);
    m_action = action;
    m_customText = customText;
    if (!action)
        return;
    connect(action, &QAction::triggered, this, &ZKActionToolButton::onActionTriggered);
    connect(this, &QToolButton::clicked, this, &ZKActionToolButton::onButtonClicked);
    connect(action, &QAction::changed, this, &ZKActionToolButton::onActionChanged);
    onActionChanged();
}

void ZKActionToolButton::setUseActionText(bool use)
{
    m_useActionText = use;
    onActionChanged();
}

void ZKActionToolButton::setUseActionIcon(bool use)
{
    m_useActionIcon = use;
    onActionChanged();
}

void ZKActionToolButton::setHideWhenDisabled(bool hide)
{
    m_hideWhenDisabled = hide;
}

void ZKActionToolButton::setText(const QString &text)
{
    // Form code calling setText gets the action's text back, or the custom text.
    Q_UNUSED(text)
    onActionChanged();
}

void ZKActionToolButton::setTextForced(const QString &text)
{
    QToolButton::setText(text);
}

void ZKActionToolButton::onButtonClicked()
{
    if (m_busy || !m_action)
        return;
    m_busy = true;
    // The flag makes the resulting onActionTriggered return without clicking again.
    m_action->activate(QAction::Trigger);
    m_busy = false;
}

void ZKActionToolButton::onActionTriggered()
{
    if (m_busy)
        return;
    m_busy = true;
    click();
    m_busy = false;
}

void ZKActionToolButton::onActionChanged()
{
    if (!m_action)
        return;
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
    setEnabled(true);
    if (m_hideWhenDisabled)
        setVisible(m_action->isEnabled());
    if (m_useActionIcon) {
        // Taking the action's icon also switches the style to text beside the icon.
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIcon(m_action->icon());
    }
    // Custom text wins; with action text turned off and no custom text the label is empty.
    if (!m_useActionText || !m_customText.isEmpty())
        QToolButton::setText(m_customText);
    else
        QToolButton::setText(m_action->text());
    setToolTip(actionButtonToolTip(m_action));
    update();
    setEnabled(m_action->isEnabled());
}
