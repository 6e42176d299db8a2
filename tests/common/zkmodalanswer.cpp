#include "zkmodalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

// Polls every 20 ms for the application's active modal widget and hands each new one to the stored
// action. Before the action runs, it records the widget's title and class name, and for a message
// box also its text, detailed text and button labels. The static factories build actions that
// click a standard or labelled button, press a key, or fill in or cancel a file dialog. Polling
// stops after maxAnswers windows, so later modals are left open.
ZKModalAnswer::ZKModalAnswer(Action action, int maxAnswers, QObject *parent)
    : QObject(parent), m_action(std::move(action)), m_maxAnswers(maxAnswers)
{
    // The timer starts in the constructor, so the object must exist before the call that opens the
    // modal; it then fires inside that modal's local event loop.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ZKModalAnswer::onPoll);
    m_timer.start();
}

ZKModalAnswer::~ZKModalAnswer() = default;

void ZKModalAnswer::onPoll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // m_lastAnswered is a QPointer, so a box still shown on the next poll is skipped, while a
    // destroyed box turns it null and a new box is answered.
    if (!modal || !modal->isVisible() || modal == m_lastAnswered)
        return;
    m_lastAnswered = modal;
    m_windowTitle = modal->windowTitle();
    m_className = QString::fromLatin1(modal->metaObject()->className());
    m_text.clear();
    m_detailedText.clear();
    m_buttonTexts.clear();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        m_text = box->text();
        m_detailedText = box->detailedText();
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            m_buttonTexts << button->text();
    }
    // Counting and stopping come before the action, because the action may close the box and
    // process events; with maxAnswers 1 the first box stops the timer.
    ++m_count;
    if (m_count >= m_maxAnswers)
        m_timer.stop();
    if (m_action)
        m_action(modal);
}

ZKModalAnswer::Action ZKModalAnswer::clickStandardButton(int buttonCode)
{
    return [buttonCode](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // When the box has no button of that code, nothing is clicked and the box stays open.
            if (QAbstractButton *button = box->button(QMessageBox::StandardButton(buttonCode)))
                button->click();
        }
    };
}

ZKModalAnswer::Action ZKModalAnswer::clickButtonWithText(const QString &text)
{
    return [text](QWidget *modal) {
        const QList<QAbstractButton *> buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
    };
}

ZKModalAnswer::Action ZKModalAnswer::pressKey(int key)
{
    return [key](QWidget *modal) { QTest::keyClick(modal, Qt::Key(key)); };
}

ZKModalAnswer::Action ZKModalAnswer::chooseFile(const QString &path, QString *startFolder)
{
    return [path, startFolder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        // The folder is read before the name is set, so it is the one the dialog opened in.
        if (startFolder)
            *startFolder = dialog->directory().absolutePath();
        // Typed into the name field: the dialog's folder model loads lazily, so
        // selecting an entry may not have taken effect yet.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept through the base
    };
}

ZKModalAnswer::Action ZKModalAnswer::cancelFileDialog(QString *startFolder)
{
    return [startFolder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        if (startFolder)
            *startFolder = dialog->directory().absolutePath();
        dialog->reject();
    };
}
