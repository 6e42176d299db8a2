/*
 * Tests of the PWModalLabel dialog as its form builds it: names, size and title, the scroll area
 * that holds the label, and the label's text and link settings. They then check that a long text
 * makes the area scroll and that the Close button rejects the dialog. Each child widget is looked
 * up by its object name through child.
 */
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "pwmodallabel.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"

using ZKTest::child;

class TestPWModalLabel : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        PWModalLabel dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("PWModalLabel"));
        QCOMPARE(dialog.size(), QSize(785, 313));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        auto *area = child<QScrollArea>(&dialog, "scrollArea");
        QVERIFY(area->widgetResizable());
        QCOMPARE(area->widget()->objectName(), QStringLiteral("scrollAreaWidgetContents"));
        QLabel *label = dialog.label();
        // The label() accessor must return the same widget as the form's "label" child, so text
        // set through the dialog is the text that is shown.
        QCOMPARE(label, child<QLabel>(&dialog, "label"));
        // The label sits inside the scroll area's contents widget, so long text scrolls instead of
        // growing the dialog.
        QCOMPARE(label->parentWidget(), area->widget());
        QCOMPARE(label->text(), QStringLiteral("TextLabel"));
        QCOMPARE(label->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(label->wordWrap());
        QVERIFY(label->openExternalLinks());
        QCOMPARE(label->textInteractionFlags(), Qt::LinksAccessibleByMouse | Qt::TextSelectableByKeyboard
                                                    | Qt::TextSelectableByMouse);
        QCOMPARE(child<QPushButton>(&dialog, "btn_close")->text(), QStringLiteral("Close"));
    }

    void longTextScrollsAndCloseRejects()
    {
        PWModalLabel dialog;
        QStringList lines;
        // Two hundred lines are far taller than the dialog's 313 pixels, so the area has to
        // scroll.
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1 of a long text").arg(i);
        dialog.setText(lines.join(QLatin1Char('\n')));
        dialog.setWindowTitle(QStringLiteral("Long text"));
        QCOMPARE(dialog.label()->text(), lines.join(QLatin1Char('\n')));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *area = child<QScrollArea>(&dialog, "scrollArea");
        // Retried, because layout and the scroll range are updated by the event loop after show; a
        // maximum above 0 means the contents are taller than the viewport.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        ZKTest::grabWidget(&dialog, QStringLiteral("pwmodallabel"));

        // Presetting -1 means the Rejected result checked below can only come from the Close
        // click.
        dialog.setResult(-1);
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_close"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestPWModalLabel)
#include "tst_pwmodallabel.moc"
