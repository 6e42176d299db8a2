#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDialog;
class QWidget;

namespace ZKTest {

// Runs test code inside a dialog's own modal run: once the dialog is the
// application's active modal window and enabled on two polls in a row (a
// dialog that is shown and then covered by a wait overlay while it loads is
// not running yet), the body
// runs (it may call the dialog's slots, which open further boxes in nested
// loops), then the dialog, when still open, is closed with the given result.
// Make it before the call that runs the dialog; ran() tells whether the body
// ran.
//
//   ZKTest::InsideModal inside(&dialog, [&] { ... });
//   dialog.execSelect(session);
class InsideModal : public QObject
{
    Q_OBJECT

public:
    InsideModal(QDialog *dialog, std::function<void()> body, int result = 0);
    ~InsideModal() override;

    bool ran() const { return m_ran; }

private slots:
    void onPoll();

private:
    QPointer<QDialog> m_dialog;
    std::function<void()> m_body;
    int m_result = 0;
    bool m_ran = false;
    int m_readyPolls = 0;
    QTimer m_timer;
};

// Answers message boxes only (other modal windows are let be): records each
// box's text and detailed text and clicks the first of the buttons that the
// box has, in the order given; stops after maxBoxes boxes.
class MessageBoxAnswers : public QObject
{
    Q_OBJECT

public:
    MessageBoxAnswers(QStringList *texts, const QList<int> &buttons, int maxBoxes = 1);
    ~MessageBoxAnswers() override;

    int count() const { return m_count; }
    QString lastDetailedText() const { return m_lastDetailedText; }

private slots:
    void onPoll();

private:
    QStringList *m_texts = nullptr;
    QList<int> m_buttons;
    int m_maxBoxes = 1;
    int m_count = 0;
    QString m_lastDetailedText;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
};

} // namespace ZKTest
