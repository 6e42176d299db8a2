/*
 * Grabs a widget into an image and, when KELVANE_GRAB_DIR names a folder that exists or can be
 * made, also saves it there as name.png.
 */
#include "zkgrab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace ZKTest {

QImage grabWidget(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace ZKTest
