/*
 * Tests the message box helpers: button texts, translated buttons, messages, questions, errors,
 * which window owns a box, and the box that offers the backup folder. Each case creates a
 * ZKModalAnswer before the blocking call. It answers the box that opens, by clicking a standard
 * button or a button by text, pressing a key or running a callback. It then reports the title,
 * text, detailed text, button texts and number of boxes. The captured log lines are compared word
 * for word, so the log format of the helpers is part of what is tested. File URLs are caught and
 * not opened.
 */
#include <QtTest>

#include "zkmessagebox.h"
#include "zkmodalanswer.h"
#include "zkurlcatcher.h"
#include "zkutils.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

namespace {
QStringList g_messages;
// Keeps the program's log messages ("N|..."), not the platform's notes.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Program lines start with a digit and a bar, such as "0|Displaying message:…"; every other
    // line is dropped.
    if (message.size() >= 2 && message.at(0).isDigit() && message.at(1) == QLatin1Char('|'))
        g_messages << message;
}

// Answers only button texts asked for with the "Button Text" disambiguation.
class ButtonTranslator : public QTranslator
{
public:
    // Returning an empty string means no translation, so the source text stays.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int) const override
    {
        // Every context other than "QObject" is left untranslated.
        if (qstrcmp(context, "QObject") != 0)
            return QString();
        if (qstrcmp(disambiguation, "Button Text") == 0) {
            if (qstrcmp(sourceText, "Yes") == 0)
                return QStringLiteral("Ja");
            // The lowercase "all" matches the text standardButtonText gives for YesToAll.
            if (qstrcmp(sourceText, "Yes To all") == 0)
                return QStringLiteral("Ja für alle");
        }
        // The label of the error code in the detailed text has no disambiguation.
        if (!disambiguation && qstrcmp(sourceText, "Error code:") == 0)
            return QStringLiteral("Fehlercode:");
        return QString();
    }
    // A plain QTranslator with nothing loaded counts as empty; this one reports content.
    bool isEmpty() const override { return false; }
};
} // namespace

class TestZKMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // No desktop file manager of the machine running the tests is reached.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-test-bus"); }

    void init()
    {
        g_messages.clear();
        qInstallMessageHandler(captureHandler);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void standardButtonText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Ok") << 1024 << "OK";
        QTest::newRow("Save") << 2048 << "Save";
        QTest::newRow("SaveAll") << 4096 << "Save All";
        QTest::newRow("Open") << 8192 << "Open";
        QTest::newRow("Yes") << 16384 << "Yes";
        QTest::newRow("YesToAll") << 32768 << "Yes To all";
        QTest::newRow("No") << 65536 << "No";
        QTest::newRow("NoToAll") << 131072 << "No To All";
        QTest::newRow("Abort") << 262144 << "Abort";
        QTest::newRow("Retry") << 524288 << "Retry";
        QTest::newRow("Ignore") << 1048576 << "Ignore";
        QTest::newRow("Close") << 2097152 << "Close";
        QTest::newRow("Cancel") << 4194304 << "Cancel";
        QTest::newRow("Discard") << 8388608 << "Discard";
        QTest::newRow("Help") << 16777216 << "Help";
        QTest::newRow("Apply") << 33554432 << "Apply";
        QTest::newRow("Reset") << 67108864 << "Reset";
        QTest::newRow("RestoreDefaults") << 134217728 << "Restore Defaults";
        // Zero, two flags at once or an unknown value give an empty text; only a single known
        // button code has one.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("two codes") << (1024 | 2048) << "";
        QTest::newRow("unknown") << 1 << "";
    }
    void standardButtonText()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        // The global scope is needed because this slot has the same name as the function it tests.
        QCOMPARE(::standardButtonText(code), expected);
    }

    void translatedButtons()
    {
        ButtonTranslator translator;
        QCoreApplication::installTranslator(&translator);
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::YesToAll | QDialogButtonBox::No);
        QPushButton *own = buttons.addButton(QStringLiteral("Mine"), QDialogButtonBox::ActionRole);
        // No has no translation and keeps "No"; the ActionRole button with its own text is left as
        // it is.
        translateButtonBox(&buttons);
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("Ja"));
        QCOMPARE(buttons.button(QDialogButtonBox::YesToAll)->text(), QStringLiteral("Ja für alle"));
        QCOMPARE(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("No"));
        QCOMPARE(own->text(), QStringLiteral("Mine"));

        // Set up before askQuestion, which blocks until the box is answered.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
        QCOMPARE(askQuestion(QStringLiteral("Q"), QStringLiteral("T")), int(QMessageBox::Yes));
        // With no buttons given the question shows Yes and No, here as "Ja" and "No".
        QCOMPARE(answer.buttonTexts(), (QStringList{QStringLiteral("Ja"), QStringLiteral("No")}));

        ZKModalAnswer errorAnswer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        showError(QStringLiteral("E"), ZK::Error(QStringLiteral("m"), 2));
        // The detailed text is "Error code: N\nDesc: message", with the label translated.
        QCOMPARE(errorAnswer.detailedText(), QStringLiteral("Fehlercode: 2\nDesc: m"));
        // Removed so later cases see the English texts again.
        QCoreApplication::removeTranslator(&translator);
    }

    void messageWithEmptyTitle()
    {
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        // An empty title shows as "Kelvane" on the window, while the log quotes the title as
        // given, empty.
        QCOMPARE(showMessage(QStringLiteral("Hello \"you\""), QString(), 2), int(QMessageBox::Ok));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Kelvane"));
        QCOMPARE(answer.text(), QStringLiteral("Hello \"you\""));
        QCOMPARE(answer.buttonTexts(), QStringList{QStringLiteral("OK")});
        // The log shows the title and text quoted on tab-indented lines, with inner quotes
        // escaped.
        QCOMPARE(g_messages, QStringList{QStringLiteral("0|Displaying message:\n\t\"\"\n\t\"Hello \\\"you\\\"\" ")});
    }

    void messageWithExtraButton()
    {
        ZKModalAnswer answer(ZKModalAnswer::clickButtonWithText(QStringLiteral("More")));
        // The extra button returns 0, while OK returns its standard code 1024.
        QCOMPARE(showMessage(QStringLiteral("Text"), QStringLiteral("Title"), 1, QStringLiteral("More")), 0);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Title"));
        QVERIFY(answer.buttonTexts().contains(QStringLiteral("More")));

        ZKModalAnswer okAnswer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QCOMPARE(showMessage(QStringLiteral("Text"), QStringLiteral("Title"), 1, QStringLiteral("More")), 1024);
    }

    void question_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << int(QMessageBox::Yes | QMessageBox::No) << 0 << int(QMessageBox::Yes) << int(QMessageBox::Yes);
        QTest::newRow("cancel") << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << 0
                                << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
        // Escape on a Yes/No question gives No; with Cancel present it gives Cancel, and Return
        // takes the default No passed to askQuestion.
        QTest::newRow("escape on yes/no") << int(QMessageBox::Yes | QMessageBox::No) << int(Qt::Key_Escape) << 0
                                          << int(QMessageBox::No);
        QTest::newRow("escape with cancel") << int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)
                                            << int(Qt::Key_Escape) << 0 << int(QMessageBox::Cancel);
        QTest::newRow("enter takes default") << int(QMessageBox::Yes | QMessageBox::No) << int(Qt::Key_Return) << 0
                                             << int(QMessageBox::No);
    }
    void question()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, press);
        QFETCH(int, expected);
        // A non-zero key means pressing that key; otherwise the given standard button is clicked.
        ZKModalAnswer answer(key ? ZKModalAnswer::pressKey(key) : ZKModalAnswer::clickStandardButton(press));
        const int result = askQuestion(QStringLiteral("Save changes?"), QStringLiteral("Project"),
                                       QMessageBox::StandardButtons(buttons), QMessageBox::No);
        QCOMPARE(result, expected);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Project"));
        // Two log lines: the question with title and text, then the code of the chosen button.
        QCOMPARE(g_messages, (QStringList{QStringLiteral("0|Displaying question:\n\t\"Project\"\n\t\"Save changes?\" "),
                                          QStringLiteral("0|Displayed question - Selected button:%1 ").arg(expected)}));
    }

    void error()
    {
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        showError(QStringLiteral("Failed to load project"), ZK::Error(QStringLiteral("No such file"), 7));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Kelvane"));
        QCOMPARE(answer.detailedText(), QStringLiteral("Error code: 7\nDesc: No such file"));
        // The error log adds the detailed text, with its newline written as \n.
        QCOMPARE(g_messages, QStringList{QStringLiteral(
                                 "0|Displaying error:\n\t\"\"\n\t\"Failed to load project\"\n\t\"Error code: 7\\nDesc: No such file\" ")});

        // Code 0 is shown too.
        ZKModalAnswer second(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        // A default ZK::Error gives code 0 and an empty description, and both still show.
        showError(QStringLiteral("x"), ZK::Error(), QStringLiteral("T"), 2);
        QCOMPARE(second.detailedText(), QStringLiteral("Error code: 0\nDesc: "));
    }

    // A box of a window's workflow belongs to that window, also while no
    // window is active (as just after a file dialog closed) or another one
    // is; a modal window in front still takes it, and without the opener
    // shown it belongs to the window in front.
    void boxBelongsToTheOpenersWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("owner");
        for (const char *kind : {"message", "question", "error"}) {
            QTest::addRow("%s, no window active", kind) << kind << "none active" << "opener";
            QTest::addRow("%s, another window active", kind) << kind << "other active" << "opener";
            QTest::addRow("%s, a modal window in front", kind) << kind << "modal in front" << "modal";
            QTest::addRow("%s, opener hidden", kind) << kind << "opener hidden" << "other";
        }
    }
    void boxBelongsToTheOpenersWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, situation);
        QFETCH(QString, owner);
        QWidget openerWindow;
        openerWindow.setObjectName(QStringLiteral("opener"));
        // The widget whose workflow asks, inside its window.
        auto *opener = new QWidget(&openerWindow);
        QWidget other;
        other.setObjectName(QStringLiteral("other"));
        QDialog modal;
        modal.setObjectName(QStringLiteral("modal"));
        // In the "opener hidden" rows the opener's window is never shown.
        if (situation != QLatin1String("opener hidden")) {
            openerWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&openerWindow));
        }
        other.show();
        // Another window becomes active first; in "none active" it is hidden again until no window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        if (situation == QLatin1String("none active")) {
            other.hide();
            QTRY_VERIFY(!QApplication::activeWindow());
        } else if (situation == QLatin1String("modal in front")) {
            // An application-modal dialog in front should take the box.
            modal.setWindowModality(Qt::ApplicationModal);
            modal.show();
            QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
        }

        QString shownOver;
        ZKModalAnswer answer(
            [&](QWidget *window) {
                auto *box = qobject_cast<QMessageBox *>(window);
                // Only message boxes are answered; other windows are skipped.
                if (!box)
                    return;
                // The parent's object name tells who owns the box; "none" when it has no parent,
                // which no row expects.
                shownOver = box->parentWidget() ? box->parentWidget()->objectName() : QStringLiteral("none");
                box->buttons().constFirst()->click();
            },
            2);
        if (kind == QLatin1String("message"))
            showMessage(opener, QStringLiteral("Saved"));
        else if (kind == QLatin1String("question"))
            askQuestion(opener, QStringLiteral("Save changes?"), QStringLiteral("Project"));
        else
            showError(opener, QStringLiteral("Failed"), ZK::Error(QStringLiteral("m"), 2));
        QCOMPARE(shownOver, owner);
    }

    void backupFolder()
    {
        ZKUrlCatcher catcher;
        // File URLs go to the catcher's openUrl slot, so opening the folder is recorded, not
        // launched.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            QCOMPARE(showMessageWithBackupFolder(QStringLiteral("Saved a backup")), 1024);
            QVERIFY(answer.buttonTexts().contains(QStringLiteral("Open Backup Folder")));
        }
        // Pressing OK opens no folder.
        QVERIFY(catcher.urls().isEmpty());
        {
            ZKModalAnswer answer(ZKModalAnswer::clickButtonWithText(QStringLiteral("Open Backup Folder")));
            // The "Open Backup Folder" button returns 0 and opens the backup folder.
            QCOMPARE(showMessageWithBackupFolder(QStringLiteral("Saved a backup")), 0);
        }
        // The handler is removed while the catcher still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls().size(), 1);
        // The one recorded URL is the local backup folder.
        QCOMPARE(catcher.urls().first().toLocalFile(), videoBackupDir());
    }
};

QTEST_MAIN(TestZKMessageBox)
#include "tst_zkmessagebox.moc"
