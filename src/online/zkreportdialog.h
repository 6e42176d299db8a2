#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class ZKSession;

namespace Ui {
class ZKReportDialog;
}

// The problem report: the user describes the problem, may look at the
// program's log, and sends the description, the whole log and the attached
// files as one zip package ("log.txt" plus each file under its name) to the
// online service. The log is always sent; the check box only shows it.
class ZKReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKReportDialog(QWidget *parent = nullptr);
    ~ZKReportDialog() override;

    // Logs in first when the session holds no session id (no dialog when that
    // login does not succeed: Rejected), then runs the dialog modally.
    int execForSession(ZKSession *session, const QStringList &attachments);

    ZKSession *session() const { return m_session; }
    QStringList attachments() const { return m_attachments; }

    // The text of "log.txt": the description as Latin-1 ("?" for other
    // characters) and the log's UTF-8 text under their headings.
    static QByteArray logEntry(const QString &description, const QString &logText);

public slots:
    void updateButtons();
    void onSendClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The package's bytes; empty with *error set when it could not be made.
    QByteArray buildPackage(QString *error) const;
    void retranslate();

    ZKSession *m_session = nullptr;
    QStringList m_attachments;
    std::unique_ptr<Ui::ZKReportDialog> m_ui;
};
