/*
 * Qt Test cases for PWColorButton. A new button is white, with an empty text and an rgba
 * background style sheet. setColor emits changed only when the colour differs. A left click opens
 * a QColorDialog seeded with the current colour; a ZKModalAnswer callback drives that dialog, and
 * its result is applied, with one changed signal, only when the dialog is accepted.
 */
#include <QtTest>

#include <QColorDialog>
#include <QSignalSpy>

#include "pwcolorbutton.h"
#include "zkmodalanswer.h"

class TestPWColorButton : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        // The constructor sets white through setColor.
        PWColorButton button;
        QSignalSpy spy(&button, &PWColorButton::changed);
        QCOMPARE(button.color(), QColor(Qt::white));
        QVERIFY(button.text().isEmpty());
        QCOMPARE(button.styleSheet(), QStringLiteral("background-color: rgba(255,255,255,255);"));
        // White again equals the colour already set, so no changed signal follows.
        button.setColor(Qt::white);
        QCOMPARE(spy.count(), 0);
    }

    void setColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("styleSheet");
        // The fourth rgba field is the alpha channel from 0 to 255, so a colour built with alpha
        // 128 gives rgba(200,100,0,128).
        QTest::newRow("opaque") << QColor(10, 20, 30) << "background-color: rgba(10,20,30,255);";
        QTest::newRow("half transparent") << QColor(200, 100, 0, 128) << "background-color: rgba(200,100,0,128);";
        QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << "background-color: rgba(0,0,0,0);";
    }
    void setColor()
    {
        QFETCH(QColor, color);
        QFETCH(QString, styleSheet);
        PWColorButton button;
        QSignalSpy spy(&button, &PWColorButton::changed);
        button.setColor(color);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(button.color(), color);
        QCOMPARE(button.styleSheet(), styleSheet);
        // Repeating the same colour must leave the count at one.
        button.setColor(color);
        QCOMPARE(spy.count(), 1);
    }

    void clickOpensColorDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void clickOpensColorDialog()
    {
        QFETCH(bool, accept);
        PWColorButton button;
        // The colour is set before the spy exists, so only a change made through the dialog is
        // counted.
        button.setColor(QColor(1, 2, 3));
        QSignalSpy spy(&button, &PWColorButton::changed);
        QColor initial;
        // The callback receives the modal widget, records the dialog's starting colour, moves it
        // to (40,50,60), then accepts or rejects.
        ZKModalAnswer answer([accept, &initial](QWidget *modal) {
            auto *dialog = qobject_cast<QColorDialog *>(modal);
            if (!dialog)
                return;
            initial = dialog->currentColor();
            dialog->setCurrentColor(QColor(40, 50, 60));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("QColorDialog"));
        QCOMPARE(initial, QColor(1, 2, 3));
        QCOMPARE(button.color(), accept ? QColor(40, 50, 60) : QColor(1, 2, 3));
        QCOMPARE(spy.count(), accept ? 1 : 0);
    }
};

QTEST_MAIN(TestPWColorButton)
#include "tst_pwcolorbutton.moc"
