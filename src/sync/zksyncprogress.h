#pragma once

#include <QObject>
#include <QString>

namespace ZKSync {

// Progress of a synchronisation run: a position, a total and a text. Every
// setter emits changed() with all three, from the thread that calls it.
class Progress : public QObject
{
    Q_OBJECT

public:
    explicit Progress(QObject *parent = nullptr);

    int current() const { return m_current; }
    int total() const { return m_total; }
    QString text() const { return m_text; }

    void setCurrent(int current);
    void setTotal(int total);
    void setText(const QString &text);
    // Emits changed() again with the stored values.
    void notify();

signals:
    void changed(int current, int total, const QString &text);

private:
    int m_current = 0;
    int m_total = 100;
    QString m_text;
};

} // namespace ZKSync
