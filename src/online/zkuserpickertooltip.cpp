/*
 * A popup list that fetches the service's user names matching a filter and shows them, or shows a
 * grey notice while fetching or when none match. setFilter() clears the list, aborts the earlier
 * request and sends a "userList" request with the session id and the filter. onRequestFinished()
 * accepts only the id last sent. m_pendingRequestId holds kSending while sendRequest runs, then
 * the awaited id, and -1 once it is answered.
 */
#include "zkuserpickertooltip.h"

#include "zkawsstorage.h"
#include "zknetrequest.h"
#include "zksession.h"

ZKUserPickerTooltip::ZKUserPickerTooltip(QWidget *parent) : QListWidget(parent)
{
    setWindowFlags(Qt::Popup);
    setFocusPolicy(Qt::NoFocus);
    // The popup takes neither focus nor activation, so keyboard focus stays in the field that owns
    // it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(&m_client, &ZKNetInterface::requestFinished, this, &ZKUserPickerTooltip::onRequestFinished);
}

ZKUserPickerTooltip::~ZKUserPickerTooltip() = default;

void ZKUserPickerTooltip::setSession(ZKSession *session)
{
    m_session = session;
    // Without a session, the server URL is empty.
    m_client.setServerUrl(session ? session->serviceUrl() : QString());
}

void ZKUserPickerTooltip::addNotice(const QString &text)
{
    auto *item = new QListWidgetItem(text, this);
    item->setForeground(Qt::darkGray);
    // Without flags, a notice cannot be selected or clicked.
    item->setFlags(Qt::NoItemFlags);
}

void ZKUserPickerTooltip::setFilter(const QString &filter)
{
    clear();
    addNotice(tr("retrieving usernames..."));
    m_filter = filter;
    if (m_session) {
        ZKNetRequest request;
        request.action = QStringLiteral("userList");
        request.params.insert(QStringLiteral("sessid"), m_session->sessionId());
        request.params.insert(QStringLiteral("filter"), filter);
        // The id is known only when sendRequest returns; a request that ends
        // inside it (refused connection), and the aborted one, report before.
        const int previous = m_pendingRequestId;
        m_pendingRequestId = kSending;
        if (previous >= 0)
            m_client.abortRequest(previous);
        const int id = m_client.sendRequest(request);
        // A request that ended inside sendRequest() was ignored then, because the id was still
        // kSending; its finished record is handled here instead.
        if (m_pendingRequestId == kSending) {
            m_pendingRequestId = id;
            if (const ZKNetRequestInfo *record = m_client.requestInfo(id); record && record->finished)
                onRequestFinished(id);
        }
    }
    show();
    fitHeight();
}

void ZKUserPickerTooltip::onRequestFinished(int requestId)
{
    if (requestId != m_pendingRequestId)
        return;
    clear();
    const ZKNetRequestInfo *record = m_client.requestInfo(requestId);
    const QStringList names = record ? parseUsers(record->response) : QStringList();
    for (const QString &name : names)
        addItem(name);
    if (names.isEmpty())
        addNotice(tr("username not found"));
    fitHeight();
    // Later reports for this id no longer match and are ignored.
    m_pendingRequestId = -1;
}

void ZKUserPickerTooltip::fitHeight()
{
    if (count() == 0)
        return;
    // At most kMaxVisibleRows rows set the height; with 3 names, the list reaches the bottom of
    // the third row plus the margin.
    const int lastRow = std::min(count(), kMaxVisibleRows) - 1;
    const QRect last = visualItemRect(item(lastRow));
    resize(width(), last.bottom() + kHeightMarginPx);
}
