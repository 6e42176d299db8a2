#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

class QSettings;

// Writes an INI settings file (the framework's INI store format) so that a
// failed write leaves the file as it was.
//
// QSettings cannot be trusted with the file itself: when the disk refuses
// the end of what it writes, it still renames its incomplete copy over the
// file and reports no error, so a full disk empties the settings. Here the
// store works on a scratch copy in the temporary folder, never on the file:
// it starts with the values the file holds now, takes the changes, and
// save() has it write the scratch copy, checks that every value reached it
// and only then puts its bytes in place of the file with writePrivateFile
// (owner-only, replaced in one step). Values that others wrote into the file
// meanwhile are kept unless the store set them.
//
//   ZKSettingsFile file(customIniPath());
//   file.store()->setValue("DialogPaths/key", folder);
//   if (!file.save(&reason)) ...
class ZKSettingsFile
{
public:
    explicit ZKSettingsFile(const QString &path);
    ~ZKSettingsFile();
    ZKSettingsFile(const ZKSettingsFile &) = delete;
    ZKSettingsFile &operator=(const ZKSettingsFile &) = delete;

    const QString &path() const { return m_path; }
    // Read and written as any INI store; never null.
    QSettings *store() const { return m_store.get(); }

    // Writes the store's values to the file. False when the file could not be
    // read at the start (its values would be lost) or the write failed; the
    // file is then as it was and reason (when given) says why.
    bool save(QString *reason = nullptr);

private:
    QString m_path;
    QTemporaryFile m_scratch;
    std::unique_ptr<QSettings> m_store;
    QString m_failure; // why nothing may be saved
};
