/*
 * Binds a push button to a QAction in both directions. setAction swaps the connections and
 * refreshes the button; onActionChanged copies the elided text, tooltip, optional icon and enabled
 * state, and runs again on each resize so the elision follows the width. Clicks and triggers
 * forward to each other under the shared m_busy flag, which stops the echo after one hop.
 */
#include "zkactionbutton.h"

#include "zkactionbuttontooltip.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>

ZKActionButton::ZKActionButton(QWidget *parent) : QPushButton(parent) {}

void ZKActionButton::setAction(QAction *action, const QString &customText)
{
    // Drops every connection from the old action to this button, and the clicked link below, so a
    // second setAction never leaves duplicate connections firing twice.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    disconnect(this, &QPushButton::clicked, this, &ZKActionButton::onButtonClicked);
    m_action = action;
    m_customText = customText;
    if (!action)
        return;
    connect(action, &QAction::triggered, this, &ZKActionButton::onActionTriggered);
    connect(this, &QPushButton::clicked, this, &ZKActionButton::onButtonClicked);
    connect(action, &QAction::changed, this, &ZKActionButton::onActionChanged);
    onActionChanged();
}

void ZKActionButton::setUseActionIcon(bool use)
{
    m_useActionIcon = use;
    onActionChanged();
}

QString ZKActionButton::sourceText() const
{
    if (!m_customText.isEmpty())
        return m_customText;
    return m_action ? m_action->text() : QString();
}

void ZKActionButton::onButtonClicked()
{
    // The flag stays set for the whole activation: the action's triggered signal reaches
    // onActionTriggered, which sees it and does not click back.
    if (m_busy || !m_action)
        return;
    m_busy = true;
    m_action->activate(QAction::Trigger);
    m_busy = false;
}

void ZKActionButton::onActionTriggered()
{
    if (m_busy)
        return;
    m_busy = true;
    click();
    m_busy = false;
}

void ZKActionButton::onActionChanged()
{
    if (!m_action)
        return;
    // Elided to the width less the margin: a 140-pixel button leaves 100 pixels for text.
    setText(fontMetrics().elidedText(sourceText(), Qt::ElideRight, width() - kTextMargin));
    setToolTip(actionButtonToolTip(m_action));
    if (m_useActionIcon)
        setIcon(m_action->icon());
    setEnabled(m_action->isEnabled());
}

QSize ZKActionButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    if (m_action)
        hint.setWidth(fontMetrics().horizontalAdvance(sourceText()));
    return hint;
}

QSize ZKActionButton::minimumSizeHint() const
{
    // Zero width lets a layout shrink the button freely, the text being elided to fit.
    return QSize(0, QPushButton::minimumSizeHint().height());
}

void ZKActionButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    onActionChanged();
}

bool ZKActionButton::isChordedSpace(const QKeyEvent *event)
{
    constexpr Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return event->key() == Qt::Key_Space && (event->modifiers() & chord);
}

void ZKActionButton::keyPressEvent(QKeyEvent *event)
{
    // A plain push button takes Space as a press whatever else is held: with
    // the focus here, a play/pause chord the window did not take would run
    // this button's action (a new project, say) instead.
    if (isChordedSpace(event)) {
        // An ignored key event goes on to the parent widget, so the chord can still reach a window
        // shortcut.
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ZKActionButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isChordedSpace(event)) {
        event->ignore();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
