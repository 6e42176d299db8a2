/*
 * Tests for ZKQuickColorEdit, a 136 by 165 tool-tip popup. Its pick() shows a five-column grid of
 * 24 palette swatches, a custom cell below the grid that opens a QColorDialog, and an Apply
 * button, and returns the chosen colour with a confirmed flag. Most cases go through runEditor,
 * which hands pick() and a scripted action to ZKTest::runPopupEditor and collects the outcome in a
 * Run. One ZKApplication and one host window serve every case. A ZKPressRecorder catches presses
 * outside the editor, a ZKKeyProbe records keys that get through, and init clears both and
 * requires global keys to be on.
 */
#include <QtTest>

#include <QColorDialog>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "zkapplication.h"
#include "zkkeyprobe.h"
#include "zklabel.h"
#include "zkmodalanswer.h"
#include "zkpopupeditorrun.h"
#include "zkpressrecorder.h"
#include "zkquickcoloredit.h"

namespace {

// QTEST_APPLESS_MAIN creates no application, so initTestCase builds a ZKApplication from these; Qt
// needs argc and argv to stay valid while the application lives, hence storage at namespace scope.
int g_argc = 1;
char g_arg0[] = "tst_zkquickcoloredit";
char *g_argv[] = {g_arg0, nullptr};

// The grid area lies inside 4-pixel margins (the layout gives the spare
// height to the gaps): 128 by 128, cells 25 by 21.
constexpr int gridLeft = 4;
constexpr int gridTop = 5;
constexpr int cellWidth = 25;
constexpr int cellHeight = 21;

// Cells run row by row, five to a row, from the grid's top-left corner; index 8 is column 3, row
// 1, giving QRect(79, 26, 25, 21).
QRect cellRect(int index)
{
    return QRect(gridLeft + (index % 5) * cellWidth, gridTop + (index / 5) * cellHeight, cellWidth, cellHeight);
}

// Swatch colours follow the order of ZKProject::Label::defaultColors(); the cases use indices 0 to
// 23.
QColor paletteColor(int index)
{
    return QColor(ZKProject::Label::defaultColors().at(index));
}

// Five rows of 21 pixels end at y 110, so (9, 120) lands in the custom cell under the swatches.
QPoint customCellPoint()
{
    return QPoint(gridLeft + 5, gridTop + 5 * cellHeight + 10);
}

} // namespace

class TestZKQuickColorEdit : public QObject
{
    Q_OBJECT

private:
    ZKApplication *m_app = nullptr;
    QWidget *m_host = nullptr;
    ZKPressRecorder *m_target = nullptr;
    ZKKeyProbe *m_probe = nullptr;

    // Adds the colour that pick() returned to the outcome flags that runPopupEditor fills in.
    struct Run : ZKTest::PopupEditorRun
    {
        QColor color;
    };

    // pos is in host coordinates, and the editor appears at its global mapping. Each call makes a
    // new editor, and the edit lambda captures run by reference, so the colour and confirmed flag
    // from pick() end up in the returned Run.
    Run runEditor(const QPoint &pos, const QColor &current, const std::function<void(ZKQuickColorEdit *)> &action)
    {
        Run run;
        auto *editor = new ZKQuickColorEdit(m_host);
        const auto edit = [&](ZKQuickColorEdit *e) { run.color = e->pick(pos, current, &run.confirmed); };
        ZKTest::runPopupEditor<ZKQuickColorEdit>(m_app, editor, run, action, edit);
        return run;
    }

private slots:
    void initTestCase()
    {
        // It is created here rather than by the test macro, and cleanupTestCase deletes it only
        // after the host.
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_QUICKCOLOREDIT"));
        m_host = new QWidget;
        m_host->setGeometry(50, 50, 400, 300);
        m_target = new ZKPressRecorder(m_host);
        // The press target fills the host's bottom 100 pixels, below the editors opened at (0,0)
        // and (10,10), which reach y 175 at most.
        m_target->setGeometry(0, 200, 400, 100);
        m_probe = new ZKKeyProbe(m_host);
        m_probe->setGeometry(0, 0, 1, 1);
        m_host->show();
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host));
    }

    void cleanupTestCase()
    {
        delete m_host;
        delete m_app;
    }

    void init()
    {
        m_target->clear();
        m_probe->clear();
        // Every case must leave global keys enabled; a failure here reports a case that left them
        // off.
        QVERIFY(m_app->globalKeysEnabled);
    }

    void form()
    {
        ZKQuickColorEdit editor(m_host);
        QCOMPARE(editor.objectName(), QStringLiteral("ZKQuickColorEdit"));
        QCOMPARE(editor.size(), QSize(136, 165));
        QCOMPARE(editor.windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
        QVERIFY(editor.testAttribute(Qt::WA_NativeWindow));
        QCOMPARE(editor.focusPolicy(), Qt::StrongFocus);
        auto *area = editor.findChild<QWidget *>("widget");
        QVERIFY(area);
        QCOMPARE(area->minimumSize(), QSize(128, 128));
        QCOMPARE(area->maximumSize(), QSize(128, 128));
        auto *apply = editor.findChild<QPushButton *>("pushButton");
        QVERIFY(apply);
        QCOMPARE(apply->text(), QStringLiteral("Apply"));
        QVERIFY(apply->isDefault());
    }

    void paletteStaysOpenApplyConfirms()
    {
        bool openAfterChoice = false;
        const Run run = runEditor(QPoint(10, 10), paletteColor(0), [&](ZKQuickColorEdit *editor) {
            QCOMPARE(editor->pos(), m_host->mapToGlobal(QPoint(10, 10)));
            // A click on a swatch selects it but does not close the editor; only Apply ends the
            // loop, confirming cell 8's colour.
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, cellRect(8).center());
            openAfterChoice = editor->isVisible();
            QTest::mouseClick(editor->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        });
        QVERIFY(openAfterChoice);
        QVERIFY(run.confirmed);
        QCOMPARE(run.color, paletteColor(8));
        // Global keys were off while the loop ran and are on again afterwards.
        QVERIFY(run.keysOffInLoop);
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(run.hiddenAfter);
        QVERIFY(run.deletedLater);
    }

    void cellSelection_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("index");
        QTest::newRow("first cell") << QPoint(gridLeft + 3, gridTop + 3) << 0;
        QTest::newRow("cell 6") << cellRect(6).center() << 6;
        QTest::newRow("last colour") << cellRect(23).center() << 23;
        // Cell 24 completes the fifth row but holds no colour, so the start colour (1,2,3) comes
        // back.
        QTest::newRow("empty 25th cell") << cellRect(24).center() << -1;
        // Presses are offset by 2 pixels: the cell's first two columns belong to the left cell.
        QTest::newRow("offset") << QPoint(gridLeft + cellWidth + 1, gridTop + 5) << 0;
        // The last pixels at the right edge fall beyond column 4 and pick nothing.
        QTest::newRow("right edge") << QPoint(gridLeft + 127, gridTop + 5) << -1;
    }
    // Through the 2-pixel offset: the offset row presses 26 pixels into the grid, 24 after the
    // offset, which is column 0; the right-edge row presses at 127, 125 after the offset, which is
    // column 5 and past the last column.
    void cellSelection()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, index);
        const QColor start(1, 2, 3);
        const Run run = runEditor(QPoint(0, 0), start, [pos](ZKQuickColorEdit *editor) {
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, pos);
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QVERIFY(run.confirmed);
        QCOMPARE(run.color, index < 0 ? start : paletteColor(index));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, confirmed);
        const Run run = runEditor(QPoint(0, 0), paletteColor(2), [key](ZKQuickColorEdit *editor) {
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, cellRect(4).center());
            // X is swallowed: it neither changes the selection nor reaches the probe.
            QTest::keyClick(editor, Qt::Key_X);
            QTest::keyClick(editor, Qt::Key(key));
        });
        QCOMPARE(run.confirmed, confirmed);
        // Escape still returns cell 4's colour rather than the start colour, only unconfirmed.
        QCOMPARE(run.color, paletteColor(4));
        QVERIFY(m_probe->keys().isEmpty());
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(run.deletedLater);
        // Once the editor is gone, a key sent to the host reaches the probe again.
        QTest::keyClick(m_host, Qt::Key_Y);
        QCOMPARE(m_probe->keys(), QList<int>{Qt::Key_Y});
    }

    void clickOutsideCancelsAndReachesTarget_data()
    {
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("sent to the widget") << false;
        QTest::newRow("through the window system") << true;
    }
    // Unlike a swatch click, a press outside ends the pick unconfirmed, yet it still returns the
    // colour selected before it.
    void clickOutsideCancelsAndReachesTarget()
    {
        QFETCH(bool, throughWindow);
        const QPoint local(300, 50);
        const QPoint inWindow = m_target->mapTo(m_host, local);
        int pressesInLoop = -1;
        const Run run = runEditor(QPoint(10, 10), paletteColor(1), [&](ZKQuickColorEdit *editor) {
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, cellRect(5).center());
            if (throughWindow)
                QTest::mousePress(m_host->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
            else
                QTest::mousePress(m_target, Qt::LeftButton, Qt::NoModifier, local);
            pressesInLoop = int(m_target->presses().size());
        });
        QVERIFY(!run.confirmed);
        QCOMPARE(run.color, paletteColor(5));
        // Held back and posted again: one press in all. (The window-system
        // path processes posted events before it returns.)
        if (!throughWindow)
            QCOMPARE(pressesInLoop, 0);
        QTRY_COMPARE(m_target->presses(), QList<QPoint>{local});
        // The release is sent the same way as the press, at the same point.
        if (throughWindow)
            QTest::mouseRelease(m_host->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        else
            QTest::mouseRelease(m_target, Qt::LeftButton, Qt::NoModifier, local);
    }

    void pressOnEditorWindowKeepsItOpen()
    {
        bool openAfterPress = false;
        const Run run = runEditor(QPoint(10, 10), paletteColor(1), [&](ZKQuickColorEdit *editor) {
            const QPoint cell = cellRect(9).center();
            // The press goes through the editor's own window, so it counts as inside: it selects
            // cell 9 and leaves the editor open.
            QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, cell);
            QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, cell);
            openAfterPress = editor->isVisible();
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QVERIFY(openAfterPress);
        QVERIFY(run.confirmed);
        QCOMPARE(run.color, paletteColor(9));
    }

    // At 165 pixels tall, an editor requested 50 pixels above the bottom of the available area
    // would run 115 pixels past it, so it is moved up to bottom - 200. One requested 200 above the
    // bottom already fits and stays there.
    void liftedNearScreenBottom()
    {
        const QRect available = m_host->screen()->availableGeometry();
        const int bottom = available.y() + available.height();
        QPoint lowPos = m_host->mapFromGlobal(QPoint(70, bottom - 50));
        QPoint highPos = m_host->mapFromGlobal(QPoint(70, bottom - 200));
        QPoint lowShown;
        QPoint highShown;
        runEditor(lowPos, Qt::red, [&](ZKQuickColorEdit *editor) {
            lowShown = editor->pos();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        runEditor(highPos, Qt::red, [&](ZKQuickColorEdit *editor) {
            highShown = editor->pos();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QCOMPARE(lowShown, QPoint(70, bottom - 200));
        QCOMPARE(highShown, QPoint(70, bottom - 200));
    }

    void painting()
    {
        QImage image;
        QRect area;
        runEditor(QPoint(0, 0), paletteColor(7), [&](ZKQuickColorEdit *editor) {
            // grab() renders the editor while pick() still holds it open, so the frame around the
            // current colour is present in the image.
            image = editor->grab().toImage();
            area = editor->findChild<QWidget *>("widget")->geometry();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QCOMPARE(area, QRect(gridLeft, gridTop, 128, 128));
        QCOMPARE(image.size(), QSize(136, 165));
        // Both corner pixels are black, and (1,1) just inside them is the #666666 background.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(135, 164), QColor(Qt::black));
        QCOMPARE(image.pixelColor(1, 1), QColor("#666666"));
        for (int i = 0; i < 24; ++i)
            QCOMPARE(image.pixelColor(cellRect(i).center()), paletteColor(i));
        // A swatch leaves 2 grey pixels on every side of its cell.
        const QRect cell = cellRect(0);
        QCOMPARE(image.pixelColor(cell.left() + 2, cell.top() + 2), paletteColor(0));
        QCOMPARE(image.pixelColor(cell.right() - 2, cell.bottom() - 2), paletteColor(0));
        QCOMPARE(image.pixelColor(cell.left() + 1, cell.top() + 2), QColor("#666666"));
        QCOMPARE(image.pixelColor(cell.right() - 1, cell.bottom() - 2), QColor("#666666"));
        QCOMPARE(image.pixelColor(cell.right() - 2, cell.bottom() - 1), QColor("#666666"));
        // Only the current colour's cell is framed.
        QCOMPARE(image.pixelColor(cellRect(7).left(), cellRect(7).center().y()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(cellRect(6).left() + 1, cellRect(6).center().y()), QColor("#666666"));
        // The custom cell shows the current colour beside its text.
        QCOMPARE(image.pixelColor(gridLeft + 2, gridTop + 5 * cellHeight + 10), paletteColor(7));
    }

    void invalidColorFramesNoSwatch()
    {
        QImage image;
        // An invalid current colour matches no swatch, so no cell gets a black frame, and Return
        // confirms the invalid colour unchanged.
        const Run run = runEditor(QPoint(0, 0), QColor(), [&](ZKQuickColorEdit *editor) {
            image = editor->grab().toImage();
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QVERIFY(run.confirmed);
        QVERIFY(!run.color.isValid());
        for (int i = 0; i < 24; ++i)
            QCOMPARE(image.pixelColor(cellRect(i).left() + 1, cellRect(i).center().y()), QColor("#666666"));
    }

    void customColor_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }
    void customColor()
    {
        QFETCH(bool, accept);
        QColor initial;
        bool filteringDuringDialog = true;
        // The callback receives the dialog opened by the custom cell, records its starting colour,
        // sets (11,22,33), then either accepts or presses Escape.
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QColorDialog *>(modal);
            if (!dialog)
                return;
            initial = dialog->currentColor();
            dialog->setCurrentColor(QColor(11, 22, 33));
            // The editor does not watch the dialog's keys: Escape only rejects the dialog.
            if (accept) {
                dialog->accept();
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
                // False here shows that Escape closed the dialog.
                filteringDuringDialog = dialog->isVisible();
            }
        });
        bool openAfterDialog = false;
        const Run run = runEditor(QPoint(0, 0), paletteColor(3), [&](ZKQuickColorEdit *editor) {
            QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, customCellPoint());
            // Closing the dialog either way returns to the editor, which is still open.
            openAfterDialog = editor->isVisible();
            // Filtering again: Return confirms.
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("QColorDialog"));
        QCOMPARE(initial, paletteColor(3));
        QVERIFY(openAfterDialog);
        QVERIFY(run.confirmed);
        QCOMPARE(run.color, accept ? QColor(11, 22, 33) : paletteColor(3));
        if (!accept)
            QVERIFY(!filteringDuringDialog);
    }

    void parentDestroyedWhileEditing_data()
    {
        QTest::addColumn<bool>("inColorDialog");
        QTest::newRow("picking") << false;
        QTest::newRow("in the colour dialog") << true;
    }
    // pick() is called directly here, not through runEditor, and the single-shot timer runs inside
    // its loop. In the picking row the parent is deleted at once. In the dialog row a press on the
    // custom cell opens the QColorDialog, and the answer callback deletes the parent while the
    // dialog is up. Either way pick() returns the current colour unconfirmed, the editor is
    // destroyed with its parent, and global keys come back on.
    void parentDestroyedWhileEditing()
    {
        QFETCH(bool, inColorDialog);
        auto *parent = new QWidget(m_host);
        parent->setGeometry(0, 0, 200, 100);
        parent->show();
        QPointer<ZKQuickColorEdit> editor = new ZKQuickColorEdit(parent);
        ZKModalAnswer answer([parent](QWidget *) { parent->deleteLater(); });
        // The timer's context is parent, so the lambda does not run if parent is already gone.
        QTimer::singleShot(0, parent, [parent, editor, inColorDialog] {
            // Press only: the editor is gone before a release could follow.
            if (inColorDialog)
                QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, customCellPoint());
            else
                parent->deleteLater();
        });
        bool confirmed = true;
        const QColor color = editor->pick(QPoint(0, 0), paletteColor(5), &confirmed);
        QVERIFY(!confirmed);
        QCOMPARE(color, paletteColor(5));
        QVERIFY(editor.isNull());
        QCOMPARE(answer.count(), inColorDialog ? 1 : 0);
        QVERIFY(m_app->globalKeysEnabled);
    }
};

QTEST_APPLESS_MAIN(TestZKQuickColorEdit)
#include "tst_zkquickcoloredit.moc"
