#include <QtTest>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "kemainwindow.h"
#include "zkexportbincontrol.h"
#include "zkexportbinexporter.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkwaitwidget.h"

// The workshop's exporter windows as the main window keeps them: the wait
// overlay during an exporter's modal phase, an exporter that closes is
// deleted later, and closing the window deletes those still open, but only
// once the close is accepted.

namespace {

QList<ZKExportBinExporter *> openExporters()
{
    QList<ZKExportBinExporter *> result;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *exporter = qobject_cast<ZKExportBinExporter *>(widget))
            result << exporter;
    return result;
}

// Opens an exporter from the window; its save dialog is cancelled after the
// overlay state was noted.
QPointer<ZKExportBinExporter> openExporter(KEMainWindow &window, bool *overlayWhileModal = nullptr)
{
    const QList<ZKExportBinExporter *> before = openExporters();
    ZKModalAnswer answer([&](QWidget *modal) {
        if (overlayWhileModal)
            *overlayWhileModal = window.waitWidget()->isActive() && !window.isEnabled();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal))
            dialog->reject();
    });
    window.onBinExportRequested();
    for (ZKExportBinExporter *exporter : openExporters())
        if (!before.contains(exporter))
            return exporter;
    return nullptr;
}

} // namespace

class TestKEMainWindowExporters : public QObject
{
    Q_OBJECT

private slots:
    void closedExporterIsDeletedLater()
    {
        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool overlay = false;
        QPointer<ZKExportBinExporter> exporter = openExporter(window, &overlay);
        QVERIFY(exporter);
        QVERIFY(overlay);
        // Still in its modal phase: the window stays covered.
        QVERIFY(exporter->isInModalPhase());
        QVERIFY(window.waitWidget()->isActive());
        QCOMPARE(exporter->parentWidget(), nullptr);
        ZKTest::grabWidget(&window, QStringLiteral("kemainwindow_exporter_overlay"));
        ZKTest::grabWidget(exporter, QStringLiteral("kemainwindow_exporter_empty"));

        QVERIFY(exporter->close());
        QVERIFY(!window.waitWidget()->isActive());
        QVERIFY(window.isEnabled());
        QVERIFY(exporter); // deleted from the event loop, not at once
        QTRY_VERIFY_WITH_TIMEOUT(exporter.isNull(), 20000);
    }

    // While the exporter's "Export to..." dialog waits, the window under the
    // overlay still paints: what a closed dialog or a file name's completion
    // list uncovered on it is painted again at once, not left as a ghost.
    void windowPaintsWhileTheExportDialogWaits()
    {
        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Paint events of the window's own widgets, the overlay among them.
        struct PaintCounter : QObject
        {
            const QWidget *window = nullptr;
            int paints = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && watched->isWidgetType()
                    && static_cast<QWidget *>(watched)->window() == window)
                    ++paints;
                return QObject::eventFilter(watched, event);
            }
        } counter;
        counter.window = &window;
        qApp->installEventFilter(&counter);

        bool waited = false;
        bool frozenSettled = false;
        bool painted = false;
        QString caption;
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return;
            caption = dialog->windowTitle();
            waited = window.waitWidget()->isActive();
            // Well past the freeze of the window's picture.
            auto *freezeTimer = window.waitWidget()->findChild<QTimer *>(QStringLiteral("freezeTimer"));
            frozenSettled = QTest::qWaitFor([&] { return freezeTimer && !freezeTimer->isActive(); }, 10000);
            const int before = counter.paints;
            // As the window system asks when a window above it closes.
            window.update();
            painted = QTest::qWaitFor([&] { return counter.paints > before; }, 10000);
            dialog->reject();
        });
        window.onBinExportRequested();
        qApp->removeEventFilter(&counter);
        QCOMPARE(caption, QStringLiteral("Export to..."));
        QVERIFY(waited);
        QVERIFY(frozenSettled);
        QVERIFY2(painted, "the window did not paint while the export dialog waited");
        for (ZKExportBinExporter *exporter : openExporters())
            exporter->close();
    }

    void exportInTheWorkshopOpensOneExporter()
    {
        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKExportBinEntry entry;
        entry.prjFile = ZKTest::scratchDir() + QStringLiteral("/elsewhere.klpr");
        entry.prjUuid = QStringLiteral("0123456789abcdef0123456789abcdef");
        entry.objType = 10033;
        entry.objUuid = QStringLiteral("segment");
        window.exportBin()->addEntry(entry, -1);
        QCOMPARE(window.exportBin()->count(), 1);

        auto *exportButton = window.exportBinControl()->findChild<QPushButton *>(QStringLiteral("btn_export"));
        QVERIFY(exportButton && exportButton->isEnabled());
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(), 5);
        exportButton->click();
        QCOMPARE(openExporters().size(), 1);
        QPointer<ZKExportBinExporter> exporter = openExporters().first();
        QCOMPARE(exporter->exportBin()->count(), 1);
        QVERIFY(exporter->close());
        QTRY_VERIFY_WITH_TIMEOUT(exporter.isNull(), 20000);
    }

    void closingTheWindow_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing to ask") << false << int(QMessageBox::NoButton) << true;
        QTest::newRow("unsaved, discarded") << true << int(QMessageBox::Discard) << true;
        QTest::newRow("unsaved, cancelled") << true << int(QMessageBox::Cancel) << false;
    }

    void closingTheWindow()
    {
        QFETCH(bool, unsaved);
        QFETCH(int, answer);
        QFETCH(bool, closes);

        KEMainWindow window;
        window.resize(1024, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (unsaved) {
            ZKProject::Project *project = window.project();
            project->setId(ZKProject::createId());
            project->setTitle(QStringLiteral("Open"), false);
            project->resetWithEmptyTimeline();
            emit project->changed();
            QVERIFY(window.saveProject(ZKTest::scratchDir() + QStringLiteral("/open.klpr")));
            project->setDescription(QStringLiteral("changed"));
            QVERIFY(window.hasUnsavedChanges());
        }

        QPointer<ZKExportBinExporter> first = openExporter(window);
        QPointer<ZKExportBinExporter> second = openExporter(window);
        QVERIFY(first && second && first != second);
        QSignalSpy firstClosed(first.data(), &ZKExportBinExporter::closed);

        ZKModalAnswer question(ZKModalAnswer::clickStandardButton(answer));
        QCOMPARE(window.close(), closes);
        QCOMPARE(question.count(), unsaved ? 1 : 0);
        if (closes) {
            // Deleted at once, without being asked to close.
            QVERIFY(first.isNull());
            QVERIFY(second.isNull());
            QCOMPARE(firstClosed.count(), 0);
            QVERIFY(!window.waitWidget()->isActive());
        } else {
            QVERIFY(first && second);
            QVERIFY(first->isVisible());
            QVERIFY(window.waitWidget()->isActive());
            QVERIFY(first->close());
            QVERIFY(second->close());
            QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 20000);
        }
    }
};

QTEST_MAIN(TestKEMainWindowExporters)
#include "tst_kemainwindowexporters.moc"
