/*
 * Saves a test's picture as name.png in the folder named by KELVANE_GRAB_DIR; an empty or unset
 * variable makes it do nothing.
 */
#include "zkgrabkeeper.h"

#include <QDir>

namespace ZKTest {

void keepGrab(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace ZKTest
