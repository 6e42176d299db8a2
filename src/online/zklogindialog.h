#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ZKLoginDialog;
}

// The modal dialog in which the user types the user name and password for
// the online service. It holds the two values: exec() shows them with an
// error text and, when the user presses "Login", takes the typed ones back.
class ZKLoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKLoginDialog(QWidget *parent = nullptr);
    ~ZKLoginDialog() override;

    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }

    // The "Forgot password?" link goes to the service's web site: the URL's
    // scheme and authority followed by "/forgotpassword". Without an http or
    // https URL the text is shown without a link.
    void setServiceUrl(const QString &serviceUrl);
    static QString forgotPasswordUrl(const QString &serviceUrl);

    using QDialog::exec;
    // Fills the fields with the held values and the error line with the text
    // (empty: no message) and runs modally. Accepted: the held values become
    // the typed texts as they stand; true. Refused: they stay; false.
    bool exec(const QString &errorText);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateLink();

    std::unique_ptr<Ui::ZKLoginDialog> m_ui;
    QString m_username;
    QString m_password;
    QString m_serviceUrl;
};
