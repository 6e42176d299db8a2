#include "zklocalfilestorage.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "zkjsonserializer.h"
#include "zklabel.h"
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

ParsedDocument readTimelineDocument(const QByteArray &document, qsizetype maxInflatedBytes)
{
    ParsedDocument parsed;
    parsed.readable = ZKJsonSerializer::readDocument(document, "id", parsed.root, maxInflatedBytes);
    return parsed;
}

// Documents this large are unwrapped and parsed on worker threads, ahead of
// being applied to their timelines in the calling thread; smaller ones there.
constexpr qsizetype parallelReadBytes = 32 * 1024;
// Documents are read ahead only when their text is at most this large, and a
// document read ahead may inflate to little more than it states; larger ones
// are read in turn in the calling thread. So documents held at once take a
// bounded amount of memory, not one inflated document per worker.
constexpr qint64 parallelReadMaxTextBytes = 32 * 1024 * 1024;

// What a document read ahead may inflate to: what it states with some room,
// for documents that state nothing or a size too large to read ahead, -1.
qsizetype readAheadLimit(const QByteArray &document)
{
    const qint64 stated = ZKJsonSerializer::statedTextSize(document);
    if (stated > parallelReadMaxTextBytes)
        return -1;
    if (stated < 0)
        return document.size() <= parallelReadMaxTextBytes ? document.size() : -1; // plain text
    return qsizetype(stated + stated / 4 + 64 * 1024);
}

// A timeline's entry is named "timelines/<id>.json".
const QString kTimelineEntryPrefix = QStringLiteral("timelines/");
const QString kTimelineEntrySuffix = QStringLiteral(".json");

// Document texts this large are compressed on worker threads.
constexpr qsizetype parallelWrapBytes = 64 * 1024;

// A name of plain parts ("a/b.json"): no empty part, no "." or "..", no
// backslash or control character. Only entries so named are written back
// unread; an entry name that leaves its folder is not kept.
bool isPlainEntryPath(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(),
                       [](const QString &part) { return ZKProject::StorageInterface::isPlainName(part); });
}

// The names of a load warning, one a line; a long list ends after the first few.
QString warningNameList(const QStringList &names)
{
    constexpr qsizetype shownNames = 10;
    QStringList shown = names.mid(0, shownNames);
    if (names.size() > shownNames)
        shown << QStringLiteral("\u2026");
    return shown.join(QStringLiteral("\n  "));
}

// A new timeline for the user to work in (owned by nobody when there is no
// user name), added to the project and to the ids it lists.
void addTimelineToWorkIn(Project *project, const QString &user)
{
    auto *timeline = new Timeline;
    timeline->setId(Timeline::createId());
    timeline->setOwner(Id(user));
    if (!user.isEmpty()) {
        ZKLOG_WARNING(0) << "New timeline for user:" << user << " id:" << timeline->id().text();
        // Whether the user may see the others' timelines is the service's
        // to say, and the timeline that said it is lost: in an offline copy
        // the user sees only their own until the project is opened online
        // again, where the service's flags decide.
        timeline->setBlind(project->onlineId() != -1);
        // The labels of the project as empty rows and the default custom
        // presets, as opening it online gives them to the user: the first
        // timeline listed that has a label gives its name, colour, key and
        // place.
        for (const Id &timelineId : project->timelineIds()) {
            const Timeline *other = project->timelines()->timeline(timelineId);
            if (!other)
                continue;
            for (const Label *source : other->labels()) {
                if (timeline->label(source->id()))
                    continue;
                if (Label *added = timeline->addLabel(source->id())) {
                    added->copyFrom(source);
                    added->deleteAllSegments();
                }
            }
        }
        timeline->createDefaultSegmentGroups();
    }
    project->timelines()->addTimeline(timeline, true);
    project->setTimelineIds(project->timelineIds() + QList<Id>{timeline->id()});
}

// A failure's text with a line that gives the system's words for it.
QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + ZKLocalFileStorage::tr("Reason: %1").arg(reason);
}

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
    return kTimelineEntryPrefix + timelineId + kTimelineEntrySuffix;
}

QString ZKLocalFileStorage::timelineIdOfEntry(const QString &entryName)
{
    if (!entryName.startsWith(kTimelineEntryPrefix) || !entryName.endsWith(kTimelineEntrySuffix) ||
        entryName.size() < kTimelineEntryPrefix.size() + kTimelineEntrySuffix.size())
        return QString();
    const QString id = entryName.mid(kTimelineEntryPrefix.size(),
                                     entryName.size() - kTimelineEntryPrefix.size() - kTimelineEntrySuffix.size());
    return isPlainName(id) ? id : QString();
}

bool ZKLocalFileStorage::save(Project *project, bool onlyActiveUser)
{
    // A failed save says why in the last error, for the caller to show.
    clearLastError();
    if (!project || m_path.isEmpty() || onlyActiveUser)
        return false;

    // The project is written as it stands, only its video path as the file
    // holds it: relative to the file's folder unless the video came embedded.
    QString videoPath = project->videoPath();
    if (!videoPath.isEmpty() && project->useRelativePath() && project->embeddedVideoPath().isEmpty())
        videoPath = QDir(QFileInfo(m_path).absolutePath()).relativeFilePath(videoPath);

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    ZKPackageFile package;
    // What the file held and this program did not read goes back as it came;
    // an entry of the project's own replaces one of the same name.
    for (auto it = project->unreadEntries().cbegin(); it != project->unreadEntries().cend(); ++it)
        package.insert(it.key(), it.value());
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
    for (const Id &timelineId : project->timelineIds()) {
        if (!isPlainName(timelineId.text())) {
            setLastError(tr("A timeline id cannot be used as a name in the project file:\n  %1").arg(timelineId.text()),
                         1);
            ZKLOG_WARNING(0) << "Timeline id not usable as an entry name:" << timelineId.text();
            return false;
        }
    }
    QList<std::pair<QString, QFuture<QByteArray>>> wrapping;
    for (const Id &timelineId : project->timelineIds()) {
        const Timeline *timeline = project->timelines()->timeline(timelineId);
        if (!timeline) {
            // A timeline the file held but this program could not read goes
            // back exactly as it came.
            const auto unread = project->unreadTimelineDocuments().constFind(timelineId.text());
            if (unread != project->unreadTimelineDocuments().cend())
                package.insert(timelineEntryName(timelineId.text()), unread.value());
            continue;
        }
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
            if (!readFile(videoPath, bytes)) {
                setLastError(tr("The embedded video cannot be read:\n  %1").arg(QDir::toNativeSeparators(videoPath)),
                             1);
                return false;
            }
            package.insert(embeddedVideoPrefix() + video.fileName(), bytes);
        } else if (!videoPath.trimmed().isEmpty()) {
            setLastError(tr("The embedded video is missing:\n  %1").arg(QDir::toNativeSeparators(videoPath)), 1);
            return false;
        }
    }
    // The old file is replaced only once the new one is wholly on the disk: a
    // full disk or a missing permission leaves it as it was.
    QString reason;
    if (!package.save(m_path, ZKPackageFile::OwnFormat, 0, &reason)) {
        setLastError(
            withReason(tr("The project file could not be written:\n  %1").arg(QDir::toNativeSeparators(m_path)), reason),
            1);
        ZKLOG_WARNING(0) << "Failed to save project file:" << m_path << "-" << reason;
        return false;
    }
    return true;
}

bool ZKLocalFileStorage::load(Project *project, bool refresh)
{
    clearLastError();
    m_loadWarnings.clear();
    m_loadFailure.clear();
    const QString readError = tr("Failed to load project from:\n  ") + m_path;
    if (!project || m_path.isEmpty() || refresh) {
        m_loadFailure = m_path.isEmpty() ? tr("No project file was named.")
                                         : tr("A project file cannot be refreshed.");
        setLastError(readError, 1);
        return false;
    }
    project->clear();

    ZKPackageFile package;
    if (!package.load(m_path)) {
        m_loadFailure = package.loadError();
        setLastError(readError, 1);
        return false;
    }

    bool loaded = false;
    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    const QByteArray document = package.value(projectEntryName());
    if (document.isEmpty()) {
        m_loadFailure = tr("The entry \"%1\" is missing or empty.").arg(projectEntryName());
    } else if (!serializer.parseProject(document, project)) {
        m_loadFailure = tr("The entry \"%1\" cannot be read: it is damaged or not a project document.")
                            .arg(projectEntryName());
    } else {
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
            documents << (isPlainName(timelineId.text()) ? package.value(timelineEntryName(timelineId.text()))
                                                         : QByteArray());
        QList<QFuture<ParsedDocument>> reading(documents.size());
        const qsizetype ahead = qMax(1, QThread::idealThreadCount());
        const auto readAhead = [&](qsizetype index) {
            if (index >= documents.size() || documents.at(index).size() < parallelReadBytes)
                return;
            const qsizetype limit = readAheadLimit(documents.at(index));
            if (limit >= 0)
                reading[index] = QtConcurrent::run(readTimelineDocument, documents.at(index), limit);
        };
        for (qsizetype i = 0; i < ahead; ++i)
            readAhead(i);

        // The list follows the timelines as they were read: an entry whose
        // document names its timeline with other letter case (or another id)
        // is listed under the document's id, so the next save writes it
        // again. A document that cannot be read, or that names a timeline
        // another entry already gave, is kept as it is stored and written
        // back on save. A listed timeline the file does not hold stays
        // listed. The user is told of each once, here.
        QList<Id> listedIds;
        QStringList unreadIds;
        QStringList missingIds;
        QStringList renewedIds;
        QSet<QString> seenEntries;
        const auto takenElsewhere = [&](const Id &id, const Id &entryId) {
            if (id.text() == entryId.text())
                return false;
            for (const Id &other : timelineIds)
                if (other.text() != entryId.text() && other == id)
                    return true;
            for (const Timeline *loaded : project->timelines()->timelines())
                if (loaded->id() == id)
                    return true;
            return false;
        };
        for (qsizetype i = 0; i < timelineIds.size(); ++i) {
            readAhead(i + ahead);
            const Id &timelineId = timelineIds.at(i);
            // Only entries of the timelines folder itself are read.
            if (!isPlainName(timelineId.text())) {
                ZKLOG_WARNING(0) << "Timeline id not usable as an entry name, skipped:" << timelineId.text();
                continue;
            }
            if (seenEntries.contains(timelineId.text())) {
                ZKLOG_WARNING(0) << "Timeline listed twice in project file:" << timelineId.text();
                if (reading.at(i).isValid())
                    reading[i].waitForFinished();
                continue;
            }
            seenEntries.insert(timelineId.text());
            if (documents.at(i).isEmpty()) {
                ZKLOG_WARNING(0) << "Timeline missing from project file:" << timelineId.text();
                listedIds << timelineId;
                missingIds << timelineId.text();
                continue;
            }
            ParsedDocument parsed;
            if (reading.at(i).isValid())
                parsed = reading[i].takeResult();
            // Read here when not read ahead, and again when reading ahead
            // failed: the document may only have stated too small a size.
            if (!parsed.readable)
                parsed = readTimelineDocument(documents.at(i), kMaxInflatedBytes);
            auto *timeline = new Timeline;
            int renewed = 0;
            if (parsed.readable)
                renewed = serializer.applyTimelineDocument(parsed.root, timeline);
            if (timeline->id().isEmpty() || !isPlainName(timeline->id().text())
                || takenElsewhere(timeline->id(), timelineId)) {
                ZKLOG_WARNING(0) << "Unreadable timeline in project file:" << timelineId.text();
                delete timeline;
                project->setUnreadTimelineDocument(timelineId.text(), documents.at(i));
                listedIds << timelineId;
                unreadIds << timelineId.text();
                continue;
            }
            if (timeline->id().text() != timelineId.text())
                ZKLOG_WARNING(0) << "Timeline entry:" << timelineId.text() << " holds timeline:" << timeline->id().text();
            if (renewed > 0) {
                ZKLOG_WARNING(0) << "Timeline:" << timeline->id().text() << " items read with new ids:" << renewed;
                renewedIds << timeline->id().text();
            }
            listedIds << timeline->id();
            project->timelines()->addTimeline(timeline, true);
        }
        project->setTimelineIds(listedIds);

        // Entries this program does not read: timelines the project does not
        // list (its list may be damaged, or written by another program) and
        // parts it does not know. They are not shown, and kept as they are
        // for the next save. The embedded video is the loader's own below.
        QStringList unlistedIds;
        QStringList otherEntries;
        QSet<QString> readEntries{projectEntryName()};
        for (const Id &timelineId : timelineIds)
            readEntries.insert(timelineEntryName(timelineId.text()));
        for (const QString &name : package.keys()) {
            if (readEntries.contains(name) || name.startsWith(embeddedVideoPrefix()) ||
                name == legacyVideoEntryName())
                continue;
            const QString timelineId = timelineIdOfEntry(name);
            if (!timelineId.isEmpty()) {
                unlistedIds << timelineId;
            } else if (isPlainEntryPath(name)) {
                otherEntries << name;
            } else {
                ZKLOG_WARNING(0) << "Entry name not usable, not kept:" << name;
                continue;
            }
            project->setUnreadEntry(name, package.value(name));
        }
        if (!unlistedIds.isEmpty())
            ZKLOG_WARNING(0) << "Timelines not listed in project file:" << unlistedIds.join(QStringLiteral(", "));
        if (!otherEntries.isEmpty())
            ZKLOG_WARNING(0) << "Unknown entries in project file:" << otherEntries.join(QStringLiteral(", "));

        // A timeline to work in. With no timeline read (none listed, or none
        // of those listed could be), the project gets a new one. So does the
        // user the project is edited as (an offline copy's) when timelines
        // were lost (listed but missing or unreadable, or not listed: one of
        // them may have been the user's) and none of those read is the
        // user's. The ids the project lists stay listed.
        const QString user = project->offlineUser();
        const bool timelinesLost = !missingIds.isEmpty() || !unreadIds.isEmpty() || !unlistedIds.isEmpty();
        if (project->timelines()->timelineCount() == 0
            || (!user.isEmpty() && timelinesLost && project->timelines()->timelineCount({user}) == 0))
            addTimelineToWorkIn(project, user);

        if (!missingIds.isEmpty())
            m_loadWarnings << tr("These timelines are listed in the project but missing from the project file:\n  %1")
                                  .arg(warningNameList(missingIds));
        if (!unreadIds.isEmpty())
            m_loadWarnings << tr("These timelines could not be read and are not shown:\n  %1\n"
                                 "They are kept unchanged in the project file.")
                                  .arg(warningNameList(unreadIds));
        if (!unlistedIds.isEmpty())
            m_loadWarnings << tr("These timelines are in the project file but not listed in the project, "
                                 "and are not shown:\n  %1\nThey are kept unchanged in the project file.")
                                  .arg(warningNameList(unlistedIds));
        if (!renewedIds.isEmpty())
            m_loadWarnings << tr("In these timelines, labels, segments, utterances or segment groups without a "
                                 "usable id were given new ids:\n  %1")
                                  .arg(warningNameList(renewedIds));
        if (!otherEntries.isEmpty())
            m_loadWarnings << tr("These parts of the project file could not be read:\n  %1\n"
                                 "They are kept unchanged in the project file.")
                                  .arg(warningNameList(otherEntries));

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
                // The project is still opened, only without its video: the
                // path it holds named the copy extracted last time.
                ZKLOG_WARNING(0) << "Rejected embedded video name:" << entryName;
                if (!target.isEmpty())
                    removeTempFile(target);
                project->setVideoPath(QString());
                project->setEmbeddedVideoPath(QString());
                m_loadWarnings << tr("The embedded video could not be restored.\n"
                                     "The project was opened without its video.");
            } else if (QString reason; !writeFile(target, package.value(entryName), &reason)) {
                ZKLOG_WARNING(0) << "Failed to extract embedded video:" << target << "-" << reason;
                removeTempFile(target);
                m_loadFailure =
                    withReason(tr("The embedded video \"%1\" could not be written to the temporary folder:\n  %2")
                                   .arg(fileName, QDir::toNativeSeparators(target)),
                               reason);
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
