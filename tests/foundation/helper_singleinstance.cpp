// Started twice by tst_zksingleinstance: the first process becomes the
// running instance and reports what it receives; a later one hands its first
// argument over and ends with exit code 1.
// With "--fatal-log <path>" (tst_pwlog) it logs a line and a fatal message
// into that log file and aborts.
// With "--crash-log <path> <crash folder>" it logs lines into that log file,
// lets the interface thread write them and then crashes with SIGSEGV; its
// crash callback writes the waiting lines.
#include <QTimer>

#include <csignal>
#include <cstdio>

#include "pwlog.h"
#include "zkapplication.h"
#include "zkcrashreport.h"
#include "zklogstream.h"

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
    if (argc == 3 && qstrcmp(argv[1], "--fatal-log") == 0) {
        QCoreApplication core(argc, argv);
        PWLog::init(QString::fromLocal8Bit(argv[2]));
        PWLog::setLevel(2);
        ZKLOG(0) << "before";
        qFatal("0|boom");
    }

    if (argc == 4 && qstrcmp(argv[1], "--crash-log") == 0) {
        QCoreApplication core(argc, argv);
        PWLog::init(QString::fromLocal8Bit(argv[2]));
        PWLog::setLevel(2);
        if (!installCrashReporting(QString::fromLocal8Bit(argv[3]), &PWLog::flushFromSignalHandler))
            return 2;
        ZKLOG(0) << "first";
        ZKLOG(0) << "last before the crash";
        QCoreApplication::sendPostedEvents();
        std::raise(SIGSEGV);
        return 3;
    }

    ZKApplication app(argc, argv);
    app.setActivationWindow(nullptr, false);
    if (app.isRunning()) {
        const QStringList arguments = QCoreApplication::arguments();
        const QString message = arguments.size() > 1 ? arguments.at(1) : QString();
        const bool sent = app.sendMessage(message, 5000);
        say(QStringLiteral("sent %1").arg(sent ? 1 : 0));
        return 1;
    }
    QObject::connect(&app, &ZKApplication::messageReceived, &app, [](const QString &message) {
        say(QStringLiteral("received:") + message);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    say(QStringLiteral("primary"));
    return app.exec();
}
