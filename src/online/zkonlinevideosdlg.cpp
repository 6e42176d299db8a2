/*
 * Shows every uploaded video of the session with its size, its upload or processing state and the
 * projects that use it, and lets the user open or remove one. refresh fetches both the video list
 * and the project list, then counts for each video the projects whose video id matches it. After
 * showDialog returns true, the caller reads selectedVideoId.
 */
#include "zkonlinevideosdlg.h"

#include "ui_zkonlinevideosdlg.h"
#include "zkawsstorage.h"
#include "zkmessagebox.h"
#include "zkutils.h"

#include <QFileInfo>
#include <QTreeWidgetItem>

namespace {

QString stateText(const ZKAwsStorage::VideoInfo &video)
{
    // A video counts as fully uploaded only when the uploaded and original sizes are equal.
    if (video.uploadedSize == video.originalSize) {
        switch (video.conversionState) {
        case 0:
            return ZKOnlineVideosDlg::tr("Processing queued(raw video)");
        case 1:
            return ZKOnlineVideosDlg::tr("Processing...");
        case 2:
            return ZKOnlineVideosDlg::tr("Ready");
        // An unknown conversion state leaves the cell empty.
        default:
            return QString();
        }
    }
    // The percentage is truncated: 734 of 1000 bytes shows 73%. An original size of 0 shows 0%
    // instead of dividing by zero.
    const qint64 percent = video.originalSize == 0 ? 0 : video.uploadedSize * 100 / video.originalSize;
    return ZKOnlineVideosDlg::tr("Partialy uploaded") + QStringLiteral(" (%1%)").arg(percent);
}

} // namespace

ZKOnlineVideosDlg::ZKOnlineVideosDlg(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::ZKOnlineVideosDlg>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Browse online videos"));
    setWindowModality(Qt::ApplicationModal);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btn_open, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btn_remove, &QPushButton::clicked, this, &ZKOnlineVideosDlg::onRemoveClicked);
}

ZKOnlineVideosDlg::~ZKOnlineVideosDlg() = default;

bool ZKOnlineVideosDlg::showDialog(ZKSession *session)
{
    // show comes before refresh so the dialog is on screen while the wait widget runs.
    show();
    m_session = session;
    refresh();
    return exec() == QDialog::Accepted;
}

int ZKOnlineVideosDlg::selectedVideoId() const
{
    const QList<QTreeWidgetItem *> selected = m_ui->treeWidget->selectedItems();
    if (selected.isEmpty())
        return -1;
    bool ok = false;
    // Gives -1 both with no selection and for data that does not convert to int.
    const int id = selected.first()->data(IdColumn, Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

void ZKOnlineVideosDlg::refresh()
{
    m_wait.start(tr("Fetching videos"), this, true);
    ZKAwsStorage storage(m_session);
    QList<ZKAwsStorage::VideoInfo> videos;
    QList<ZKAwsStorage::ProjectInfo> projects;
    // Neither list call's error is checked; the tree is built from whatever the two lists hold.
    storage.videoList({}, videos);
    storage.prjList({}, projects);

    QTreeWidget *tree = m_ui->treeWidget;
    tree->clear();
    tree->setColumnCount(7);
    tree->setHeaderLabels({tr("Filename"), tr("Duration"), tr("Orig.size"), tr("State"), tr("Projects"), tr("ID"),
                           tr("MD5")});

    for (const ZKAwsStorage::VideoInfo &video : std::as_const(videos)) {
        auto *item = new QTreeWidgetItem;
        item->setText(FilenameColumn, QFileInfo(video.localPath).fileName());
        item->setToolTip(FilenameColumn, video.localPath);
        // A negative duration shows "(not set)".
        item->setText(DurationColumn, video.durationS >= 0 ? formatTime(video.durationS, true) : tr("(not set)"));
        item->setText(SizeColumn, formatSize(video.originalSize));
        item->setText(StateColumn, stateText(video));

        QStringList titles;
        // Every video scans every project. The tooltip lists the matching titles one per line,
        // each after a dash.
        for (const ZKAwsStorage::ProjectInfo &project : std::as_const(projects)) {
            if (project.videoId == video.id)
                titles << project.title;
        }
        item->setText(ProjectsColumn, QString::number(titles.size()));
        item->setTextAlignment(ProjectsColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (!titles.isEmpty())
            item->setToolTip(ProjectsColumn,
                             tr("Projects") + QStringLiteral(":\n - ") + titles.join(QStringLiteral("\n - ")));

        item->setText(IdColumn, QString::number(video.id));
        // The id is also stored as data, which selectedVideoId reads.
        item->setData(IdColumn, Qt::UserRole, video.id);
        item->setText(Md5Column, video.md5);
        tree->addTopLevelItem(item);
    }

    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    m_wait.stop();
}

void ZKOnlineVideosDlg::onRemoveClicked()
{
    const int id = selectedVideoId();
    if (id == -1)
        return;
    if (askQuestion(tr("Are you sure that you want to delete selected video?"), tr("Confirm"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    m_wait.start(tr("Removing video"), this, true);
    ZKAwsStorage storage(m_session);
    // Removal is not held back when projects still use the video. Any refusal from the service
    // shows as an error, and the list is not refreshed.
    const ZK::Error error = storage.videoRemove(id);
    m_wait.stop();
    if (error.code != 0)
        showError(tr("Failed to remove video"), error, QString(), 2);
    else
        refresh();
}
