#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// Busy overlay laid over a parent widget with a large text. start() lays it
// over the parent (and may disable the parent); stop() hides it and gives the
// parent back its enabled state and the focus.
class ZKWaitWidget : public QWidget
{
    Q_OBJECT

public:
    enum class ParentMode { KeepEnabled, Disable };

    explicit ZKWaitWidget(QWidget *parent = nullptr);

    void start(QWidget *parent, const QString &text, ParentMode parentMode);
    void stop();

    bool isWaiting() const { return m_waiting; }
    QString text() const { return m_text; }

signals:
    void waitStarted();
    void waitFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_target;
    QString m_text;
    bool m_waiting = false;
    bool m_disabledTarget = false;
};
