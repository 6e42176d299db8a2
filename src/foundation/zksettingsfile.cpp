#include "zksettingsfile.h"

#include "zklogstream.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// The INI store writes one line per value ("key=value", line breaks inside
// values escaped) under "[group]" lines, each line ended by a line feed. A
// copy cut short by the disk is a beginning of the whole: it is complete
// when it ends with a line feed and holds a line for every value.
bool holdsEveryValue(const QByteArray &bytes, qsizetype valueCount)
{
    if (bytes.isEmpty())
        return valueCount == 0;
    if (!bytes.endsWith('\n'))
        return false;
    qsizetype lines = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('['))
            ++lines;
    }
    return lines == valueCount;
}

} // namespace

ZKSettingsFile::ZKSettingsFile(const QString &path)
    : m_path(path), m_scratch(QDir::tempPath() + QStringLiteral("/settings-XXXXXX.ini"))
{
    // Created owner-only; the store's writes keep that mode.
    if (!m_scratch.open()) {
        m_failure = QCoreApplication::translate("ZKSettingsFile", "No temporary file can be made: %1")
                        .arg(m_scratch.errorString());
    }
    m_scratch.close();
    m_store = std::make_unique<QSettings>(m_scratch.fileName(), QSettings::IniFormat);

    // A file that is there but cannot be read would lose its values.
    QFile file(path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        m_failure =
            QCoreApplication::translate("ZKSettingsFile", "The file cannot be read: %1").arg(file.errorString());
        return;
    }
    file.close();
    const QSettings current(path, QSettings::IniFormat);
    if (current.status() != QSettings::NoError) {
        m_failure = QCoreApplication::translate("ZKSettingsFile", "The file cannot be read.");
        return;
    }
    const QStringList keys = current.allKeys();
    for (const QString &key : keys)
        m_store->setValue(key, current.value(key));
}

ZKSettingsFile::~ZKSettingsFile()
{
    // Whatever the store still writes goes to the scratch copy, removed with it.
    m_store.reset();
}

bool ZKSettingsFile::save(QString *reason)
{
    const auto failWith = [&](const QString &why) {
        ZKLOG_WARNING(0) << "Failed to write file:" << m_path << "-" << why;
        if (reason)
            *reason = why;
        return false;
    };
    if (!m_failure.isEmpty())
        return failWith(m_failure);
    m_store->sync();
    QByteArray bytes;
    if (m_store->status() != QSettings::NoError || !readFile(m_scratch.fileName(), bytes)
        || !holdsEveryValue(bytes, m_store->allKeys().size()))
        return failWith(QCoreApplication::translate("ZKSettingsFile", "Not every value could be written."));
    return writePrivateFile(m_path, bytes, reason);
}
