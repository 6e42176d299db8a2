/*
 * Writes a file that starts with a "#!/bin/sh" line and then the body, sets its permissions, and
 * returns the path.
 */
#include "zkshellscript.h"

namespace ZKTest {

QString writeShellScript(const QString &path, const QByteArray &body, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(permissions);
    return path;
}

} // namespace ZKTest
