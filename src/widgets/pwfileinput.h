#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class PWFileInput;
}

// A file-name field with a "..." button that opens the file dialog. In
// relative mode the field shows the name relative to a base folder while
// filename() always gives the absolute path. In read-only mode the field
// cannot be typed into: typing, a double click, or a click into the empty
// field opens the file dialog instead.
class PWFileInput : public QWidget
{
    Q_OBJECT

public:
    // Values of mode; any other value makes the button open nothing.
    enum Mode { OpenMode = 0, SaveMode = 2 };

    explicit PWFileInput(QWidget *parent = nullptr);
    ~PWFileInput() override;

    // What the button asks for; set by the owner before the button is used.
    int mode = OpenMode;
    // Caption and filter of the file dialog (the filter in QFileDialog's form).
    QString caption;
    QString filter;
    // The file name the save dialog offers while the field is empty (in the
    // folder last used with the filter); none when empty.
    QString suggestedName;

    // The field's text with native separators; in relative mode with a base
    // folder, that text resolved against the folder to an absolute path.
    QString filename() const;
    // Shows the name; in relative mode with a base folder, relative to it.
    void setFilename(const QString &name);

    // Shows the same file again in the new form.
    void setRelativeMode(bool relative);
    bool isRelativeMode() const { return m_relativeMode; }

    // The base folder becomes the absolute folder of the file; a file path
    // that is empty (a project never saved) leaves no base folder.
    void setBaseDirFromFile(const QString &filePath);
    QString baseDir() const { return m_baseDir; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

signals:
    void filenameChanged();

public slots:
    void showDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::PWFileInput *m_ui = nullptr;
    bool m_relativeMode = false;
    bool m_readOnly = false;
    QString m_baseDir;
};
