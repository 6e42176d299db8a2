/*
 * Decodes the audio of two recordings for synchronisation, behind a modal progress dialog. load()
 * starts two ffmpeg runs at once through startDecoding(); each run's end reaches
 * onFfmpegFinished(), and the run that finishes last hands both temporary WAV files to
 * startLoading(), which reads them with loadBoth() on the thread pool. onLoadingFinished() or
 * fail() ends the dialog, after which load() stops any leftover run, waits for the reading task,
 * deletes the WAV files and moves the samples to the caller. m_error and m_loadingStarted carry
 * the outcome between these steps.
 */
#include "zkmanualsamplesloader.h"

#include "ui_zkmanualsamplesloader.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zktempfiles.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {

// How long the loader waits for a stopped extraction to be gone.
const int kStopWaitMs = 30000;

} // namespace

ZKManualSamplesLoader::ZKManualSamplesLoader(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKManualSamplesLoader)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Decoding audio streams"));
    m_ui->pb_primary->setValue(0);
    m_ui->pb_secondary->setValue(0);
    m_ui->pb_loading->setValue(0);
    // The Cancel button closes the dialog, which cancels the loading.
    connect(m_ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both runners share the same slots; the slots tell them apart by sender().
    for (PWFFmpegWrapper *runner : {&m_primaryRunner, &m_secondaryRunner}) {
        connect(runner, &PWFFmpegWrapper::finished, this, &ZKManualSamplesLoader::onFfmpegFinished);
        connect(runner, &PWFFmpegWrapper::progress, this, &ZKManualSamplesLoader::onFfmpegProgress);
    }
}

ZKManualSamplesLoader::~ZKManualSamplesLoader()
{
    // Disconnected first so that the task's end cannot call onLoadingFinished on a dialog being
    // destroyed; the wait is needed because the task writes into this object's m_loadedPrimary and
    // m_loadedSecondary.
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
    delete m_ui;
}

void ZKManualSamplesLoader::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString ZKManualSamplesLoader::programPath() const
{
    return m_programPath.isEmpty() ? ffmpegPath() : m_programPath;
}

bool ZKManualSamplesLoader::load(const QString &primaryPath, int primaryStream, ZKSamples *primary,
                                 const QString &secondaryPath, int secondaryStream, ZKSamples *secondary)
{
    // Both paths are checked and the second check overwrites the first, so when both files are
    // missing only the secondary's path is reported.
    m_error = ZK::Error();
    if (!QFileInfo(primaryPath).isFile())
        m_error = ZK::Error(tr("Failed to open file\n\t") + primaryPath, 1);
    if (!QFileInfo(secondaryPath).isFile())
        m_error = ZK::Error(tr("Failed to open file\n\t") + secondaryPath, 1);

    // Set only when exec() ended without acceptance and without a recorded error: fail() and
    // onLoadingFinished() record the error before rejecting, so a failure is never taken for a
    // user's close.
    bool closedByUser = false;
    if (m_error.isOk()) {
        m_primary = primary;
        m_secondary = secondary;
        startDecoding(primaryPath, primaryStream, secondaryPath, secondaryStream);
        // Lets runs that already ended deliver their finished signals; when neither run is still
        // going, the dialog is never shown, and any loading task they started is still collected
        // below.
        QCoreApplication::processEvents();
        if (m_primaryRunner.isRunning() || m_secondaryRunner.isRunning()) {
            const int result = exec();
            closedByUser = result != QDialog::Accepted && m_error.isOk();
        }
    }

    // Whatever ended the dialog: no extraction is left behind.
    for (PWFFmpegWrapper *runner : {&m_primaryRunner, &m_secondaryRunner}) {
        // Disconnected before stopping, so that the finished signal of a stopped run can neither
        // call fail() nor start the loading.
        runner->disconnect(this);
        if (runner->isRunning())
            runner->stopConversion();
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms, for at most kStopWaitMs (30 s), while handling events so the runners can
    // report their end.
    while ((m_primaryRunner.isRunning() || m_secondaryRunner.isRunning()) && waited.elapsed() < kStopWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }

    // The loading task cannot be interrupted: wait for it, then take its own
    // result unless the user closed the dialog.
    m_watcher.disconnect(this);
    // m_loadingStarted is set only by startLoading(), so without it there is no task to wait for
    // and nothing can be loaded.
    if (m_loadingStarted) {
        if (closedByUser)
            m_watcher.cancel(); // a task not yet started does not start
        m_watcher.waitForFinished();
        // A cancelled task that never ran has no result; this also takes the result when exec()
        // was skipped and onLoadingFinished() never ran.
        if (!closedByUser && m_error.isOk() && m_watcher.future().resultCount() > 0)
            m_error = m_watcher.result();
    }
    // Runs on every outcome, including the silent WAV written for a primary without sound.
    removeTempFile(m_primaryWavPath);
    removeTempFile(m_secondaryWavPath);

    // Requires the loading to have started: an error-free run that never reached startLoading()
    // still returns false.
    const bool loaded = m_loadingStarted && m_error.isOk() && !closedByUser;
    if (loaded) {
        *primary = std::move(m_loadedPrimary);
        *secondary = std::move(m_loadedSecondary);
    }
    // Clears the members after the move as well, so the dialog keeps no samples once load()
    // returns.
    m_loadedPrimary.clear();
    m_loadedSecondary.clear();
    if (m_error.isError())
        showError(tr("Failed to load samples"), m_error, QString(), 2);
    return loaded;
}

// For stream 1 the list holds "-map 0:a:1", which picks the second audio stream of the first
// input; -vn drops video, -ac 1 mixes to mono, -ar resamples to kSampleRate, and -y lets ffmpeg
// overwrite the temporary file.
QStringList ZKManualSamplesLoader::extractionArguments(const QString &mediaPath, int stream, const QString &wavPath)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), PWFFmpegWrapper::fileArgument(mediaPath)};
    if (stream != -1)
        arguments << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(stream);
    arguments << QStringLiteral("-vn") << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar")
              << QString::number(kSampleRate) << PWFFmpegWrapper::fileArgument(wavPath);
    return arguments;
}

void ZKManualSamplesLoader::startDecoding(const QString &primaryPath, int primaryStream, const QString &secondaryPath,
                                         int secondaryStream)
{
    // Both temporary names exist before either run starts, and both runners get the same program.
    m_primaryWavPath = getTempFileName(QString(), QStringLiteral("wav"));
    const QStringList primaryArguments = extractionArguments(primaryPath, primaryStream, m_primaryWavPath);
    m_secondaryWavPath = getTempFileName(QString(), QStringLiteral("wav"));
    const QStringList secondaryArguments = extractionArguments(secondaryPath, secondaryStream, m_secondaryWavPath);
    m_primaryRunner.setProgramPath(programPath());
    m_secondaryRunner.setProgramPath(programPath());
    m_primaryRunner.start(primaryArguments, -1);
    m_secondaryRunner.start(secondaryArguments, -1);
}

void ZKManualSamplesLoader::startLoading(const QString &primaryWavPath, ZKSamples *primary,
                                         const QString &secondaryWavPath, ZKSamples *secondary)
{
    // A range of 0 to 0 shows the bar as busy.
    m_ui->pb_loading->setRange(0, 0);
    // Set before the task starts, so the check in onFfmpegFinished() can never start a second
    // loading.
    m_loadingStarted = true;
    connect(&m_watcher, &QFutureWatcher<ZK::Error>::finished, this, &ZKManualSamplesLoader::onLoadingFinished,
            Qt::UniqueConnection);
    // The task writes into the buffers it is given, which load() passes as this object's
    // m_loadedPrimary and m_loadedSecondary.
    m_watcher.setFuture(QtConcurrent::run(&ZKManualSamplesLoader::loadBoth, primaryWavPath, primary, secondaryWavPath,
                                          secondary));
}

ZK::Error ZKManualSamplesLoader::loadBoth(const QString &primaryWavPath, ZKSamples *primary,
                                          const QString &secondaryWavPath, ZKSamples *secondary)
{
    // A primary that fails to load stops the task before the secondary is read.
    if (!loadSamplesFromWav(primaryWavPath, primary))
        return ZK::Error(tr("Failed to load samples from file:\n  ") + primaryWavPath, 1);
    if (!loadSamplesFromWav(secondaryWavPath, secondary))
        return ZK::Error(tr("Failed to load samples from file:\n  ") + secondaryWavPath, 1);
    return ZK::Error();
}

void ZKManualSamplesLoader::onLoadingFinished()
{
    // Accepting or rejecting ends the exec() inside load(), which then collects the task.
    m_error = m_watcher.result();
    if (m_error.isOk())
        accept();
    else
        reject();
}

void ZKManualSamplesLoader::onFfmpegProgress(qreal fraction, quint64 remainingMs)
{
    Q_UNUSED(remainingMs)
    QProgressBar *bar = sender() == &m_primaryRunner ? m_ui->pb_primary : m_ui->pb_secondary;
    bar->setRange(0, 100);
    bar->setValue(int(fraction * 100));
}

void ZKManualSamplesLoader::fail(const ZK::Error &error)
{
    // The error is recorded before reject(), which is how load() knows the dialog did not end by
    // the user's hand.
    m_error = error;
    reject();
}

void ZKManualSamplesLoader::onFfmpegFinished(PWFFmpegWrapper::ErrorCode code)
{
    // Without a runner as sender, as in a direct call, there is no bar to update.
    auto *runner = qobject_cast<PWFFmpegWrapper *>(sender());
    if (!runner)
        return;
    const bool isPrimary = runner == &m_primaryRunner;
    QProgressBar *bar = isPrimary ? m_ui->pb_primary : m_ui->pb_secondary;
    if (code != PWFFmpegWrapper::NoError) {
        ZKLOG(0) << "FFMPEG Output:" << runner->output().constData();
        // Only the primary gets this substitute; the same failure on the secondary ends the
        // loading with an error.
        if (isPrimary && runner->output().contains("does not contain any stream")) {
            // A primary without sound: silence of its duration takes its place.
            // The runner reads the duration from one chunk of output at a
            // time; the whole output holds the line even when it came split.
            double durationS = runner->durationSeconds();
            // Falls back to parsing the whole collected output when the runner found no positive
            // duration.
            if (durationS <= 0)
                durationS = PWFFmpegWrapper::parseDuration(QStringList(), runner->output());
            // A duration of 12.5 s gives 12.5 × 22050 = 275625 samples of silence.
            const qint64 count = qint64(durationS * kSampleRate);
            // At least one element, so data() points to storage even when the count is 0.
            std::vector<qint16> silence(size_t(std::max<qint64>(count, 1)), 0);
            saveSamplesToWav(silence.data(), nullptr, int(count), kSampleRate, m_primaryWavPath);
        } else {
            fail(ZK::Error(PWFFmpegWrapper::errorString(code), 1));
            return;
        }
    }
    bar->setValue(100);
    // True only for the run that ends last, when nothing failed and the loading has not yet begun;
    // after fail() the other run's end starts nothing.
    if (!m_primaryRunner.isRunning() && !m_secondaryRunner.isRunning() && m_error.isOk() && !m_loadingStarted)
        startLoading(m_primaryWavPath, &m_loadedPrimary, m_secondaryWavPath, &m_loadedSecondary);
}
