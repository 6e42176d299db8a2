#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Identity of the application, the media files it accepts, and size and colour
// helpers for hand-drawn widgets.

QString appDisplayName();   // "Kelvane"
QString productName();      // "Kelvane", last component of the data folder
QString productId();        // "1"
QString osName();           // operating-system field of the update check
int buildNumber();          // 1
QString appVersionText();   // "1.1.0"
qint64 appVersionNumber();  // versionNumber(appVersionText())
QString revisionId();       // 40 lower-case hex digits of the source revision

QStringList videoExtensions(); // lower case, without dot
QStringList audioExtensions();

// "a.b.c" -> (a * 1000 + b) * 1000 + c; 0 when malformed or out of range.
qint64 versionNumber(const QString &version);
// 2010003 -> "2.10.3"
QString formatVersion(qint64 version);
// {"mp4", "avi"} -> "*.mp4 *.avi"
QString filterPatterns(const QStringList &extensions);
// Whether the text ends with one of the entries, ignoring case.
bool endsWithAny(const QString &text, const QStringList &extensions);

// Line height of 16-point Arial divided by 24, at least 1; measured once.
// First call in the interface thread.
double uiScale();
// Black or white text colour for the background; keeps its alpha.
QColor contrastColor(const QColor &background);
QPixmap appLogoPixmap();
