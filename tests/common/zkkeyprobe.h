#pragma once

#include <QList>

#include "zkglobalkeyhandler.h"

// A global key handler that records the keys the application hands it.
class ZKKeyProbe : public ZKGlobalKeyHandler
{
    Q_OBJECT

public:
    explicit ZKKeyProbe(QWidget *parent = nullptr);

    bool globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor) override;

    QList<int> keys() const { return m_keys; }
    void clear() { m_keys.clear(); }

private:
    QList<int> m_keys;
};
