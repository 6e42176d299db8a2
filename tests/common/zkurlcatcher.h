#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Records the URLs handed to it as a QDesktopServices URL handler, so that no
// desktop program is started.
class ZKUrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit ZKUrlCatcher(QObject *parent = nullptr);

    QList<QUrl> urls() const { return m_urls; }

public slots:
    void openUrl(const QUrl &url);

private:
    QList<QUrl> m_urls;
};
