/*
 * Formats a video source as a one-line log description, with a non-empty file taking precedence
 * over the URL.
 */
#include "zkvideosource.h"

QString ZKVideoSource::toString() const
{
    if (!file.isEmpty())
        return QStringLiteral("File: ") + file;
    if (url.isValid())
        return QStringLiteral("URL: %1   VideoId: %2").arg(url.toString()).arg(videoId);
    return QString();
}
