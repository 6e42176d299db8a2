/*
 * Previews an export-bin entry dropped onto the widget. A drop reads the entry index from the
 * item-model drag data, copies the entry and opens it after a delay. loadEntry loads the project
 * from cloud storage or a local file, chooses a local or online video source, collects the entry's
 * segment clips and starts the player on them. Audio outputs are rebuilt, one per opened audio
 * stream, each time the player ends its initialisation. m_loading and m_scheduledEntry hold back
 * drops that arrive during the nested event loops of a load.
 */
#include "zkebvideopreview.h"
#include "ui_zkebvideopreview.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

#include "zkaudioout.h"
#include "zkawsstorage.h"
#include "zkexportbin.h"
#include "zkexportbintreewidget.h"
#include "zkimagetint.h"
#include "zklocalfilestorage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkonlinevideoid.h"
#include "zkplayercontrol.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksession.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutils.h"
#include "zkvideoplayer.h"

using namespace ZKProject;

namespace {

// The MIME type under which Qt's item views put dragged model items.
const char *const kItemModelFormat = "application/x-qabstractitemmodeldatalist";

// The user-role value of the first dragged row's first cell; -1 when missing.
int draggedEntryIndex(const QMimeData *data)
{
    if (!data || !data->hasFormat(QLatin1String(kItemModelFormat)))
        return -1;
    QByteArray bytes = data->data(QLatin1String(kItemModelFormat));
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        int row = -1;
        int column = -1;
        QMap<int, QVariant> roles;
        // Each record is a row, a column and a role map; records of other columns are skipped, so
        // the first record of column 0 decides, e.g. cells dragged as (0,1),(0,0) take the index
        // from (0,0).
        stream >> row >> column >> roles;
        // A short or malformed stream gives -1.
        if (stream.status() != QDataStream::Ok)
            return -1;
        if (column != 0)
            continue;
        bool ok = false;
        const int index = roles.value(Qt::UserRole).toInt(&ok);
        return ok ? index : -1;
    }
    return -1;
}

// A clip from the smaller to the larger time of the segment.
ZKVideoSplitterSegment clipOf(const Segment *segment)
{
    return ZKVideoSplitterSegment(segment->minTime(), segment->maxTime(), QString());
}

} // namespace

ZKEBVideoPreview::ZKEBVideoPreview(QWidget *parent)
    : QWidget(parent), m_player(std::make_unique<ZKVideoPlayer>()), m_ui(std::make_unique<Ui::ZKEBVideoPreview>())
{
    m_ui->setupUi(this);
    m_ui->progressBar->hide();
    m_ui->stackedWidget->setCurrentWidget(m_ui->pg_start);

    m_ui->mw_player->setPlayer(m_player.get());
    m_player->setCacheDir(dataDir() + QStringLiteral("/zkcache"));

    // Audio outputs depend on the streams the player opened, so they are made when its
    // initialisation ends.
    connect(m_player.get(), &ZKVideoDecoderBase::initFinished, this, &ZKEBVideoPreview::onPlayerInitFinished);
    connect(m_ui->mw_player, &ZKPlayerControl::closeButtonClicked, this, &ZKEBVideoPreview::closeVideo);
    setAcceptDrops(true);

    m_ui->mw_player->setCanvasCloseButtonPixmap(
        tintedPixmap(QStringLiteral(":/material_icons/ic_cancel_black_48dp.png"), Qt::white, QSize(-1, -1)));
}

ZKEBVideoPreview::~ZKEBVideoPreview()
{
    // With the UI reset first, code that checks m_ui, such as closeVideo, no longer touches the
    // widgets.
    m_ui.reset();
    // The outputs are deleted before the player they were given through setPlayer.
    deleteAudioOutputs();
    if (m_player) {
        m_player->stop();
        m_player->wait(kStopWaitMs);
        m_player.reset();
    }
    m_project.reset();
}

void ZKEBVideoPreview::deleteAudioOutputs()
{
    qDeleteAll(m_audioOutputs);
    m_audioOutputs.clear();
}

void ZKEBVideoPreview::onPlayerInitFinished(int code)
{
    // Old outputs are dropped on every initialisation, whether it succeeds or fails, so none stays
    // bound to the streams of an earlier source.
    deleteAudioOutputs();
    if (code != 0)
        return;
    const int streams = m_player->openedAudioStreamCount();
    for (int i = 0; i < streams; ++i) {
        auto *output = new ZKAudioOut;
        output->setPlayer(m_player.get());
        output->setStreamIndex(i);
        output->reopen();
        m_audioOutputs << output;
    }
}

void ZKEBVideoPreview::stopPlayer()
{
    m_player->stop();
    m_player->wait(kStopWaitMs);
}

void ZKEBVideoPreview::closeVideo()
{
    m_player->stop();
    if (m_player->isRunning()) {
        m_player->wait(kStopWaitMs);
        m_player->setSource(ZKVideoSource());
    }
    if (!m_ui)
        return;
    m_ui->stackedWidget->setCurrentWidget(m_ui->pg_start);
    m_ui->label_2->setText(tr("Drag and drop\nvideo here"));
    m_ui->progressBar->hide();
}

void ZKEBVideoPreview::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A closed preview deletes itself once control returns to the event loop.
    deleteLater();
}

// Every drag is accepted here; what it carries is checked only at the drop.
void ZKEBVideoPreview::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }

void ZKEBVideoPreview::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    // The entry is opened later by a timer, so the drop handler returns before the load and its
    // nested event loops run.
    scheduleDroppedEntry(event->mimeData(), event->source());
    event->accept();
}

bool ZKEBVideoPreview::scheduleDroppedEntry(const QMimeData *data, QObject *source)
{
    const int index = draggedEntryIndex(data);
    // Only drops from an export-bin tree are taken; that tree's bin turns the index into an entry.
    auto *tree = qobject_cast<ZKExportBinTreeWidget *>(source);
    if (!tree || !tree->bin())
        return false;
    const ZKExportBinEntry *entry = tree->bin()->entryAt(index);
    if (!entry)
        return false;
    // The entry is copied now, so later changes to the bin do not affect the scheduled load.
    m_scheduledEntry = *entry;
    // A newer drop before the timer fires overwrites m_scheduledEntry; the first timer then opens
    // the newest entry, and the later ones find it empty.
    QTimer::singleShot(kOpenDelayMs, this, &ZKEBVideoPreview::openScheduledEntry);
    return true;
}

void ZKEBVideoPreview::openScheduledEntry()
{
    // An empty project title marks that no entry is waiting.
    if (m_scheduledEntry.prjTitle.isEmpty())
        return;
    if (m_loading) {
        // Loading waits in nested event loops; a drop meanwhile is loaded
        // once the running load has ended, never inside it.
        QTimer::singleShot(kOpenDelayMs, this, &ZKEBVideoPreview::openScheduledEntry);
        return;
    }
    // Copied and cleared before the load, so a drop during the load schedules its own entry and
    // this one is not opened twice.
    const ZKExportBinEntry entry = m_scheduledEntry;
    m_scheduledEntry.prjTitle.clear();
    m_loading = true;
    const ZK::Error error = loadEntry(entry);
    m_loading = false;
    // Not being logged in is shown as a plain message; any other non-zero code is shown as an
    // error.
    if (error.code == kNotLoggedInCode)
        showMessage(tr("Failed to load video.\nPlease login first and try again"), QString(), 1);
    else if (error.code != 0)
        showError(tr("Failed to load video"), error, QString(), 2);
}

void ZKEBVideoPreview::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }

void ZKEBVideoPreview::enterEvent(QEnterEvent *event) { QWidget::enterEvent(event); }

void ZKEBVideoPreview::leaveEvent(QEvent *event) { QWidget::leaveEvent(event); }

QString ZKEBVideoPreview::titleFor(const ZKExportBinEntry &entry)
{
    // Only the first line of the description is used, and the word Segments: becomes two spaces,
    // so a description Segments: 3 shows as the project title followed by [, spaces, 3 and ].
    const QString firstLine = entry.objDesc.section(QLatin1Char('\n'), 0, 0);
    QString title = QStringLiteral(" ") + entry.prjTitle + QStringLiteral(" [ ") + firstLine + QStringLiteral(" ]");
    title.replace(QStringLiteral("Segments:"), QStringLiteral("  "));
    return title;
}

void ZKEBVideoPreview::waitForLogin()
{
    QEventLoop loop;
    // The loop is quit every 50 ms, so the session state and the 120 s limit are checked again
    // each round.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(50);
    QElapsedTimer waited;
    waited.start();
    // The dialog has started a login run; it ends with the session idle again.
    while (m_session && m_session->state() != ZKSession::Idle && waited.elapsed() < 120000)
        loop.exec();
}

ZK::Error ZKEBVideoPreview::openOnlineVideo()
{
    const ZK::Error failed(tr("Failed to load video..."), 1);
    if (!m_session->isLoggedIn()) {
        // When showLoginDialog returns false there is no wait, and the login check below decides.
        if (m_session->showLoginDialog(this, QString()))
            waitForLogin();
        if (!m_session || !m_session->isLoggedIn())
            return failed;
    }
    ZKOnlineVideoId link;
    link.videoId = m_project->videoId();
    link.session = m_session;
    // The original source is tried first, and the converted source only when its link cannot be
    // fetched.
    if (!link.fetchLink(ZKOnlineVideoId::kOriginalSource, ZKOnlineVideoId::kLinkLifetimeS, m_session->sessionId())
        && !link.fetchLink(ZKOnlineVideoId::kConvertedSource, ZKOnlineVideoId::kLinkLifetimeS,
                           m_session->sessionId()))
        return failed;
    m_player->setSource(ZKVideoSource(QUrl(link.url), m_project->videoId()));
    return ZK::Error();
}

ZK::Error ZKEBVideoPreview::loadEntry(const ZKExportBinEntry &entry)
{
    if (!m_player || !m_session)
        return ZK::Error(QStringLiteral("Player or session is null"), 1);

    // The window shows and the player is emptied before loading, so the previous video stops while
    // the project is fetched.
    show();
    raise();
    m_ui->stackedWidget->setCurrentWidget(m_ui->pg_start);
    m_intervals.clear();

    stopPlayer();
    m_ui->mw_player->setPreviewSegments({});
    m_player->setSource(ZKVideoSource());

    m_project = std::make_unique<Project>();
    m_project->state()->setActiveUser(m_session->username());

    // A 0 to 0 range makes the bar a busy indicator; repaint and processEvents draw it before the
    // blocking load starts.
    m_ui->progressBar->setRange(0, 0);
    m_ui->progressBar->show();
    m_ui->label_2->setText(tr("Opening video..."));
    m_ui->label_2->repaint();
    QCoreApplication::processEvents();

    ZK::Error error;
    // Cloud storage is used for an entry with an online project id and no local file; otherwise a
    // given local file is used. With neither, nothing is loaded and error stays empty.
    if (entry.prjOid != -1 && entry.prjFile.isEmpty()) {
        if (m_session->isLoggedIn()) {
            ZKAwsStorage storage(m_session, entry.prjOid, entry.prjUuid);
            if (!storage.loadProject(m_project.get()))
                error = storage.lastError();
        } else {
            // This code lets openScheduledEntry ask the user to log in instead of showing an
            // error.
            error = ZK::Error(QString(), kNotLoggedInCode);
        }
    } else if (!entry.prjFile.isEmpty()) {
        ZKLocalFileStorage storage(entry.prjFile);
        if (storage.loadProject(m_project.get())) {
            // A purely local project gets no active user; an online-backed one without an offline
            // user takes the session's user as it.
            if (m_project->onlineId() == -1)
                m_project->state()->setActiveUser(QString());
            else if (m_project->offlineUser().isEmpty())
                m_project->setOfflineUser(m_project->state()->activeUser());
        } else {
            error = storage.lastError();
        }
    }
    // A storage may report a failure without a code of its own.
    if (error.code == 0 && !error.message.isEmpty())
        error = ZK::Error(error.message, 1);
    if (error.code != 0) {
        closeVideo();
        return error;
    }

    // A local video file is preferred when it exists; otherwise the project's online video id is
    // used.
    bool play = false;
    const QString videoPath = m_project->videoPath();
    if (!videoPath.trimmed().isEmpty() && QFileInfo::exists(videoPath)) {
        m_player->setSource(ZKVideoSource(videoPath));
        play = true;
    } else if (m_project->videoId() != -1) {
        error = openOnlineVideo();
        play = error.code == 0;
    }

    // Clips are collected only for a valid project; a failure there turns play off and is
    // returned.
    if (m_project->isValid() && error.code == 0) {
        error = entryIntervals(entry, m_project.get(), m_intervals);
        play = error.code == 0;
    }

    if (play && m_ui) {
        m_ui->mw_player->setCanvasTitle(titleFor(entry));
        m_ui->mw_player->setPreviewSegments(m_intervals);
        show();
        raise();
        m_player->start(true);
        m_ui->stackedWidget->setCurrentWidget(m_ui->pg_player);
    } else {
        // A failed load returns the widget to the drop page.
        closeVideo();
    }
    return error;
}

ZK::Error ZKEBVideoPreview::entryIntervals(const ZKExportBinEntry &entry, Project *project,
                                           QList<ZKVideoSplitterSegment> &intervals)
{
    // Emptied first, so the caller gets no clips from an earlier call when an error is returned.
    intervals.clear();
    if (!project)
        return ZK::Error(QStringLiteral("Project is null"), 1);
    TimelineGroup *timelines = project->timelines();
    const Id objectId(entry.objUuid);
    switch (entry.objType) {
    // A label gives one clip per segment found for it; a label without segments is an error.
    case ZKExportBinEntry::LabelObject: {
        for (const Segment *segment : timelines->segmentsOfLabel(objectId, true, {}))
            intervals << clipOf(segment);
        if (intervals.isEmpty())
            return ZK::Error(tr("Failed to retrieve video segments"), 1);
        return ZK::Error();
    }
    // The group is searched through the timelines, and the first one holding it is used; ids of
    // segments no longer present are skipped, so the clip list may end up empty with no error.
    case ZKExportBinEntry::SegmentGroupObject: {
        const SegmentGroup *group = nullptr;
        for (const Id &timelineId : timelines->timelineIdsOfUsers({})) {
            const Timeline *timeline = timelines->timeline(timelineId);
            group = timeline ? timeline->segmentGroup(objectId) : nullptr;
            if (group)
                break;
        }
        if (!group)
            return ZK::Error(QStringLiteral("Failed to find segment group ") + entry.objUuid + QStringLiteral("  prj:")
                                 + entry.prjUuid,
                             1);
        for (const Id &segmentId : group->segmentIds())
            if (const Segment *segment = timelines->segment(segmentId))
                intervals << clipOf(segment);
        return ZK::Error();
    }
    case ZKExportBinEntry::SegmentObject: {
        const Segment *segment = timelines->segment(objectId);
        if (!segment)
            return ZK::Error(QStringLiteral("Failed to find segment ") + entry.objUuid + QStringLiteral("  prj:")
                                 + entry.prjUuid,
                             1);
        intervals << clipOf(segment);
        return ZK::Error();
    }
    // Any other object type is an error that names its number.
    default:
        return ZK::Error(QStringLiteral("Undefined object type:") + QString::number(entry.objType), 1);
    }
}
