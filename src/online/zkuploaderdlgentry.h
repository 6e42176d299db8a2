#pragma once

#include "zkerror.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ZKUploaderDlgEntry;
}

// One row of the pending uploads dialog: kind and file name, state, a remove
// button (pending, processing and failed rows), the progress bar of a running upload
// and the progress text with the error. The row's fill colour follows its
// state; a processing row has a blue frame.
class ZKUploaderDlgEntry : public QWidget
{
    Q_OBJECT

public:
    explicit ZKUploaderDlgEntry(QWidget *parent = nullptr);
    ~ZKUploaderDlgEntry() override;

    void setTitle(const QString &text);
    void setState(int state);
    int state() const { return m_state; }
    // The bar's minimum, maximum and value become the numbers times 100.
    void setProgress(double value, double minimum, double maximum);
    void setProcessing(bool processing);
    void setMessage(const QString &text);
    void setError(const ZK::Error &error);

    // The fill colour of a state, before lightening.
    static QColor stateColor(int state);

signals:
    void removeClicked();

public slots:
    void updateMessage();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Ui::ZKUploaderDlgEntry> m_ui;
    int m_state = 0;
    ZK::Error m_error;
    QString m_message;
};
