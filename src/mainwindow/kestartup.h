#pragma once

#include <QString>
#include <QStringList>

class ZKApplication;

// The program's start-up and exit. main() only calls kelvaneMain().

// Runs the program: hands a later start over to the running instance (exit
// code 1), else opens the log, runs the application and tears it down in a
// fixed order. Returns the exit code.
int kelvaneMain(int argc, char *argv[]);

// Between the opening and the closing of the log: crash reporting, the main
// window and the event loop. Returns the event loop's exit code.
int runApplication(ZKApplication &app, int argc, char *argv[]);

// What a later start hands to the running instance: the first argument after
// the program, or an empty text; an existing file named relative to the
// current folder is made absolute.
QString handOverMessage(const QStringList &arguments);

// Passes every "--commlog=" switch of the arguments (any case) in turn to
// ZKNetInterface::setCommLogPath, made absolute against the current folder.
void applyCommLogSwitches(const QStringList &arguments);

// The crash callback: logs the crash, empties the temporary folder, closes the
// log and restarts the program. Runs inside the crash signal handler.
void onApplicationCrash();

// Sets the translations folder to "qms" beside the executable.
void initTranslationsDir();

// Starts the program again, without arguments, one second after this process
// has ended; returns at once.
void restartApplication();

// One line describing the operating system.
QString osInfoString();
