#pragma once

#include "zkstreaminfo.h"

#include <QDialog>
#include <QList>

namespace Ui {
class ZKAudioStreamsForSyncPickerDlg;
}

// "Pick streams to synchronize": the choice, among the audio streams of one
// media file, of the primary stream (the base) and of the secondary stream
// that will be synchronised onto it. The choices are audio stream numbers,
// the position among the file's audio streams counted from 0, not the
// stream's index in the file.
class ZKAudioStreamsForSyncPickerDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ZKAudioStreamsForSyncPickerDlg(QWidget *parent = nullptr);
    ~ZKAudioStreamsForSyncPickerDlg() override;

    // Streams of every kind, in file order; only audio streams are offered.
    void setStreams(const QList<ZKStreamInfo> &streams);
    // -1 when the box has no current entry.
    int primaryStream() const;
    int secondaryStream() const;

public slots:
    // OK only for two different streams.
    void updateButtons();

private:
    QList<ZKStreamInfo> m_streams;
    Ui::ZKAudioStreamsForSyncPickerDlg *m_ui = nullptr;
};
