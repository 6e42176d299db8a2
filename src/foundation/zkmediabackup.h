#pragma once

#include <QDateTime>
#include <QString>

// Names of the backup copies that are made of a media file in the video
// backup folder before the file is changed (an audio stream added, replaced
// or removed).

// The backup folder, "/", the file name up to its first dot, "_", the time as
// "yyMMdd_hhmmss", the reason (e.g. "__before_remove_audio"), "." and the text
// after the file name's last dot, in native separators: "clip.part1.mp4" gives
// "clip_250314_093005__before_remove_audio.mp4". A name that is taken already
// gets "_1", "_2", ... before its last dot, so two changes within one second
// get two backups. Empty when the backup folder cannot be made.
QString mediaBackupPath(const QString &mediaPath, const QString &reason,
                        const QDateTime &time = QDateTime::currentDateTime());
