/*
 * Tests PWFileInput, a line edit with a "..." tool button that picks a file through a QFileDialog.
 * ZKModalAnswer answers the modal dialogs the widget opens and counts them, so each test can check
 * whether a dialog came up and with which settings, without blocking. touch creates real files for
 * the dialogs to choose, and Window puts the input in a shown, active window beside a second line
 * edit so key, mouse and focus events behave as for a user. Further checks cover the default form,
 * which events in the read-only field open the dialog, and the relative display against a base
 * folder. The last check is how the mode picks an open or a save dialog.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include "pwfileinput.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"

using ZKTest::child;

namespace {

// Creates the parent folders and a one-byte file, then returns the absolute path with native
// separators. A failed open is not reported; the path is returned all the same.
QString touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A window holding the input and, after it, a line edit for the focus.
struct Window
{
    QWidget window;
    // Both children are parented to the window, so they are deleted with it. The constructor only
    // puts them into a layout.
    PWFileInput *input = new PWFileInput(&window);
    QLineEdit *next = new QLineEdit(&window);

    Window()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(input);
        layout->addWidget(next);
        // Filter string for the dialog, in the double-semicolon format QFileDialog takes.
        input->filter = QStringLiteral("Video files (*.mp4);;All files (*.*)");
    }
    // Finds the input's inner line edit by its object name.
    QLineEdit *field() { return child<QLineEdit>(input, "lineEdit"); }
    bool show()
    {
        window.show();
        window.activateWindow();
        // Returns whether the window became active, so tests can QVERIFY it before sending keys or
        // changing focus.
        return QTest::qWaitForWindowActive(&window);
    }
};

// The three ways readOnlyFieldOpensTheDialog acts on the field.
enum class Event { Key, DoubleClick, Click };

} // namespace

class TestPWFileInput : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        PWFileInput input;
        QCOMPARE(input.objectName(), QStringLiteral("PWFileInput"));
        // The default form: 400 × 23 with a zero-spacing, zero-margin layout, open mode 0,
        // read-only, and neither relative mode nor a base folder.
        QCOMPARE(input.size(), QSize(400, 23));
        auto *layout = input.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QLineEdit *field = child<QLineEdit>(&input, "lineEdit");
        QCOMPARE(field->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(field->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(child<QToolButton>(&input, "pushButton")->text(), QStringLiteral("..."));
        QCOMPARE(input.mode, 0);
        QVERIFY(input.caption.isEmpty());
        QVERIFY(input.filter.isEmpty());
        QVERIFY(!input.isRelativeMode());
        QVERIFY(input.isReadOnly());
        QVERIFY(field->isReadOnly());
        QVERIFY(input.baseDir().isEmpty());
        input.setFilename(QStringLiteral("/videos/clip.mp4"));
        input.show();
        ZKTest::grabWidget(&input, QStringLiteral("pwfileinput"));
    }

    // Which events in the read-only field open the file dialog.
    void readOnlyFieldOpensTheDialog_data()
    {
        QTest::addColumn<Event>("event");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");

        const QString name = QStringLiteral("/videos/clip.mp4");
        // Printable keys and Delete open the dialog. Escape, Return, Enter and a lone modifier do
        // not. A double click always opens it, and a single click opens it only in an empty field.
        QTest::newRow("letter") << Event::Key << int(Qt::Key_A) << name << true;
        QTest::newRow("digit, empty field") << Event::Key << int(Qt::Key_5) << QString() << true;
        QTest::newRow("delete") << Event::Key << int(Qt::Key_Delete) << name << true;
        QTest::newRow("escape") << Event::Key << int(Qt::Key_Escape) << name << false;
        QTest::newRow("return") << Event::Key << int(Qt::Key_Return) << name << false;
        QTest::newRow("enter") << Event::Key << int(Qt::Key_Enter) << name << false;
        QTest::newRow("shift alone") << Event::Key << int(Qt::Key_Shift) << name << false;
        QTest::newRow("control alone") << Event::Key << int(Qt::Key_Control) << name << false;
        QTest::newRow("double click") << Event::DoubleClick << 0 << name << true;
        QTest::newRow("double click, empty") << Event::DoubleClick << 0 << QString() << true;
        QTest::newRow("click, empty") << Event::Click << 0 << QString() << true;
        QTest::newRow("click, filled") << Event::Click << 0 << name << false;
    }

    void readOnlyFieldOpensTheDialog()
    {
        QFETCH(Event, event);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, opens);

        Window w;
        QVERIFY(w.show());
        w.input->setFilename(text);
        w.field()->setFocus();
        // The dialog is cancelled, so the file name must never change and the signal must not
        // fire.
        QSignalSpy changed(w.input, &PWFileInput::filenameChanged);
        // More than one answer allowed: a wrong second dialog fails the count
        // instead of blocking the test.
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(), 3);
        switch (event) {
        case Event::Key:
            QTest::keyClick(w.field(), Qt::Key(key));
            break;
        case Event::DoubleClick: {
            // The double-click event alone: with a real double click on an
            // empty field the first press has opened the dialog already.
            const QPointF center = QRectF(w.field()->rect()).center();
            // Built and sent directly, so the field gets no press or release before the
            // double-click event.
            QMouseEvent doubleClick(QEvent::MouseButtonDblClick, center, w.field()->mapToGlobal(center),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.field(), &doubleClick);
            break;
        }
        case Event::Click:
            QTest::mouseClick(w.field(), Qt::LeftButton);
            break;
        }
        QCOMPARE(answer.count(), opens ? 1 : 0);
        // The class of the answered modal, empty when nothing was answered.
        QCOMPARE(answer.className(), opens ? QStringLiteral("QFileDialog") : QString());
        // Typed keys never reach the read-only text.
        QCOMPARE(w.field()->text(), text);
        QCOMPARE(changed.count(), 0);
    }

    void tabMovesTheFocusOn()
    {
        Window w;
        QVERIFY(w.show());
        w.field()->setFocus();
        QTRY_VERIFY(w.field()->hasFocus());
        // Any dialog opened by the focus keys would be cancelled and counted, and the count must
        // stay 0.
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog());
        // On to the "..." button, then to the next field, and back.
        QToolButton *browse = child<QToolButton>(w.input, "pushButton");
        // Tab goes from the field to the "..." button and then to the next field.
        QTest::keyClick(w.field(), Qt::Key_Tab);
        QTRY_VERIFY(browse->hasFocus());
        QTest::keyClick(browse, Qt::Key_Tab);
        QTRY_VERIFY(w.next->hasFocus());
        w.field()->setFocus();
        QTRY_VERIFY(w.field()->hasFocus());
        // Shift+Tab arrives as Key_Backtab and must take the focus out of the field.
        QTest::keyClick(w.field(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!w.field()->hasFocus());
        QCOMPARE(answer.count(), 0);
    }

    void switchingReadOnlyOffMakesTheFieldEditable()
    {
        Window w;
        QVERIFY(w.show());
        // Editable: typed text becomes the file name, and neither typing nor a double click opens
        // a dialog.
        w.input->setReadOnly(false);
        QVERIFY(!w.input->isReadOnly());
        QVERIFY(!w.field()->isReadOnly());
        w.field()->setFocus();
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(), 3);
        QTest::keyClicks(w.field(), QStringLiteral("a.mp4"));
        QTest::mouseDClick(w.field(), Qt::LeftButton);
        QCOMPARE(answer.count(), 0);
        QCOMPARE(w.input->filename(), QStringLiteral("a.mp4"));

        w.input->setReadOnly(true);
        QVERIFY(w.field()->isReadOnly());
        QTest::keyClick(w.field(), Qt::Key_B);
        // Read-only again: one key opens the dialog, and since the answer cancels it, the typed
        // name stays.
        QCOMPARE(answer.count(), 1);
        QCOMPARE(w.input->filename(), QStringLiteral("a.mp4"));
    }

    void relativeModeShowsRelativeAndGivesAbsolute()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/relative");
        const QString project = touch(folder + QStringLiteral("/project/p.klpr"));
        const QString video = touch(folder + QStringLiteral("/project/media/clip.mp4"));

        Window w;
        QVERIFY(w.show());
        // The base folder is the folder of the project file.
        w.input->setBaseDirFromFile(project);
        QCOMPARE(w.input->baseDir(), QFileInfo(project).absolutePath());
        w.input->setRelativeMode(true);
        QSignalSpy changed(w.input, &PWFileInput::filenameChanged);
        {
            // The answer exists only around this one dialog call.
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(video));
            w.input->showDialog();
            QCOMPARE(answer.count(), 1);
        }
        // At least one change is expected; more than one emission is accepted.
        QVERIFY(changed.count() >= 1);
        // The field shows the path relative to the base folder, with native separators, while
        // filename() gives the absolute path.
        QCOMPARE(w.field()->text(), QStringLiteral("media") + QDir::separator() + QStringLiteral("clip.mp4"));
        QCOMPARE(w.input->filename(), video);

        // A file above the base folder.
        const QString above = touch(folder + QStringLiteral("/other.mp4"));
        w.input->setFilename(above);
        // A file outside the base folder is shown with a leading "..".
        QCOMPARE(w.field()->text(), QDir::toNativeSeparators(QStringLiteral("../other.mp4")));
        QCOMPARE(w.input->filename(), above);
    }

    void switchingRelativeModeKeepsTheFile_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownRelative");

        // All rows use /data/projects as the base folder. An empty base leaves the name absolute,
        // and an empty name stays empty.
        QTest::newRow("inside") << "/data/projects/p.klpr" << "/data/projects/a/b.mp4" << "a/b.mp4";
        QTest::newRow("beside") << "/data/projects/p.klpr" << "/data/projects/b.mp4" << "b.mp4";
        QTest::newRow("outside") << "/data/projects/p.klpr" << "/media/b.mp4" << "../../media/b.mp4";
        QTest::newRow("empty name") << "/data/projects/p.klpr" << "" << "";
        QTest::newRow("no base folder") << "" << "/media/b.mp4" << "/media/b.mp4";
    }

    void switchingRelativeModeKeepsTheFile()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, shownRelative);

        PWFileInput input;
        input.setBaseDirFromFile(base);
        input.setFilename(name);
        QCOMPARE(input.filename(), QDir::toNativeSeparators(name));
        // Switching to relative mode and back only changes the field's text; filename() stays the
        // name that was set.
        input.setRelativeMode(true);
        QCOMPARE(child<QLineEdit>(&input, "lineEdit")->text(), QDir::toNativeSeparators(shownRelative));
        QCOMPARE(input.filename(), QDir::toNativeSeparators(name));
        input.setRelativeMode(false);
        QCOMPARE(child<QLineEdit>(&input, "lineEdit")->text(), QDir::toNativeSeparators(name));
        QCOMPARE(input.filename(), QDir::toNativeSeparators(name));
    }

    void cancellingKeepsTheName()
    {
        PWFileInput input;
        const QString name = touch(ZKTest::scratchDir() + QStringLiteral("/start/clip.mp4"));
        input.setFilename(name);
        QSignalSpy changed(&input, &PWFileInput::filenameChanged);
        QString startFolder;
        // The answer records the folder the dialog opened in.
        ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&startFolder));
        input.showDialog();
        QCOMPARE(answer.count(), 1);
        // The dialog starts at the current file.
        QCOMPARE(startFolder, QFileInfo(name).absolutePath());
        QCOMPARE(input.filename(), name);
        QCOMPARE(changed.count(), 0);
    }

    void modeChoosesTheDialog_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("acceptMode");

        // Modes 0 and 2 open a dialog with the accept mode given. Modes 1 and -1 open none and
        // leave the name empty, and -1 in acceptMode means no dialog was seen.
        QTest::newRow("open") << 0 << 1 << int(QFileDialog::AcceptOpen);
        QTest::newRow("save") << 2 << 1 << int(QFileDialog::AcceptSave);
        QTest::newRow("one") << 1 << 0 << -1;
        QTest::newRow("minus one") << -1 << 0 << -1;
    }

    void modeChoosesTheDialog()
    {
        QFETCH(int, mode);
        QFETCH(int, dialogs);
        QFETCH(int, acceptMode);

        PWFileInput input;
        input.mode = mode;
        input.caption = QStringLiteral("Pick one");
        // The open dialog takes an existing file; the save dialog a new one
        // (an existing one would bring the overwrite question).
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/mode");
        QString target = touch(folder + QStringLiteral("/existing.mp4"));
        if (mode == PWFileInput::SaveMode) {
            target = QDir::toNativeSeparators(folder + QStringLiteral("/new.mp4"));
            // Removed so that the save dialog gets a new file and no overwrite question stops it.
            QFile::remove(target);
        }
        int seenAcceptMode = -1;
        QString seenCaption;
        // Records the dialog's accept mode and title before choosing the target file, as
        // chooseFile would alone.
        ZKModalAnswer answer([&](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                seenAcceptMode = dialog->acceptMode();
                seenCaption = dialog->windowTitle();
            }
            ZKModalAnswer::chooseFile(target)(modal);
        });
        input.showDialog();
        QCOMPARE(answer.count(), dialogs);
        QCOMPARE(seenAcceptMode, acceptMode);
        if (dialogs) {
            QCOMPARE(seenCaption, QStringLiteral("Pick one"));
            QCOMPARE(input.filename(), target);
        } else {
            QVERIFY(input.filename().isEmpty());
        }
    }
};

QTEST_MAIN(TestPWFileInput)
#include "tst_pwfileinput.moc"
