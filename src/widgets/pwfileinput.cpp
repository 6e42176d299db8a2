/*
 * Implements a file-name field whose text can be shown relative to a base folder and whose
 * read-only form turns input into opening the file dialog. filename() and setFilename() convert
 * between the absolute path and the shown text, and setRelativeMode() passes the name through both
 * so the same file stays selected. setReadOnly() installs an event filter on the line edit. While
 * it is installed, eventFilter() sends typing, double clicks and clicks into an empty field to the
 * "..." button, whose click runs showDialog().
 */
#include "pwfileinput.h"

#include "ui_pwfileinput.h"
#include "zkdialogpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace {

// Keys that keep their usual meaning in the read-only field: leaving the
// field, closing the dialog, and the modifiers pressed on the way to
// Shift+Tab or a shortcut.
bool passesThroughReadOnlyField(int key)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

PWFileInput::PWFileInput(QWidget *parent) : QWidget(parent), m_ui(new Ui::PWFileInput)
{
    m_ui->setupUi(this);
    // The line edit's textChanged is forwarded as filenameChanged, so setFilename() and a chosen
    // file both emit it.
    connect(m_ui->pushButton, &QToolButton::clicked, this, &PWFileInput::showDialog);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &PWFileInput::filenameChanged);
    // Starts read-only, so the event filter is installed from the start; setReadOnly(false)
    // removes it.
    setReadOnly(true);
}

PWFileInput::~PWFileInput()
{
    delete m_ui;
}

QString PWFileInput::filename() const
{
    const QString text = m_ui->lineEdit->text();
    // Empty text, absolute mode or no base folder: the text comes back as it stands, only with
    // native separators.
    if (text.isEmpty() || !m_relativeMode || m_baseDir.isEmpty())
        return QDir::toNativeSeparators(text);
    // Example: base /home/a/proj and text ../clips/x.mp4 give /home/a/proj/../clips/x.mp4, which
    // cleanPath turns into /home/a/clips/x.mp4.
    const QString absolute = QDir(m_baseDir).absoluteFilePath(QDir::fromNativeSeparators(text));
    return QDir::toNativeSeparators(QDir::cleanPath(absolute));
}

void PWFileInput::setFilename(const QString &name)
{
    QString shown = name;
    // Only an absolute name is rewritten against the base folder; a name that is already relative
    // is shown as given.
    if (!name.isEmpty() && m_relativeMode && !m_baseDir.isEmpty() && QFileInfo(name).isAbsolute())
        shown = QDir(m_baseDir).relativeFilePath(QDir::fromNativeSeparators(name));
    m_ui->lineEdit->setText(QDir::toNativeSeparators(shown));
}

void PWFileInput::setRelativeMode(bool relative)
{
    // Read before the mode changes, so the old mode resolves the name and the new mode shows it.
    const QString name = filename();
    m_relativeMode = relative;
    setFilename(name);
}

void PWFileInput::setBaseDirFromFile(const QString &filePath)
{
    // absolutePath() is the folder holding the file, e.g. /home/a/proj/p.zk gives /home/a/proj.
    m_baseDir = filePath.isEmpty() ? QString() : QFileInfo(filePath).absolutePath();
}

void PWFileInput::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_ui->lineEdit->setReadOnly(readOnly);
    // The filter is present only while read-only; eventFilter() also checks m_readOnly before
    // acting.
    if (readOnly)
        m_ui->lineEdit->installEventFilter(this);
    else
        m_ui->lineEdit->removeEventFilter(this);
}

void PWFileInput::showDialog()
{
    QString chosen;
    if (mode == OpenMode)
        chosen = getOpenFilePath(this, caption, filename(), filter);
    else if (mode == SaveMode)
        chosen = getSaveFilePath(this, caption, filename().isEmpty() ? suggestedName : filename(), filter);
    else
        return;
    // A cancelled dialog returns an empty string and leaves the field unchanged.
    if (!chosen.isEmpty())
        setFilename(chosen);
}

bool PWFileInput::eventFilter(QObject *watched, QEvent *event)
{
    // Only the line edit's events, and only in read-only mode, are intercepted.
    if (watched != m_ui->lineEdit || !m_readOnly)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        m_ui->pushButton->click();
        return true;
    case QEvent::KeyPress:
        // Keys that pass through reach the line edit as usual; any other key opens the dialog
        // instead of typing.
        if (passesThroughReadOnlyField(static_cast<QKeyEvent *>(event)->key()))
            break;
        m_ui->pushButton->click();
        return true;
    case QEvent::MouseButtonPress:
        // A press into a field that holds a name falls through, so its text can still be selected.
        if (!m_ui->lineEdit->text().isEmpty())
            break;
        m_ui->pushButton->click();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
