/*
 * Appends each URL given to openUrl to a list that urls() returns in call order.
 */
#include "zkurlcatcher.h"

ZKUrlCatcher::ZKUrlCatcher(QObject *parent) : QObject(parent) {}

void ZKUrlCatcher::openUrl(const QUrl &url)
{
    m_urls << url;
}
