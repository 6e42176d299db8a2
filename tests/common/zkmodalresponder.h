#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class ZKModalAnswer;

// Answers every modal window a workflow opens, by its kind: a message box
// with one standard button, a file dialog with a path (cancelled while the
// path is empty), any other dialog with a function (rejected without one).
// Records what each showed, in order.
//
//   ZKModalResponder script;
//   script.messageButton = QMessageBox::Discard;
//   script.filePath = "/tmp/a.klpr";
//   window.onOpenProject();
//   QCOMPARE(script.messages(), QStringList{"There are unsaved changes..."});
class ZKModalResponder : public QObject
{
    Q_OBJECT

public:
    explicit ZKModalResponder(QObject *parent = nullptr);
    ~ZKModalResponder() override;

    int messageButton = QMessageBox::Ok;
    QString filePath;
    std::function<void(QWidget *)> otherDialog;
    // Called with every window before it is answered (to grab it, say).
    std::function<void(QWidget *)> onShown;

    // Every window answered, as "<class name>: <text or title>".
    QStringList seen() const { return m_seen; }
    // The texts of the message boxes answered.
    QStringList messages() const { return m_messages; }
    int count() const { return int(m_seen.size()); }

private:
    void answer(QWidget *modal);

    QStringList m_seen;
    QStringList m_messages;
    std::unique_ptr<ZKModalAnswer> m_answer;
};
