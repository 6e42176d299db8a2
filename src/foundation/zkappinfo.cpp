/*
 * Fixed identity strings for the application, plus helpers built on them: version text to and from
 * a packed number, file-dialog patterns and extension checks, a font-based scale factor and a
 * contrast colour.
 */
#include "zkappinfo.h"

#include <QFont>
#include <QFontMetrics>

#include "zkbuildinfo.h"

QString appDisplayName()
{
    return QStringLiteral("Kelvane");
}

QString productName()
{
    return QStringLiteral("Kelvane");
}

QString productId()
{
    return QStringLiteral("1");
}

QString osName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Win");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux");
#endif
}

int buildNumber()
{
    return 1;
}

QString appVersionText()
{
    return QStringLiteral("1.1.0");
}

qint64 appVersionNumber()
{
    // "1.1.0" packs to 1001000.
    return versionNumber(appVersionText());
}

QString revisionId()
{
    return QStringLiteral(KELVANE_REVISION);
}

QStringList videoExtensions()
{
    return {QStringLiteral("avi"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
            QStringLiteral("webm")};
}

QStringList audioExtensions()
{
    return {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("m4a")};
}

qint64 versionNumber(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return 0;
    qint64 result = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint64 part = parts.at(i).toLongLong(&ok, 10);
        if (!ok)
            return 0;
        // Huge fields would overflow; such a text is no version.
        if (qMulOverflow(result, qint64(1000), &result) || qAddOverflow(result, part, &result))
            return 0;
    }
    return result;
}

QString formatVersion(qint64 version)
{
    // Reverses the packing: 1001000 gives "1.1.0".
    return QStringLiteral("%1.%2.%3").arg(version / 1000000).arg((version % 1000000) / 1000).arg(version % 1000);
}

QString filterPatterns(const QStringList &extensions)
{
    QStringList patterns;
    patterns.reserve(extensions.size());
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return patterns.join(QLatin1Char(' '));
}

bool endsWithAny(const QString &text, const QStringList &extensions)
{
    for (const QString &extension : extensions) {
        if (text.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

double uiScale()
{
    // Initialised once, thread-safely by the language rule for local statics: a 30-pixel line
    // gives 1.25, a 20-pixel line is raised to 1.
    static const double scale = [] {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(16);
        const double value = QFontMetrics(font).height() / 24.0;
        return value < 1.0 ? 1.0 : value;
    }();
    return scale;
}

QColor contrastColor(const QColor &background)
{
    // Weights red 11, green 16 and blue 5 out of 32: pure blue scores 39 and gets white, pure
    // green scores 127 and gets black.
    const int weighted = (background.red() * 11 + background.blue() * 5 + background.green() * 16) / 32;
    QColor result = weighted <= 70 ? QColor(Qt::white) : QColor(Qt::black);
    result.setAlpha(background.alpha());
    return result;
}

QPixmap appLogoPixmap()
{
    return QPixmap(QStringLiteral(":/logo.png"));
}
