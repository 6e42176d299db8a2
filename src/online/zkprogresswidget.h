#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ZKProgressWidget;
}

// One step of a longer task shown as a row: title, state, a progress bar with
// a stop button and a message. The bar, the button and the message show only
// while the step runs; title and state are greyed while it is pending.
class ZKProgressWidget : public QWidget
{
    Q_OBJECT

public:
    enum State { Pending = 0, Running = 1, Done = 2, Failed = 3 };

    explicit ZKProgressWidget(QWidget *parent = nullptr);
    ~ZKProgressWidget() override;

    void setTitle(const QString &text);
    // Shown only when not empty (and while running).
    void setMessage(const QString &text);
    void setProgress(int value, int maximum);
    void setState(int state);
    int state() const { return m_state; }

    static QString stateText(int state);

signals:
    void cancel();

private:
    void updateMessageVisibility();

    std::unique_ptr<Ui::ZKProgressWidget> m_ui;
    int m_state = Pending;
};
