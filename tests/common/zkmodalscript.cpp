#include "zkmodalscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

// Walks a list of steps, one for each new modal window found by a 20 ms poll, and checks each
// window's class against the step's expected class. Each window seen is kept in m_handled, so it
// is handled at most once even when it becomes active again. Windows of ignored classes spend no
// step and are not listed in seen(). Unexpected windows set the first failure and are rejected
// from the event loop.
ZKModalScript::ZKModalScript(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ZKModalScript::onPoll);
    m_timer.start();
}

ZKModalScript::~ZKModalScript() = default;

void ZKModalScript::add(const QString &className, Step step)
{
    m_steps.append({className, std::move(step)});
}

void ZKModalScript::ignore(const QString &className)
{
    m_ignored << className;
}

void ZKModalScript::later(QObject *context, std::function<void()> work)
{
    // With a zero delay bound to context, the work runs only after control returns to the event
    // loop, and is dropped if context is destroyed first.
    QTimer::singleShot(0, context, std::move(work));
}

ZKModalScript::Step ZKModalScript::clickStandardButton(int buttonCode)
{
    return [buttonCode](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(buttonCode)))
            later(box, [button]() { button->click(); });
    };
}

void ZKModalScript::onPoll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // Destroyed windows compare as null and never match a live one.
    for (const QPointer<QWidget> &handled : std::as_const(m_handled)) {
        if (handled == modal)
            return;
    }
    m_handled.append(modal);
    if (m_ignored.contains(QString::fromLatin1(modal->metaObject()->className())))
        return;
    QString name = QString::fromLatin1(modal->metaObject()->className());
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        name += QLatin1Char('|') + box->text();
    m_seen << name;
    // A window the script did not expect is closed, so that the test goes on.
    auto refuse = [modal](const QString &failure, QString *record) {
        // Only the first failure is kept; later ones are still rejected.
        if (record->isEmpty())
            *record = failure;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            later(dialog, [dialog]() { dialog->reject(); });
    };
    if (isDone()) {
        refuse(QStringLiteral("unexpected window ") + name, &m_failure);
        return;
    }
    // m_next advances before the step runs, so a modal opened by the step takes the following
    // step.
    const Entry entry = m_steps.at(m_next++);
    // The part before "|" drops a message box's text: "QMessageBox|Save?" compares as
    // "QMessageBox". An empty class name accepts any window.
    if (!entry.className.isEmpty() && name.section(QLatin1Char('|'), 0, 0) != entry.className) {
        refuse(QStringLiteral("expected %1, got %2").arg(entry.className, name), &m_failure);
        return;
    }
    if (entry.step)
        entry.step(modal);
}
