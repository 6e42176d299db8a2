/*
 * Converts an export entry to and from the text that encodeStringHash and decodeStringHash handle,
 * field by field under fixed lowercase keys. The two methods must use the same key names for an
 * entry to survive a round trip.
 */
#include "zkexportbinentry.h"

#include <QHash>

#include "zkutils.h"

namespace {

// General number form with at most six significant digits ("%g").
QString number(double value) { return QString::number(value, 'g', 6); }

} // namespace

QString ZKExportBinEntry::toKeyValueText() const
{
    QHash<QString, QString> pairs;
    pairs.insert(QStringLiteral("prjfile"), prjFile);
    pairs.insert(QStringLiteral("prjoid"), QString::number(prjOid));
    pairs.insert(QStringLiteral("prjtitle"), prjTitle);
    pairs.insert(QStringLiteral("prjuuid"), prjUuid);
    pairs.insert(QStringLiteral("objdesc"), objDesc);
    pairs.insert(QStringLiteral("objtype"), QString::number(objType));
    pairs.insert(QStringLiteral("objuuid"), objUuid);
    // Times keep six significant digits: 1234.5678 is written as "1234.57", so a round trip can
    // change a value.
    pairs.insert(QStringLiteral("duration"), number(duration));
    pairs.insert(QStringLiteral("mints"), number(minTs));
    pairs.insert(QStringLiteral("maxts"), number(maxTs));
    pairs.insert(QStringLiteral("notes"), notes);
    return encodeStringHash(pairs);
}

ZKExportBinEntry ZKExportBinEntry::fromKeyValueText(const QString &text)
{
    const QHash<QString, QString> pairs = decodeStringHash(text);
    auto value = [&pairs](const char *key) { return pairs.value(QLatin1String(key)); };
    ZKExportBinEntry entry;
    entry.prjFile = value("prjfile");
    entry.prjOid = value("prjoid").toInt();
    entry.prjTitle = value("prjtitle");
    entry.prjUuid = value("prjuuid");
    entry.objDesc = value("objdesc");
    entry.objType = value("objtype").toInt();
    entry.objUuid = value("objuuid");
    entry.duration = value("duration").toDouble();
    entry.minTs = value("mints").toDouble();
    entry.maxTs = value("maxts").toDouble();
    entry.notes = value("notes");
    return entry;
}
