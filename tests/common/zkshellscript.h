#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ZKTest {

// Writes a /bin/sh script with the body to the path and gives it the
// permissions; returns the path, or empty text when it cannot be written.
QString writeShellScript(const QString &path, const QByteArray &body,
                         QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

} // namespace ZKTest
