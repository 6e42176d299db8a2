#include "zkmodalresponder.h"

#include "zkmodalanswer.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

ZKModalResponder::ZKModalResponder(QObject *parent)
    : QObject(parent), m_answer(std::make_unique<ZKModalAnswer>([this](QWidget *modal) { answer(modal); }, 100000))
{
}

ZKModalResponder::~ZKModalResponder() = default;

void ZKModalResponder::answer(QWidget *modal)
{
    const QString className = QString::fromLatin1(modal->metaObject()->className());
    if (onShown)
        onShown(modal);
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        m_seen << className + QStringLiteral(": ") + box->text();
        m_messages << box->text();
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(messageButton)))
            button->click();
        else
            box->reject();
        return;
    }
    m_seen << className + QStringLiteral(": ") + modal->windowTitle();
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        if (filePath.isEmpty()) {
            dialog->reject();
            return;
        }
        // A file selected in the list (the start name, once the folder has
        // loaded) would win over the typed name: selecting the path clears it.
        dialog->selectFile(filePath);
        // Typed into the name field: the folder model loads lazily.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(filePath);
        static_cast<QDialog *>(dialog)->accept();
        return;
    }
    if (otherDialog) {
        otherDialog(modal);
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
}
