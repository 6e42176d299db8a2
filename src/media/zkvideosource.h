#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// What a player is told to play: a local file, or an online video by URL.
// A non-empty file wins over the URL; a source with neither is empty.
struct ZKVideoSource
{
    QString file;
    QUrl url;
    int videoId = -1; // -1: the cache file name is derived from the URL

    ZKVideoSource() = default;
    explicit ZKVideoSource(const QString &filePath) : file(filePath) {}
    ZKVideoSource(const QUrl &onlineUrl, int onlineVideoId) : url(onlineUrl), videoId(onlineVideoId) {}

    bool isLocal() const { return !file.isEmpty(); }
    bool isOnline() const { return file.isEmpty() && url.isValid(); }
    bool isEmpty() const { return !isLocal() && !isOnline(); }

    // Text for log lines: "File: <path>", "URL: <url>   VideoId: <id>" or "".
    QString toString() const;

    bool operator==(const ZKVideoSource &other) const
    {
        return file == other.file && url == other.url && videoId == other.videoId;
    }
    bool operator!=(const ZKVideoSource &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ZKVideoSource)
