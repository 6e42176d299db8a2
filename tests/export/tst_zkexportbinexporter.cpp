/*
 * Tests ZKExportBinExporter, the window that encodes the entries of a ZKExportBin into one video
 * file. initTestCase writes a red video, a tone and two local projects, and fills m_bin with three
 * entries. Each test opens the exporter with showFor, which copies the bin and asks for the output
 * through a file dialog answered by ZKModalAnswer. The window starts application modal; Export
 * ends that phase with modalPhaseFinished, loads the projects (logging the session in when an
 * entry is online), encodes and reports in a message box, while closing emits closed. The checks
 * cover button swaps, the progress bar, the file's streams and frames via ffprobe, and leftover
 * temporary files.
 */
#include <QtTest>

#include "zkexportbin.h"
#include "zkexportbinexporter.h"
#include "zkexportbintreewidget.h"
#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmediaprobe.h"
#include "zkmodalanswer.h"
#include "zkjsonserializer.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktempfiles.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zknetinterface.h"
#include "pwfileinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

namespace {

// Returns null when no child has that name; callers dereference the result directly.
template <typename T> T *childOf(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A one-timeline project on the media whose label holds the segments.
struct ProjectFile
{
    // An empty path marks a project that could not be saved.
    QString path;
    QString id;
    QString labelId;
    QStringList segmentIds;
};

// Builds one label named "Coded" on the current user timeline with one segment per pair, keeping
// segmentIds in the order of the pairs. Any file left at the path by an earlier run is removed
// before saving. On a failed save it returns an empty ProjectFile, which initTestCase catches by
// checking the path.
ProjectFile writeProject(const QString &name, const QString &title, const QString &media,
                         const QList<QPair<double, double>> &segments)
{
    ProjectFile file;
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(title, false);
    project.resetWithEmptyTimeline();
    project.state()->setActiveUser(QString());
    project.setVideoPath(media, false);
    ZKProject::Label *label = project.timelines()->currentUserTimeline()->addLabel();
    label->setName(QStringLiteral("Coded"), false);
    for (const auto &times : segments) {
        ZKProject::Segment *segment = label->addSegment();
        segment->setStart(times.first, false);
        segment->setEnd(times.second, false);
        file.segmentIds << segment->id().text();
    }
    file.path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(file.path);
    ZKLocalFileStorage storage(file.path);
    if (!storage.save(&project, false))
        return ProjectFile();
    file.id = project.id().text();
    file.labelId = label->id().text();
    return file;
}

// prjOid is left unset and prjFile is filled, so the entry is opened from the local file. Duration
// and description are the same for every object.
ZKExportBinEntry entryOf(const ProjectFile &file, const QString &title, int type, const QString &objectId)
{
    ZKExportBinEntry entry;
    entry.prjFile = file.path;
    entry.prjUuid = file.id;
    entry.prjTitle = title;
    entry.objType = type;
    entry.objUuid = objectId;
    entry.objDesc = QStringLiteral("Coded");
    entry.duration = 3;
    return entry;
}

// Share of the pixels of the area that are plain red.
double redShare(const QImage &image, const QRect &area)
{
    // Loose thresholds so codec colour drift still counts as red. The count is divided by the
    // area's pixel count, e.g. 1500 red pixels in an 80x20 area give 1500/1600 = 0.9375.
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    return double(red) / (area.width() * area.height());
}

int colourDistance(const QColor &a, const QColor &b)
{
    // Sum of the absolute channel differences, 0 to 765; e.g. (200,10,10) against (190,20,15)
    // gives 10+10+5 = 25.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Share of the pixels of the area that show the still picture.
double stillShare(const QImage &image, const QImage &still, const QRect &area)
{
    // Compares the same coordinates in both images and counts a pixel as matching when the
    // distance is under 30, so the frame and the still must line up pixel for pixel.
    int same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), still.pixelColor(x, y)) < 30)
                ++same;
    return double(same) / (area.width() * area.height());
}

// Records the order of the exporter's two signals.
struct SignalOrder
{
    // Appends each name as its signal arrives. The connections have no context object, so they
    // stay in place as long as the exporter exists.
    explicit SignalOrder(ZKExportBinExporter *exporter)
    {
        QObject::connect(exporter, &ZKExportBinExporter::modalPhaseFinished,
                         [this] { names << QStringLiteral("modalPhaseFinished"); });
        QObject::connect(exporter, &ZKExportBinExporter::closed, [this] { names << QStringLiteral("closed"); });
    }
    QStringList names;
};

// An online project of Ann (password "a") on the stand-in: one label with a
// segment from 1 s to 2.5 s, over the video.
struct OnlineProject
{
    int id = -1;
    QString uuid;
    QString labelId;
};

// Serializes the timeline in compressed mode and stores it base64-encoded as Ann's userfile of a
// project whose "video" 0 is the one seeded video. The id and uuid are read back from what the
// ZKServiceStandIn assigned, with id -1 when none came back. labelId comes from the local
// timeline, whose data the service stores unchanged.
OnlineProject seedOnlineProject(ZKServiceStandIn &standIn, const QString &video)
{
    ZKProject::Timeline timeline;
    timeline.setId(ZKProject::createId());
    timeline.setOwner(ZKProject::Id(QStringLiteral("Ann")));
    ZKProject::Label *label = timeline.addLabel();
    label->setName(QStringLiteral("Online"), false);
    ZKProject::Segment *segment = label->addSegment();
    segment->setStart(1.0, false);
    segment->setEnd(2.5, false);
    QByteArray document;
    ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
    const QJsonObject seeded = standIn.seed(QJsonObject{
        {"users", QJsonArray{QJsonObject{{"name", "Ann"}, {"password", "a"}}}},
        {"videos", QJsonArray{QJsonObject{{"owner", "Ann"}, {"media", QJsonObject{{"file", video}}}}}},
        {"projects", QJsonArray{QJsonObject{
                         {"owner", "Ann"},
                         {"title", "Remote"},
                         {"video", 0},
                         {"userfiles", QJsonArray{QJsonObject{{"owner", "Ann"},
                                                              {"fileuuid", timeline.id().text()},
                                                              {"data", QString::fromLatin1(document.toBase64())}}}}}}}});
    const QJsonObject project = seeded.value("projects").toArray().at(0).toObject();
    OnlineProject result;
    result.id = project.value("id").toInt(-1);
    result.uuid = project.value("uuid").toString();
    result.labelId = label->id().text();
    return result;
}

bool noTemporaryFiles()
{
    // True only when the temporary directory holds no files at all, hidden ones included.
    return QDir(tempDir()).entryList(QDir::Files | QDir::Hidden).isEmpty();
}

// Notes, as each message box shows, which of the exporter's buttons are
// offered at that moment: "<box text>: <visible buttons>".
class ButtonsAtEachBox : public QObject
{
public:
    // Filters events for the whole application so message boxes opened anywhere are seen; the
    // destructor removes the filter again.
    explicit ButtonsAtEachBox(QWidget *exporter) : m_exporter(exporter) { qApp->installEventFilter(this); }
    ~ButtonsAtEachBox() override { qApp->removeEventFilter(this); }

    QStringList seen;

protected:
    // On a message box's Show event, records its text with the visible exporter buttons, checked
    // in the order Export, Cancel, Close, e.g. "Video exported: Export Close". It returns false so
    // the box still gets the event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            QStringList buttons;
            for (const char *name : {"btn_export", "btn_cancel", "btn_close"}) {
                auto *button = m_exporter->findChild<QPushButton *>(QString::fromLatin1(name));
                if (button && button->isVisible())
                    buttons << button->text();
            }
            seen << box->text() + QStringLiteral(": ") + buttons.join(QLatin1Char(' '));
        }
        return false;
    }

private:
    QWidget *m_exporter = nullptr;
};

} // namespace

class TestZKExportBinExporter : public QObject
{
    Q_OBJECT

private:
    QString m_video;
    QString m_audio;
    ProjectFile m_videoProject;
    ProjectFile m_audioProject;
    // Shared by all tests; a test that adds to it removes the entry again so later tests still see
    // three entries.
    ZKExportBin m_bin;
    // showFor gets this session, so a bin of local entries must export without any login.
    ZKSession m_session; // never logged in

    // Opens the exporter for m_bin; the save dialog is answered with the
    // output path, or cancelled when it is empty.
    void open(ZKExportBinExporter &exporter, const QString &output, QString *dialogTitle = nullptr)
    {
        ZKModalAnswer answer(output.isEmpty() ? ZKModalAnswer::cancelFileDialog()
                                              : ZKModalAnswer::chooseFile(output));
        exporter.showFor(&m_bin, &m_session);
        // Exactly one modal is answered and it is the file dialog, so showFor opens the output
        // dialog by itself.
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("QFileDialog"));
        if (dialogTitle)
            *dialogTitle = answer.windowTitle();
    }

    // isVisible also needs the window itself shown, which showFor does.
    static bool shown(QWidget *exporter, const char *name) { return childOf<QWidget>(exporter, name)->isVisible(); }

    // A bin whose export takes long: the video's label many times.
    void fillLongBin(ZKExportBin &bin)
    {
        // Forty copies of a label with two 3 s segments give far more material than a test needs,
        // so the encoding is still running when the test cancels or closes.
        for (int i = 0; i < 40; ++i)
            bin.addEntry(entryOf(m_videoProject, QStringLiteral("Video"), 10055, m_videoProject.labelId), -1);
    }

private slots:
    void initTestCase()
    {
        m_video = ZKTest::scratchDir() + QStringLiteral("/red.webm");
        m_audio = ZKTest::scratchDir() + QStringLiteral("/tone.wav");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeColorVideo(m_video, 8.0, QStringLiteral("red"), 320, 240, true, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeAudio(m_audio, 4.0, 44100, 1, &log), qPrintable(log));
        m_videoProject = writeProject(QStringLiteral("video.klpr"), QStringLiteral("Video"), m_video,
                                      {{1.0, 4.0}, {4.5, 7.5}});
        m_audioProject = writeProject(QStringLiteral("audio.klpr"), QStringLiteral("Sound"), m_audio, {{0.5, 3.5}});
        QVERIFY(!m_videoProject.path.isEmpty());
        QVERIFY(!m_audioProject.path.isEmpty());
        // Video, sound, video: three clips of 3 s each.
        m_bin.addEntry(entryOf(m_videoProject, QStringLiteral("Video"), 10033, m_videoProject.segmentIds.at(0)), -1);
        m_bin.addEntry(entryOf(m_audioProject, QStringLiteral("Sound"), 10055, m_audioProject.labelId), -1);
        m_bin.addEntry(entryOf(m_videoProject, QStringLiteral("Video"), 10033, m_videoProject.segmentIds.at(1)), -1);
        // Audio-only clips are drawn over this picture, which must lie beside the test binary.
        QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/audio_only_bg.jpg")));
    }

    void openingShowsTheDefaultsAndAsksForTheFile()
    {
        ZKExportBinExporter exporter;
        QString dialogTitle;
        open(exporter, QString(), &dialogTitle);
        QCOMPARE(dialogTitle, QStringLiteral("Export to..."));
        QCOMPARE(exporter.windowTitle(), QStringLiteral("Multi-Project Workshop"));
        QCOMPARE(exporter.size(), QSize(635, 425));
        QCOMPARE(exporter.windowModality(), Qt::ApplicationModal);
        // A cancelled file dialog leaves the window open in its modal phase with an empty output,
        // so Export stays disabled.
        QVERIFY(exporter.isInModalPhase());
        QCOMPARE(childOf<QSpinBox>(&exporter, "sb_width")->value(), 640);
        QCOMPARE(childOf<QSpinBox>(&exporter, "sb_height")->value(), 480);
        // Even sizes only: the picture is padded in a format of even sides.
        QCOMPARE(childOf<QSpinBox>(&exporter, "sb_width")->singleStep(), 2);
        QCOMPARE(childOf<QSpinBox>(&exporter, "sb_height")->singleStep(), 2);
        QVERIFY(childOf<QCheckBox>(&exporter, "chb_overlay")->isChecked());
        QCOMPARE(childOf<QSpinBox>(&exporter, "sb_overlayDuration")->value(), 2);
        QVERIFY(childOf<QSpinBox>(&exporter, "sb_overlayDuration")->isEnabled());
        QVERIFY(!childOf<QPushButton>(&exporter, "btn_export")->isEnabled());
        QVERIFY(!shown(&exporter, "btn_cancel"));
        QVERIFY(!shown(&exporter, "pb_progress"));
        QVERIFY(!shown(&exporter, "la_desc"));
        QVERIFY(shown(&exporter, "btn_close"));

        auto *tree = childOf<ZKExportBinTreeWidget>(&exporter, "tw_entries");
        QCOMPARE(tree->topLevelItemCount(), 3);
        QVERIFY(tree->isReadOnly());
        // The columns fit their contents: nothing to scroll sideways.
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        // The window works on its own copy.
        m_bin.addEntry(entryOf(m_audioProject, QStringLiteral("Sound"), 10055, m_audioProject.labelId), -1);
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(exporter.exportBin()->count(), 3);
        // Restores m_bin; index 3 is the entry added just above.
        m_bin.removeEntry(3);

        // The duration spin box is enabled only while the caption overlay is checked.
        childOf<QCheckBox>(&exporter, "chb_overlay")->setChecked(false);
        QVERIFY(!childOf<QSpinBox>(&exporter, "sb_overlayDuration")->isEnabled());
        childOf<QCheckBox>(&exporter, "chb_overlay")->setChecked(true);
        QVERIFY(childOf<QSpinBox>(&exporter, "sb_overlayDuration")->isEnabled());

        // Setting an output file name is enough to enable Export.
        childOf<PWFileInput>(&exporter, "mw_output")->setFilename(ZKTest::scratchDir() + QStringLiteral("/x.webm"));
        QVERIFY(childOf<QPushButton>(&exporter, "btn_export")->isEnabled());
        const QImage grab = ZKTest::grabWidget(&exporter, QStringLiteral("zkexportbinexporter_options"));
        // The grab is in device pixels, hence the scaling by the pixel ratio.
        QCOMPARE(grab.size(), QSize(635, 425) * grab.devicePixelRatio());
    }

    void closingBeforeAnExport()
    {
        ZKExportBinExporter exporter;
        open(exporter, QString());
        SignalOrder order(&exporter);
        // Before any export, close needs no confirmation, and ends the modal phase before emitting
        // closed.
        QVERIFY(exporter.close());
        QCOMPARE(order.names, QStringList({"modalPhaseFinished", "closed"}));
    }

    // Two local projects, three entries: one WebM of the three clips, the
    // audio-only clip over the still picture, each with its caption for 2 s.
    void exportsOneVideo()
    {
        const QString output = ZKTest::scratchDir() + QStringLiteral("/workshop.webm");
        QFile::remove(output);
        ZKExportBinExporter exporter;
        open(exporter, output);
        // The chosen file from the dialog becomes the output field's value.
        QCOMPARE(childOf<PWFileInput>(&exporter, "mw_output")->filename(), output);
        SignalOrder order(&exporter);

        QStringList boxes;
        // Answers up to five message boxes with Ok and collects their texts in boxes.
        ZKTest::MessageBoxAnswers done(&boxes, {QMessageBox::Ok}, 5);
        ButtonsAtEachBox buttonsAtBox(&exporter);
        // click returns once the modal phase has ended, while encoding goes on asynchronously.
        childOf<QPushButton>(&exporter, "btn_export")->click();
        // The session was never logged in: a workshop of local projects asks nothing.
        QCOMPARE(order.names, QStringList({"modalPhaseFinished"}));
        QCOMPARE(exporter.windowModality(), Qt::NonModal);
        QVERIFY(exporter.isRunning());
        QVERIFY(shown(&exporter, "btn_cancel"));
        QVERIFY(!shown(&exporter, "btn_export"));
        QVERIFY(!shown(&exporter, "btn_close"));
        QVERIFY(shown(&exporter, "pb_progress"));
        QCOMPARE(childOf<QLabel>(&exporter, "la_desc")->text(), QStringLiteral("Exporting video..."));
        QVERIFY(!childOf<QSpinBox>(&exporter, "sb_width")->isEnabled());
        ZKTest::grabWidget(&exporter, QStringLiteral("zkexportbinexporter_encoding"));

        // Encoding three clips may take long; up to 240 s are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 240000);
        QCOMPARE(boxes, QStringList({"Video exported"}));
        // The export has ended when it says so: nothing is left to cancel.
        QCOMPARE(buttonsAtBox.seen, QStringList({"Video exported: Export Close"}));
        QTRY_VERIFY_WITH_TIMEOUT(!exporter.isRunning(), 20000);
        QCOMPARE(childOf<QLabel>(&exporter, "la_desc")->text(), QStringLiteral("Video exported"));
        QVERIFY(!shown(&exporter, "btn_cancel"));
        QVERIFY(shown(&exporter, "btn_export"));
        QVERIFY(shown(&exporter, "btn_close"));
        QVERIFY(!shown(&exporter, "pb_progress"));
        // The bar counted whole clips in thousandths.
        QCOMPARE(childOf<QProgressBar>(&exporter, "pb_progress")->maximum(), 1000);
        QCOMPARE(childOf<QProgressBar>(&exporter, "pb_progress")->value(), 1000);
        QCOMPARE(order.names, QStringList({"modalPhaseFinished"}));
        ZKTest::grabWidget(&exporter, QStringLiteral("zkexportbinexporter_done"));

        const QList<QJsonObject> video = ZKTest::ffprobeStreams(output, QStringLiteral("video"));
        const QList<QJsonObject> audio = ZKTest::ffprobeStreams(output, QStringLiteral("audio"));
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(video.first().value("codec_name").toString(), QStringLiteral("vp8"));
        QCOMPARE(audio.first().value("codec_name").toString(), QStringLiteral("vorbis"));
        QCOMPARE(video.first().value("width").toInt(), 640);
        QCOMPARE(video.first().value("height").toInt(), 480);
        QCOMPARE(video.first().value("pix_fmt").toString(), QStringLiteral("yuv420p"));
        const double length = ZKTest::ffprobeDuration(output);
        // Three 3 s clips make 9 s, with 0.04 s of slack per clip plus rounding: anything from
        // 8.879 to 9.121 passes.
        QVERIFY2(qAbs(length - 9.0) <= 3 * 0.04 + 0.001, qPrintable(QString::number(length)));

        // Bottom left, where the caption box lies; top middle, outside it.
        const QRect captionArea(60, 445, 80, 20);
        const QImage still(QCoreApplication::applicationDirPath() + QStringLiteral("/audio_only_bg.jpg"));
        QVERIFY(!still.isNull());
        for (int clip = 0; clip < 3; ++clip) {
            // Each clip starts at a multiple of 3 s. The early frame at 0.5 s into a clip falls
            // inside the 2 s caption and the late one at 2.5 s falls after it, e.g. clip 1 is
            // sampled at 3.5 s and 5.5 s.
            const QImage early = ZKTest::decodedFrameAt(output, clip * 3.0 + 0.5);
            const QImage late = ZKTest::decodedFrameAt(output, clip * 3.0 + 2.5);
            QVERIFY(!early.isNull() && !late.isNull());
            QCOMPARE(late.size(), QSize(640, 480));
            if (clip == 1) {
                // The still picture, and the box over it in the first seconds.
                QVERIFY(stillShare(late, still, QRect(300, 0, 40, 40)) > 0.9);
                QVERIFY(stillShare(late, still, captionArea) > 0.9);
                QVERIFY(stillShare(early, still, QRect(300, 0, 40, 40)) > 0.9);
                // Under 20% of still pixels in the caption area means the caption box covers it.
                QVERIFY(stillShare(early, still, captionArea) < 0.2);
            } else {
                QVERIFY(redShare(late, QRect(300, 0, 40, 40)) > 0.9);
                QVERIFY2(redShare(late, captionArea) > 0.9, qPrintable(QString::number(clip)));
                QVERIFY2(redShare(early, captionArea) < 0.2, qPrintable(QString::number(clip)));
                QVERIFY(redShare(early, QRect(300, 0, 40, 40)) > 0.9);
            }
        }
        // The temporary files used while encoding are gone once the export reports success.
        QVERIFY(noTemporaryFiles());
    }

    void cancelDuringEncoding()
    {
        ZKExportBin bin;
        fillLongBin(bin);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/cancelled.webm");
        QFile::remove(output);
        ZKExportBinExporter exporter;
        {
            // Scoped so the answer object is destroyed after showFor and cannot answer later
            // boxes.
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter.showFor(&bin, &m_session);
        }
        childOf<QPushButton>(&exporter, "btn_export")->click();
        QVERIFY(exporter.isRunning());

        QStringList texts;
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 5);
        // Cancelling kills the encoder; the result is reported as a failure whose details say the
        // user stopped it.
        childOf<QPushButton>(&exporter, "btn_cancel")->click();
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 20000);
        QCOMPARE(texts.first(), QStringLiteral("Export failed"));
        QVERIFY2(answers.lastDetailedText().contains(QStringLiteral("Stopped by user")),
                 qPrintable(answers.lastDetailedText()));
        QVERIFY(!exporter.isRunning());
        QCOMPARE(childOf<QLabel>(&exporter, "la_desc")->text(), QStringLiteral("Export failed"));
        QVERIFY(shown(&exporter, "btn_export"));
        QVERIFY(shown(&exporter, "btn_close"));
        QVERIFY(!shown(&exporter, "btn_cancel"));
        QVERIFY(childOf<QPushButton>(&exporter, "btn_export")->isEnabled());
        // The killed run ends later; it reports nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(noTemporaryFiles(), 20000);
        // Gives a late report from the killed run time to show up; the count must stay at 1.
        QTest::qWait(300);
        QCOMPARE(answers.count(), 1);
        // A cancelled run leaves no output file.
        QVERIFY(!QFile::exists(output));
    }

    void closingDuringEncoding()
    {
        ZKExportBin bin;
        fillLongBin(bin);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/closed.webm");
        QFile::remove(output);
        // Made on the heap so the test can delete it at a chosen moment, after close.
        auto *exporter = new ZKExportBinExporter;
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter->showFor(&bin, &m_session);
        }
        childOf<QPushButton>(exporter, "btn_export")->click();
        QVERIFY(exporter->isRunning());
        SignalOrder order(exporter);

        {
            // While encoding, close asks for confirmation; answering No makes close return false
            // and leaves the window visible, running and silent.
            ZKModalAnswer no(ZKModalAnswer::clickStandardButton(QMessageBox::No));
            QVERIFY(!exporter->close());
            QCOMPARE(no.count(), 1);
            QCOMPARE(no.text(), QStringLiteral("Closing this window will stop conversion process.\nProceed?"));
            QCOMPARE(no.windowTitle(), QStringLiteral("Confirm"));
        }
        QVERIFY(exporter->isVisible());
        QVERIFY(exporter->isRunning());
        QVERIFY(order.names.isEmpty());

        {
            // Yes makes close return true. Only closed is recorded, because modalPhaseFinished was
            // emitted when Export was clicked, before SignalOrder was connected.
            ZKModalAnswer yes(ZKModalAnswer::clickStandardButton(QMessageBox::Yes));
            QVERIFY(exporter->close());
            QCOMPARE(yes.count(), 1);
        }
        QCOMPARE(order.names, QStringList({"closed"}));
        // The opener deletes it: the encoding ends and leaves nothing behind.
        delete exporter;
        QVERIFY(noTemporaryFiles());
        QVERIFY(!QFile::exists(output));
        // Also checks that no hidden file named after the output with a leading dot is left in the
        // scratch directory.
        const QStringList partial =
            QDir(ZKTest::scratchDir()).entryList({QStringLiteral(".closed.webm*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(partial.isEmpty(), qPrintable(partial.join(' ')));
    }

    void failingStepShowsItsError_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("message");
        // The type value 10143 without an object makes the parser refuse the entry; the unknown
        // segment id "0f0f" gives a message with two spaces before "prj:", matched as written.
        QTest::newRow("utterance") << 10143 << QString() << QStringLiteral("Undefined object type:10143");
        QTest::newRow("missing segment") << 10033 << QStringLiteral("0f0f") << QStringLiteral("Failed to find segment 0f0f  prj:");
    }

    void failingStepShowsItsError()
    {
        QFETCH(int, type);
        QFETCH(QString, object);
        QFETCH(QString, message);
        ZKExportBin bin;
        bin.addEntry(entryOf(m_videoProject, QStringLiteral("Video"), type, object), -1);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/failed.webm");
        ZKExportBinExporter exporter;
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter.showFor(&bin, &m_session);
        }
        SignalOrder order(&exporter);
        // The window as the box shows over it.
        QImage grab;
        // Called for each modal, up to five: when the failure box shows, the window behind it is
        // grabbed.
        ZKModalAnswer grabber(
            [&](QWidget *modal) {
                if (qobject_cast<QMessageBox *>(modal))
                    grab = ZKTest::grabWidget(&exporter, QStringLiteral("zkexportbinexporter_failed_step"));
            },
            5);
        QStringList texts;
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 5);
        childOf<QPushButton>(&exporter, "btn_export")->click();
        // Compared right after click, so the failure box is shown and answered before click
        // returns.
        QCOMPARE(texts, QStringList({"Export failed"}));
        QVERIFY2(answers.lastDetailedText().contains(message), qPrintable(answers.lastDetailedText()));
        // The details start with the error code line before the step's message.
        QVERIFY(answers.lastDetailedText().startsWith(QStringLiteral("Error code: 1\n")));
        // The window stays for another try, still modal.
        QVERIFY(!exporter.isRunning());
        // A failure before encoding keeps the modal phase, so neither signal is emitted and Export
        // can be pressed again.
        QVERIFY(exporter.isInModalPhase());
        QVERIFY(order.names.isEmpty());
        QVERIFY(childOf<QPushButton>(&exporter, "btn_export")->isEnabled());
        QVERIFY(!shown(&exporter, "pb_progress"));
        QVERIFY(!shown(&exporter, "la_desc"));
        QVERIFY(!QFile::exists(output));
        QVERIFY(!grab.isNull());
    }

    // A workshop with an online project: the session logs in without asking
    // (the stored credentials are right), the video is downloaded into a
    // temporary copy and the export runs.
    void onlineEntryLogsInAndExports()
    {
        ZKServiceStandIn standIn;
        QVERIFY2(standIn.startTrusted(), qPrintable(standIn.errorString()));
        // Network calls may wait up to 30 s for the ZKServiceStandIn.
        ZKNetInterface::setWaitTimeoutMs(30000);
        const OnlineProject project = seedOnlineProject(standIn, m_video);
        QVERIFY(project.id > 0);
        // The session has credentials but no session id yet; the exporter must log it in itself.
        ZKSession session;
        session.setServiceUrl(standIn.url());
        session.setUser(QStringLiteral("Ann"));
        session.setPassword(QStringLiteral("a"));

        ZKExportBin bin;
        ZKExportBinEntry online;
        // prjOid set and no prjFile make this an online entry.
        online.prjOid = project.id;
        online.prjUuid = project.uuid;
        online.prjTitle = QStringLiteral("Remote");
        online.objType = 10055;
        online.objUuid = project.labelId;
        bin.addEntry(online, -1);

        const QString output = ZKTest::scratchDir() + QStringLiteral("/online_ok.webm");
        QFile::remove(output);
        ZKExportBinExporter exporter;
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter.showFor(&bin, &session);
        }
        QStringList texts;
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 5);
        childOf<QPushButton>(&exporter, "btn_export")->click();
        // The login has already happened when click returns.
        QVERIFY(!session.sessionId().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 240000);
        QCOMPARE(texts, QStringList({"Video exported"}));
        int logins = 0;
        for (const ZKServiceStandIn::Request &request : standIn.requests())
            logins += request.action == QLatin1String("login") ? 1 : 0;
        // Only one login request was made for the whole export.
        QCOMPARE(logins, 1);
        // The output is the label's one segment, 1.0 s to 2.5 s, so 1.5 s long.
        QVERIFY(qAbs(ZKTest::ffprobeDuration(output) - 1.5) <= 0.05);
        // The downloaded copy lives until the next export or the exporter's end.
        QCOMPARE(exporter.parser()->tempFiles().size(), 2);
        const QString copy = exporter.parser()->tempFiles().first();
        QVERIFY(QFile::exists(copy));
        exporter.parser()->clear();
        QVERIFY(!QFile::exists(copy));
    }

    // A close asked for while the projects still load waits for the load,
    // then closes the window without encoding anything.
    void closingWhileProjectsLoad()
    {
        ZKServiceStandIn standIn;
        QVERIFY2(standIn.startTrusted(), qPrintable(standIn.errorString()));
        ZKNetInterface::setWaitTimeoutMs(30000);
        const OnlineProject project = seedOnlineProject(standIn, m_video);
        QVERIFY(project.id > 0);
        // The project list answer is delayed 1.5 s so the close request falls inside the load.
        QVERIFY(standIn.addFault(QJsonObject{{"action", "prjList"}, {"delay_ms", 1500}}));
        ZKSession session;
        // Logged in beforehand, so the load goes straight to the project list.
        ZKStandInSession::logIn(session, standIn, QStringLiteral("Ann"));

        ZKExportBin bin;
        ZKExportBinEntry online;
        online.prjOid = project.id;
        online.prjUuid = project.uuid;
        online.objType = 10055;
        online.objUuid = project.labelId;
        bin.addEntry(online, -1);
        const QString output = ZKTest::scratchDir() + QStringLiteral("/never.webm");
        QFile::remove(output);
        ZKExportBinExporter exporter;
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter.showFor(&bin, &session);
        }
        SignalOrder order(&exporter);
        QStringList texts;
        // The confirmation is answered Yes; Ok covers any box that follows.
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Yes, QMessageBox::Ok}, 5);
        // Fires 200 ms in, while click is still inside the delayed load. close returns false and
        // emits nothing yet; the close takes effect once the load ends.
        QTimer::singleShot(200, &exporter, [&] {
            QVERIFY(!exporter.close());
            QVERIFY(order.names.isEmpty());
        });
        childOf<QPushButton>(&exporter, "btn_export")->click();
        // The confirmation is the only box: no success or failure message follows.
        QCOMPARE(texts, QStringList({"Closing this window will stop conversion process.\nProceed?"}));
        // After the load, the modal phase ends and closed follows, without any encoding having
        // started.
        QCOMPARE(order.names, QStringList({"modalPhaseFinished", "closed"}));
        QVERIFY(!exporter.isVisible());
        QVERIFY(!exporter.isRunning());
        QVERIFY(!exporter.splitter()->isRunning());
        QVERIFY(!QFile::exists(output));
    }

    // An online entry needs a session: a refused login ends the export
    // without a message, ready for another try.
    void refusedLoginEndsQuietly()
    {
        ZKServiceStandIn standIn;
        QVERIFY2(standIn.startTrusted(), qPrintable(standIn.errorString()));
        ZKNetInterface::setWaitTimeoutMs(30000);
        // Seeds only the user, so no project with id 5 exists; the export must stop at the login.
        QVERIFY(standIn.seed(QJsonObject{{"users", QJsonArray{QJsonObject{{"name", "Ann"}, {"password", "a"}}}}})
                    .value("ok")
                    .toBool());
        ZKSession session;
        session.setServiceUrl(standIn.url());
        session.setUser(QStringLiteral("Ann"));
        session.setPassword(QStringLiteral("wrong"));

        ZKExportBin bin;
        ZKExportBinEntry online;
        online.prjOid = 5;
        online.prjUuid = QStringLiteral("00112233445566778899aabbccddeeff");
        online.prjTitle = QStringLiteral("Remote");
        online.objType = 10055;
        online.objUuid = QStringLiteral("label");
        bin.addEntry(online, -1);

        const QString output = ZKTest::scratchDir() + QStringLiteral("/online.webm");
        ZKExportBinExporter exporter;
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(output));
            exporter.showFor(&bin, &session);
        }
        SignalOrder order(&exporter);
        // Every dialog that shows up is refused; the exporter itself is the
        // modal window until then.
        QStringList dialogs;
        // Rejects every dialog, up to ten; with the wrong password the only one is the login
        // dialog.
        ZKModalAnswer refuse(
            [&dialogs](QWidget *modal) {
                if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                    dialogs << QString::fromLatin1(modal->metaObject()->className());
                    dialog->reject();
                }
            },
            10);
        childOf<QPushButton>(&exporter, "btn_export")->click();
        QCOMPARE(dialogs, QStringList({"ZKLoginDialog"}));
        QVERIFY(!exporter.isRunning());
        QVERIFY(exporter.isInModalPhase());
        QVERIFY(order.names.isEmpty());
        QVERIFY(childOf<QPushButton>(&exporter, "btn_export")->isEnabled());
        QVERIFY(shown(&exporter, "btn_export"));
        QVERIFY(!shown(&exporter, "pb_progress"));
        QVERIFY(!shown(&exporter, "la_desc"));
        // The refused login stops the export before any project is loaded.
        QVERIFY(exporter.parser()->projects().isEmpty());
        // Every request made is a login or has an empty action, so no project data was asked for.
        for (const ZKServiceStandIn::Request &request : standIn.requests())
            QVERIFY2(request.action == QLatin1String("login") || request.action.isEmpty(), qPrintable(request.action));
        QVERIFY(!QFile::exists(output));
    }
};

QTEST_MAIN(TestZKExportBinExporter)
#include "tst_zkexportbinexporter.moc"
