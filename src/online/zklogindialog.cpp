/*
 * Keeps the login values of ZKLoginDialog and turns the service URL into the target of the "Forgot
 * password?" label. The label is rebuilt whenever the URL or the language changes.
 */
#include "zklogindialog.h"
#include "zkmessagebox.h"

#include "ui_zklogindialog.h"

#include <QEvent>
#include <QUrl>

ZKLoginDialog::ZKLoginDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKLoginDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Login"));
    connect(m_ui->btn_login, &QPushButton::clicked, this, &QDialog::accept);
    // The service URL is still empty here, so the label starts as plain text.
    updateLink();
}

ZKLoginDialog::~ZKLoginDialog() = default;

QString ZKLoginDialog::forgotPasswordUrl(const QString &serviceUrl)
{
    const QUrl url(serviceUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    const QUrl site = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return site.toString(QUrl::FullyEncoded) + QStringLiteral("/forgotpassword");
}

void ZKLoginDialog::setServiceUrl(const QString &serviceUrl)
{
    m_serviceUrl = serviceUrl;
    updateLink();
}

void ZKLoginDialog::updateLink()
{
    // The text and the URL are both escaped because the label's text is built as HTML.
    const QString text = tr("Forgot password?").toHtmlEscaped();
    const QString target = forgotPasswordUrl(m_serviceUrl);
    if (target.isEmpty())
        m_ui->label_3->setText(text);
    else
        m_ui->label_3->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text));
}

bool ZKLoginDialog::exec(const QString &errorText)
{
    m_ui->le_password->setText(m_password);
    m_ui->le_username->setText(m_username);
    m_ui->lbl_error->setText(errorText);
    // Without a parent it opens over the window in front, not the screen's centre.
    if (!parentWidget())
        placeCentredOn(this, frontWindow());
    if (QDialog::exec() != QDialog::Accepted)
        return false;
    m_password = m_ui->le_password->text();
    m_username = m_ui->le_username->text();
    return true;
}

void ZKLoginDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi resets the texts from the form, so the title and the link are set again
        // after it.
        m_ui->retranslateUi(this);
        setWindowTitle(tr("Login"));
        updateLink();
    }
    QDialog::changeEvent(event);
}
