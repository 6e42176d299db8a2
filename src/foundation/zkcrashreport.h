#pragma once

#include <QString>
#include <QStringList>

// Crash reporting. A handler for the fatal signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) runs on an alternate stack, calls the crash callback, then
// leaves one report folder named by a GUID in the crash folder, holding a
// ".dmp" (backtrace) and a ".xml" (signal, version, time) file; finally the
// signal's default action ends the process.

// Called on a crash, from inside the signal handler: keep to simple work.
using ZKCrashCallback = void (*)();

// Installs the handler for reports into folder (created when missing).
// False when the folder is too long or cannot be made, or a handler cannot be
// installed; crashReportingLastError() then tells why.
bool installCrashReporting(const QString &folder, ZKCrashCallback callback);

// Text of the last installation failure (at most 511 characters).
QString crashReportingLastError();

// The crash folder given to installCrashReporting (empty before).
QString crashFolder();

// The ".dmp" and ".xml" files of the newest report folder (by modification
// time) in the crash folder; empty when there is none.
QStringList findPendingCrashReport();

// Removes the folder and everything in it. A missing folder counts as removed.
// The first entry that cannot be removed ends the walk with false.
bool removeDirRecursively(const QString &folder);

// Removes the crash folder with its reports and creates it again, empty.
void resetCrashFolder();
