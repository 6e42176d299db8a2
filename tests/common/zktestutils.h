#pragma once

#include <QString>
#include <QStringList>

// Shared helpers of the test programs. Every test runs in a private HOME made
// by tests/run_isolated.sh, so the data folder the program uses is a scratch one.
namespace ZKTest {

// The ffmpeg program used to make media fixtures.
QString ffmpegProgram();

// Runs ffmpeg with the arguments (no shell); returns true on exit code 0.
// The merged output goes to *output when given.
bool runFfmpeg(const QStringList &arguments, QString *output = nullptr, int timeoutMs = 120000);

// A folder for this test program's files, inside the private HOME; created.
QString scratchDir();

// Path of the build folder and of the source folder.
QString binaryDir();
QString sourceDir();

} // namespace ZKTest
