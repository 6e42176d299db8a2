#pragma once

#include <QWidget>

class QKeyEvent;

// Base of the panels that see every key press first: registers itself with the
// ZKApplication when built and drops out when destroyed.
class ZKGlobalKeyHandler : public QWidget
{
    Q_OBJECT

public:
    explicit ZKGlobalKeyHandler(QWidget *parent = nullptr);
    ~ZKGlobalKeyHandler() override;

    // Called with every key press before its receiver sees it; receiverIsEditor
    // tells whether the receiving widget is a text or number editor. The result
    // does not stop the key.
    virtual bool globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor);
};
