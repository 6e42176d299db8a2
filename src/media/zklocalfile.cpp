/*
 * Serves byte ranges of a local file; every method takes the one mutex, and the size read at open
 * time bounds read() and segments().
 */
#include "zklocalfile.h"

#include <QMutexLocker>

ZKLocalFile::ZKLocalFile() = default;

ZKLocalFile::~ZKLocalFile()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.close();
}

int ZKLocalFile::type()
{
    return LocalFile;
}

// A second open while a file is open fails and leaves the current file alone; m_size goes back to
// -1 first, so a failed open reports no size.
bool ZKLocalFile::open(const ZKVideoSource &source, const QString &cachePath)
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        return false;
    m_source = source;
    setCachePath(cachePath);
    m_size = -1;
    m_file.setFileName(source.file);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    return true;
}

bool ZKLocalFile::isOpen()
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

bool ZKLocalFile::close()
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return false;
    m_file.close();
    return true;
}

qint64 ZKLocalFile::size()
{
    QMutexLocker lock(&m_mutex);
    return m_size;
}

bool ZKLocalFile::read(qint64 pos, qint64 endPos, QByteArray *out)
{
    if (!out)
        return false;
    out->clear();
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen() || pos < 0)
        return false;
    if (m_file.pos() != pos) {
        m_file.seek(pos);
        if (m_file.pos() != pos)
            return false;
    }
    if (endPos < pos)
        return true;
    // Never allocate beyond what the file can still give.
    const qint64 remaining = qMax<qint64>(0, m_size - pos);
    // endPos is inclusive. For example pos 10 and endPos 19 on a 15-byte file give the 5 bytes 10
    // to 14; endPos below pos, or pos at the end, gives true with an empty array.
    const qint64 wanted = qMin(endPos - pos + 1, remaining);
    if (wanted <= 0)
        return true;
    out->resize(wanted);
    const qint64 got = m_file.read(out->data(), wanted);
    // A failed read (-1) leaves an empty array, still with true.
    out->resize(qMax<qint64>(0, got));
    return true;
}

void ZKLocalFile::cancelWait() {}

QList<ZKByteRange> ZKLocalFile::segments()
{
    QMutexLocker lock(&m_mutex);
    if (m_size <= 0)
        return {}; // not opened, or nothing to read
    return {ZKByteRange(0, m_size - 1)};
}
