#pragma once

#include <QPointer>
#include <QToolButton>

class QAction;

// A tool button bound to an action: it mirrors the action's text, icon,
// check and enabled state, and a press on either side triggers the other once.
class ZKActionToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ZKActionToolButton(QWidget *parent = nullptr);

    void setAction(QAction *action, const QString &customText = QString());
    QAction *action() const { return m_action; }

    void setUseActionText(bool use);
    bool useActionText() const { return m_useActionText; }
    void setUseActionIcon(bool use);
    bool useActionIcon() const { return m_useActionIcon; }
    // Takes effect at the next refresh from the action.
    void setHideWhenDisabled(bool hide);
    bool hideWhenDisabled() const { return m_hideWhenDisabled; }

public slots:
    // Keeps the action's text: form code cannot replace it.
    void setText(const QString &text);
    // Shows the text until the action next changes.
    void setTextForced(const QString &text);
    void onButtonClicked();
    void onActionTriggered();
    void onActionChanged();

private:
    QPointer<QAction> m_action;
    QString m_customText;
    bool m_busy = false;
    bool m_useActionText = true;
    bool m_useActionIcon = true;
    bool m_hideWhenDisabled = false;
};
