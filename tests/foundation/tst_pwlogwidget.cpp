/*
 * Tests PWLogWidget, the view that shows log lines in its pt_log text edit. The tests cover its
 * form properties, its handling of PWLog::LogEvent posted or sent to it, and its use as a receiver
 * of the running log. The queue is drained with sendPostedEvents before the shown text is read.
 */
#include <QtTest>

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "pwlog.h"
#include "pwlogwidget.h"
#include "zklogstream.h"

class TestPWLogWidget : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        PWLogWidget widget;
        QCOMPARE(widget.objectName(), QStringLiteral("PWLogWidget"));
        QCOMPARE(widget.size(), QSize(400, 300));
        QCOMPARE(widget.windowTitle(), QStringLiteral("Form"));
        auto *view = widget.findChild<QPlainTextEdit *>(QStringLiteral("pt_log"));
        QVERIFY(view);
        auto *layout = qobject_cast<QHBoxLayout *>(widget.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
    }

    void showsTrimmedLinesAndScrolls()
    {
        PWLogWidget widget;
        widget.show();
        auto *view = widget.findChild<QPlainTextEdit *>(QStringLiteral("pt_log"));
        for (int i = 0; i < 200; ++i)
            QCoreApplication::postEvent(&widget, new PWLog::LogEvent(0, QStringLiteral("  [x] line %1 \n").arg(i)));
        QCoreApplication::sendPostedEvents();
        const QStringList shown = view->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), 200);
        QCOMPARE(shown.first(), QStringLiteral("[x] line 0"));
        QCOMPARE(shown.last(), QStringLiteral("[x] line 199"));
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

        PWLog::LogEvent direct(1, QStringLiteral("direct\n"));
        // A LogEvent sent directly is handled and left accepted.
        QVERIFY(QCoreApplication::sendEvent(&widget, &direct));
        QVERIFY(direct.isAccepted());
    }

    void receiverOfTheLog()
    {
        QVERIFY(PWLog::init(QString(), PWLog::DefaultSizeLimitBytes));
        PWLog::setLevel(2);
        PWLogWidget widget;
        PWLog::addReceiver(&widget);
        ZKLOG(0) << "Opening project:" << QStringLiteral("a.klpr");
        ZKLOG(3) << "dropped";
        // The first pass writes the posted message and the second delivers the posted-on LogEvent
        // to the widget. The level 3 line is dropped, so the text is exactly one stamped line.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        const QString text = widget.findChild<QPlainTextEdit *>(QStringLiteral("pt_log"))->toPlainText();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{6} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] Opening project:\"a.klpr\"$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestPWLogWidget)
#include "tst_pwlogwidget.moc"
