#include "zklocalfilestorage.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "zkjsonserializer.h"
#include "zklogstream.h"
#include "zkpackagefile.h"
#include "zkproject.h"
#include "zktempfiles.h"
#include "zktimeline.h"
#include "zkutils.h"

using namespace ZKProject;

namespace {

// The file-name part of an entry name from a project file; empty when it names
// no file of its own ("", ".", "..").
QString safeFileName(const QString &name)
{
    QString fileName = name;
    const qsizetype slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        fileName = fileName.mid(slash + 1);
    if (fileName == QLatin1String(".") || fileName == QLatin1String("..") || fileName.contains(QChar(0)))
        return QString();
    return fileName;
}

// A timeline document unwrapped and parsed, not yet applied to a timeline.
struct ParsedDocument
{
    bool readable = false;
    Json::Value root;
};

ParsedDocument readTimelineDocument(const QByteArray &document)
{
    ParsedDocument parsed;
    parsed.readable = ZKJsonSerializer::readDocument(document, "id", parsed.root);
    return parsed;
}

// Documents this large are unwrapped and parsed on worker threads, ahead of
// being applied to their timelines in the calling thread; smaller ones there.
constexpr qsizetype parallelReadBytes = 32 * 1024;
// Document texts this large are compressed on worker threads.
constexpr qsizetype parallelWrapBytes = 64 * 1024;

bool isInsideFolder(const QString &path, const QString &folder)
{
    const QString parent = QDir::cleanPath(QFileInfo(path).absolutePath());
    return parent == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

ZKLocalFileStorage::ZKLocalFileStorage(const QString &path, QObject *parent)
    : ZKProject::StorageInterface(parent), m_path(path)
{
}

QString ZKLocalFileStorage::timelineEntryName(const QString &timelineId)
{
    return QStringLiteral("timelines/") + timelineId + QStringLiteral(".json");
}

bool ZKLocalFileStorage::save(Project *project, bool onlyActiveUser)
{
    if (!project || m_path.isEmpty() || onlyActiveUser)
        return false;

    // The project is written as it stands, only its video path as the file
    // holds it: relative to the file's folder unless the video came embedded.
    QString videoPath = project->videoPath();
    if (!videoPath.isEmpty() && project->useRelativePath() && project->embeddedVideoPath().isEmpty())
        videoPath = QDir(QFileInfo(m_path).absolutePath()).relativeFilePath(videoPath);

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    ZKPackageFile package;
    QByteArray document;
    serializer.serializeProject(project, document, videoPath);
    package.insert(projectEntryName(), document);
    // The text of each timeline document is made here; large ones are wrapped
    // in the compressed form on worker threads meanwhile.
    const ZKJsonSerializer textWriter(ZKJsonSerializer::PlainMode);
    const auto wrap = [serializer](QByteArray text) {
        serializer.wrapCompressed(text);
        return text;
    };
    QList<std::pair<QString, QFuture<QByteArray>>> wrapping;
    for (const Id &timelineId : project->timelineIds()) {
        const Timeline *timeline = project->timelines()->timeline(timelineId);
        if (!timeline)
            continue;
        textWriter.serializeTimeline(timeline, document);
        if (document.size() >= parallelWrapBytes) {
            wrapping.append({timelineEntryName(timelineId.text()), QtConcurrent::run(wrap, document)});
        } else {
            serializer.wrapCompressed(document);
            package.insert(timelineEntryName(timelineId.text()), document);
        }
    }
    for (auto &[name, wrapped] : wrapping)
        package.insert(name, wrapped.takeResult());

    if (project->videoId() == -1 && videoPath == project->embeddedVideoPath()) {
        const QFileInfo video(videoPath);
        if (video.exists()) {
            if (video.size() > ZKPackageFile::maxDataBytes) {
                setLastError(tr("The video is too large to be embedded in the project file:\n  %1")
                                 .arg(QDir::toNativeSeparators(videoPath)),
                             1);
                ZKLOG_WARNING(0) << "Embedded video too large:" << videoPath << video.size();
                return false;
            }
            QByteArray bytes;
            if (!readFile(videoPath, bytes))
                return false;
            package.insert(embeddedVideoPrefix() + video.fileName(), bytes);
        } else if (!videoPath.trimmed().isEmpty()) {
            return false;
        }
    }
    return package.save(m_path, ZKPackageFile::OwnFormat, 0);
}

bool ZKLocalFileStorage::load(Project *project, bool refresh)
{
    clearLastError();
    const QString readError = tr("Failed to load project from:\n  ") + m_path;
    if (!project || m_path.isEmpty() || refresh) {
        setLastError(readError, 1);
        return false;
    }
    project->clear();

    ZKPackageFile package;
    if (!package.load(m_path)) {
        setLastError(readError, 1);
        return false;
    }

    bool loaded = false;
    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    const QByteArray document = package.value(projectEntryName());
    if (!document.isEmpty() && serializer.parseProject(document, project)) {
        loaded = true;
        if (!project->videoPath().isEmpty()) {
            // An absolute path is kept exactly: cleaning "link/.." would not follow a symlink.
            QString videoPath = project->videoPath();
            if (QDir::isRelativePath(videoPath))
                videoPath = QDir::cleanPath(QDir(QFileInfo(m_path).absolutePath()).absoluteFilePath(videoPath));
            project->setVideoPath(videoPath);
        }

        // Unwrapping and parsing need no model: the documents after the one being
        // applied are read meanwhile, a few ahead at most (a parsed tree is large).
        const QList<Id> timelineIds = project->timelineIds();
        QList<QByteArray> documents;
        for (const Id &timelineId : timelineIds)
            documents << package.value(timelineEntryName(timelineId.text()));
        QList<QFuture<ParsedDocument>> reading(documents.size());
        const qsizetype ahead = qMax(1, QThread::idealThreadCount());
        const auto readAhead = [&](qsizetype index) {
            if (index < documents.size() && documents.at(index).size() >= parallelReadBytes)
                reading[index] = QtConcurrent::run(readTimelineDocument, documents.at(index));
        };
        for (qsizetype i = 0; i < ahead; ++i)
            readAhead(i);

        for (qsizetype i = 0; i < timelineIds.size(); ++i) {
            readAhead(i + ahead);
            const Id &timelineId = timelineIds.at(i);
            if (documents.at(i).isEmpty()) {
                ZKLOG_WARNING(0) << "Timeline missing from project file:" << timelineId.text();
                continue;
            }
            const ParsedDocument parsed =
                reading.at(i).isValid() ? reading[i].takeResult() : readTimelineDocument(documents.at(i));
            auto *timeline = new Timeline;
            if (parsed.readable)
                serializer.applyTimelineDocument(parsed.root, timeline);
            if (timeline->id().isEmpty()) {
                ZKLOG_WARNING(0) << "Unreadable timeline in project file:" << timelineId.text();
                delete timeline;
                continue;
            }
            project->timelines()->addTimeline(timeline, true);
        }

        if (project->timelineIds().isEmpty()) {
            project->timelines()->clear();
            auto *timeline = new Timeline;
            timeline->setId(Timeline::createId());
            project->timelines()->addTimeline(timeline, true);
            project->setTimelineIds(project->timelines()->timelineIdsOfUsers({}));
        }

        QString entryName;
        QString fileName;
        for (const QString &key : package.keys()) {
            if (key.startsWith(embeddedVideoPrefix())) {
                entryName = key;
                fileName = key.mid(embeddedVideoPrefix().size());
                break;
            }
        }
        if (entryName.isEmpty() && package.contains(legacyVideoEntryName())) {
            entryName = legacyVideoEntryName();
            fileName = QStringLiteral("video.mp4");
        }
        if (!entryName.isEmpty()) {
            // The entry name comes from the file: only its file-name part is used,
            // and the video is written nowhere but in the temporary folder.
            const QString safeName = safeFileName(fileName);
            const QString target = safeName.isEmpty() ? QString() : getTempFileName(safeName);
            if (target.isEmpty() || !isInsideFolder(target, tempDir())) {
                ZKLOG_WARNING(0) << "Rejected embedded video name:" << entryName;
                loaded = false;
            } else if (!writeFile(target, package.value(entryName))) {
                ZKLOG_WARNING(0) << "Failed to extract embedded video:" << target;
                removeTempFile(target);
                loaded = false;
            } else {
                project->setVideoPath(target);
                project->setEmbeddedVideoPath(target);
            }
        }
    }

    if (!loaded)
        setLastError(tr("Failed to load project"), 1);
    return loaded;
}
