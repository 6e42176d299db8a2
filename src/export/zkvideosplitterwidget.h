#pragma once

#include "zkvideosplitter.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class ZKVideoSplitterWidget;
}
namespace ZKProject {
class Project;
}
class QCloseEvent;
class ZKSession;

// "Movie Builder - Export": exports the movie builder's clips of the project's
// media to one WebM file. Works on a temporary copy of the media (the local
// file, or the cached online video completed by a download), shows the
// progress, lets the user stop, and reports "Done" or the error. Not modal;
// deletes itself when closed. The temporary copy is removed when the export
// ends and when the dialog goes.
class ZKVideoSplitterWidget : public QDialog
{
    Q_OBJECT

public:
    // Completes the local file of an online video (its ".seg" index tells the
    // byte ranges already held); true when the file is complete.
    using MediaDownloader = std::function<bool(int videoId, const QString &filePath, ZKSession *session)>;

    explicit ZKVideoSplitterWidget(QWidget *parent = nullptr);
    ~ZKVideoSplitterWidget() override;

    // Shows the dialog and runs the export; closes the dialog when the media
    // cannot be prepared.
    void startConversion(ZKProject::Project *project, const QString &cacheDir, ZKSession *session,
                         const QList<ZKVideoSplitter::Segment> &clips, const QString &outputPath,
                         const QString &presetName);

    bool isRunning() const;

    // The open dialogs, oldest first.
    static QList<ZKVideoSplitterWidget *> instances();

    // The download of online videos that are not cached: the online
    // client's download dialog unless replaced; with an empty one such a
    // download fails and the dialog closes.
    static void setMediaDownloader(const MediaDownloader &downloader);

    ZKVideoSplitter &splitter() { return m_splitter; }
    // The temporary copy of the media of the running export; empty when none.
    QString mediaCopyPath() const { return m_mediaCopyPath; }

public slots:
    // Stops the export; unless quiet, only when the user confirms. True when stopped.
    bool stopConversion(bool quiet);
    bool stopConversion();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onTimer();
    void onSplitterFinished();

private:
    QString prepareMedia(ZKProject::Project *project, const QString &cacheDir, ZKSession *session);
    void removeMediaCopy();

    ZKVideoSplitter m_splitter;
    QTimer m_progressTimer;
    double m_lastProgressPercent = 0;
    bool m_stoppedByUser = false;
    std::unique_ptr<Ui::ZKVideoSplitterWidget> m_ui;
    QString m_mediaCopyPath;
};
