#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A set of named byte entries saved as one file: the own format ("ZK1", per entry
// a 16-bit big-endian name length, the UTF-8 name, a 32-bit big-endian data
// length and the data, then FF FF and the MD5 of all names and data) or a zip
// archive. Loading recognises the form by the first bytes.
class ZKPackageFile
{
public:
    enum Format { UnknownFormat = -1, ZipFormat = 0, OwnFormat = 1 };
    static constexpr qint64 maxNameBytes = 65534;
    static constexpr qint64 maxDataBytes = 4294967295LL;
    // A zip entry is read only when it inflates to at most this many bytes
    // (the limit of every compressed document), or to no more than
    // maxEntryInflationRatio times its compressed size: a large video is read,
    // a small entry that would inflate to gigabytes is refused. All entries
    // together may inflate to the larger of maxInflatedEntryBytes and the
    // ratio times the archive's file size.
    static constexpr qint64 maxInflatedEntryBytes = 512LL * 1024 * 1024;
    static constexpr qint64 maxEntryInflationRatio = 4;

    ZKPackageFile() = default;

    void insert(const QString &name, const QByteArray &data) { m_entries.insert(name, data); }
    QByteArray value(const QString &name) const { return m_entries.value(name); }
    bool contains(const QString &name) const { return m_entries.contains(name); }
    int remove(const QString &name) { return int(m_entries.remove(name)); }
    QStringList keys() const { return m_entries.keys(); }
    int count() const { return int(m_entries.size()); }
    void clear() { m_entries.clear(); }

    // Writes the file; the previous file is replaced only once the new one is
    // complete and on the disk, and a failed save leaves no file of its own
    // behind. The level is the zip compression level (ignored for the own
    // format). reason, when given, receives why a save failed, in the
    // system's words ("No space left on device").
    bool save(const QString &path, int format, int level, QString *reason = nullptr) const;
    // Replaces the entries with those of the file; no entries on failure.
    bool load(const QString &path);
    // Why the last load failed, in words for the user: the file is missing or
    // not a package, it ends early (and in or after which entry), its
    // checksum does not match, an entry cannot be read. Empty after a load
    // that succeeded.
    const QString &loadError() const { return m_loadError; }

    static int detectFormat(const QString &path);

private:
    bool saveOwnFormat(const QString &path, QString *reason) const;
    bool saveZip(const QString &path, int level, QString *reason) const;
    bool loadOwnFormat(const QString &path);
    bool loadZip(const QString &path);
    bool fail(const QString &reason);

    QMap<QString, QByteArray> m_entries;
    QString m_loadError;
};
