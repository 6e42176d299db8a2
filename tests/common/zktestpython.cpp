/*
 * Finds a Python 3 interpreter and runs scripts given as text with it, to check files outside the
 * program. runPython starts the interpreter with -c and waits within fixed time limits, and
 * pythonOutput wraps it so that the output or an error text comes back in the same bytes.
 */
#include "zktestpython.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ZKTest {

QString pythonProgram()
{
    // The system interpreter first: version managers' shims depend on the real HOME.
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    // Otherwise the first python3 on PATH, and if there is none the bare name, which QProcess
    // looks up when it starts.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return found.isEmpty() ? QStringLiteral("python3") : found;
}

bool runPython(const QString &script, const QStringList &arguments, QByteArray *output, QString *errors)
{
    QProcess process;
    QStringList args{QStringLiteral("-c"), script};
    args << arguments;
    process.start(pythonProgram(), args);
    if (!process.waitForStarted(30000))
        return false;
    // Output is read even when the 60 s limit passes, so a hung script still leaves what it
    // printed before it is killed.
    const bool finished = process.waitForFinished(60000);
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray pythonOutput(const QString &script, const QStringList &arguments)
{
    QByteArray output;
    QString errors;
    if (!runPython(script, arguments, &output, &errors))
        return QByteArray("python failed: ") + errors.toUtf8();
    return output;
}

} // namespace ZKTest
