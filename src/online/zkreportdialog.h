#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class ZKSession;

// Dialog of a problem report: the user's comment and the files that go with
// the log (the crash report files after a crash).
class ZKReportDialog : public QDialog
{
    Q_OBJECT

public:
    ZKReportDialog(ZKSession *session, const QStringList &reportFiles, QWidget *parent = nullptr);

    QString comment() const;
    QStringList reportFiles() const { return m_reportFiles; }
    ZKSession *session() const { return m_session; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    ZKSession *m_session = nullptr;
    QStringList m_reportFiles;
    QLabel *m_introLabel = nullptr;
    QLabel *m_filesLabel = nullptr;
    QPlainTextEdit *m_commentEdit = nullptr;
    QListWidget *m_filesList = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
