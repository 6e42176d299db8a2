#pragma once

#include <QImage>
#include <QString>

namespace ZKTest {

// Keeps a picture a test grabbed of a widget: when the environment variable
// KELVANE_GRAB_DIR names a folder, the picture is saved there as name + ".png"
// so a developer can look at it; otherwise nothing happens.
void keepGrab(const QImage &image, const QString &name);

} // namespace ZKTest
