/*
 * A modal dialog for translating a four-column table of context, comment, source and translation,
 * kept as CSV. readTranslationTable parses and checks a whole file before loadFile fills the table
 * widget. Selecting a row copies its cells into the edit boxes, and apply, skip and revert store
 * the box, move between rows or reload the box. Changes are tracked by an MD5 fingerprint of the
 * language name and the translation column, taken after each load and save. confirmUnsavedChanges
 * compares against it before another file is opened and before the dialog closes.
 */
#include "zktranslationeditor.h"
#include "ui_zktranslationeditor.h"

#include "zkcsvfile.h"
#include "zkdialogpaths.h"
#include "zkerror.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkutils.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTableWidgetItem>

namespace {

// Column indexes of the four table fields, in the order they take in a file's rows.
const int kColumnContext = 0;
const int kColumnComment = 1;
const int kColumnSource = 2;
const int kColumnTranslation = 3;
const int kFixedColumnWidth = 150;
// Lines the source and translation boxes show without scrolling.
const int kFieldLines = 3;
// Far above any real table; a bigger file is no translation table.
const qint64 kMaxTableBytes = 64 * 1024 * 1024;

struct TranslationTable
{
    QString languageName;
    QStringList headerLabels;
    QList<QStringList> rows;
};

// Reads the whole table first, so that a file that is no table changes nothing.
ZK::Error readTranslationTable(const QString &path, TranslationTable *table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ZK::Error(ZKTranslationEditor::tr("The file cannot be read (%1).").arg(file.errorString()), 1);
    // Error codes: 1 unreadable, 2 not UTF-8, 3 no language row, 4 no header, 5 too large. A file
    // whose size is known is refused before any byte is read.
    if (file.size() > kMaxTableBytes)
        return ZK::Error(ZKTranslationEditor::tr("The file is too large for a translation table."), 5);
    // A device reports no size and may never end: read one byte past the limit at most.
    const QByteArray bytes = file.isSequential() ? file.read(kMaxTableBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ZK::Error(ZKTranslationEditor::tr("The file cannot be read (%1).").arg(file.errorString()), 1);
    if (bytes.size() > kMaxTableBytes)
        return ZK::Error(ZKTranslationEditor::tr("The file is too large for a translation table."), 5);
    file.close();

    // Decodes the whole content only to learn whether it is valid UTF-8; the rows are then parsed
    // again from the raw bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded)
    if (decoder.hasError())
        return ZK::Error(ZKTranslationEditor::tr("The file is not UTF-8 text."), 2);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The first record needs at least two fields; its second field is taken as the language name,
    // whatever the first holds.
    const QStringList first = ZKCsvFile::splitRecord(ZKCsvFile::readRecord(&buffer));
    if (first.size() < 2)
        return ZK::Error(ZKTranslationEditor::tr("Its first row does not name the language."), 3);
    table->languageName = first.at(1);

    bool headerRead = false;
    while (!buffer.atEnd()) {
        const QStringList fields = ZKCsvFile::splitRecord(ZKCsvFile::readRecord(&buffer));
        // Records with three or fewer fields are skipped. The first record with four or more
        // becomes the header and keeps all its fields, while each later row is cut to its first
        // four. A header of five labels thus gives five columns whose fifth cells stay empty.
        if (fields.size() <= 3)
            continue;
        if (!headerRead) {
            table->headerLabels = fields;
            headerRead = true;
        } else {
            table->rows << fields.mid(0, 4);
        }
    }
    if (!headerRead)
        return ZK::Error(ZKTranslationEditor::tr("No row holds the four columns of a translation table."), 4);
    return ZK::Error();
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // Missing items, as in rows shorter than the header or with row -1, read as empty text.
    return item ? item->text() : QString();
}

void setCellText(QTableWidget *table, int row, int column, const QString &text)
{
    // A cell that never had an item, as in a short row, gets a new one.
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

QString normalizedPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

ZKTranslationEditor::ZKTranslationEditor(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKTranslationEditor>())
{
    m_ui->setupUi(this);
    m_ui->stackedWidget->setCurrentWidget(m_ui->pgEmpty);
    // The source and translation boxes hold a few lines; the table takes the rest of the height.
    for (QPlainTextEdit *box : {m_ui->pt_source, m_ui->pt_translation}) {
        // Example: a line spacing of 16, a frame of 1 and a document margin of 4 give 16 * 3 + 2 *
        // 5 = 58 pixels.
        const int margin = box->frameWidth() + int(box->document()->documentMargin());
        box->setMaximumHeight(box->fontMetrics().lineSpacing() * kFieldLines + 2 * margin);
    }

    // Parented to the dialog and added to it, so their shortcuts work anywhere in it.
    m_applyAction = new QAction(tr("Apply"), this);
    m_applyAction->setShortcut(QKeySequence(QStringLiteral("CTRL+;")));
    m_revertAction = new QAction(tr("Revert"), this);
    m_skipAction = new QAction(tr("Skip"), this);
    m_skipAction->setShortcut(QKeySequence(QStringLiteral("CTRL+'")));
    addAction(m_applyAction);
    addAction(m_revertAction);
    addAction(m_skipAction);
    m_ui->btn_apply->setAction(m_applyAction);
    m_ui->btn_revert->setAction(m_revertAction);
    m_ui->btn_skip->setAction(m_skipAction);
    connect(m_applyAction, &QAction::triggered, this, &ZKTranslationEditor::applyAndAdvance);
    connect(m_revertAction, &QAction::triggered, this, &ZKTranslationEditor::revert);
    connect(m_skipAction, &QAction::triggered, this, &ZKTranslationEditor::skip);

    // Every change of the current cell, including one made by setCurrentCell, loads that row into
    // the boxes.
    connect(m_ui->tableWidget, &QTableWidget::currentItemChanged, this, &ZKTranslationEditor::onRowSelected);
    // Each edit in the translation box checks again whether Revert has anything to undo.
    connect(m_ui->pt_translation, &QPlainTextEdit::textChanged, this, &ZKTranslationEditor::updateButtons);
    connect(m_ui->btn_save, &QToolButton::clicked, this, qOverload<>(&ZKTranslationEditor::saveTranslation));
    connect(m_ui->btn_close, &QToolButton::clicked, this, &QDialog::close);
    // Queued, so the widths are set from the event loop after the page switch has been handled,
    // not during it.
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this, &ZKTranslationEditor::updateColumnWidths,
            Qt::QueuedConnection);

    // One menu serves the open buttons on both the work page and the empty page; rebuildOpenMenu
    // refills it.
    m_openMenu = new QMenu(this);
    m_ui->btn_open->setMenu(m_openMenu);
    m_ui->btn_open->setPopupMode(QToolButton::InstantPopup);
    m_ui->btn_openEmpty->setMenu(m_openMenu);
    m_ui->btn_openEmpty->setPopupMode(QToolButton::InstantPopup);

    QFont buttonFont = m_ui->btn_save->font();
    buttonFont.setPointSize(10);
    m_ui->btn_save->setFont(buttonFont);
    m_ui->btn_open->setFont(buttonFont);
    m_ui->btn_close->setFont(buttonFont);
    m_ui->btn_openEmpty->setFont(buttonFont);

    updateWindowTitle();
    updateButtons();
}

ZKTranslationEditor::~ZKTranslationEditor() = default;

bool ZKTranslationEditor::open(const QString &path)
{
    // Everything is reset before the optional load, so a failed load leaves the empty page with no
    // file name.
    m_filePath.clear();
    updateWindowTitle();
    emptyTable();
    m_ui->stackedWidget->setCurrentWidget(m_ui->pgEmpty);
    updateButtons();
    rebuildOpenMenu();
    if (!path.isEmpty())
        loadFile(path);
    // exec() blocks until the dialog ends; the result is true only when it ends accepted.
    return exec() == QDialog::Accepted;
}

bool ZKTranslationEditor::loadFile(const QString &path)
{
    TranslationTable table;
    // The file is read in full before anything is touched; on error the editor keeps its current
    // table and file name.
    const ZK::Error error = readTranslationTable(path, &table);
    if (error.isError()) {
        showMessage(tr("Failed to open translation!") + QStringLiteral("\n") + path + QStringLiteral("\n\n")
                        + error.message,
                    QString(), 2);
        updateWindowTitle();
        updateButtons();
        return false;
    }

    m_loadedRow = -1;
    m_savedFingerprint.clear();
    m_filePath = path;
    emptyTable();

    m_ui->le_name->setText(table.languageName);
    QTableWidget *widget = m_ui->tableWidget;
    widget->setColumnCount(int(table.headerLabels.size()));
    widget->setHorizontalHeaderLabels(table.headerLabels);
    widget->setRowCount(int(table.rows.size()));
    for (int row = 0; row < int(table.rows.size()); ++row) {
        const QStringList &fields = table.rows.at(row);
        for (int column = 0; column < int(fields.size()); ++column)
            widget->setItem(row, column, new QTableWidgetItem(fields.at(column)));
    }
    updateColumnWidths();

    // Selecting the first cell runs onRowSelected, which fills the boxes. With no rows nothing
    // becomes current and the boxes stay empty.
    widget->setCurrentCell(0, 0);
    // Taken after filling, so the content just loaded counts as saved.
    m_savedFingerprint = contentFingerprint();
    m_ui->stackedWidget->setCurrentWidget(m_ui->pgWork);

    updateWindowTitle();
    updateButtons();
    return true;
}

QString ZKTranslationEditor::contentFingerprint() const
{
    // Only the language name and the translation column count. Text typed in the box but not
    // applied does not count, and neither do edits in other columns.
    QString content = m_ui->le_name->text();
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row)
        content += cellText(m_ui->tableWidget, row, kColumnTranslation);
    return md5Hex(content);
}

bool ZKTranslationEditor::isTranslationEdited() const
{
    const QString stored = cellText(m_ui->tableWidget, m_ui->tableWidget->currentRow(), kColumnTranslation);
    const QString edited = m_ui->pt_translation->toPlainText();
    // Both texts are compared in Unicode form C, so an accent typed as one character or as a
    // letter plus a combining mark counts as the same text. With no current row the stored text is
    // empty, so any typed text counts as an edit.
    return stored.normalized(QString::NormalizationForm_C) != edited.normalized(QString::NormalizationForm_C);
}

bool ZKTranslationEditor::confirmUnsavedChanges()
{
    // An empty table has nothing to lose. Loading stores the fingerprint, and applying one changed
    // translation alters it, so closing then asks.
    if (m_ui->tableWidget->rowCount() == 0 || contentFingerprint() == m_savedFingerprint)
        return true;
    const int answer = askQuestion(tr("There are unsaved changes on current translation.\nDo you want to save them?"),
                                   tr("Confirm"), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                   QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveTranslation(QString()); // a failed or cancelled save keeps the editor as it is
    // Discard answers true. Any other answer keeps the dialog and the current file.
    return answer == QMessageBox::Discard;
}

QString ZKTranslationEditor::contactAddress()
{
    return QStringLiteral("translations@kelvane.org");
}

QString ZKTranslationEditor::shortenedPath(const QString &path)
{
    // Example: a 45-character path becomes its first 10 characters, "..." and its last 20, 33 in
    // all; a path of 30 or fewer is kept.
    if (path.size() <= 30)
        return path;
    return path.left(10) + QStringLiteral("...") + path.right(20);
}

void ZKTranslationEditor::onRowSelected()
{
    const int row = m_ui->tableWidget->currentRow();
    // Selecting again the row already in the boxes returns early, so an unapplied edit survives
    // clicks on the same row; revert clears m_loadedRow to get past this.
    if (row < 0 || row >= m_ui->tableWidget->rowCount() || row == m_loadedRow)
        return;
    m_ui->le_context->setText(cellText(m_ui->tableWidget, row, kColumnContext));
    m_ui->le_comment->setText(cellText(m_ui->tableWidget, row, kColumnComment));
    m_ui->pt_source->setPlainText(cellText(m_ui->tableWidget, row, kColumnSource));
    m_loadedRow = row;
    m_ui->pt_translation->setPlainText(cellText(m_ui->tableWidget, row, kColumnTranslation));
    // Focus and a full selection let the translator type over the old translation at once.
    m_ui->pt_translation->setFocus();
    m_ui->pt_translation->selectAll();
}

void ZKTranslationEditor::updateButtons()
{
    // With no rows no action applies. Otherwise Apply and Skip are on, and Revert only when the
    // box differs from the stored cell.
    if (m_ui->tableWidget->rowCount() == 0) {
        m_applyAction->setEnabled(false);
        m_revertAction->setEnabled(false);
        m_skipAction->setEnabled(false);
        return;
    }
    m_applyAction->setEnabled(true);
    m_skipAction->setEnabled(true);
    m_revertAction->setEnabled(isTranslationEdited());
}

void ZKTranslationEditor::applyAndAdvance()
{
    QTableWidget *widget = m_ui->tableWidget;
    const int row = widget->currentRow();
    if (row < 0 || widget->rowCount() == 0)
        return;
    // The box text replaces the stored cell; the row is measured again because its wrapped text
    // may now need another height.
    setCellText(widget, row, kColumnTranslation, m_ui->pt_translation->toPlainText());
    widget->resizeRowToContents(row);
    // Wraps to the first row after the last: with 10 rows, row 9 moves to (9 + 1) % 10 = 0.
    widget->setCurrentCell((row + 1) % widget->rowCount(), 0);
    // Needed when the selection does not move, as with one row, where (0 + 1) % 1 = 0. No row load
    // happens then, yet Revert must turn off because the cell now equals the box.
    updateButtons();
}

void ZKTranslationEditor::skip()
{
    QTableWidget *widget = m_ui->tableWidget;
    const int row = widget->currentRow();
    if (row < 0 || widget->rowCount() == 0)
        return;
    // Moves on without storing the box; loading the next row replaces the unapplied text. With one
    // row nothing changes.
    widget->setCurrentCell((row + 1) % widget->rowCount(), 0);
}

void ZKTranslationEditor::revert()
{
    // Forgetting the loaded row lets onRowSelected copy the stored cells into the boxes again,
    // dropping the box's edits.
    m_loadedRow = -1;
    onRowSelected();
}

void ZKTranslationEditor::updateColumnWidths()
{
    QTableWidget *widget = m_ui->tableWidget;
    // Halves of the visible width: the frame, the row numbers and a scroll bar
    // take part of the widget's width, and the last column fills what is left.
    const int rest = qMax(0, (widget->viewport()->width() - 2 * kFixedColumnWidth) / 2);
    // Example: a 900-pixel viewport gives (900 - 300) / 2 = 300 each for source and translation;
    // below 300 pixels both get 0.
    widget->setColumnWidth(kColumnContext, kFixedColumnWidth);
    widget->setColumnWidth(kColumnComment, kFixedColumnWidth);
    widget->setColumnWidth(kColumnSource, rest);
    widget->setColumnWidth(kColumnTranslation, rest);
    // Rows are as high as their wrapped text at these widths.
    widget->resizeRowsToContents();
}

void ZKTranslationEditor::updateWindowTitle()
{
    QString title = tr("Kelvane Translation Editor");
    if (!m_filePath.isEmpty())
        title += QStringLiteral(" [ %1 ]").arg(QFileInfo(m_filePath).fileName());
    setWindowTitle(title);
}

void ZKTranslationEditor::newTranslation()
{
    if (!confirmUnsavedChanges())
        return;
    // Called from a menu entry, the path comes from that entry. Called otherwise, it is the first
    // bundled table, or nothing when there is none.
    const auto *entry = qobject_cast<QAction *>(sender());
    const QString path = entry ? entry->data().toString() : m_translationTables.value(0);
    if (path.isEmpty() || !loadFile(path))
        return;
    // The loaded table becomes a blank template: translations and name are emptied, the boxes
    // reloaded, and the file name dropped so that a save must ask for a path. The fingerprint
    // stays that of the loaded file, so the blank table counts as unsaved unless the file's name
    // and translations were already empty.
    m_loadedRow = -1;
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row)
        setCellText(m_ui->tableWidget, row, kColumnTranslation, QString());
    m_ui->le_name->clear();
    onRowSelected();
    m_filePath.clear();
    updateWindowTitle();
    updateButtons();
}

void ZKTranslationEditor::openBundledTranslation()
{
    if (!confirmUnsavedChanges())
        return;
    const auto *entry = qobject_cast<QAction *>(sender());
    // Without a menu entry as sender there is no path to open.
    if (!entry)
        return;
    loadFile(entry->data().toString());
}

void ZKTranslationEditor::openTranslationFromFile()
{
    if (!confirmUnsavedChanges())
        return;
    // A cancelled file dialog gives an empty path and leaves the current table in place.
    const QString path = getOpenFilePath(this, tr("Open Translation"), QString(), tr("CSV Files (*.csv)"));
    if (!path.isEmpty())
        loadFile(path);
}

bool ZKTranslationEditor::saveTranslation()
{
    return saveTranslation(QString());
}

bool ZKTranslationEditor::saveTranslation(const QString &path)
{
    // A blank name is refused first; confirmUnsavedChanges then also answers false, which keeps
    // the dialog open.
    if (m_ui->le_name->text().trimmed().isEmpty()) {
        showMessage(tr("Language name is missing"), QString(), 1);
        return false;
    }

    QString target = path;
    if (target.isEmpty()) {
        // The program's own tables are never proposed for overwriting.
        const QString proposed = isTranslationTable(m_filePath) ? QString() : m_filePath;
        target = getSaveFilePath(this, tr("Save Translation"), proposed, tr("CSV Files (*.csv)"));
        if (target.isEmpty())
            return false;
    }

    const QTableWidget *widget = m_ui->tableWidget;
    const int columns = widget->columnCount();
    // Written in the layout that is read: the language row, the header row, then every cell of
    // every column, with missing cells as empty fields, so the file loads again as a table. A
    // column without a header item is labelled with its 1-based number.
    QByteArray bytes = ZKCsvFile::formatRow({QStringLiteral("Language name:"), m_ui->le_name->text()}).toUtf8();
    QStringList headerLabels;
    for (int column = 0; column < columns; ++column) {
        const QTableWidgetItem *header = widget->horizontalHeaderItem(column);
        headerLabels << (header ? header->text() : QString::number(column + 1));
    }
    bytes += ZKCsvFile::formatRow(headerLabels).toUtf8();
    for (int row = 0; row < widget->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < columns; ++column)
            fields << cellText(widget, row, column);
        bytes += ZKCsvFile::formatRow(fields).toUtf8();
    }
    // The old file stays whole until the new one is complete and on the disk.
    QString reason;
    if (!writeFile(target, bytes, &reason)) {
        ZKLOG_WARNING(0) << "Translation not saved:" << target << reason;
        showMessage(tr("Failed to save translation!") + QStringLiteral("\n") + target + QStringLiteral("\n\n") + reason,
                    QString(), 1);
        return false;
    }

    // The new fingerprint and path make this file the one that later saves propose and that
    // unsaved checks compare against.
    m_savedFingerprint = contentFingerprint();
    m_filePath = target;
    updateWindowTitle();

    // The path is shortened and escaped because the message is shown as rich text.
    showMessage(tr("<body>Translation saved to<br> &nbsp;&nbsp;%1<br><br>Thank you for your work on improving the "
                   "Kelvane translation. Please send saved file to the <a href=\"mailto:%2\">%2</a> and your "
                   "changes will be applied to next version of Kelvane</body>")
                    .arg(shortenedPath(target).toHtmlEscaped(), contactAddress()),
                QString(), 1);
    return true;
}

void ZKTranslationEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape reverts the current row when Revert is enabled and does nothing otherwise; it is not
    // passed on to the base key handler.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        if (m_ui->btn_revert->isEnabled())
            m_ui->btn_revert->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZKTranslationEditor::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Source and translation widths follow the new viewport width.
    updateColumnWidths();
}

void ZKTranslationEditor::closeEvent(QCloseEvent *event)
{
    // Cancel, or a failed or cancelled save, keeps the dialog open.
    if (!confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ZKTranslationEditor::changeEvent(QEvent *event)
{
    // On a language change the form's texts are redone before the base handling.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ZKTranslationEditor::rebuildOpenMenu()
{
    m_openMenu->clear();
    // clear() removes the menu's actions, but the bundled submenu is a child object of the menu,
    // so it is deleted here before a new one is made.
    delete m_bundledMenu;
    m_bundledMenu = nullptr;

    if (!m_translationTables.isEmpty()) {
        QAction *start = m_openMenu->addAction(tr("Start New Translation"));
        // newTranslation reads this path from the action's data.
        start->setData(m_translationTables.first());
        connect(start, &QAction::triggered, this, &ZKTranslationEditor::newTranslation);
    }
    QAction *load = m_openMenu->addAction(tr("Load Translation From File"));
    connect(load, &QAction::triggered, this, &ZKTranslationEditor::openTranslationFromFile);
    if (m_translationTables.isEmpty())
        return;

    m_openMenu->addSeparator();
    m_bundledMenu = new QMenu(tr("Bundled Translations"), m_openMenu);
    m_openMenu->addMenu(m_bundledMenu);
    for (const QString &path : std::as_const(m_translationTables)) {
        QAction *entry = m_bundledMenu->addAction(QFileInfo(path).fileName());
        entry->setData(path);
        connect(entry, &QAction::triggered, this, &ZKTranslationEditor::openBundledTranslation);
    }
}

void ZKTranslationEditor::retranslate()
{
    // The form's own texts; the table's header labels come from the loaded file.
    const QStringList headerLabels = [this] {
        QStringList labels;
        for (int column = 0; column < m_ui->tableWidget->columnCount(); ++column) {
            const QTableWidgetItem *header = m_ui->tableWidget->horizontalHeaderItem(column);
            labels << (header ? header->text() : QString());
        }
        return labels;
    }();
    // The labels are captured before retranslateUi and set again afterwards when a table is shown,
    // so the file's labels stay.
    const bool tableLoaded = m_ui->stackedWidget->currentWidget() == m_ui->pgWork;
    m_ui->retranslateUi(this);
    if (tableLoaded)
        m_ui->tableWidget->setHorizontalHeaderLabels(headerLabels);
    m_applyAction->setText(tr("Apply"));
    m_revertAction->setText(tr("Revert"));
    m_skipAction->setText(tr("Skip"));
    // Menu entries are built with tr(), so they are made again in the new language.
    rebuildOpenMenu();
    updateWindowTitle();
}

void ZKTranslationEditor::emptyTable()
{
    m_loadedRow = -1;
    // Contents are cleared and the rows dropped; the column count and the header labels stay until
    // the next load sets them.
    m_ui->tableWidget->clearContents();
    m_ui->tableWidget->setRowCount(0);
    m_ui->le_name->clear();
    m_ui->le_context->clear();
    m_ui->le_comment->clear();
    m_ui->pt_source->clear();
    m_ui->pt_translation->clear();
}

bool ZKTranslationEditor::isTranslationTable(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // Both sides are made absolute before comparing, so a relative path matches the full path of
    // the same table; links are not resolved.
    const QString wanted = normalizedPath(path);
    for (const QString &table : m_translationTables) {
        if (normalizedPath(table) == wanted)
            return true;
    }
    return false;
}
