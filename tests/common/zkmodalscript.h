#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers a sequence of modal windows in tests, one step per window, in order.
// Unlike ZKModalAnswer, a window that was handled once is not handled again
// when it becomes the active modal window once more (a dialog under a message
// box it opened). A step may name the class it expects; a window of another
// class, or one after the last step, fails the script (see failure()) and is
// rejected, so that the test goes on.
//
// A step that opens a further modal window must not wait for it inside the
// step: later() runs its work once the step has returned.
//
//   ZKModalScript script;
//   script.add("ZKAudioStreamsForSyncPickerDlg", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
//   dialog.onSyncClicked();
//   QVERIFY(script.isDone());
class ZKModalScript : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void(QWidget *modal)>;

    explicit ZKModalScript(QObject *parent = nullptr);
    ~ZKModalScript() override;

    void add(const QString &className, Step step);
    // Windows of this class are let be: no step is spent on them (progress
    // windows that close by themselves).
    void ignore(const QString &className);
    bool isDone() const { return m_next >= m_steps.size(); }
    int stepsTaken() const { return m_next; }
    // Class names of the windows handled, and of message boxes their text after a "|".
    QStringList seen() const { return m_seen; }
    QString failure() const { return m_failure; }

    // Runs work on the event loop after the current step returned.
    static void later(QObject *context, std::function<void()> work);
    // Message box steps.
    static Step clickStandardButton(int buttonCode);

private slots:
    void onPoll();

private:
    struct Entry
    {
        QString className;
        Step step;
    };
    QList<Entry> m_steps;
    QStringList m_ignored;
    int m_next = 0;
    QList<QPointer<QWidget>> m_handled;
    QStringList m_seen;
    QString m_failure;
    QTimer m_timer;
};
