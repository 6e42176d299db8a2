#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace Ui {
class ZKWaitWidgetWithProgress;
}

// Dark overlay over a widget with a text, an optional progress bar and an
// optional Cancel button; follows the covered widget's size while active.
class ZKWaitWidgetWithProgress : public QWidget
{
    Q_OBJECT

public:
    explicit ZKWaitWidgetWithProgress(QWidget *parent = nullptr);
    ~ZKWaitWidgetWithProgress() override;

    // Lays the overlay over the covered widget; always true.
    bool start(const QString &text, QWidget *covered, bool showProgressBar, bool showCancelButton);
    // Hides the overlay and gives the covered widget the focus; always true.
    bool stop();
    bool isActive() const { return m_active; }
    QString text() const;

signals:
    void waitStarted();
    void waitFinished();
    void cancelClicked();

public slots:
    void setProgress(int value, int minimum, int maximum);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void cover();

    bool m_active = false;
    QPointer<QWidget> m_covered;
    Ui::ZKWaitWidgetWithProgress *m_ui = nullptr;
};
