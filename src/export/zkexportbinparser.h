#pragma once

#include "zkerror.h"
#include "zkprojectid.h"
#include "zkvideosplitter.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class ZKExportBin;
class ZKSession;

namespace ZKProject {
class Project;
}

// Turns the entries of a Multi-Project Workshop into the clip list of the
// video splitter, in three steps run one after another:
//   openProjects      loads every project the entries name (file or service)
//   gatherVideoFiles  finds a local media file for each loaded project,
//                     downloading online videos into temporary copies
//   buildIntervals    one clip per segment of every entry, in entry order
// Each step returns at its first failure. The loaded projects and the
// temporary media copies are kept until the next openProjects, clear() or
// destruction, so a running export can still read them.
// Interface thread only; online loads and downloads wait in nested event loops.
class ZKExportBinParser : public QObject
{
    Q_OBJECT

public:
    // Node types of the project model that an entry may name.
    enum ObjectType { SegmentType = 10033, LabelType = 10055, SegmentGroupType = 10112 };

    explicit ZKExportBinParser(QObject *parent = nullptr);
    ~ZKExportBinParser() override;

    void setBin(ZKExportBin *bin) { m_bin = bin; }
    ZKExportBin *bin() const { return m_bin; }
    void setSession(ZKSession *session) { m_session = session; }
    ZKSession *session() const { return m_session; }
    // Shown as the pictures of clips whose media has none; empty: none.
    void setBackgroundImage(const QString &path) { m_backgroundImage = path; }
    QString backgroundImage() const { return m_backgroundImage; }
    void setOutputSize(const QSize &size) { m_outputSize = size; }
    QSize outputSize() const { return m_outputSize; }
    void setShowOverlay(bool show) { m_showOverlay = show; }
    bool showOverlay() const { return m_showOverlay; }
    void setOverlayDuration(double seconds) { m_overlayDuration = seconds; }
    double overlayDuration() const { return m_overlayDuration; }

    ZK::Error openProjects();
    ZK::Error gatherVideoFiles();
    ZK::Error buildIntervals();

    // Whether some entry is reached only through the online service.
    bool hasOnlineEntries() const;

    // Frees the loaded projects and deletes the temporary media copies; the
    // media file list and the clips stay.
    void clear();

    const QList<ZKVideoSplitter::Segment> &intervals() const { return m_intervals; }
    // The loaded projects, in the order of their ids.
    QList<ZKProject::Project *> projects() const;
    ZKProject::Project *project(const ZKProject::Id &id) const;
    // Media file of each loaded project, by project id.
    const QMap<ZKProject::Id, QString> &videoFiles() const { return m_videoFiles; }
    const QStringList &tempFiles() const { return m_tempFiles; }

private:
    ZKExportBin *m_bin = nullptr;
    ZKSession *m_session = nullptr;
    std::map<ZKProject::Id, std::unique_ptr<ZKProject::Project>> m_projects;
    QMap<ZKProject::Id, QString> m_videoFiles;
    QList<ZKVideoSplitter::Segment> m_intervals;
    QString m_backgroundImage;
    QSize m_outputSize{640, 480};
    QStringList m_tempFiles;
    bool m_showOverlay = false;
    double m_overlayDuration = 0;
};
