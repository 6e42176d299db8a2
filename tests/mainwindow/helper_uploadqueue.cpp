// Started by tst_kemainwindowuploads, which kills it with SIGKILL at a stage
// of a publish: the real main window logs in to the service stand-in, opens
// a project file and publishes it through its upload queue. Every step is
// reported on standard output, one line each:
//   "queued"                   the publish is queued
//   "started <type>"           the queue began an entry (0 project, 1 video)
//   "done <type> <state>"      the queue finished an entry
//   "error <text>"             the run could not go on (exit code 2)
//
//   helper_uploadqueue <ca file> <password> <project file>
//
// The service URL and the user name come from the settings file that the
// test wrote into the data folder.
#include <QApplication>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>

#include "kemainwindow.h"
#include "zksession.h"
#include "zkuploader.h"

namespace {
void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 4) {
        say(QStringLiteral("error usage: helper_uploadqueue <ca file> <password> <project file>"));
        return 2;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[1])));
    QSslConfiguration::setDefaultConfiguration(configuration);

    KEMainWindow window;
    window.resize(1000, 700);
    ZKUploader *queue = window.uploader();
    QObject::connect(queue, &ZKUploader::processingStarted, &window, [](const ZKUploader::Entry &entry) {
        say(QStringLiteral("started %1").arg(entry.type));
    });
    QObject::connect(queue, &ZKUploader::processingDone, &window, [](const ZKUploader::Entry &entry) {
        say(QStringLiteral("done %1 %2").arg(entry.type).arg(entry.state));
    });

    window.session()->setPassword(QString::fromLocal8Bit(argv[2]));
    if (!window.session()->login(false)) {
        say(QStringLiteral("error login"));
        return 2;
    }
    if (!window.loadProject(QString::fromLocal8Bit(argv[3]))) {
        say(QStringLiteral("error project"));
        return 2;
    }
    window.onPublishProject();
    if (queue->pendingCount() != 2) {
        say(QStringLiteral("error publish"));
        return 2;
    }
    say(QStringLiteral("queued"));
    return application.exec();
}
