/*
 * Loads a picture and, if a size is given, scales it to fit that size while keeping its
 * proportions. It then replaces the colour of every pixel that is not fully transparent and keeps
 * that pixel's alpha; the pixmap version converts the resulting image.
 */
#include "zkimagetint.h"

QImage tintedImage(const QString &path, const QColor &color, const QSize &size)
{
    QImage image(path);
    // A picture that failed to load has width 0 and is returned untouched.
    if (image.width() == 0)
        return image;
    if (size.width() >= 0 && size.height() >= 0)
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // In ARGB32 each pixel is one QRgb with alpha in the top byte, which the masks below rely on;
    // the alpha of the requested colour is dropped.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = color.rgb() & 0x00ffffffu;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb alpha = line[x] & 0xff000000u;
            if (alpha != 0)
                line[x] = alpha | rgb;
        }
    }
    return image;
}

QPixmap tintedPixmap(const QString &path, const QColor &color, const QSize &size)
{
    return QPixmap::fromImage(tintedImage(path, color, size));
}
