/*
 * Builds an unused backup name for a media file from the backup folder, the file's name parts, a
 * timestamp and a reason. It counts up a number suffix until no file or symbolic link holds the
 * name.
 */
#include "zkmediabackup.h"

#include "zkutils.h"

#include <QDir>
#include <QFileInfo>

QString mediaBackupPath(const QString &mediaPath, const QString &reason, const QDateTime &time)
{
    const QString folder = videoBackupDir();
    if (folder.isEmpty())
        return QString();
    const QFileInfo info(mediaPath);
    const QString name = info.fileName();
    const qsizetype firstDot = name.indexOf(QLatin1Char('.'));
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = firstDot < 0 ? name : name.left(firstDot);
    const QString suffix = lastDot < 0 ? QString() : name.mid(lastDot);
    const QString stem = folder + QLatin1Char('/') + base + QLatin1Char('_')
                         + time.toString(QStringLiteral("yyMMdd_hhmmss")) + reason;
    QString path = stem + suffix;
    // isSymLink also catches broken links, which exists() misses because it follows the link to a
    // missing target.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = stem + QLatin1Char('_') + QString::number(n) + suffix;
    return QDir::toNativeSeparators(path);
}
