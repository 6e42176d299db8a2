#include <QtTest>
#include <QListWidget>
#include <QPlainTextEdit>

#include "kemainwindow.h"
#include "pwlog.h"
#include "pwlogwidget.h"
#include "zklanguage.h"
#include "zklogstream.h"
#include "zkmodalanswer.h"
#include "zkreportdialog.h"
#include "zksession.h"
#include "zktestutils.h"

class TestKEMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void logWindowIsAReceiverUntilTheWindowGoes()
    {
        QPointer<PWLogWidget> logWidget;
        {
            KEMainWindow window;
            logWidget = window.logWidget();
            QVERIFY(logWidget);
            QCOMPARE(logWidget->windowTitle(), QStringLiteral("Log"));
            QVERIFY(PWLog::receivers().contains(logWidget.data()));
            QVERIFY(window.session());
        }
        QVERIFY(!logWidget);
        QVERIFY(PWLog::receivers().isEmpty());
    }

    void singleInstanceMessageRaisesMinimisedWindow()
    {
        KEMainWindow window;
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        window.onSingleInstanceMessage(QString());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));

        window.showMinimized();
        window.onSingleInstanceMessage(QStringLiteral("--devel"));
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }

    void openFileIgnoresWhatIsNoProject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("video") << QStringLiteral("/tmp/movie.mp4");
        QTest::newRow("timeline") << QStringLiteral("/tmp/t.kltl");
        QTest::newRow("switch") << QStringLiteral("--devel");
    }

    void openFileIgnoresWhatIsNoProject()
    {
        QFETCH(QString, path);
        KEMainWindow window;
        QVERIFY(!window.openFile(path));
    }

    void logWindowTitleFollowsTheLanguage()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        KEMainWindow window;
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        QCoreApplication::processEvents();
        QCOMPARE(window.logWidget()->windowTitle(), QStringLiteral("Protokoll"));
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCoreApplication::processEvents();
        QCOMPARE(window.logWidget()->windowTitle(), QStringLiteral("Log"));
    }

    void sendReportDialogShowsTheFiles()
    {
        KEMainWindow window;
        const QStringList files{QStringLiteral("/x/a-b-c-d-e/crashdump.dmp"), QStringLiteral("/x/a-b-c-d-e/crashrpt.xml")};
        QStringList shownFiles;
        QByteArray logWhileShown;
        ZKSession *shownSession = nullptr;
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<ZKReportDialog *>(modal);
            if (!dialog)
                return;
            QFile log(ZKTest::scratchDir() + QStringLiteral("/report.log"));
            if (log.open(QIODevice::ReadOnly))
                logWhileShown = log.readAll();
            shownFiles = dialog->reportFiles();
            shownSession = dialog->session();
            const auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lw_files"));
            QVERIFY(list);
            QCOMPARE(list->count(), 2);
            dialog->reject();
        });
        const QString logPath = ZKTest::scratchDir() + QStringLiteral("/report.log");
        QFile::remove(logPath);
        QVERIFY(PWLog::init(logPath, PWLog::DefaultSizeLimitBytes));
        ZKLOG(0) << "Line before the report";
        QCoreApplication::processEvents(); // written, not yet flushed
        window.showSendReportDialog(files);
        QCOMPARE(answer.count(), 1);
        QVERIFY2(logWhileShown.contains("Line before the report"), logWhileShown.constData());
        PWLog::shutdown();
        QCOMPARE(shownFiles, files);
        QCOMPARE(shownSession, window.session());
    }
};

QTEST_MAIN(TestKEMainWindow)
#include "tst_kemainwindow.moc"
