#include "zkdialogpaths.h"

#include "zksettingsfile.h"
#include "zkutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

const char *const kGroup = "DialogPaths";

QString keyFor(const QString &key)
{
    return md5Hex(key).toLower();
}

QString rememberedFolder(const QString &filter)
{
    const QString remembered = dialogPath(filter);
    if (!remembered.isEmpty())
        return remembered;
    // A fresh account may have no desktop folder: its home instead, rather
    // than a dialog in a folder that is not there.
    const QString desktop = desktopDir();
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString startFolderFor(const QString &startFolder, const QString &filter)
{
    if (!startFolder.isEmpty())
        return startFolder;
    return rememberedFolder(filter);
}

void rememberChoice(const QString &chosen, const QString &filter)
{
    if (!chosen.isEmpty())
        setDialogPath(filter, QFileInfo(chosen).absolutePath());
}

} // namespace

bool setDialogPath(const QString &key, const QString &folder, QString *reason)
{
    ZKSettingsFile file(customIniPath());
    file.store()->beginGroup(QLatin1String(kGroup));
    file.store()->setValue(keyFor(key), folder);
    file.store()->endGroup();
    return file.save(reason);
}

QString dialogPath(const QString &key)
{
    QSettings settings(customIniPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    const QString folder = settings.value(keyFor(key)).toString();
    settings.endGroup();
    return folder;
}

QString getOpenFilePath(QWidget *parent, const QString &caption, const QString &startFolder, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, caption, startFolderFor(startFolder, filter), filter,
                                                        selectedFilter, options);
    rememberChoice(chosen, filter);
    return chosen;
}

QString filterExtension(const QString &nameFilter)
{
    // The patterns are in the parentheses, or the whole text without them.
    QString patterns = nameFilter;
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        patterns = nameFilter.mid(open + 1, close - open - 1);
    static const QRegularExpression extensionPattern(QStringLiteral("^\\*\\.([^.*?\\[\\]]+)$"));
    const QStringList parts = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QRegularExpressionMatch match = extensionPattern.match(part);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

QString suggestedFileName(const QString &title, const QString &filter)
{
    QString name = title.simplified();
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(forbidden, QStringLiteral("_"));
    // Names such as "." or ".." would name folders.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        return QString();
    const QString extension = filterExtension(filter.section(QStringLiteral(";;"), 0, 0));
    if (extension.isEmpty() || name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        return name;
    return name + QLatin1Char('.') + extension;
}

QString getSaveFilePath(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    // The start path names a folder, a file, or only a file name to suggest
    // in the folder remembered for the filter.
    QString folder;
    QString name;
    if (startPath.isEmpty() || QFileInfo(startPath).isDir()) {
        folder = startFolderFor(startPath, filter);
    } else if (!startPath.contains(QLatin1Char('/')) && !startPath.contains(QLatin1Char('\\'))) {
        folder = rememberedFolder(filter);
        name = startPath;
    } else {
        const QFileInfo info(startPath);
        folder = info.absolutePath();
        name = info.fileName();
    }

    // The folder goes in on its own: given as the start path, a folder that
    // does not exist would be offered as the file name.
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setOptions(options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(folder);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // A name typed without an extension gets the chosen filter's; the dialog
    // then asks before replacing a file of that name.
    dialog.setDefaultSuffix(filterExtension(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosenFilter) { dialog.setDefaultSuffix(filterExtension(chosenFilter)); });
    if (!name.isEmpty())
        dialog.selectFile(name);

    QString chosen;
    if (dialog.exec() == QDialog::Accepted) {
        chosen = dialog.selectedFiles().value(0);
        if (selectedFilter)
            *selectedFilter = dialog.selectedNameFilter();
    }
    rememberChoice(chosen, filter);
    return chosen;
}
