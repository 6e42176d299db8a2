#pragma once

#include <QPointer>
#include <QWidget>

class ZKFileInterface;

// A bar of the byte ranges of a file that are held: black, with the held
// ranges in yellow at the widget's width over the file's size. Repaints at
// every chunk the file receives.
class ZKFileSegmentsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZKFileSegmentsWidget(QWidget *parent = nullptr);

    void setFile(ZKFileInterface *file);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ZKFileInterface> m_file;
};
