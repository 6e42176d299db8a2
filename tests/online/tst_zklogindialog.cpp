/*
 * Tests ZKLoginDialog: its widget names, texts, layout and tab order, how exec(errorText) draws
 * the error line, which username and password it keeps after accept or refusal, and the
 * forgot-password link derived from a service URL. Widgets are found by object name through
 * childOf. runDialog runs the modal exec while a ZKModalAnswer callback acts on the shown dialog,
 * so every interaction happens inside that callback. Results are copied into locals and checked
 * after exec returns. Grabs from ZKTest::grabWidget are scanned by redPixels to tell whether error
 * text was actually painted.
 */
#include "zkgrab.h"
#include "zknetrequestinfo.h"
#include "zklogindialog.h"
#include "zkmodalanswer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

template<typename T>
T *childOf(QWidget *dialog, const char *name)
{
    // findChild returns null when no child carries that object name.
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Runs exec(errorText) on the dialog while the action answers it.
bool runDialog(ZKLoginDialog &dialog, const QString &errorText, const std::function<void(ZKLoginDialog *)> &action)
{
    // The callback ignores modal widgets that are not a ZKLoginDialog. An answer count other than
    // one only logs a warning, and the exec result is still returned.
    ZKModalAnswer answer([action](QWidget *modal) {
        if (auto *shown = qobject_cast<ZKLoginDialog *>(modal))
            action(shown);
    });
    // exec blocks until the action inside the callback accepts, rejects or closes the dialog. Its
    // bool is what the tests treat as accepted.
    const bool result = dialog.exec(errorText);
    if (answer.count() != 1)
        qWarning("the dialog was answered %d times", answer.count());
    return result;
}

// Pixels of the image that are clearly red.
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // A pixel counts as red only when red is above 180 and both green and blue are below
            // 90, so grey, dark or pale pixels are not counted.
            if (color.red() > 180 && color.green() < 90 && color.blue() < 90)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestZKLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void errorLine_data();
    void errorLine();
    void acceptedTakesTheTypedTexts_data();
    void acceptedTakesTheTypedTexts();
    void refusedKeepsTheHeldValues_data();
    void refusedKeepsTheHeldValues();
    void forgotPasswordUrl_data();
    void forgotPasswordUrl();
};

void TestZKLoginDialog::form()
{
    ZKLoginDialog dialog;
    dialog.setServiceUrl(QStringLiteral("https://service.example:8443/api.php"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login"));
    // The dialog is expected to come up at this exact size.
    QCOMPARE(dialog.size(), QSize(336, 151));
    QCOMPARE(childOf<QLabel>(&dialog, "label")->text(), QStringLiteral("Username:"));
    QCOMPARE(childOf<QLabel>(&dialog, "label_2")->text(), QStringLiteral("Password:"));
    QCOMPARE(childOf<QLabel>(&dialog, "label")->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    QCOMPARE(childOf<QLabel>(&dialog, "label_2")->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    QCOMPARE(childOf<QLineEdit>(&dialog, "le_password")->echoMode(), QLineEdit::Password);
    QCOMPARE(childOf<QLineEdit>(&dialog, "le_username")->echoMode(), QLineEdit::Normal);
    auto *error = childOf<QLabel>(&dialog, "lbl_error");
    QCOMPARE(error->styleSheet(), QStringLiteral("color:red"));
    QCOMPARE(error->alignment(), Qt::AlignCenter);
    auto *button = childOf<QPushButton>(&dialog, "btn_login");
    QCOMPARE(button->text(), QStringLiteral("Login"));
    QCOMPARE(button->minimumSize(), QSize(0, 0));
    auto *link = childOf<QLabel>(&dialog, "label_3");
    QVERIFY(link->openExternalLinks());
    QCOMPARE(link->text(), QStringLiteral("<a href=\"https://service.example:8443/forgotpassword\">Forgot password?</a>"));
    // Tab goes from the user name to the password.
    QWidget *next = childOf<QLineEdit>(&dialog, "le_username")->nextInFocusChain();
    // Skips widgets in the focus chain that Tab cannot reach, such as labels, so the comparison is
    // with the next widget Tab would actually land on.
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget *>(childOf<QLineEdit>(&dialog, "le_password")));

    auto *layout = qobject_cast<QVBoxLayout *>(dialog.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 4);
    QCOMPARE(layout->contentsMargins(), QMargins(4, 12, 4, 4));
    // The vertical layout holds the grid as item 0 and the error label as item 1. itemAtPosition
    // takes row, then column.
    auto *grid = qobject_cast<QGridLayout *>(layout->itemAt(0)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 8);
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), static_cast<QWidget *>(childOf<QLabel>(&dialog, "label")));
    QCOMPARE(grid->itemAtPosition(1, 2)->widget(), static_cast<QWidget *>(childOf<QLineEdit>(&dialog, "le_password")));
    QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget *>(error));

    // Without a usable address the text stands without a link.
    dialog.setServiceUrl(QString());
    QCOMPARE(link->text(), QStringLiteral("Forgot password?"));
}

void TestZKLoginDialog::errorLine_data()
{
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("grabName");
    QTest::newRow("invalid credentials") << QStringLiteral("Invalid username or password")
                                         << QStringLiteral("zklogindialog_error");
    QTest::newRow("communication") << QStringLiteral("An error occurred while communicating with server\nPlease try again")
                                   << QStringLiteral("zklogindialog_communication");
    // The plain-http error text is taken from ZKNetRequestInfo itself, so this row follows
    // whatever wording that class produces for InsecureUrl.
    ZKNetRequestInfo plainHttp;
    plainHttp.status = ZKNetRequestInfo::InsecureUrl;
    QTest::newRow("plain http refused") << plainHttp.errorText() << QStringLiteral("zklogindialog_plainhttp");
    // With no error text, the error label area must contain no red at all.
    QTest::newRow("none") << QString() << QStringLiteral("zklogindialog");
}

void TestZKLoginDialog::errorLine()
{
    QFETCH(QString, errorText);
    QFETCH(QString, grabName);
    ZKLoginDialog dialog;
    dialog.setServiceUrl(QStringLiteral("https://service.example/api.php"));
    dialog.setUsername(QStringLiteral("ann"));
    dialog.setPassword(QStringLiteral("secret"));
    QString shownError;
    QString shownUser;
    QString shownPassword;
    // The -1 starting values make the checks fail if the callback never ran.
    int red = -1;
    int linkRow = -1;
    int errorBottom = -1;
    runDialog(dialog, errorText, [&](ZKLoginDialog *shown) {
        auto *error = childOf<QLabel>(shown, "lbl_error");
        shownError = error->text();
        shownUser = childOf<QLineEdit>(shown, "le_username")->text();
        shownPassword = childOf<QLineEdit>(shown, "le_password")->text();
        const QImage image = ZKTest::grabWidget(shown, grabName);
        // The error label's rectangle is mapped into dialog coordinates and cut from the grab, so
        // only pixels of that label are counted.
        const QRect errorRect(error->mapTo(shown, QPoint(0, 0)), error->size());
        red = redPixels(image.copy(errorRect));
        errorBottom = errorRect.bottom();
        linkRow = childOf<QLabel>(shown, "label_3")->mapTo(shown, QPoint(0, 0)).y();
        // Rejecting ends exec, which lets runDialog return.
        shown->reject();
    });
    QCOMPARE(shownError, errorText);
    QCOMPARE(shownUser, QStringLiteral("ann"));
    QCOMPARE(shownPassword, QStringLiteral("secret"));
    // An empty error must paint no red, and a non-empty one must paint more than 20 red pixels.
    // The count is printed when the check fails.
    if (errorText.isEmpty())
        QCOMPARE(red, 0);
    else
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
    // The whole text fits above the link.
    QVERIFY(errorBottom < linkRow);
}

void TestZKLoginDialog::acceptedTakesTheTypedTexts_data()
{
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<QString>("typedPassword");
    QTest::newRow("empty fields") << QString() << QString();
    // Leading, trailing and inner spaces must come back unchanged, so the dialog must not trim.
    QTest::newRow("blanks kept") << QStringLiteral(" bob ") << QStringLiteral(" pa ss ");
    QTest::newRow("non-ASCII") << QStringLiteral("zoë") << QStringLiteral("pässwörd");
}

void TestZKLoginDialog::acceptedTakesTheTypedTexts()
{
    QFETCH(QString, typedUser);
    QFETCH(QString, typedPassword);
    ZKLoginDialog dialog;
    dialog.setUsername(QStringLiteral("ann"));
    dialog.setPassword(QStringLiteral("old"));
    const bool accepted = runDialog(dialog, QString(), [&](ZKLoginDialog *shown) {
        childOf<QLineEdit>(shown, "le_username")->setText(typedUser);
        childOf<QLineEdit>(shown, "le_password")->setText(typedPassword);
        // Clicking the login button makes exec return true, after which username() and password()
        // report the typed texts.
        childOf<QPushButton>(shown, "btn_login")->click();
    });
    QVERIFY(accepted);
    QCOMPARE(dialog.username(), typedUser);
    QCOMPARE(dialog.password(), typedPassword);
}

void TestZKLoginDialog::refusedKeepsTheHeldValues_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("escape") << true;
    QTest::newRow("closed") << false;
}

void TestZKLoginDialog::refusedKeepsTheHeldValues()
{
    QFETCH(bool, byEscape);
    ZKLoginDialog dialog;
    dialog.setUsername(QStringLiteral("ann"));
    dialog.setPassword(QStringLiteral("old"));
    const bool accepted = runDialog(dialog, QString(), [&](ZKLoginDialog *shown) {
        childOf<QLineEdit>(shown, "le_username")->setText(QStringLiteral("mallory"));
        childOf<QLineEdit>(shown, "le_password")->setText(QStringLiteral("new"));
        // Both Escape and close() refuse the dialog. After either, username() and password() must
        // still give the values set before exec, not the typed ones.
        if (byEscape)
            QTest::keyClick(shown, Qt::Key_Escape);
        else
            shown->close();
    });
    QVERIFY(!accepted);
    QCOMPARE(dialog.username(), QStringLiteral("ann"));
    QCOMPARE(dialog.password(), QStringLiteral("old"));
}

void TestZKLoginDialog::forgotPasswordUrl_data()
{
    // The link keeps the scheme, host and port, replaces the path with /forgotpassword, and drops
    // query, fragment and user info. Empty input, input without a host, or any scheme other than
    // http or https yields an empty string.
    QTest::addColumn<QString>("serviceUrl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << QStringLiteral("https://service.example/api.php")
                           << QStringLiteral("https://service.example/forgotpassword");
    QTest::newRow("port, query") << QStringLiteral("http://127.0.0.1:8080/v2/api.php?x=1#top")
                                 << QStringLiteral("http://127.0.0.1:8080/forgotpassword");
    QTest::newRow("user info dropped") << QStringLiteral("https://joe:pw@service.example/api.php")
                                       << QStringLiteral("https://service.example/forgotpassword");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no host") << QStringLiteral("/api.php") << QString();
    QTest::newRow("other scheme") << QStringLiteral("javascript://x/alert(1)") << QString();
}

void TestZKLoginDialog::forgotPasswordUrl()
{
    QFETCH(QString, serviceUrl);
    QFETCH(QString, expected);
    QCOMPARE(ZKLoginDialog::forgotPasswordUrl(serviceUrl), expected);
}

QTEST_MAIN(TestZKLoginDialog)
#include "tst_zklogindialog.moc"
