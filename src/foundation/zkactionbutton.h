#pragma once

#include <QPointer>
#include <QPushButton>

class QAction;

// A push button bound to an action: it mirrors the action's text (elided),
// icon and enabled state, and a press on either side triggers the other once.
class ZKActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZKActionButton(QWidget *parent = nullptr);

    void setAction(QAction *action, const QString &customText = QString());
    QAction *action() const { return m_action; }

    void setUseActionIcon(bool use);
    bool useActionIcon() const { return m_useActionIcon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The button elides its text to its width less this.
    static constexpr int kTextMargin = 40;
    // The width at which the button shows its whole text.
    int wholeTextWidth() const { return sizeHint().width() + kTextMargin; }

public slots:
    void onButtonClicked();
    void onActionTriggered();
    void onActionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QString sourceText() const;
    // Space held with Ctrl, Alt or Meta is a window shortcut, never a press.
    static bool isChordedSpace(const QKeyEvent *event);

    QPointer<QAction> m_action;
    QString m_customText;
    bool m_busy = false;
    bool m_useActionIcon = true;
};
