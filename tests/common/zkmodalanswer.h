#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers modal dialogs in tests: polls for the application's active modal
// widget and runs an action on each new one (press a button, type a key, fill
// a file dialog). Records what each answered box showed.
//
//   ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
//   const int result = askQuestion("Save?", "");
//   QCOMPARE(answer.count(), 1);
class ZKModalAnswer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *modal)>;

    // Starts polling at once; answers at most maxAnswers boxes.
    explicit ZKModalAnswer(Action action, int maxAnswers = 1, QObject *parent = nullptr);
    ~ZKModalAnswer() override;

    int count() const { return m_count; }

    // What the last answered box showed (message boxes: text and detailed text).
    QString windowTitle() const { return m_windowTitle; }
    QString text() const { return m_text; }
    QString detailedText() const { return m_detailedText; }
    QStringList buttonTexts() const { return m_buttonTexts; }
    QString className() const { return m_className; }

    // Ready-made actions.
    static Action clickStandardButton(int buttonCode);
    static Action clickButtonWithText(const QString &text);
    static Action pressKey(int key);
    // A file dialog: select the file and accept. *startFolder receives the
    // folder the dialog opened in, when given.
    static Action chooseFile(const QString &path, QString *startFolder = nullptr);
    // A file dialog: note its folder, then cancel.
    static Action cancelFileDialog(QString *startFolder = nullptr);

private slots:
    void onPoll();

private:
    Action m_action;
    int m_maxAnswers = 1;
    int m_count = 0;
    QTimer m_timer;
    QPointer<QWidget> m_lastAnswered;
    QString m_windowTitle;
    QString m_text;
    QString m_detailedText;
    QStringList m_buttonTexts;
    QString m_className;
};
