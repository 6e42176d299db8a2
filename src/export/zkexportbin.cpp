/*
 * Keeps the workshop's entries as owned heap copies and turns them into and out of the workshop
 * file. serialize joins each entry's key/value text with NUL bytes and compresses the result with
 * qCompress. deserialize inflates through inflatePayload, parses each piece and keeps those with a
 * project UUID; only then does it replace the list through addEntry, so the accept callback sees
 * every loaded entry. loadFile and copyFrom both go through deserialize, and each change of the
 * list emits changed().
 */
#include "zkexportbin.h"

#include <QFile>
#include <QSet>

#include <zlib.h>

#include <algorithm>

#include "zklogstream.h"
#include "zkutils.h"

namespace {

// The payload of workshop-file bytes: a four-byte size hint, then one
// complete zlib stream. False for a cut or corrupt stream, data after its
// end, or a payload beyond the cap. The hint is never trusted for memory.
bool inflatePayload(const QByteArray &input, QByteArray &payload)
{
    // Cleared first, so every false return leaves the payload empty.
    payload.clear();
    if (input.size() < 4)
        return false;
    // Lets an empty workshop give an empty payload without calling zlib; any other four-byte input
    // fails.
    if (input.size() == 4) // only an empty workshop is written without a stream
        return input == QByteArray(4, '\0');

    // Value-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    // Skips the four-byte length that qCompress puts in front of the stream; inflate only reads
    // next_in, so the const_cast does not lead to writes.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData() + 4));
    stream.avail_in = uInt(input.size() - 4);
    QByteArray buffer;
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype used = buffer.size();
        // Each step doubles the buffer, within 64 KiB and 4 MiB: an empty buffer grows by 64 KiB,
        // 1 MiB grows by 1 MiB, and 10 MiB grows by 4 MiB.
        const qsizetype grow = std::clamp<qsizetype>(used, 64 * 1024, 4 * 1024 * 1024);
        // A buffer already holding cap + 1 bytes is over the cap; the loop stops with status still
        // Z_OK, so the result is not complete.
        if (used >= ZKExportBin::maxPayloadBytes + 1)
            break;
        // The buffer is capped one byte over the limit, so a payload of exactly maxPayloadBytes
        // ends with room to spare, and a larger one fills the extra byte.
        buffer.resize(qMin(used + grow, ZKExportBin::maxPayloadBytes + 1));
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data() + used);
        stream.avail_out = uInt(buffer.size() - used);
        status = inflate(&stream, Z_NO_FLUSH);
        // Trims to the bytes actually written, so the next round's used is the true output length.
        buffer.resize(buffer.size() - qsizetype(stream.avail_out));
        // Only lack of output room is retried; a Z_BUF_ERROR with input used up means a cut stream
        // and ends the loop.
        if (status == Z_BUF_ERROR && stream.avail_in > 0 && stream.avail_out == 0)
            status = Z_OK; // output full: grow and go on
    }
    // Input left after the stream's end counts as damage.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    // Also rejects a stream that ends exactly on the extra byte.
    if (!complete || buffer.size() > ZKExportBin::maxPayloadBytes)
        return false;
    payload = buffer;
    return true;
}

} // namespace

ZKExportBin::ZKExportBin(QObject *parent) : QObject(parent) {}

ZKExportBin::~ZKExportBin() { clear(); }

ZKExportBinEntry *ZKExportBin::entryAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[size_t(index)].get();
}

const ZKExportBinEntry *ZKExportBin::entryAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[size_t(index)].get();
}

void ZKExportBin::addEntry(const ZKExportBinEntry &entry, int index)
{
    // The callback gets this copy, so it may change it without touching the caller's entry; a
    // refused copy is freed and changed() is not emitted.
    auto copy = std::make_unique<ZKExportBinEntry>(entry);
    if (m_addEntryCallback && !m_addEntryCallback(copy.get()))
        return;
    ZKLOG(0) << "Adding entry to Multi-Project Workshop:\n\tType:" << entry.objType << "\n\tUUID:" << entry.objUuid
             << "\n\tDesc:" << entry.objDesc << "\n\tPrjId:" << entry.prjOid << "\n\tPrjFile:" << entry.prjFile
             << "\n\tPrjTitle:" << entry.prjTitle;
    if (index < 0 || index > count())
        m_entries.push_back(std::move(copy));
    else
        m_entries.insert(m_entries.begin() + index, std::move(copy));
    emit changed();
}

void ZKExportBin::removeEntry(int index)
{
    if (index >= 0 && index < count())
        m_entries.erase(m_entries.begin() + index);
    emit changed();
}

void ZKExportBin::clear()
{
    m_entries.clear();
    emit changed();
}

// Checked in full before anything moves. On three entries, {2, 0, 1} puts old entry 2 first, and
// {0, 0, 1} fails on the duplicate.
bool ZKExportBin::reorder(const QList<int> &order)
{
    if (order.size() != count())
        return false;
    QSet<int> seen;
    for (int oldIndex : order) {
        if (oldIndex < 0 || oldIndex >= count() || seen.contains(oldIndex))
            return false;
        seen.insert(oldIndex);
    }
    std::vector<std::unique_ptr<ZKExportBinEntry>> reordered;
    reordered.reserve(m_entries.size());
    for (int oldIndex : order)
        reordered.push_back(std::move(m_entries[size_t(oldIndex)]));
    m_entries = std::move(reordered);
    emit changed();
    return true;
}

bool ZKExportBin::serialize(QByteArray &output) const
{
    QByteArray payload;
    for (const auto &entry : m_entries) {
        // The separator goes only between entries, so n entries give n pieces when deserialize
        // splits.
        if (!payload.isEmpty())
            payload.append('\0');
        payload.append(entry->toKeyValueText().toLatin1());
    }
    // An empty list is written as four zero bytes, the case inflatePayload accepts without a
    // stream; level -1 is zlib's default compression.
    output = payload.isEmpty() ? QByteArray(4, '\0') : qCompress(payload, -1);
    return true;
}

bool ZKExportBin::deserialize(const QByteArray &input)
{
    QByteArray payload;
    if (!inflatePayload(input, payload))
        return false;
    QList<ZKExportBinEntry> scratch;
    // Splitting an empty payload would give one empty piece.
    if (!payload.isEmpty()) {
        for (const QByteArray &piece : payload.split('\0')) {
            ZKExportBinEntry entry = ZKExportBinEntry::fromKeyValueText(QString::fromLatin1(piece));
            if (!entry.prjUuid.isEmpty())
                scratch.append(entry);
        }
    }
    // Cleared only after the whole input parsed. Clearing and each addEntry emit changed(), n + 1
    // signals for n entries.
    clear();
    for (const ZKExportBinEntry &entry : scratch)
        addEntry(entry, -1);
    return true;
}

bool ZKExportBin::loadFile(const QString &path)
{
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            ZKLOG_WARNING(0) << "Failed to read the Multi-Project Workshop file:" << path;
            return false;
        }
    }
    if (deserialize(bytes))
        return true;
    // QFile::rename does not replace an existing file, so an earlier .damaged copy is removed
    // first.
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    const bool kept = QFile::rename(path, aside);
    ZKLOG_WARNING(0) << "Damaged Multi-Project Workshop file" << (kept ? " kept as:" : " could not be set aside:")
                     << (kept ? aside : path);
    return false;
}

bool ZKExportBin::saveFile(const QString &path, QString *reason) const
{
    QByteArray bytes;
    serialize(bytes);
    // The earlier file stays until the whole new one is on the disk.
    QString why;
    if (!writePrivateFile(path, bytes, &why)) {
        ZKLOG_WARNING(0) << "Failed to save the Multi-Project Workshop file:" << path << why;
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

void ZKExportBin::copyFrom(const ZKExportBin &other)
{
    // The entries pass through the file form, so this model's accept callback is asked for each
    // one and entries without a project UUID are dropped, as on a load.
    clear();
    QByteArray bytes;
    other.serialize(bytes);
    deserialize(bytes);
}
