/*
 * Checks PWFontButton, a button that holds a font separately from the font it draws with, and
 * shows that font as "Family Npt" text. Tests set the font directly and through the font dialog
 * that a click opens. ZKModalAnswer answers that dialog from a callback, either accepting or
 * rejecting it. A QSignalSpy counts the changed signals. A grab of the button is saved for visual
 * checks.
 */
#include <QtTest>

#include <QFontDialog>
#include <QSignalSpy>

#include "pwfontbutton.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"

class TestPWFontButton : public QObject
{
    Q_OBJECT

private slots:
    void textFollowsTheFont_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("text");

        QTest::newRow("arial 20") << QFont(QStringLiteral("Arial"), 20) << "Arial 20pt";
        QTest::newRow("courier 9") << QFont(QStringLiteral("Courier New"), 9) << "Courier New 9pt";
    }

    void textFollowsTheFont()
    {
        QFETCH(QFont, font);
        QFETCH(QString, text);

        PWFontButton button;
        // The cast reaches QWidget::font, the font the widget draws with, rather than the button's
        // held font of the same name.
        const QFont ownFont = static_cast<QWidget &>(button).font();
        QSignalSpy changed(&button, &PWFontButton::changed);
        button.setFont(font);
        QCOMPARE(button.text(), text);
        QCOMPARE(button.font(), font);
        // One changed signal per setFont call is expected.
        QCOMPARE(changed.count(), 1);
        // The button keeps drawing with its own font.
        QCOMPARE(static_cast<QWidget &>(button).font(), ownFont);
        button.show();
        ZKTest::grabWidget(&button, QStringLiteral("pwfontbutton"));
    }

    void startsWithADefaultFont()
    {
        PWFontButton button;
        QCOMPARE(button.font(), QFont());
        QCOMPARE(button.text(), QStringLiteral("%1 %2pt").arg(QFont().family()).arg(QFont().pointSize()));
    }

    void cancelledDialogKeepsTheFont()
    {
        PWFontButton button;
        const QFont font(QStringLiteral("Arial"), 20);
        button.setFont(font);
        QSignalSpy changed(&button, &PWFontButton::changed);
        QFont initial;
        // The callback receives the modal dialog the click opens. It records the font the dialog
        // starts with, picks a different one, then rejects, so the test can check that the choice
        // is discarded.
        ZKModalAnswer answer([&initial](QWidget *modal) {
            auto *dialog = qobject_cast<QFontDialog *>(modal);
            QVERIFY(dialog);
            initial = dialog->currentFont();
            dialog->setCurrentFont(QFont(QStringLiteral("Courier New"), 9));
            dialog->reject();
        });
        button.click();
        QCOMPARE(answer.count(), 1);
        // The dialog starts at the held font (its family as the system resolves it).
        QCOMPARE(initial.pointSize(), 20);
        QCOMPARE(button.font(), font);
        QCOMPARE(button.text(), QStringLiteral("Arial 20pt"));
        QCOMPARE(changed.count(), 0);
    }

    void confirmedDialogSetsTheFont()
    {
        PWFontButton button;
        button.setFont(QFont(QStringLiteral("Arial"), 20));
        QSignalSpy changed(&button, &PWFontButton::changed);
        ZKModalAnswer answer([](QWidget *modal) {
            auto *dialog = qobject_cast<QFontDialog *>(modal);
            QVERIFY(dialog);
            // The dialog is expected to open without a parent widget.
            QVERIFY(!dialog->parentWidget());
            dialog->setCurrentFont(QFont(QStringLiteral("Arial"), 12));
            dialog->accept();
        });
        button.click();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(button.font().pointSize(), 12);
        // Compared with the family the font actually resolves to, because the system may
        // substitute the requested family.
        QCOMPARE(button.text(), QStringLiteral("%1 12pt").arg(button.font().family()));
    }
};

QTEST_MAIN(TestPWFontButton)
#include "tst_pwfontbutton.moc"
