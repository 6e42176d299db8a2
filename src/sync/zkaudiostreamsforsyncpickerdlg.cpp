/*
 * Lets the user choose two different audio streams of one file. setStreams fills both combo boxes
 * with the same audio entries, and OK is enabled only while both boxes have a choice and the two
 * choices differ. primaryStream and secondaryStream return the chosen stream's position among the
 * audio streams, counting from 0, or -1 when a box is empty.
 */
#include "zkaudiostreamsforsyncpickerdlg.h"

#include "ui_zkaudiostreamsforsyncpickerdlg.h"
#include "zkmessagebox.h"
#include "zkutils.h"

#include <QPushButton>

namespace {

int streamNumber(const QComboBox *box)
{
    // -1 when the box has no current item, for example when the file has no audio streams.
    return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
}

} // namespace

ZKAudioStreamsForSyncPickerDlg::ZKAudioStreamsForSyncPickerDlg(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::ZKAudioStreamsForSyncPickerDlg)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Pick streams to synchronize", "Window title"));
    translateButtonBox(m_ui->buttonBox);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->cmb_primary, &QComboBox::currentIndexChanged, this, &ZKAudioStreamsForSyncPickerDlg::updateButtons);
    connect(m_ui->cmb_secondary, &QComboBox::currentIndexChanged, this,
            &ZKAudioStreamsForSyncPickerDlg::updateButtons);
    // The boxes are still empty here, so OK starts disabled.
    updateButtons();
}

ZKAudioStreamsForSyncPickerDlg::~ZKAudioStreamsForSyncPickerDlg()
{
    delete m_ui;
}

void ZKAudioStreamsForSyncPickerDlg::setStreams(const QList<ZKStreamInfo> &streams)
{
    m_streams = streams;
    m_ui->cmb_primary->clear();
    m_ui->cmb_secondary->clear();
    // Item data is a running count of audio streams, not the stream.index shown in the text. With
    // video 0 and audio 1 and 2, the items read Stream #1 and #2 but carry 0 and 1.
    int number = 0;
    for (const ZKStreamInfo &stream : std::as_const(m_streams)) {
        if (stream.type != ZKStreamInfo::Audio)
            continue;
        const QString text = tr("Stream #%1 - Duration: %2   Sample rate: %3   Channels: %4")
                                 .arg(stream.index)
                                 .arg(formatTime(stream.duration, true))
                                 .arg(stream.sampleRate)
                                 .arg(stream.channels);
        m_ui->cmb_primary->addItem(QIcon(), text, number);
        m_ui->cmb_secondary->addItem(QIcon(), text, number);
        ++number;
    }
    // After filling, both boxes show their first item, so OK stays disabled until one of them is
    // changed.
    updateButtons();
}

int ZKAudioStreamsForSyncPickerDlg::primaryStream() const
{
    return streamNumber(m_ui->cmb_primary);
}

int ZKAudioStreamsForSyncPickerDlg::secondaryStream() const
{
    return streamNumber(m_ui->cmb_secondary);
}

void ZKAudioStreamsForSyncPickerDlg::updateButtons()
{
    const int primary = primaryStream();
    const int secondary = secondaryStream();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(primary != -1 && secondary != -1 && primary != secondary);
}
