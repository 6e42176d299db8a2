#include "zkdialogpaths.h"

#include "zkutils.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const char *const kGroup = "DialogPaths";

QString keyFor(const QString &key)
{
    return md5Hex(key).toLower();
}

QString startFolderFor(const QString &startFolder, const QString &filter)
{
    if (!startFolder.isEmpty())
        return startFolder;
    const QString remembered = dialogPath(filter);
    if (!remembered.isEmpty())
        return remembered;
    return desktopDir();
}

void rememberChoice(const QString &chosen, const QString &filter)
{
    if (!chosen.isEmpty())
        setDialogPath(filter, QFileInfo(chosen).absolutePath());
}

} // namespace

void setDialogPath(const QString &key, const QString &folder)
{
    QSettings settings(customIniPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(keyFor(key), folder);
    settings.endGroup();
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

QString getSaveFilePath(QWidget *parent, const QString &caption, const QString &startFolder, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    const QString chosen = QFileDialog::getSaveFileName(parent, caption, startFolderFor(startFolder, filter), filter,
                                                        selectedFilter, options);
    rememberChoice(chosen, filter);
    return chosen;
}
