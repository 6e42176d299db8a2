/*
 * Runs one blocking download of an online video into a cache file. download() shows the dialog and
 * gets a link, trying the original source first and then the converted one. It opens the reader on
 * that link and asks it, range by range, for the bytes it does not yet hold until none are missing
 * or Cancel is pressed. The Cancel slot sets the flag and ends the reader's current wait; that is
 * how the loop inside download() sees it.
 */
#include "zkvideodownloaderdlg.h"
#include "zkmessagebox.h"

#include "ui_zkvideodownloaderdlg.h"
#include "zklogstream.h"
#include "zkonlinevideoid.h"
#include "zksession.h"

ZKVideoDownloaderDlg::ZKVideoDownloaderDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKVideoDownloaderDlg>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr("Download progress"));
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &ZKVideoDownloaderDlg::onCancelClicked);
}

ZKVideoDownloaderDlg::~ZKVideoDownloaderDlg()
{
    m_ui.reset();
}

bool ZKVideoDownloaderDlg::download(int videoId, const QString &cachePath, ZKSession *session)
{
    // Reset first, so that a Cancel from an earlier call does not end this one at once.
    m_cancelled = false;
    // Without a parent it opens over the window in front, not the screen's centre.
    if (!parentWidget())
        placeCentredOn(this, frontWindow());
    show();

    ZKOnlineVideoId link;
    link.videoId = videoId;
    link.session = session;
    const QString sessionId = session ? session->sessionId() : QString();
    if (!link.fetchLink(ZKOnlineVideoId::kOriginalSource, ZKOnlineVideoId::kLinkLifetimeS, sessionId)
        && !link.fetchLink(ZKOnlineVideoId::kConvertedSource, ZKOnlineVideoId::kLinkLifetimeS, sessionId)) {
        ZKLOG(0) << "Video download - no link to the video" << videoId;
        return false;
    }

    ZKVideoSource source;
    source.url = QUrl(link.url);
    source.videoId = -1;
    if (!m_reader.open(source, cachePath)) {
        ZKLOG(0) << "Video download - the reader did not open:" << m_reader.lastError().message;
        return false;
    }
    // The segment bar reads the reader directly, so it shows the ranges as they arrive.
    m_ui->mw_segments->setFile(&m_reader);

    qint64 position = 0;
    // A failed read leaves position where it was, so the next turn asks for the same missing range
    // again.
    while (!m_cancelled) {
        const ZKByteRange missing = m_reader.nextMissingRange(position);
        if (!missing.isValid())
            break;
        // Waits until the range is held without reading it into memory.
        if (m_reader.read(missing.start, missing.end, nullptr))
            position = missing.end + 1;
    }
    // True only when the loop ended because no range was missing, not because Cancel was pressed.
    return !m_cancelled;
}

void ZKVideoDownloaderDlg::onCancelClicked()
{
    m_cancelled = true;
    m_reader.cancelWait();
}
