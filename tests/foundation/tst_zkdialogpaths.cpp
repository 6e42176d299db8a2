/*
 * Tests the remembered dialog folders and the file-dialog wrappers. setDialogPath and dialogPath
 * keep one folder per filter in the DialogPaths group of custom.ini, keyed by the MD5 hex of the
 * filter text. getOpenFilePath and getSaveFilePath start in that folder, or on the desktop, and
 * store the folder of the chosen file. Dialogs are answered by ZKModalAnswer callbacks that type
 * into or read the dialog's own child widgets, so no user is needed. filterExtension and
 * suggestedFileName are checked directly against tables of filters and titles.
 */
#include <QtTest>

#include "zkdialogpaths.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkwritelimit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

namespace {
const QString kFilter = QStringLiteral("Kelvane Project Files (*.klpr)");

// custom.ini's "DialogPaths" group as Python's configparser reads it: "key=value" lines.
QString pythonReadsGroup()
{
    // configparser runs with interpolation off, so a % in a value is taken as it stands. Keys are
    // printed sorted, one key=value per line.
    QProcess process;
    process.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import configparser,sys\n"
                                  "c=configparser.ConfigParser(interpolation=None)\n"
                                  "c.read(sys.argv[1], encoding='utf-8')\n"
                                  "for k,v in sorted(c['DialogPaths'].items()): print(k+'='+v)\n"),
                   customIniPath()});
    // Waits up to 60 seconds without checking the result. Standard error is appended to the
    // output, so a failing script shows its message in the QVERIFY2 text instead of the expected
    // lines.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Creates the folder if needed and writes a one-byte file "x" in it, returning the file's path.
// completedNameAsksBeforeReplacing later checks that this byte is untouched.
QString makeFile(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    writeFile(path, "x");
    return path;
}
// Types the name into the save dialog's name field and presses Return, as
// the user does.
void typeNameAndReturn(QWidget *modal, const QString &name)
{
    // The line edit is found by its object name, so this works only on a dialog with such a child.
    // Select-all plus Delete clears whatever name was suggested before the new one is typed.
    auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
    // Return accepts the dialog the way a user would, so the dialog's own name completion and
    // replace question run.
    QTest::keyClick(edit, Qt::Key_Return);
}
} // namespace

class TestZKDialogPaths : public QObject
{
    Q_OBJECT

private slots:
    // The desktop folder must exist for dialogs with no remembered folder to start there, as
    // dialogsRememberFolders expects.
    void initTestCase() { QDir().mkpath(desktopDir()); }

    // Key and key are stored separately: the stored key is the MD5 hex of the exact filter text,
    // so case counts. A filter never stored reads back as a null string.
    void storedKeyIsMd5OfFilter()
    {
        setDialogPath(QStringLiteral("Key"), QStringLiteral("/data/one"));
        setDialogPath(QStringLiteral("key"), QStringLiteral("/data/two"));
        QCOMPARE(dialogPath(QStringLiteral("Key")), QStringLiteral("/data/one"));
        QCOMPARE(dialogPath(QStringLiteral("key")), QStringLiteral("/data/two"));
        QCOMPARE(dialogPath(QStringLiteral("other")), QString());
        // Python's configparser must find both hashed keys with their values in the file.
        const QString listed = pythonReadsGroup();
        QVERIFY2(listed.contains(md5Hex("Key") + QStringLiteral("=/data/one\n")), qPrintable(listed));
        QVERIFY2(listed.contains(md5Hex("key") + QStringLiteral("=/data/two\n")), qPrintable(listed));
    }

    void readsWhatAnotherRunWrote()
    {
        // Written by someone else, as a later run finds it.
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/from ini");
        // The value is written with QSettings directly under the hashed key, next to another
        // group, as another run would leave it.
        QSettings settings(customIniPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Report/comment"), QStringLiteral("kept"));
        settings.setValue(QStringLiteral("DialogPaths/") + md5Hex("Timeline (*.kltl)"), folder);
        settings.sync();
        QCOMPARE(dialogPath(QStringLiteral("Timeline (*.kltl)")), folder);
        // Storing a new value must keep the unrelated Report group intact.
        setDialogPath(QStringLiteral("Timeline (*.kltl)"), QStringLiteral("/x"));
        QSettings reread(customIniPath(), QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("Report/comment")).toString(), QStringLiteral("kept"));
    }

    // Remembering a folder on a full disk: false with the reason, and
    // custom.ini as it was to the byte, no file left beside it.
    void failedWriteKeepsTheFile()
    {
        // The file holds another group and an earlier value for the same filter. Its bytes and the
        // list of files in the data folder are taken before the write, for comparison afterwards.
        const QByteArray before = "[Report]\ncomment=kept\n\n[DialogPaths]\n" + md5Hex("Media (*.mp4)").toLatin1()
                                  + "=/data/earlier\n";
        QVERIFY(writeFile(customIniPath(), before));
        const QStringList files = QDir(dataDir()).entryList(QDir::Files | QDir::Hidden);
        bool remembered = true;
        QString reason;
        {
            // The limit object lives only inside the braces, so the reads and comparisons below
            // run after it is gone.
            ZKTest::WriteLimit limit(0);
            QVERIFY(limit.isActive());
            remembered = setDialogPath(QStringLiteral("Media (*.mp4)"), QStringLiteral("/data/") + QString(200, u'x'),
                                       &reason);
        }
        QVERIFY(!remembered);
        QCOMPARE(reason, QStringLiteral("Not every value could be written."));
        QByteArray after;
        QVERIFY(readFile(customIniPath(), after));
        QCOMPARE(after, before);
        QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), files);
        // The earlier folder is still what dialogPath gives for the filter.
        QCOMPARE(dialogPath(QStringLiteral("Media (*.mp4)")), QStringLiteral("/data/earlier"));
    }

    // One filter is used across five dialogs. started receives the folder each dialog opened in,
    // so each block checks where a dialog started and what was stored afterwards.
    void dialogsRememberFolders()
    {
        const QString filter = QStringLiteral("Media (*.mp4 *.webm)");
        QString started;
        // First time: the desktop.
        const QString first = makeFile(ZKTest::scratchDir() + QStringLiteral("/folder A"), QStringLiteral("a.mp4"));
        {
            // The open dialog returns first, answered exactly once, and the folder holding first
            // becomes the stored one.
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(first, &started));
            QCOMPARE(getOpenFilePath(nullptr, QStringLiteral("Open"), QString(), filter), first);
            QCOMPARE(answer.count(), 1);
        }
        // With nothing stored yet, the dialog started on the desktop, compared as an absolute
        // path.
        QCOMPARE(started, QDir(desktopDir()).absolutePath());
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder A"));

        // A save dialog with the same filter starts there and remembers its own choice.
        const QString target = ZKTest::scratchDir() + QStringLiteral("/folder B/new.webm");
        QDir().mkpath(ZKTest::scratchDir() + QStringLiteral("/folder B"));
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(target, &started));
            QCOMPARE(getSaveFilePath(nullptr, QStringLiteral("Save"), QString(), filter), target);
        }
        // The save dialog started in folder A, which the open dialog stored under the same filter
        // key. Its own choice then replaces that with folder B.
        QCOMPARE(started, ZKTest::scratchDir() + QStringLiteral("/folder A"));
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder B"));

        // A start folder from the caller wins; the choice is remembered all the same.
        const QString given = ZKTest::scratchDir() + QStringLiteral("/given");
        const QString third = makeFile(ZKTest::scratchDir() + QStringLiteral("/folder C"), QStringLiteral("c.mp4"));
        QDir().mkpath(given);
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(third, &started));
            QCOMPARE(getOpenFilePath(nullptr, QString(), given, filter), third);
        }
        // A start folder given by the caller overrides the stored one, yet folder C is still
        // stored.
        QCOMPARE(started, given);
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder C"));

        // Cancelled: nothing changes.
        {
            ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&started));
            QCOMPARE(getOpenFilePath(nullptr, QString(), QString(), filter), QString());
        }
        // The cancelled dialog started in folder C, returned an empty string and left folder C
        // stored.
        QCOMPARE(started, ZKTest::scratchDir() + QStringLiteral("/folder C"));
        QCOMPARE(dialogPath(filter), ZKTest::scratchDir() + QStringLiteral("/folder C"));

        // Another filter (here only the case differs) has its own folder.
        {
            ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&started));
            // The upper-cased filter hashes to another key, which holds nothing, so the dialog
            // starts on the desktop.
            getOpenFilePath(nullptr, QString(), QString(), filter.toUpper());
        }
        QCOMPARE(started, QDir(desktopDir()).absolutePath());
    }

    // The save dialogs of the program, each with what the user types.
    void saveAddsTheFilterExtension_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("chosenFilter"); // empty: the first
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");

        const QString project = QStringLiteral("Kelvane Project Files (*.klpr)");
        // The selected filter's extension is added only when the typed name has none. playground
        // gets .klpr, Play.KLPR matches regardless of case and is kept, and playground.txt keeps
        // its own extension. With two filters the first is selected unless chosenFilter names
        // another. All files adds nothing, and with several patterns the first, mp4, is used.
        QTest::newRow("project, no extension") << project << "" << "playground" << "playground.klpr";
        QTest::newRow("project, right extension") << project << "" << "playground.klpr" << "playground.klpr";
        QTest::newRow("project, right extension in capitals") << project << "" << "Play.KLPR" << "Play.KLPR";
        QTest::newRow("project, other extension") << project << "" << "playground.txt" << "playground.txt";
        QTest::newRow("project, blanks") << project << "" << "my play ground" << "my play ground.klpr";
        const QString timeline = QStringLiteral("Kelvane Timeline (*.kltl)");
        QTest::newRow("timeline, no extension") << timeline << "" << "mine" << "mine.kltl";
        QTest::newRow("timeline, right extension") << timeline << "" << "mine.kltl" << "mine.kltl";
        QTest::newRow("transcript CSV") << "CSV Files (*.csv)" << "" << "talk" << "talk.csv";
        QTest::newRow("transcript XLSX") << "XLSX Files (*.xlsx)" << "" << "talk" << "talk.xlsx";
        QTest::newRow("movie, other extension") << "WebM video (*.webm)" << "" << "clip.mkv" << "clip.mkv";
        QTest::newRow("movie, no extension") << "WebM video (*.webm)" << "" << "clip" << "clip.webm";
        const QString mp4 = QStringLiteral("MP4 video (*.mp4);;All files (*.*)");
        QTest::newRow("MP4, first filter") << mp4 << "" << "film" << "film.mp4";
        QTest::newRow("MP4, all files chosen") << mp4 << "All files (*.*)" << "film" << "film";
        QTest::newRow("several patterns: the first") << "Media (*.mp4 *.webm)" << "" << "both" << "both.mp4";
    }
    void saveAddsTheFilterExtension()
    {
        QFETCH(QString, filter);
        QFETCH(QString, chosenFilter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // Each row gets its own emptied folder, named after the row tag, and stores it for the
        // filter. The dialog opens there, and written is expected inside it.
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/extensions/") + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        setDialogPath(filter, folder);

        QString suggested = QStringLiteral("unset");
        // Runs when the save dialog shows. It reads the suggested name, picks chosenFilter if one
        // is given and then types the name.
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            suggested = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            if (!chosenFilter.isEmpty()) {
                // Chosen in the dialog's file type box, with the keyboard.
                auto *types = modal->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                types->setFocus();
                // Stops on the wanted entry or after as many Down presses as there are entries, so
                // a filter that is missing cannot loop forever; the QCOMPARE after the loop then
                // fails.
                for (int step = 0; step < types->count() && types->currentText() != chosenFilter; ++step)
                    QTest::keyClick(types, Qt::Key_Down);
                QCOMPARE(dialog->selectedNameFilter(), chosenFilter);
            }
            typeNameAndReturn(modal, typed);
        });
        // No title or start folder is passed, so the dialog opens in the folder stored for the
        // filter.
        const QString chosen = getSaveFilePath(nullptr, QString(), QString(), filter);
        QCOMPARE(answer.count(), 1);
        // Nothing is suggested without a name from the caller.
        QCOMPARE(suggested, QString());
        QCOMPARE(chosen, folder + QLatin1Char('/') + written);
    }

    // Only a plain first extension is returned. *.*, * and a wildcard such as *.b?k give none, and
    // a bare pattern without parentheses works too.
    void extensionOfFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("extension");
        QTest::newRow("one") << "Kelvane Project Files (*.klpr)" << "klpr";
        QTest::newRow("first of two") << "Media (*.mp4 *.webm)" << "mp4";
        QTest::newRow("all files") << "All files (*.*)" << "";
        QTest::newRow("any name") << "Anything (*)" << "";
        QTest::newRow("no parentheses") << "*.csv" << "csv";
        QTest::newRow("wildcard extension") << "Backups (*.b?k)" << "";
        QTest::newRow("empty") << "" << "";
    }
    void extensionOfFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, extension);
        QCOMPARE(filterExtension(filter), extension);
    }

    // A title offered as a file name: with the first filter's extension,
    // without characters no file name may hold.
    void fileNameOfTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::newRow("project") << "Playground interview" << "Kelvane Project Files (*.klpr)"
                                 << "Playground interview.klpr";
        QTest::newRow("first of two filters") << "Talk" << "CSV Files (*.csv);;All files (*.*)" << "Talk.csv";
        QTest::newRow("no extension") << "Talk" << "All files (*.*)" << "Talk";
        QTest::newRow("forbidden characters") << "a/b:c*d?\"e\"<f>|g\\h" << "WebM video (*.webm)"
                                              << "a_b_c_d__e__f__g_h.webm";
        QTest::newRow("spaces made single") << "  two   words \t" << "Kelvane Timeline (*.kltl)" << "two words.kltl";
        QTest::newRow("leading dots") << "..hidden" << "CSV Files (*.csv)" << "hidden.csv";
        QTest::newRow("extension already there") << "Notes.CSV" << "CSV Files (*.csv)" << "Notes.CSV";
        QTest::newRow("blank") << "   " << "CSV Files (*.csv)" << "";
        QTest::newRow("dots only") << ".." << "CSV Files (*.csv)" << "";
    }
    void fileNameOfTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QCOMPARE(suggestedFileName(title, filter), name);
    }

    // A typed name completed to an existing file: the usual question first.
    void completedNameAsksBeforeReplacing_data()
    {
        // The QMessageBox standard button to press in the replace question, stored as an int.
        QTest::addColumn<int>("answer");
        QTest::newRow("replace") << int(QMessageBox::Yes);
        QTest::newRow("keep") << int(QMessageBox::No);
    }
    void completedNameAsksBeforeReplacing()
    {
        QFETCH(int, answer);
        const QString filter = QStringLiteral("Kelvane Project Files (*.klpr)");
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/replace-") + QTest::currentDataTag();
        const QString existing = makeFile(folder, QStringLiteral("taken.klpr"));
        setDialogPath(filter, folder);

        // questions collects the text of each question, and fileDialogs counts how often the save
        // dialog reached the callback.
        QStringList questions;
        int fileDialogs = 0;
        ZKModalAnswer respond(
            [&](QWidget *modal) {
                // A message box is the replace question: its text is kept and the row's button is
                // pressed.
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    questions << box->text();
                    box->button(QMessageBox::StandardButton(answer))->click();
                    return;
                }
                // Typed once the poll is over, so that the question it brings
                // up is answered too; after a No the dialog is still open, and
                // the user cancels it.
                if (++fileDialogs == 1)
                    QTimer::singleShot(0, modal, [modal] { typeNameAndReturn(modal, QStringLiteral("taken")); });
                else
                    static_cast<QDialog *>(modal)->reject();
            },
            3);
        const QString chosen = getSaveFilePath(nullptr, QString(), QString(), filter);
        // There is exactly one question, and it names taken.klpr after completion. After Yes the
        // dialog is seen once and returns the existing path. After No it is seen a second time,
        // rejected, and returns an empty string. Either way the file still holds its single byte.
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("taken.klpr")), qPrintable(questions.first()));
        QCOMPARE(fileDialogs, answer == QMessageBox::Yes ? 1 : 2);
        QCOMPARE(chosen, answer == QMessageBox::Yes ? existing : QString());
        QByteArray bytes;
        QVERIFY(readFile(existing, bytes));
        QCOMPARE(bytes, QByteArray("x"));
    }

    // A bare file name is offered in the remembered folder; a path in its own.
    void suggestedName_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("folderName"); // under the scratch folder
        // A leading $ in start stands for the scratch folder. A bare name is shown in the stored
        // folder, and a path opens in its own folder with its file name shown. A folder alone
        // shows no name, and an empty start falls back to the stored folder.
        QTest::newRow("bare name") << "Playground.klpr" << "Playground.klpr" << "remembered";
        QTest::newRow("path") << "$/elsewhere/Other.klpr" << "Other.klpr" << "elsewhere";
        QTest::newRow("folder") << "$/elsewhere" << "" << "elsewhere";
        QTest::newRow("nothing") << "" << "" << "remembered";
    }
    void suggestedName()
    {
        QFETCH(QString, start);
        QFETCH(QString, shownName);
        QFETCH(QString, folderName);
        const QString filter = QStringLiteral("Kelvane Project Files (*.klpr)");
        const QString scratch = ZKTest::scratchDir();
        QDir().mkpath(scratch + QStringLiteral("/remembered"));
        QDir().mkpath(scratch + QStringLiteral("/elsewhere"));
        setDialogPath(filter, scratch + QStringLiteral("/remembered"));
        // $ is replaced here because the scratch folder is known only at run time.
        start.replace(QLatin1Char('$'), scratch);

        QString shown = QStringLiteral("unset");
        QString started;
        // Only reads the shown name and the dialog's folder, then rejects, so getSaveFilePath
        // returns an empty string.
        ZKModalAnswer answer([&](QWidget *modal) {
            shown = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            started = qobject_cast<QFileDialog *>(modal)->directory().absolutePath();
            static_cast<QDialog *>(modal)->reject();
        });
        QCOMPARE(getSaveFilePath(nullptr, QString(), start, filter), QString());
        QCOMPARE(answer.count(), 1);
        QCOMPARE(shown, shownName);
        QCOMPARE(started, scratch + QLatin1Char('/') + folderName);
    }

    // No desktop folder (a fresh account): the home folder, and no name made
    // of the missing folder's.
    void missingDesktop()
    {
        // The desktop folder is removed, and this filter has never been stored, so nothing takes
        // precedence over the fallback.
        const QString desktop = desktopDir();
        QVERIFY(QDir(desktop).removeRecursively());
        const QString filter = QStringLiteral("Never Used (*.nvr)");
        QString shown = QStringLiteral("unset");
        QString started;
        ZKModalAnswer answer([&](QWidget *modal) {
            shown = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            started = qobject_cast<QFileDialog *>(modal)->directory().absolutePath();
            static_cast<QDialog *>(modal)->reject();
        });
        getSaveFilePath(nullptr, QString(), QString(), filter);
        // The desktop is made again before any comparison. A failing QCOMPARE returns at once, so
        // it cannot leave later tests without the folder.
        QDir().mkpath(desktop);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(shown, QString());
        // The dialog started in the home folder, and the name field stayed empty.
        QCOMPARE(started, QDir::homePath());
    }
};

// File dialogs and message boxes need a widget application, which QTEST_MAIN creates.
QTEST_MAIN(TestZKDialogPaths)
#include "tst_zkdialogpaths.moc"
