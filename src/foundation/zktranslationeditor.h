#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class ZKTranslationEditor;
}

class QAction;
class QMenu;

// Modal editor of a translation table: a CSV file whose first row names the
// language ("Language name:", name), whose second row holds the column headers
// and whose other rows hold context, comment, source text and translation.
// A translation is started from one of the program's tables, edited row by
// row and saved to a file of the user's choice.
class ZKTranslationEditor : public QDialog
{
    Q_OBJECT

public:
    explicit ZKTranslationEditor(QWidget *parent = nullptr);
    ~ZKTranslationEditor() override;

    // The program's own tables (absolute paths); set before open().
    void setTranslationTables(const QStringList &paths) { m_translationTables = paths; }
    QStringList translationTables() const { return m_translationTables; }

    using QDialog::open;
    // Starts empty, loads the path when given, then runs modally; true when
    // the dialog ended accepted.
    bool open(const QString &path);
    // Replaces the table with the file's rows. A file that cannot be read or
    // is no translation table is reported to the user and changes nothing.
    bool loadFile(const QString &path);

    // MD5 hex of the language name followed by every row's translation.
    QString contentFingerprint() const;
    // Whether the translation field differs from the current row's stored
    // translation (compared in Unicode normalisation form C).
    bool isTranslationEdited() const;
    // Asks about unsaved changes; true when the caller may go on.
    bool confirmUnsavedChanges();

    QString filePath() const { return m_filePath; }
    QMenu *openMenu() const { return m_openMenu; }
    // The menu of btn_open and btn_openEmpty, from the program's tables.
    void rebuildOpenMenu();

    // Address the save message asks the user to send translations to.
    static QString contactAddress();
    // A path as the save message shows it: longer than 30 characters, its
    // first 10, "..." and its last 20.
    static QString shortenedPath(const QString &path);

public slots:
    void onRowSelected();
    void updateButtons();
    void applyAndAdvance();
    void skip();
    void revert();
    void updateColumnWidths();
    void updateWindowTitle();
    void newTranslation();
    void openBundledTranslation();
    void openTranslationFromFile();
    // An empty path asks for one. True when the file was written.
    bool saveTranslation(const QString &path);
    bool saveTranslation();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void emptyTable();
    bool isTranslationTable(const QString &path) const;

    std::unique_ptr<Ui::ZKTranslationEditor> m_ui;
    QString m_filePath;
    QStringList m_translationTables;
    QMenu *m_openMenu = nullptr;
    QMenu *m_bundledMenu = nullptr;
    QAction *m_applyAction = nullptr;
    QAction *m_revertAction = nullptr;
    QAction *m_skipAction = nullptr;
    QString m_savedFingerprint;
    int m_loadedRow = -1;
};
