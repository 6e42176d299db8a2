#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// The picture at the path with every visible pixel recoloured, its alpha kept.
// A size with a negative width or height keeps the picture's own size.
QImage tintedImage(const QString &path, const QColor &color, const QSize &size);
QPixmap tintedPixmap(const QString &path, const QColor &color, const QSize &size);
