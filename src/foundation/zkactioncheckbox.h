#pragma once

#include <QCheckBox>
#include <QPointer>

class QAction;

// A check box bound to a checkable action: both share one check state, and
// the box shows the action's text (or a custom one) elided to its width.
class ZKActionCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit ZKActionCheckBox(QWidget *parent = nullptr);

    void setAction(QAction *action, const QString &customText = QString());
    QAction *action() const { return m_action; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void onCheckBoxToggled();
    void onActionToggled();
    void onActionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString sourceText() const;

    QString m_customText;
    QPointer<QAction> m_action;
};
