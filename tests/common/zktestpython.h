#pragma once

#include <QString>
#include <QStringList>

namespace ZKTest {

// The Python 3 interpreter used to check files independently of the program.
QString pythonProgram();

// Runs a Python script given as text with the arguments (no shell); returns
// true on exit code 0. Standard output goes to *output, errors to *errors.
bool runPython(const QString &script, const QStringList &arguments, QByteArray *output,
               QString *errors = nullptr);
// The standard output of the script run with the arguments; on failure
// "python failed: " and its standard error instead.
QByteArray pythonOutput(const QString &script, const QStringList &arguments = {});

} // namespace ZKTest
