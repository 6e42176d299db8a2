/*
 * Checks that the Translation Editor action opens its editor as a parentless modal while the main
 * window is disabled under its busy overlay, and that the editor lists only the CSV tables beside
 * the program. initTestCase writes those tables, and cleanupTestCase removes them. The modal
 * answer callback records the editor's tables, its parent and the overlay state, then closes the
 * editor. After trigger() returns, the overlay must have started and finished once each, and the
 * editor must be gone.
 */
#include <QtTest>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkmodalanswer.h"
#include "zktranslationeditor.h"
#include "zkwaitwidget.h"

class TestKEMainWindowTools : public QObject
{
    Q_OBJECT

private:
    QString m_tablesDir;
    bool m_madeTablesDir = false;

private slots:
    void initTestCase()
    {
        // The translation tables beside this program: made here, removed at the end.
        m_tablesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/trans_csv");
        QDir(m_tablesDir).removeRecursively(); // left by an interrupted run
        QVERIFY(QDir().mkpath(m_tablesDir));
        m_madeTablesDir = true;
        // Every entry gets the same content, so only its name decides whether the editor lists it.
        const QByteArray table("\"Language name:\",\"X\"\n\"C\",\"M\",\"S\",\"T\"\n\"c\",\"m\",\"s\",\"t\"\n");
        for (const QString &name : {QStringLiteral("kelvane_pt.csv"), QStringLiteral("kelvane_de.csv"),
                                    QStringLiteral("notes.txt"), QStringLiteral("kelvane_fr.CSV")}) {
            QFile file(m_tablesDir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(table);
        }
        // A directory with a .csv name, which the expected list omits.
        QVERIFY(QDir(m_tablesDir).mkdir(QStringLiteral("sub.csv")));
    }

    void cleanupTestCase()
    {
        // Skipped when setup failed before the directory was made.
        if (m_madeTablesDir)
            QDir(m_tablesDir).removeRecursively();
    }

    void translationEditorRunsUnderTheBusyOverlay()
    {
        KEMainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKWaitWidget *wait = window.waitWidget();
        QVERIFY(wait);
        QSignalSpy started(wait, &ZKWaitWidget::waitStarted);
        QSignalSpy finished(wait, &ZKWaitWidget::waitFinished);

        QPointer<ZKTranslationEditor> editor;
        QStringList tables;
        bool overlayShown = false;
        bool windowDisabled = false;
        QString overlayText;
        // Starts as the window, so a null here later proves the callback saw a parentless editor.
        QWidget *editorParent = &window;
        ZKModalAnswer answer([&](QWidget *modal) {
            editor = qobject_cast<ZKTranslationEditor *>(modal);
            if (!editor)
                return;
            tables = editor->translationTables();
            editorParent = editor->parentWidget();
            overlayShown = wait->isVisible() && wait->parentWidget() == &window;
            overlayText = wait->text();
            windowDisabled = !window.isEnabled();
            // Closing from inside the callback ends the modal run, so trigger() can return.
            editor->findChild<QToolButton *>(QStringLiteral("btn_close"))->click();
        });
        QAction *action = ZKActions::action(63);
        QVERIFY(action);
        // The text check guards that this number still names the Translation Editor action.
        QCOMPARE(action->text(), QStringLiteral("Translation Editor"));
        action->trigger();

        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("ZKTranslationEditor"));
        QCOMPARE(editorParent, nullptr);
        const QString dir = QFileInfo(m_tablesDir).absoluteFilePath();
        // Sorted by name: the upper-case .CSV file is listed, while notes.txt and the sub.csv
        // directory are left out.
        QCOMPARE(tables, QStringList({dir + QStringLiteral("/kelvane_de.csv"), dir + QStringLiteral("/kelvane_fr.CSV"),
                                      dir + QStringLiteral("/kelvane_pt.csv")}));
        QVERIFY(overlayShown);
        QCOMPARE(overlayText, QStringLiteral(" "));
        QVERIFY(windowDisabled);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait->isVisible());
        QVERIFY(window.isEnabled());
        QVERIFY(!editor); // destroyed when it returned
    }
};

QTEST_MAIN(TestKEMainWindowTools)
#include "tst_kemainwindowtools.moc"
