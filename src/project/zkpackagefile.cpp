#include "zkpackagefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QtEndian>

#include <limits>


#include "zklogstream.h"
#include "zkutils.h"
#include "zkzip.h"

namespace {

const QByteArray ownMagic = QByteArrayLiteral("ZK1");
const QByteArray zipMagic = QByteArrayLiteral("PK");
constexpr quint16 endMarker = 0xFFFF;
constexpr int digestSize = 16;

// Reads exactly size bytes into out.
bool readExactly(QFile &file, qint64 size, QByteArray &out)
{
    out = file.read(size);
    return out.size() == size;
}

// Whether a zip entry may be read: stored entries and entries that inflate to
// at most maxInflatedEntryBytes, or to no more than maxEntryInflationRatio
// times their compressed size (a large video compresses hardly at all). An
// entry beyond both would let a small file take gigabytes of memory.
bool inflationAllowed(const zip_stat_t &stat)
{
    if (stat.size > zip_uint64_t(ZKPackageFile::maxDataBytes) ||
        stat.size > zip_uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        return false;
    if (stat.size <= zip_uint64_t(ZKPackageFile::maxInflatedEntryBytes))
        return true;
    if (!(stat.valid & ZIP_STAT_COMP_SIZE))
        return false;
    return stat.size <= stat.comp_size * zip_uint64_t(ZKPackageFile::maxEntryInflationRatio);
}

QString packageText(const char *text)
{
    return QCoreApplication::translate("ZKPackageFile", text);
}

// An entry name as the messages show it.
QString quotedEntryName(const QString &name)
{
    return QStringLiteral("\"") + name + QStringLiteral("\"");
}

} // namespace

int ZKPackageFile::detectFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnknownFormat;
    const QByteArray head = file.read(5);
    if (head.startsWith(ownMagic))
        return OwnFormat;
    if (head.startsWith(zipMagic))
        return ZipFormat;
    return UnknownFormat;
}

bool ZKPackageFile::save(const QString &path, int format, int level, QString *reason) const
{
    if (path.isEmpty()) {
        if (reason)
            *reason = packageText("No file name was given.");
        return false;
    }
    switch (format) {
    case ZipFormat: return saveZip(path, level, reason);
    case OwnFormat: return saveOwnFormat(path, reason);
    default: return false;
    }
}

bool ZKPackageFile::saveOwnFormat(const QString &path, QString *reason) const
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key().toUtf8().size() > maxNameBytes || it.value().size() > maxDataBytes) {
            ZKLOG_WARNING(0) << "Package entry too large for the package format:" << it.key();
            if (reason)
                *reason = packageText("The entry %1 is too large for a project file.").arg(quotedEntryName(it.key()));
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    // A write the disk takes only in part fails here, with the system's
    // reason; the copy is removed and the old file stays as it was.
    const auto writeAll = [&](const auto &...bytes) { return writeToSaveFile(file, bytes..., reason); };
    QCryptographicHash digest(QCryptographicHash::Md5);
    bool written = writeAll(ownMagic);
    for (auto it = m_entries.cbegin(); written && it != m_entries.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray &data = it.value();
        uchar nameLength[2];
        uchar dataLength[4];
        qToBigEndian(quint16(name.size()), nameLength);
        qToBigEndian(quint32(data.size()), dataLength);
        written = writeAll(reinterpret_cast<const char *>(nameLength), qint64(2)) && writeAll(name) &&
                  writeAll(reinterpret_cast<const char *>(dataLength), qint64(4)) && writeAll(data);
        digest.addData(name);
        digest.addData(data);
    }
    uchar marker[2];
    qToBigEndian(endMarker, marker);
    written = written && writeAll(reinterpret_cast<const char *>(marker), qint64(2)) && writeAll(digest.result());
    if (!written)
        return false;
    // Also what is still buffered must reach the disk before the old file is
    // replaced; a failed write leaves the old file as it was.
    return commitSaveFile(file, reason);
}

bool ZKPackageFile::saveZip(const QString &path, int level, QString *reason) const
{
    const auto failWith = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    int error = 0;
    ZKZipArchivePtr archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return failWith(text);
    }
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const QByteArray &data = it.value();
        ZKZipSourcePtr source(zip_source_buffer(archive.get(), data.constData(), zip_uint64_t(data.size()), 0));
        if (!source)
            return failWith(QString::fromLocal8Bit(zip_strerror(archive.get())));
        const zip_int64_t index = zip_file_add(archive.get(), it.key().toLocal8Bit().constData(), source.get(),
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0)
            return failWith(QString::fromLocal8Bit(zip_strerror(archive.get())));
        source.release(); // the archive owns it now
        const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        const zip_uint32_t flags = level < 0 ? 0 : zip_uint32_t(qMin(level, 9));
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), method, flags) < 0)
            return failWith(QString::fromLocal8Bit(zip_strerror(archive.get())));
    }
    // libzip writes a temporary file and renames it over the old one on
    // success; on failure it removes its temporary file.
    if (zip_close(archive.get()) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(archive.get()));
        ZKLOG_WARNING(0) << "Failed to write file:" << path << "-" << why;
        return failWith(why);
    }
    archive.release();
    return true;
}

bool ZKPackageFile::fail(const QString &reason)
{
    m_loadError = reason;
    return false;
}

bool ZKPackageFile::load(const QString &path)
{
    m_entries.clear();
    m_loadError.clear();
    bool loaded = false;
    QFile file(path);
    if (!file.exists()) {
        fail(packageText("The file does not exist."));
    } else if (!file.open(QIODevice::ReadOnly)) {
        fail(packageText("The file cannot be opened: %1").arg(file.errorString()));
    } else if (file.size() == 0) {
        fail(packageText("The file is empty."));
    } else {
        file.close();
        switch (detectFormat(path)) {
        case OwnFormat: loaded = loadOwnFormat(path); break;
        case ZipFormat: loaded = loadZip(path); break;
        default: fail(packageText("The file is not a project file: it begins with bytes of another kind of file.")); break;
        }
    }
    if (!loaded)
        m_entries.clear();
    else
        m_loadError.clear();
    return loaded;
}

bool ZKPackageFile::loadOwnFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(packageText("The file cannot be opened: %1").arg(file.errorString()));
    const qint64 fileSize = file.size();
    QByteArray bytes;
    if (!readExactly(file, ownMagic.size(), bytes) || bytes != ownMagic)
        return fail(packageText("The file is not a project file: it begins with bytes of another kind of file."));

    // Where the file ends too early: before the first entry is complete,
    // inside an entry, or after the last complete one.
    QString lastName;
    const auto endsAfterLast = [&] {
        return fail(lastName.isEmpty() ? packageText("The file ends early, before its first entry is complete.")
                                       : packageText("The file ends early, after the entry %1.").arg(quotedEntryName(lastName)));
    };
    QCryptographicHash digest(QCryptographicHash::Md5);
    QMap<QString, QByteArray> entries;
    for (;;) {
        if (!readExactly(file, 2, bytes))
            return endsAfterLast();
        const quint16 nameLength = qFromBigEndian<quint16>(bytes.constData());
        if (nameLength == endMarker)
            break;
        // Every length is checked against the bytes left before anything is read;
        // after an entry at least the end marker and the digest must follow.
        qint64 left = fileSize - file.pos();
        if (nameLength + 4 > left)
            return endsAfterLast();
        QByteArray name;
        if (!readExactly(file, nameLength, name) || !readExactly(file, 4, bytes))
            return endsAfterLast();
        const QString entryName = QString::fromUtf8(name);
        const auto endsInside = [&] {
            return fail(packageText("The file ends early, inside the entry %1.").arg(quotedEntryName(entryName)));
        };
        const quint32 dataLength = qFromBigEndian<quint32>(bytes.constData());
        left = fileSize - file.pos();
        if (qint64(dataLength) > left)
            return endsInside();
        QByteArray data;
        if (!readExactly(file, dataLength, data))
            return endsInside();
        digest.addData(name);
        digest.addData(data);
        entries.insert(entryName, data);
        lastName = entryName;
    }
    if (!readExactly(file, digestSize, bytes))
        return fail(packageText("The file ends early, inside its checksum after the last entry."));
    if (bytes != digest.result())
        return fail(packageText("The checksum of the file does not match its content: the file was changed or damaged "
                       "after it was saved."));
    m_entries = entries;
    return true;
}

bool ZKPackageFile::loadZip(const QString &path)
{
    int error = 0;
    ZKZipArchivePtr archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return fail(packageText("The file cannot be read as a zip archive: %1").arg(text));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return fail(packageText("The file cannot be read as a zip archive: %1")
                        .arg(QString::fromLocal8Bit(zip_strerror(archive.get()))));

    // Every entry's size is checked before any is read. All entries together
    // may inflate to no more than one entry may, or to the ratio times the
    // archive's size: many entries each just below the limit would otherwise
    // add up to gigabytes all the same.
    const qint64 allowedTotal = qMax(maxInflatedEntryBytes, QFileInfo(path).size() * maxEntryInflationRatio);
    qint64 total = 0;
    QList<std::pair<zip_uint64_t, zip_stat_t>> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            return fail(packageText("The directory of the zip archive is damaged."));
        if (QByteArray(stat.name).endsWith('/'))
            continue;
        if (!inflationAllowed(stat)) {
            ZKLOG_WARNING(0) << "Zip entry refused: it inflates to " << quint64(stat.size) << " bytes from "
                             << quint64((stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0) << ":"
                             << QString::fromLocal8Bit(stat.name);
            return fail(packageText("The entry %1 is too large to be read.").arg(quotedEntryName(QString::fromLocal8Bit(stat.name))));
        }
        total += qint64(stat.size);
        if (total > allowedTotal) {
            ZKLOG_WARNING(0) << "Zip archive refused: its entries inflate to more than " << allowedTotal << " bytes";
            return fail(packageText("The entries of the zip archive are too large to be read."));
        }
        files.append({zip_uint64_t(i), stat});
    }

    QMap<QString, QByteArray> entries;
    for (const auto &[index, stat] : std::as_const(files)) {
        const QString entryName = QString::fromLocal8Bit(stat.name);
        ZKZipFilePtr entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry)
            return fail(packageText("The entry %1 cannot be read: %2")
                            .arg(quotedEntryName(entryName), QString::fromLocal8Bit(zip_strerror(archive.get()))));
        // Read straight into a buffer of the stated size; an entry that gives
        // more or fewer bytes than it states is damaged.
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < data.size()) {
            const zip_int64_t got = zip_fread(entry.get(), data.data() + filled, zip_uint64_t(data.size() - filled));
            if (got < 0) // damaged data or a wrong checksum
                return fail(packageText("The entry %1 cannot be read: %2")
                                .arg(quotedEntryName(entryName), QString::fromLocal8Bit(zip_file_strerror(entry.get()))));
            if (got == 0)
                return fail(packageText("The file ends early, inside the entry %1.").arg(quotedEntryName(entryName)));
            filled += qsizetype(got);
        }
        // The end of the entry is where its checksum is checked.
        char probe = 0;
        const zip_int64_t beyond = zip_fread(entry.get(), &probe, 1);
        if (beyond < 0)
            return fail(packageText("The entry %1 cannot be read: %2")
                            .arg(quotedEntryName(entryName), QString::fromLocal8Bit(zip_file_strerror(entry.get()))));
        if (beyond > 0)
            return fail(packageText("The entry %1 holds more than it states.").arg(quotedEntryName(entryName)));
        entries.insert(entryName, data);
    }
    m_entries = entries;
    return true;
}
