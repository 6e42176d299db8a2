#pragma once

#include "zknetinterface.h"

#include <QListWidget>
#include <QString>

class ZKSession;

// The drop-down of the user-name field: the user names of the service that
// match the typed text ("userList"), looked up without waiting. At most one
// lookup is pending; a new one aborts it. A popup that never takes the focus.
class ZKUserPickerTooltip : public QListWidget
{
    Q_OBJECT

public:
    // Rows shown before the list scrolls.
    static constexpr int kMaxVisibleRows = 11;
    static constexpr int kHeightMarginPx = 5;

    explicit ZKUserPickerTooltip(QWidget *parent = nullptr);
    ~ZKUserPickerTooltip() override;

    void setSession(ZKSession *session);
    // Shows "retrieving usernames..." and starts the lookup of the names
    // matching the filter (a pattern with "*").
    void setFilter(const QString &filter);
    QString filter() const { return m_filter; }
    int pendingRequestId() const { return m_pendingRequestId; }
    // The height that shows the rows up to the eleventh; the width stays.
    void fitHeight();

private slots:
    void onRequestFinished(int requestId);

private:
    // A grey row that cannot be selected.
    void addNotice(const QString &text);

    // The pending id while the request is being sent.
    static constexpr int kSending = -2;

    ZKNetInterface m_client;
    ZKSession *m_session = nullptr;
    QString m_filter;
    int m_pendingRequestId = -1;
};
