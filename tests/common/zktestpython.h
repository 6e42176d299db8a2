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

} // namespace ZKTest
