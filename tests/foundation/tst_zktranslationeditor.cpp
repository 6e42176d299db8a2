/*
 * Drives the translation-table editor dialog through its child widgets, its public methods and the
 * modal boxes it opens, and checks the exact CSV bytes it writes. Input tables are written by
 * Python's csv module, and the expected output bytes are also built in Python, so the comparisons
 * do not depend on the editor's own CSV code. Form finds the dialog's widgets by object name. Each
 * ZKModalAnswer answers and counts the message boxes and file dialogs that appear while it lives.
 * initTestCase writes the shared sample table before any other slot runs; several tests narrow a
 * process resource limit around one call and restore it straight after.
 */
#include <QtTest>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "zkactiontoolbutton.h"
#include "zkgrab.h"
#include "zklanguage.h"
#include "zkmodalanswer.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zktranslationeditor.h"
#include "zkutils.h"

namespace {

using Rows = QList<QStringList>;

// Builds one JSON array of string arrays, one per row, so all rows can reach Python as a single
// compact command-line argument; an empty field becomes an empty JSON string and an empty row an
// empty array.
QJsonArray toJson(const Rows &rows)
{
    QJsonArray array;
    for (const QStringList &row : rows)
        array.append(QJsonArray::fromStringList(row));
    return array;
}

// Python's csv module with its defaults (minimal quoting, CR LF rows) writes
// the rows to the path.
bool writeWithPython(const QString &path, const Rows &rows)
{
    // Reads the rows from the first argument and writes them to the path in the second. newline=''
    // keeps the csv module's own CR LF row ends, and minimal quoting quotes only fields that hold
    // a comma, quote or line break, so the reader sees both bare and quoted fields.
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "rows = json.loads(sys.argv[1])\n"
        "with open(sys.argv[2], 'w', encoding='utf-8', newline='') as f:\n"
        "    csv.writer(f).writerows(rows)\n");
    QByteArray output;
    QString errors;
    // A failed run returns false and prints Python's errors as a warning, which makes the caller's
    // QVERIFY fail with the cause in the log.
    const bool ok = ZKTest::runPython(
        script, {QString::fromUtf8(QJsonDocument(toJson(rows)).toJson(QJsonDocument::Compact)), path}, &output,
        &errors);
    if (!ok)
        qWarning() << errors;
    return ok;
}

// The bytes of a table as the editor must write it: every field quoted, inner
// quotes doubled, an empty field as one blank, rows ending in LF.
QByteArray expectedBytes(const Rows &rows)
{
    // Quotes every field, doubles inner quotes, ends rows in LF and turns an empty field into one
    // blank. For example, the row KEMainWindow, empty, Log, Protokoll becomes "KEMainWindow","
    // ","Log","Protokoll" followed by LF.
    const QString script = QStringLiteral(
        "import csv, io, json, sys\n"
        "out = io.StringIO()\n"
        "w = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator='\\n')\n"
        "for row in json.loads(sys.argv[1]):\n"
        "    w.writerow([f if f else ' ' for f in row])\n"
        "sys.stdout.buffer.write(out.getvalue().encode('utf-8'))\n");
    QByteArray output;
    QString errors;
    // On failure this returns readable text instead of an empty array, so the QCOMPARE that uses
    // it prints Python's error rather than a silent mismatch.
    if (!ZKTest::runPython(script, {QString::fromUtf8(QJsonDocument(toJson(rows)).toJson(QJsonDocument::Compact))},
                           &output, &errors))
        return QByteArray("python failed: ") + errors.toUtf8();
    return output;
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// expected empty array.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// True only when the file opened, was truncated, and every byte was written; an empty array
// succeeds, because writing zero bytes returns zero.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The name may hold further folders, such as no/such/folder.csv; they are not created here.
QString scratchPath(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// Row 0 names the language in two fields and row 1 is the four-column header. The three entries
// cover an empty comment, a field holding quotes and a comma, and a source with a CR LF inside it
// and an empty translation. Table row r of the editor is entry r + 2 here.
const Rows &sampleRows()
{
    static const Rows rows{
        {QStringLiteral("Language name:"), QStringLiteral("Deutsch")},
        {QStringLiteral("Context"), QStringLiteral("Comment"), QStringLiteral("Source"), QStringLiteral("Translation")},
        {QStringLiteral("KEMainWindow"), QString(), QStringLiteral("Log"), QStringLiteral("Protokoll")},
        {QStringLiteral("ZKReportDialog"), QStringLiteral("Button Text"), QStringLiteral("Say \"hi\", please"),
         QStringLiteral("Sag \"hallo\", bitte")},
        {QStringLiteral("KEStartup"), QString(), QStringLiteral("First line\r\nSecond line"), QString()},
    };
    return rows;
}

// sampleRows() as the editor shows them: a CR LF inside a field reads as LF.
QString sampleSource(int row)
{
    // The + 2 skips the name and header rows, and column 2 is the source. For example, row 2 gives
    // "First line\r\nSecond line", which becomes "First line\nSecond line".
    QString source = sampleRows().at(row + 2).at(2);
    return source.remove(QLatin1Char('\r'));
}

// Looks up the editor's widgets once, by object name. A name that is not found leaves its pointer
// null, and complete() reports whether all fourteen were found. page, cell and headerLabels
// dereference the stack and the table without checking, so they rely on those two being found.
struct Form
{
    explicit Form(ZKTranslationEditor *editor)
    {
        table = editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        stack = editor->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        name = editor->findChild<QLineEdit *>(QStringLiteral("le_name"));
        context = editor->findChild<QLineEdit *>(QStringLiteral("le_context"));
        comment = editor->findChild<QLineEdit *>(QStringLiteral("le_comment"));
        source = editor->findChild<QPlainTextEdit *>(QStringLiteral("pt_source"));
        translation = editor->findChild<QPlainTextEdit *>(QStringLiteral("pt_translation"));
        apply = editor->findChild<ZKActionToolButton *>(QStringLiteral("btn_apply"));
        revert = editor->findChild<ZKActionToolButton *>(QStringLiteral("btn_revert"));
        skip = editor->findChild<ZKActionToolButton *>(QStringLiteral("btn_skip"));
        open = editor->findChild<QToolButton *>(QStringLiteral("btn_open"));
        openEmpty = editor->findChild<QToolButton *>(QStringLiteral("btn_openEmpty"));
        save = editor->findChild<QToolButton *>(QStringLiteral("btn_save"));
        close = editor->findChild<QToolButton *>(QStringLiteral("btn_close"));
    }
    bool complete() const
    {
        return table && stack && name && context && comment && source && translation && apply && revert && skip
               && open && openEmpty && save && close;
    }
    // The object name of the current page: "pgEmpty" before a table loads and "pgWork" after.
    QString page() const { return stack->currentWidget()->objectName(); }
    // A cell without an item reads as an empty string, the same as an item holding empty text;
    // tests that must tell the two apart call item() directly.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    }
    // Expects a header item in every column; a column without one would be dereferenced as null.
    QStringList headerLabels() const
    {
        QStringList labels;
        for (int column = 0; column < table->columnCount(); ++column)
            labels << table->horizontalHeaderItem(column)->text();
        return labels;
    }

    // Each pointer is a child of the editor, so it is valid only while that editor lives; null
    // means the object name was not found.
    QTableWidget *table = nullptr;
    QStackedWidget *stack = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *context = nullptr;
    QLineEdit *comment = nullptr;
    QPlainTextEdit *source = nullptr;
    QPlainTextEdit *translation = nullptr;
    ZKActionToolButton *apply = nullptr;
    ZKActionToolButton *revert = nullptr;
    ZKActionToolButton *skip = nullptr;
    QToolButton *open = nullptr;
    QToolButton *openEmpty = nullptr;
    QToolButton *save = nullptr;
    QToolButton *close = nullptr;
};

// Answers a file dialog with the action, the question about unsaved changes
// with Save and every notice with OK.
ZKModalAnswer::Action fileThenOk(ZKModalAnswer::Action fileAction)
{
    // The lambda holds its own copy of fileAction. A file dialog goes to it unchanged. A message
    // box gets Save if it has that button, otherwise Ok, so the unsaved-changes question is saved
    // and every notice is dismissed. Other modal widgets, and boxes with neither button, are left
    // as they are.
    return [fileAction](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal)) {
            fileAction(modal);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // Save is tried first, so a box that offered both buttons would be answered with Save.
        for (const auto button : {QMessageBox::Save, QMessageBox::Ok}) {
            if (box->button(button)) {
                box->button(button)->click();
                return;
            }
        }
    };
}

// Notes the file name and folder a save dialog proposes, then chooses the path.
ZKModalAnswer::Action noteProposalAndChoose(const QString &path, QString *proposedName, QString *proposedFolder)
{
    // Captures the caller's string pointers by value, so those strings must outlive the answer.
    // The proposed name is read only when the dialog has a line edit named "fileNameEdit";
    // otherwise the name keeps its old value. That is why callers preset it to "unset" before
    // expecting an empty proposal.
    return [=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            *proposedName = edit->text();
        *proposedFolder = dialog->directory().absolutePath();
        // Its question about replacing a file would open inside this answer.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // Builds the choosing action for the path and applies it at once to this same dialog.
        ZKModalAnswer::chooseFile(path)(modal);
    };
}

// Caps the process's address space at its present size plus the margin while
// it lives (not under a sanitizer, whose shadow memory needs far more).
class AddressSpaceLimit
{
public:
    // Uses the first field of /proc/self/statm, the total program size in pages. With 50,000 pages
    // of 4096 bytes and a 1 GiB margin, the soft limit becomes 204,800,000 + 1,073,741,824 =
    // 1,278,541,824 bytes. The limit is left alone when statm or getrlimit fails.
    explicit AddressSpaceLimit(qint64 marginBytes)
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        // An empty or unreadable first field parses as 0, and the limit is then the margin alone.
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        struct rlimit limited = m_old;
        limited.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + marginBytes);
        // Only lowers the limit: an existing finite soft limit below the computed value is kept,
        // and nothing is set.
        if (m_old.rlim_cur != RLIM_INFINITY && m_old.rlim_cur < limited.rlim_cur)
            return;
        // Records whether the destructor has a limit to restore; this is false when any earlier
        // step returned.
        m_active = setrlimit(RLIMIT_AS, &limited) == 0;
#else
        Q_UNUSED(marginBytes)
#endif
    }
    // Restores the saved soft and hard limits, but only when this object set a limit.
    ~AddressSpaceLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_AS, &m_old);
    }
    // Copying is deleted, so only one object restores a given limit.
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    // The limit pair read by getrlimit; the narrowed copy changes only rlim_cur, so the hard limit
    // stays the same.
    struct rlimit m_old {};
    bool m_active = false;
};

} // namespace

// Each private slot is one test. Qt Test runs initTestCase first and the rest in the order they
// are declared, and slots ending in _data supply rows for the slot of the same name.
class TestZKTranslationEditor : public QObject
{
    Q_OBJECT

private:
    // Set by initTestCase and read by the other tests; it is the path of the Python-written sample
    // table.
    QString m_samplePath;

    // Loads the sample table; the editor starts from it.
    bool loadSample(ZKTranslationEditor *editor) { return editor->loadFile(m_samplePath); }

private slots:
    // A failure here aborts the whole run, since every test that calls loadSample needs this file.
    void initTestCase()
    {
        m_samplePath = scratchPath(QStringLiteral("sample.csv"));
        QVERIFY(writeWithPython(m_samplePath, sampleRows()));
    }

    // A fresh editor with no table: the empty page, a read-only table with single-row selection,
    // one shared open menu on both open buttons, and the shortcuts Ctrl+; for Apply and Ctrl+' for
    // Skip with none for Revert. All three step buttons stay disabled until a row is loaded.
    void startsEmptyWithTheForm()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(form.complete());
        QCOMPARE(editor.size(), QSize(910, 565));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor"));
        QCOMPARE(form.page(), QStringLiteral("pgEmpty"));
        QCOMPARE(form.openEmpty->minimumSize(), QSize(150, 30));
        QCOMPARE(form.table->columnCount(), 4);
        QCOMPARE(form.table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(form.table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form.table->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers));
        QVERIFY(form.table->alternatingRowColors());
        for (QToolButton *button : {form.save, form.open, form.close, form.openEmpty})
            QCOMPARE(button->font().pointSize(), 10);
        QCOMPARE(form.open->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(form.openEmpty->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(form.open->menu(), editor.openMenu());
        QCOMPARE(form.openEmpty->menu(), editor.openMenu());
        QCOMPARE(form.apply->text(), QStringLiteral("Apply"));
        QCOMPARE(form.revert->text(), QStringLiteral("Revert"));
        QCOMPARE(form.skip->text(), QStringLiteral("Skip"));
        QCOMPARE(form.apply->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Semicolon));
        QCOMPARE(form.skip->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Apostrophe));
        QVERIFY(form.revert->action()->shortcut().isEmpty());
        // The next test presses this shortcut while focus is in other widgets of the dialog.
        QVERIFY(editor.actions().contains(form.apply->action()));
        QVERIFY(!form.apply->isEnabled());
        QVERIFY(!form.revert->isEnabled());
        QVERIFY(!form.skip->isEnabled());
        const QList<QPair<QString, QString>> texts{
            {QStringLiteral("label_5"), QStringLiteral("Language name:")},
            {QStringLiteral("label"), QStringLiteral("Context:")},
            {QStringLiteral("label_2"), QStringLiteral("Comment:")},
            {QStringLiteral("label_3"), QStringLiteral("Source:\n(text that needs\n to be translated)")},
            {QStringLiteral("label_4"), QStringLiteral("Translation:")},
        };
        // QVERIFY2 prints the object name of any label that is missing.
        for (const auto &[name, text] : texts) {
            const auto *label = editor.findChild<QLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(form.openEmpty->text(), QStringLiteral("Open Translation"));
        QCOMPARE(form.open->text(), QStringLiteral("Open Translation"));
        QCOMPARE(form.save->text(), QStringLiteral("Save Translation"));
        QCOMPARE(form.close->text(), QStringLiteral("Close"));
    }

    // The window must be shown and active, because Qt delivers window shortcuts only to the active
    // window. Ctrl+; typed in the translation field applies "Logbuch" to row 0 and moves to row 1.
    // Ctrl+' typed in the name field skips to row 2 and leaves the name text unchanged.
    void shortcutsWorkAnywhereInTheDialog()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        form.translation->setPlainText(QStringLiteral("Logbuch"));
        QTest::keyClick(form.translation, Qt::Key_Semicolon, Qt::ControlModifier);
        QCOMPARE(form.cell(0, 3), QStringLiteral("Logbuch"));
        QCOMPARE(form.table->currentRow(), 1);
        form.name->setFocus();
        QTest::keyClick(form.name, Qt::Key_Apostrophe, Qt::ControlModifier);
        QCOMPARE(form.table->currentRow(), 2);
        QCOMPARE(form.name->text(), QStringLiteral("Deutsch"));
        editor.hide();
    }

    // The five file rows become the name, the header and three table rows. The sources come back
    // with LF in place of CR LF, and the other columns come back unchanged.
    void loadsATableWrittenByPython()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        QCOMPARE(form.page(), QStringLiteral("pgWork"));
        QCOMPARE(editor.filePath(), m_samplePath);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor [ sample.csv ]"));
        QCOMPARE(form.name->text(), QStringLiteral("Deutsch"));
        QCOMPARE(form.headerLabels(), sampleRows().at(1));
        QCOMPARE(form.table->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const QStringList &expected = sampleRows().at(row + 2);
            QCOMPARE(form.cell(row, 0), expected.at(0));
            QCOMPARE(form.cell(row, 1), expected.at(1));
            QCOMPARE(form.cell(row, 2), sampleSource(row));
            QCOMPARE(form.cell(row, 3), expected.at(3));
        }
        QCOMPARE(form.cell(2, 2), QStringLiteral("First line\nSecond line"));
        // Row 0 is in the fields; nothing is edited yet.
        QCOMPARE(form.table->currentRow(), 0);
        QCOMPARE(form.context->text(), QStringLiteral("KEMainWindow"));
        QCOMPARE(form.source->toPlainText(), QStringLiteral("Log"));
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("Protokoll"));
        // The whole stored translation is selected when a row is loaded, so typing replaces it.
        QCOMPARE(form.translation->textCursor().selectedText(), QStringLiteral("Protokoll"));
        QVERIFY(form.apply->isEnabled());
        QVERIFY(form.skip->isEnabled());
        QVERIFY(!form.revert->isEnabled());
        // The expected fingerprint is md5Hex of the name followed by each translation in row
        // order; row 2's empty translation adds nothing.
        QCOMPARE(editor.contentFingerprint(),
                 md5Hex(QStringLiteral("Deutsch") + QStringLiteral("Protokoll")
                        + QStringLiteral("Sag \"hallo\", bitte")));
    }

    // Round trip: apply an edit, change the name, save, then compare the bytes with the Python
    // reference and load the saved file into a second editor.
    void editAndSaveGivesExactBytes()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        // Holds a non-ASCII letter, quotes, a comma and a line break, so it exercises quoting,
        // quote doubling and multi-line fields in one value.
        const QString translated = QStringLiteral("Über \"Protokoll\", neu\nzweite Zeile");
        form.translation->setPlainText(translated);
        QVERIFY(form.revert->isEnabled());
        form.apply->click();
        QCOMPARE(form.cell(0, 3), translated);
        QCOMPARE(form.table->currentRow(), 1);
        form.name->setText(QStringLiteral("Deutsch (Schweiz)"));

        const QString target = scratchPath(QStringLiteral("saved.csv"));
        QFile::remove(target);
        // Answers the "saved" notice with OK; a count of one shows that exactly one box appeared.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(editor.saveTranslation(target));
        QCOMPARE(answer.count(), 1);

        Rows expected = sampleRows();
        expected[0][1] = QStringLiteral("Deutsch (Schweiz)");
        expected[2][3] = translated;
        // The CR LF source was loaded as LF and is written back with LF, so the expected row uses
        // the LF form.
        expected[4][2] = sampleSource(2);
        QCOMPARE(readBytes(target), expectedBytes(expected));
        QCOMPARE(editor.filePath(), target);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor [ saved.csv ]"));

        // What was saved reads back the same.
        ZKTranslationEditor again;
        const Form againForm(&again);
        QVERIFY(again.loadFile(target));
        QCOMPARE(againForm.name->text(), QStringLiteral("Deutsch (Schweiz)"));
        QCOMPARE(againForm.cell(0, 3), translated);
        QCOMPARE(againForm.cell(2, 1), QString()); // the blank of an empty field is trimmed
        // Equal fingerprints show that the name and every translation survive the write and the
        // read.
        QCOMPARE(again.contentFingerprint(), editor.contentFingerprint());
    }

    void savedMessageNamesTheFile_data()
    {
        QTest::addColumn<QString>("name");
        // The scratch folder makes the path long: it is shown shortened.
        QTest::newRow("plain") << QStringLiteral("s.csv");
        // The characters <, > and & must reach the rich-text message escaped, or they would be
        // read as markup.
        QTest::newRow("markup in the name") << QStringLiteral("a<b>&c.csv");
    }

    void savedMessageNamesTheFile()
    {
        QFETCH(QString, name);
        ZKTranslationEditor editor;
        QVERIFY(loadSample(&editor));
        const QString target = scratchPath(name);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(editor.saveTranslation(target));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Kelvane"));
        // The expected text is built with the same shortening and HTML escaping that the message
        // must use; only its start and end are fixed, and the contact address must appear after
        // "mailto:".
        const QString shown = ZKTranslationEditor::shortenedPath(target).toHtmlEscaped();
        QVERIFY2(answer.text().startsWith(QStringLiteral("<body>Translation saved to<br> &nbsp;&nbsp;") + shown
                                          + QStringLiteral("<br><br>Thank you for your work on improving the Kelvane "
                                                           "translation. Please send saved file to the ")),
                 qPrintable(answer.text()));
        QVERIFY(answer.text().contains(QStringLiteral("mailto:") + ZKTranslationEditor::contactAddress()));
        QVERIFY(answer.text().endsWith(
            QStringLiteral(" and your changes will be applied to next version of Kelvane</body>")));
    }

    void shortenedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // Both paths end in .csv and differ by one letter in the file name. The 30-character path
        // is shown whole, while the 31-character one is expected as its first ten characters,
        // "...", and its last twenty.
        const QString thirty = QStringLiteral("/abcdefghi/klmnopqrstuvwxy.csv");
        const QString thirtyOne = QStringLiteral("/abcdefghi/klmnopqrstuvwxyz.csv");
        QTest::newRow("30 whole") << thirty << thirty;
        QTest::newRow("31 shortened") << thirtyOne << QStringLiteral("/abcdefghi...klmnopqrstuvwxyz.csv");
        QTest::newRow("empty") << QString() << QString();
    }

    void shortenedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(ZKTranslationEditor::shortenedPath(path), shown);
    }

    // Each row pairs file bytes with the reason that must end the failure message.
    void malformedTablesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("single field first row")
            << QByteArray("\"Language name:\"\n\"C\",\"M\",\"S\",\"T\"\n\"a\",\"b\",\"c\",\"d\"\n")
            << QStringLiteral("Its first row does not name the language.");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("Its first row does not name the language.");
        // The header and the rows have three fields and the blank line has none, so no row reaches
        // four.
        QTest::newRow("no row of four fields")
            << QByteArray("\"Language name:\",\"X\"\n\"C\",\"M\",\"S\"\na,b,c\n\n")
            << QStringLiteral("No row holds the four columns of a translation table.");
        QTest::newRow("name row only") << QByteArray("\"Language name:\",\"X\"\n")
                                       << QStringLiteral("No row holds the four columns of a translation table.");
        // The byte inside the name makes the file invalid as UTF-8 text.
        QTest::newRow("not UTF-8") << QByteArray("\"Language name:\",\"Fran\xe7" "ais\"\nC,M,S,T\na,b,c,d\n")
                                   << QStringLiteral("The file is not UTF-8 text.");
        // The quote opened at the start never closes; the expected reason shows that no name row
        // is found in that case.
        QTest::newRow("cut inside a quote")
            << QByteArray("\"Language name:,X\nC,M,S,T\na,b,c,d\n")
            << QStringLiteral("Its first row does not name the language.");
    }

    // A file that cannot be read as a table must change nothing. A fresh editor stays empty, and
    // an editor with an applied edit and some unapplied typing keeps its table, its fields, its
    // fingerprint and its unsaved state. The bad file itself is never written.
    void malformedTablesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString bad = scratchPath(QStringLiteral("bad.csv"));
        QVERIFY(writeBytes(bad, bytes));

        // Nothing loaded: the editor stays empty.
        {
            ZKTranslationEditor editor;
            const Form form(&editor);
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            QVERIFY(!editor.loadFile(bad));
            QCOMPARE(answer.count(), 1);
            QVERIFY2(answer.text().startsWith(QStringLiteral("Failed to open translation!")),
                     qPrintable(answer.text()));
            QVERIFY(answer.text().contains(bad));
            // The specific reason comes last in the message, after the fixed heading and the path.
            QVERIFY2(answer.text().endsWith(reason), qPrintable(answer.text()));
            QCOMPARE(form.page(), QStringLiteral("pgEmpty"));
            QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor"));
            QVERIFY(editor.filePath().isEmpty());
            QVERIFY(!form.apply->isEnabled());
        }

        // A table with an applied edit keeps everything.
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        // The applied edit moves to row 1, and the text typed after it is left unapplied, so both
        // kinds of state can be checked after the failed load.
        form.translation->setPlainText(QStringLiteral("geändert"));
        form.apply->click();
        form.translation->setPlainText(QStringLiteral("not applied"));
        const QString fingerprint = editor.contentFingerprint();
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(!editor.loadFile(bad));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(form.page(), QStringLiteral("pgWork"));
        QCOMPARE(editor.filePath(), m_samplePath);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor [ sample.csv ]"));
        QCOMPARE(form.table->rowCount(), 3);
        QCOMPARE(form.cell(0, 3), QStringLiteral("geändert"));
        QCOMPARE(form.table->currentRow(), 1);
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("not applied"));
        QCOMPARE(editor.contentFingerprint(), fingerprint);
        // Still unsaved: closing asks.
        ZKModalAnswer question(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
        QVERIFY(!editor.confirmUnsavedChanges());
        QCOMPARE(question.count(), 1);
        // Loading only reads: the bad file keeps its bytes.
        QCOMPARE(readBytes(bad), bytes);
    }

    // A path that does not exist and a path that is a folder both fail to open as files.
    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << scratchPath(QStringLiteral("missing.csv"));
        QTest::newRow("folder") << ZKTest::scratchDir();
    }

    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, path);
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(!editor.loadFile(path));
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.text().startsWith(QStringLiteral("Failed to open translation!")));
        QCOMPARE(editor.filePath(), m_samplePath);
        QCOMPARE(form.table->rowCount(), 3);
        QCOMPARE(form.page(), QStringLiteral("pgWork"));
    }

    void oversizedFileChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sparse file") << QStringLiteral("sparse");
        QTest::newRow("endless device") << QStringLiteral("device");
    }

    // A sparse file reports a large size but holds only a small valid table at its start, and
    // /dev/zero never ends. Both must be refused as too large without reading them whole.
    void oversizedFileChangesNothing()
    {
        QFETCH(QString, kind);
        QString path = QStringLiteral("/dev/zero");
        if (kind == QLatin1String("sparse")) {
            // A sparse file of 64 MiB and one byte behind a valid table.
            path = scratchPath(QStringLiteral("huge.csv"));
            QVERIFY(writeBytes(path, QByteArray("\"Language name:\",\"X\"\nC,M,S,T\nc,m,s,t\n")));
            // Extends the file with a hole to one byte past 64 MiB (67,108,865 bytes); the test
            // expects a file of this size to be refused.
            QVERIFY(QFile(path).resize(64 * 1024 * 1024 + 1));
        }
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        bool loaded = true;
        {
            // Reading without bound would end in a failed allocation, not in swapping.
            const AddressSpaceLimit limit(qint64(1) << 30);
            loaded = editor.loadFile(path);
        }
        QVERIFY(!loaded);
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.text().endsWith(QStringLiteral("The file is too large for a translation table.")));
        QCOMPARE(editor.filePath(), m_samplePath);
        QCOMPARE(form.table->rowCount(), 3);
        if (kind == QLatin1String("sparse"))
            QVERIFY(QFile::remove(path));
    }

    void shortRowsAreSkippedAndWideHeadersKept()
    {
        // Rows of three fields or fewer are skipped, the header row included;
        // a header of five fields makes a fifth column that no row fills.
        const QString path = scratchPath(QStringLiteral("wide.csv"));
        // The name row's third field is dropped, the three-field row and the empty line are
        // skipped, the six-field row keeps only its first four fields, and the trailing comma of
        // the last row makes an empty fourth field, so that row has four fields and is kept.
        QVERIFY(writeBytes(path, QByteArray("\"Language name:\",\"Norsk\",\"ignored\"\n"
                                            "\"only\",\"three\",\"fields\"\n"
                                            "\n"
                                            "Context,Comment,Source,Translation,Notes\n"
                                            "c1,m1,s1\n"
                                            "c2,m2,s2,t2,extra,more\n"
                                            "c3,,s3,\n")));
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(editor.loadFile(path));
        QCOMPARE(form.name->text(), QStringLiteral("Norsk"));
        QCOMPARE(form.headerLabels(),
                 QStringList({QStringLiteral("Context"), QStringLiteral("Comment"), QStringLiteral("Source"),
                              QStringLiteral("Translation"), QStringLiteral("Notes")}));
        QCOMPARE(form.table->rowCount(), 2);
        QCOMPARE(form.cell(0, 0), QStringLiteral("c2"));
        QCOMPARE(form.cell(0, 3), QStringLiteral("t2"));
        // The row has a fifth field, "extra", yet the Notes column gets no item: only four fields
        // of each row are loaded.
        QVERIFY(!form.table->item(0, 4));
        QCOMPARE(form.cell(1, 1), QString());

        const QString target = scratchPath(QStringLiteral("wide-saved.csv"));
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(editor.saveTranslation(target));
        // Each row is written with as many fields as there are header columns; empty ones become
        // single blanks in expectedBytes, as they must in the saved file.
        const Rows expected{
            {QStringLiteral("Language name:"), QStringLiteral("Norsk")},
            {QStringLiteral("Context"), QStringLiteral("Comment"), QStringLiteral("Source"),
             QStringLiteral("Translation"), QStringLiteral("Notes")},
            {QStringLiteral("c2"), QStringLiteral("m2"), QStringLiteral("s2"), QStringLiteral("t2"), QString()},
            {QStringLiteral("c3"), QString(), QStringLiteral("s3"), QString(), QString()},
        };
        QCOMPARE(readBytes(target), expectedBytes(expected));
    }

    // A table with a header but no entries still loads and shows the work page. With no row to
    // show, Apply, Skip and Revert stay disabled.
    void headerOnlyTableLoadsWithoutRows()
    {
        const QString path = scratchPath(QStringLiteral("header-only.csv"));
        QVERIFY(writeBytes(path, QByteArray("\"Language name:\",\"X\"\nC,M,S,T\n")));
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(editor.loadFile(path));
        QCOMPARE(form.page(), QStringLiteral("pgWork"));
        QCOMPARE(form.table->rowCount(), 0);
        QVERIFY(!form.apply->isEnabled());
        QVERIFY(!form.skip->isEnabled());
        QVERIFY(!form.revert->isEnabled());
        // Nothing to lose: no question.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
        form.name->setText(QStringLiteral("Y"));
        QVERIFY(editor.confirmUnsavedChanges());
        QCOMPARE(answer.count(), 0);
    }

    // Skip moves from row 0 to row 1. Text typed on row 1 is dropped by the next Skip, which moves
    // to row 2. Apply on the last row writes the text and wraps to row 0, column 0, which loads
    // "Protokoll" again. Three Skips from row 0 pass rows 1 and 2 and return to row 0.
    void applyAndSkipMoveOnWrapping()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        form.skip->click();
        QCOMPARE(form.table->currentRow(), 1);
        form.translation->setPlainText(QStringLiteral("skipped edit"));
        form.skip->click();
        QCOMPARE(form.table->currentRow(), 2);
        QCOMPARE(form.cell(1, 3), QStringLiteral("Sag \"hallo\", bitte"));
        QCOMPARE(form.source->toPlainText(), QStringLiteral("First line\nSecond line"));
        form.translation->setPlainText(QStringLiteral("Erste\nZweite"));
        form.apply->click();
        QCOMPARE(form.cell(2, 3), QStringLiteral("Erste\nZweite"));
        QCOMPARE(form.table->currentRow(), 0);
        QCOMPARE(form.table->currentColumn(), 0);
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("Protokoll"));
        form.skip->click();
        form.skip->click();
        form.skip->click();
        QCOMPARE(form.table->currentRow(), 0);
    }

    // With only one row, Apply stays on row 0; the fields reload from the updated cell, so the
    // text is no longer an edit and Revert turns off.
    void applyOnASingleRowKeepsTheRow()
    {
        const QString path = scratchPath(QStringLiteral("one.csv"));
        QVERIFY(writeBytes(path, QByteArray("\"Language name:\",\"X\"\nC,M,S,T\nc,m,s,t\n")));
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(editor.loadFile(path));
        form.translation->setPlainText(QStringLiteral("neu"));
        QVERIFY(form.revert->isEnabled());
        form.apply->click();
        QCOMPARE(form.cell(0, 3), QStringLiteral("neu"));
        QCOMPARE(form.table->currentRow(), 0);
        QVERIFY(!form.revert->isEnabled());
    }

    // The stored translation holds the composed letter and the typed text holds its decomposed
    // form. The test expects canonically equivalent text to count as no edit, while a different
    // letter does count. Revert restores the stored composed form.
    void revertIsEnabledOnlyForARealEdit()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        const QString path = scratchPath(QStringLiteral("nfc.csv"));
        // The stored translation in composed form; the edit types it decomposed.
        QVERIFY(writeBytes(path, QStringLiteral("\"Language name:\",\"X\"\nC,M,S,T\nc,m,s,\"K\u00e4se\"\n").toUtf8()));
        QVERIFY(editor.loadFile(path));
        QVERIFY(!editor.isTranslationEdited());
        form.translation->setPlainText(QStringLiteral("Ka\u0308se"));
        QVERIFY(!editor.isTranslationEdited());
        QVERIFY(!form.revert->isEnabled());
        form.translation->setPlainText(QStringLiteral("Kase"));
        QVERIFY(editor.isTranslationEdited());
        QVERIFY(form.revert->isEnabled());
        form.revert->click();
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("K\u00e4se"));
        QVERIFY(!form.revert->isEnabled());
    }

    // Escape in the translation field works as Revert. A second Escape, with nothing left to
    // revert, and an Escape sent to the editor itself both leave the dialog open and the cell
    // unchanged.
    void escapeRevertsAndNeverCloses()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        form.translation->setPlainText(QStringLiteral("unapplied"));
        QVERIFY(form.revert->isEnabled());
        QTest::keyClick(form.translation, Qt::Key_Escape);
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("Protokoll"));
        QVERIFY(!form.revert->isEnabled());
        QVERIFY(editor.isVisible());

        QTest::keyClick(form.translation, Qt::Key_Escape);
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(editor.isVisible());
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("Protokoll"));
        QCOMPARE(form.cell(0, 3), QStringLiteral("Protokoll"));
        editor.hide();
    }

    // Closing asks only when an applied change is unsaved; text that was typed but not applied
    // closes without any question.
    void closingAsksOnlyAboutAppliedChanges()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        {
            // An edit that was not applied is not asked about.
            form.translation->setPlainText(QStringLiteral("typed only"));
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
            QVERIFY(editor.close());
            QCOMPARE(answer.count(), 0);
        }
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        form.translation->setPlainText(QStringLiteral("applied"));
        form.apply->click();
        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
            QVERIFY(!editor.close());
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
            QCOMPARE(answer.text(),
                     QStringLiteral("There are unsaved changes on current translation.\nDo you want to save them?"));
            QCOMPARE(answer.buttonTexts().size(), 3);
            QVERIFY(editor.isVisible());
        }
        {
            // Save, but the save stops at the missing language name: the editor stays.
            form.name->setText(QStringLiteral("  "));
            QStringList texts;
            // Answers up to two modals; each is expected to be a message box, since box is used
            // without a check. The question gets Save and the following notice gets Ok.
            ZKModalAnswer answer(
                [&texts](QWidget *modal) {
                    auto *box = qobject_cast<QMessageBox *>(modal);
                    texts << box->text();
                    const auto button = box->button(QMessageBox::Save) ? QMessageBox::Save : QMessageBox::Ok;
                    box->button(button)->click();
                },
                2);
            QVERIFY(!editor.close());
            QCOMPARE(texts.size(), 2);
            QCOMPARE(texts.at(1), QStringLiteral("Language name is missing"));
            QVERIFY(editor.isVisible());
        }
        {
            // Discard drops the changes, so the close goes through and hides the editor.
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Discard));
            QVERIFY(editor.close());
            QCOMPARE(answer.count(), 1);
            QVERIFY(!editor.isVisible());
        }
    }

    void saveFromTheQuestionWritesTheFile()
    {
        // A table from elsewhere: Save proposes its own path and writes it.
        const QString path = scratchPath(QStringLiteral("elsewhere.csv"));
        // The copy fails when the file is left over from an earlier run, so its existence is
        // accepted as well.
        QVERIFY(QFile::copy(m_samplePath, path) || QFile::exists(path));
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(editor.loadFile(path));
        form.translation->setPlainText(QStringLiteral("Logbuch"));
        form.apply->click();

        QString proposedName;
        QString proposedFolder;
        int questions = 0;
        const ZKModalAnswer::Action answerAll = fileThenOk(noteProposalAndChoose(path, &proposedName, &proposedFolder));
        // Answers three modals in turn: the question, answered with Save; the file dialog, whose
        // proposal is noted before the same path is chosen; and the saved notice, answered with
        // OK. Only boxes that have a Save button are counted as questions.
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (box && box->button(QMessageBox::Save))
                    ++questions;
                answerAll(modal);
            },
            3);
        QVERIFY(editor.confirmUnsavedChanges());
        QCOMPARE(questions, 1);
        QCOMPARE(answer.count(), 3); // question, file dialog, saved
        // The proposal is the loaded file's own name and folder, since it is not one of the listed
        // program tables.
        QCOMPARE(proposedName, QStringLiteral("elsewhere.csv"));
        QCOMPARE(proposedFolder, QFileInfo(path).absolutePath());
        // The empty comment of the first entry is written as one quoted blank.
        QVERIFY(readBytes(path).contains("\"KEMainWindow\",\" \",\"Log\",\"Logbuch\"\n"));
        // A second call succeeds without another question, because the save cleared the unsaved
        // state.
        QVERIFY(editor.confirmUnsavedChanges());
    }

    // With no tables, the menu holds only the load entry. With two, it holds Start New
    // Translation, whose data is the first table's path, then the load entry, a separator, and a
    // submenu that lists each table by file name with its full path as data.
    void openMenuListsTheProgramTables()
    {
        ZKTranslationEditor editor;
        editor.rebuildOpenMenu();
        QList<QAction *> entries = editor.openMenu()->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Load Translation From File"));

        const QString first = scratchPath(QStringLiteral("kelvane_aa.csv"));
        const QString second = scratchPath(QStringLiteral("kelvane_bb.csv"));
        editor.setTranslationTables({first, second});
        editor.rebuildOpenMenu();
        entries = editor.openMenu()->actions();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Start New Translation"));
        QCOMPARE(entries.at(0)->data().toString(), first);
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Load Translation From File"));
        QVERIFY(entries.at(2)->isSeparator());
        QMenu *bundled = entries.at(3)->menu();
        QVERIFY(bundled);
        QCOMPARE(entries.at(3)->text(), QStringLiteral("Bundled Translations"));
        QCOMPARE(bundled->actions().size(), 2);
        QCOMPARE(bundled->actions().at(0)->text(), QStringLiteral("kelvane_aa.csv"));
        QCOMPARE(bundled->actions().at(1)->data().toString(), second);
    }

    // A table opened from the submenu replaces the one already loaded and shows row 0. After an
    // applied edit, saving without a path proposes an empty file name, so the listed table keeps
    // its bytes. After the save, the chosen file becomes the one proposed.
    void bundledTableOpensAndIsNeverProposedForSaving()
    {
        const QString bundled = scratchPath(QStringLiteral("kelvane_xx.csv"));
        // Removes a copy left by an earlier run so that the copy below can succeed.
        QVERIFY(QFile::remove(bundled) || !QFile::exists(bundled));
        QVERIFY(QFile::copy(m_samplePath, bundled));
        ZKTranslationEditor editor;
        const Form form(&editor);
        editor.setTranslationTables({bundled});
        editor.rebuildOpenMenu();
        // Opened over another table whose row 0 is in the fields.
        const QString other = scratchPath(QStringLiteral("other.csv"));
        QVERIFY(writeBytes(other, QByteArray("\"Language name:\",\"X\"\nC,M,S,T\nc,m,s,t\n")));
        QVERIFY(editor.loadFile(other));
        QCOMPARE(form.context->text(), QStringLiteral("c"));
        QMenu *submenu = editor.openMenu()->actions().at(3)->menu();
        submenu->actions().at(0)->trigger();
        QCOMPARE(editor.filePath(), bundled);
        QCOMPARE(form.table->rowCount(), 3);
        QCOMPARE(form.table->currentRow(), 0);
        QCOMPARE(form.context->text(), QStringLiteral("KEMainWindow"));
        QCOMPARE(form.translation->toPlainText(), QStringLiteral("Protokoll"));

        form.translation->setPlainText(QStringLiteral("Logbuch"));
        form.apply->click();
        // Preset so that a dialog without the file-name field, which leaves the value unchanged,
        // fails the empty-name comparison.
        QString proposedName = QStringLiteral("unset");
        QString proposedFolder;
        const QString target = scratchPath(QStringLiteral("mine.csv"));
        // Two modals are expected: the save file dialog and the saved notice.
        ZKModalAnswer answer(fileThenOk(noteProposalAndChoose(target, &proposedName, &proposedFolder)), 2);
        QVERIFY(editor.saveTranslation());
        QCOMPARE(proposedName, QString());
        QCOMPARE(readBytes(bundled), readBytes(m_samplePath));
        QCOMPARE(editor.filePath(), target);
        // Now the user's own file is proposed.
        QString againName;
        ZKModalAnswer again(fileThenOk(noteProposalAndChoose(target, &againName, &proposedFolder)), 2);
        QVERIFY(editor.saveTranslation());
        QCOMPARE(againName, QStringLiteral("mine.csv"));
    }

    // Starting a new translation copies the first listed table, keeping contexts, comments and
    // sources but clearing every translation and the language name. No file path is set, so the
    // title has no file name.
    void newTranslationStartsFromTheFirstTable()
    {
        const QString bundled = scratchPath(QStringLiteral("kelvane_first.csv"));
        QVERIFY(QFile::remove(bundled) || !QFile::exists(bundled));
        QVERIFY(QFile::copy(m_samplePath, bundled));
        ZKTranslationEditor editor;
        const Form form(&editor);
        editor.setTranslationTables({bundled, m_samplePath});
        editor.rebuildOpenMenu();
        editor.openMenu()->actions().at(0)->trigger();

        QCOMPARE(form.page(), QStringLiteral("pgWork"));
        QVERIFY(editor.filePath().isEmpty());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor"));
        QVERIFY(form.name->text().isEmpty());
        QCOMPARE(form.table->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(form.cell(row, 3), QString());
        QCOMPARE(form.cell(1, 2), QStringLiteral("Say \"hi\", please"));
        QCOMPARE(form.table->currentRow(), 0);
        QCOMPARE(form.source->toPlainText(), QStringLiteral("Log"));
        QVERIFY(form.translation->toPlainText().isEmpty());

        {
            ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
            // Saving stops before any file dialog when the language name is empty, and shows only
            // this notice.
            QVERIFY(!editor.saveTranslation());
            QCOMPARE(answer.text(), QStringLiteral("Language name is missing"));
        }
        form.name->setText(QStringLiteral("Suomi"));
        QString proposedName = QStringLiteral("unset");
        QString proposedFolder;
        const QString target = scratchPath(QStringLiteral("suomi.csv"));
        ZKModalAnswer answer(fileThenOk(noteProposalAndChoose(target, &proposedName, &proposedFolder)), 2);
        QVERIFY(editor.saveTranslation());
        QCOMPARE(proposedName, QString());
        Rows expected = sampleRows();
        expected[0][1] = QStringLiteral("Suomi");
        // Rows 2 to 4 are the three entries; each is saved with an empty translation, which is
        // written as a blank.
        for (int row = 2; row < 5; ++row)
            expected[row][3].clear();
        expected[4][2] = sampleSource(2);
        QCOMPARE(readBytes(target), expectedBytes(expected));
    }

    // A new translation is unsaved from the start. Cancel on the question keeps it, and opening a
    // listed table asks the same question first, so a second Cancel keeps the new translation open
    // with no path.
    void newTranslationCountsAsUnsaved()
    {
        const QString bundled = scratchPath(QStringLiteral("kelvane_first.csv"));
        // Reuses the copy made by the previous test when it still exists.
        QVERIFY(QFile::exists(bundled) || QFile::copy(m_samplePath, bundled));
        ZKTranslationEditor editor;
        editor.setTranslationTables({bundled});
        editor.rebuildOpenMenu();
        editor.openMenu()->actions().at(0)->trigger();
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel), 2);
        QVERIFY(!editor.confirmUnsavedChanges());
        QCOMPARE(answer.count(), 1);
        // Cancel keeps the editor as it is.
        editor.openMenu()->actions().at(3)->menu()->actions().at(0)->trigger();
        QCOMPARE(answer.count(), 2);
        QVERIFY(editor.filePath().isEmpty());
    }

    // With no tables, entry 0 is the load entry and opens a file dialog titled "Open Translation".
    // Cancelling that dialog loads nothing; choosing a file loads it.
    void openFromFileUsesTheOpenDialog()
    {
        ZKTranslationEditor editor;
        editor.rebuildOpenMenu();
        QString folder;
        {
            // cancelFileDialog is given the folder string to fill as it cancels.
            ZKModalAnswer answer(ZKModalAnswer::cancelFileDialog(&folder));
            editor.openMenu()->actions().at(0)->trigger();
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.windowTitle(), QStringLiteral("Open Translation"));
            QVERIFY(editor.filePath().isEmpty());
        }
        ZKModalAnswer answer(ZKModalAnswer::chooseFile(m_samplePath));
        editor.openMenu()->actions().at(0)->trigger();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(editor.filePath(), m_samplePath);
    }

    // Each kind pairs a way for the write to fail with the reason text expected after the path in
    // the message.
    void failedSaveKeepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder as target")
            << QStringLiteral("folder") << QStringLiteral("Filename refers to a directory");
        QTest::newRow("no such folder") << QStringLiteral("missing") << QStringLiteral("No such file or directory");
        QTest::newRow("disk full while writing") << QStringLiteral("full") << QStringLiteral("File too large");
    }

    void failedSaveKeepsThePreviousFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        // Four hundred characters make the table larger than the 200-byte cap set below for the
        // full case.
        form.translation->setPlainText(QString(400, QLatin1Char('x')));
        form.apply->click();
        const QString fingerprint = editor.contentFingerprint();

        QString target = scratchPath(QStringLiteral("previous.csv"));
        const QByteArray previous("\"Language name:\",\"Old\"\n");
        QVERIFY(writeBytes(target, previous));
        if (kind == QLatin1String("folder"))
            target = ZKTest::scratchDir();
        else if (kind == QLatin1String("missing"))
            target = scratchPath(QStringLiteral("no/such/folder.csv"));

        // Files may grow to 200 bytes only: writing the table fails half way.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
        // ending the process. It is ignored for every kind, so the restore below is the same for
        // all.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (kind == QLatin1String("full")) {
            struct rlimit limited = old;
            limited.rlim_cur = 200;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        const bool saved = editor.saveTranslation(target);
        // Both the limit and the signal handler are restored right after the save, before the
        // checks, so a failing QVERIFY cannot leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!saved);
        QCOMPARE(answer.count(), 1);
        // The box names the file and why it could not be written.
        QCOMPARE(answer.text(), QStringLiteral("Failed to save translation!\n%1\n\n%2").arg(target, reason));
        // The earlier contents of previous.csv must be intact afterwards, including when writing
        // to it ran out of room.
        QCOMPARE(readBytes(scratchPath(QStringLiteral("previous.csv"))), previous);
        QCOMPARE(editor.filePath(), m_samplePath);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor [ sample.csv ]"));
        // Still unsaved.
        ZKModalAnswer question(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel));
        QVERIFY(!editor.confirmUnsavedChanges());
        QCOMPARE(editor.contentFingerprint(), fingerprint);
        // No temporary file is left behind.
        const QStringList left = QDir(ZKTest::scratchDir()).entryList({QStringLiteral("previous.csv.*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // After a resize, columns 0 and 1 are 150 wide, column 2 gets half of what remains and column
    // 3 fills the rest. With a 960-pixel viewport, column 2 is (960 - 300) / 2 = 330 and column 3
    // is 960 - 150 - 150 - 330 = 330.
    void columnWidthsFollowTheTable()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.resize(1000, 600);
        // QTRY_COMPARE waits, because the new widths arrive through events after the resize.
        QTRY_COMPARE(form.table->columnWidth(2), (form.table->viewport()->width() - 300) / 2);
        QCOMPARE(form.table->columnWidth(0), 150);
        QCOMPARE(form.table->columnWidth(1), 150);
        // The last column takes the rest of the visible width.
        QCOMPARE(form.table->columnViewportPosition(3) + form.table->columnWidth(3), form.table->viewport()->width());
        editor.hide();
    }

    // At the default size the table takes the height, rows grow to their
    // lines and the last column reaches the right edge.
    void tableHasTheRoom()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.size(), QSize(910, 565));
        ZKTest::grabWidget(&editor, QStringLiteral("translation_editor_default"));
        QTableWidget *table = form.table;
        QVERIFY2(table->height() > editor.height() / 2, qPrintable(QString::number(table->height())));
        // The table must be taller than the source and translation fields together.
        QVERIFY(table->height() > form.source->height() + form.translation->height());
        // The two-line source is seen whole in its row.
        const int lines = table->fontMetrics().lineSpacing() * 2;
        QVERIFY2(table->rowHeight(2) >= lines, qPrintable(QString::number(table->rowHeight(2))));
        QVERIFY(table->viewport()->rect().contains(table->visualItemRect(table->item(2, 2))));
        QTRY_COMPARE(table->columnViewportPosition(3) + table->columnWidth(3), table->viewport()->width());
        editor.resize(1100, 565);
        // After widening, the last column again reaches the right edge of the viewport.
        QTRY_COMPARE(table->columnViewportPosition(3) + table->columnWidth(3), table->viewport()->width());
        ZKTest::grabWidget(&editor, QStringLiteral("translation_editor_1100"));
        editor.hide();
    }

    // open() shows the editor itself as the modal window and runs until Close is clicked, then
    // returns false. The answer reads the title and row count while it runs, and open() builds the
    // menu from the tables set earlier. A second open() with no path starts on the empty page
    // without the first run's table.
    void openRunsModallyAndStartsEmpty()
    {
        ZKTranslationEditor editor;
        const Form form(&editor);
        editor.setTranslationTables({m_samplePath});
        bool wasModal = false;
        QString title;
        int rows = -1;
        ZKModalAnswer answer([&](QWidget *modal) {
            // The modal that the answer sees must be the editor itself.
            wasModal = modal == &editor;
            title = editor.windowTitle();
            rows = form.table->rowCount();
            form.close->click();
        });
        QVERIFY(!editor.open(m_samplePath));
        QVERIFY(wasModal);
        QCOMPARE(title, QStringLiteral("Kelvane Translation Editor [ sample.csv ]"));
        QCOMPARE(rows, 3);
        // Four entries appear although rebuildOpenMenu was never called here, so open() built the
        // menu itself.
        QCOMPARE(editor.openMenu()->actions().size(), 4);

        // A second run starts without the first one's table.
        ZKModalAnswer second([&](QWidget *) {
            rows = form.table->rowCount();
            title = editor.windowTitle();
            form.close->click();
        });
        QVERIFY(!editor.open(QString()));
        QCOMPARE(rows, 0);
        QCOMPARE(title, QStringLiteral("Kelvane Translation Editor"));
        QCOMPARE(form.page(), QStringLiteral("pgEmpty"));
    }

    // Each interface language file ends in "_lang.txt", and the part before that suffix names a
    // CSV in the build's trans_csv folder; for example xx_lang.txt maps to xx.csv. The table's
    // language name must equal the trimmed text of that file, its header must match the sample's,
    // and every row must have a source.
    void bundledTablesMatchTheInterfaceLanguages()
    {
        // Every interface language has a table beside the program, naming it.
        const QDir translations(ZKTest::sourceDir() + QStringLiteral("/translations"));
        const QStringList langFiles = translations.entryList({QStringLiteral("*_lang.txt")}, QDir::Files);
        QVERIFY(!langFiles.isEmpty());
        for (const QString &langFile : langFiles) {
            // Drops the suffix's length from the end of the file name to get the base name.
            const QString base = langFile.left(langFile.size() - int(qstrlen("_lang.txt")));
            const QString table = ZKTest::binaryDir() + QStringLiteral("/trans_csv/") + base + QStringLiteral(".csv");
            QVERIFY2(QFile::exists(table), qPrintable(table));
            ZKTranslationEditor editor;
            const Form form(&editor);
            QVERIFY(editor.loadFile(table));
            QCOMPARE(form.name->text(),
                     QString::fromUtf8(readBytes(translations.filePath(langFile))).trimmed());
            QCOMPARE(form.headerLabels(), sampleRows().at(1));
            QVERIFY(form.table->rowCount() > 0);
            for (int row = 0; row < form.table->rowCount(); ++row)
                QVERIFY(!form.cell(row, 2).isEmpty());
        }
    }

    void formFollowsTheInterfaceLanguage()
    {
        // The interface translations are read from the build's qms folder.
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        ZKTranslationEditor editor;
        const Form form(&editor);
        QVERIFY(loadSample(&editor));
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        // Delivers the LanguageChange event posted to the editor, so that it retranslates before
        // the texts are read.
        QCoreApplication::sendPostedEvents(&editor, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        // The title, the Apply text and the header are captured while the interface is in German,
        // then English is restored before the checks, so a failed check does not leave later tests
        // in German.
        const bool german =
            editor.windowTitle() == QStringLiteral("Kelvane Übersetzungseditor [ sample.csv ]");
        const QString applyText = form.apply->text();
        const QStringList header = form.headerLabels();
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCoreApplication::processEvents();
        QVERIFY2(german, qPrintable(editor.windowTitle()));
        QCOMPARE(applyText, QStringLiteral("Übernehmen"));
        // The header labels come from the loaded file, so a change of interface language leaves
        // them as they are.
        QCOMPARE(header, sampleRows().at(1)); // the file's own header labels stay
        QCOMPARE(editor.windowTitle(), QStringLiteral("Kelvane Translation Editor [ sample.csv ]"));
    }
};

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestZKTranslationEditor)
#include "tst_zktranslationeditor.moc"
