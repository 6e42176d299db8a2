#pragma once

#include <QLabel>

// A label that shows its text elided on the right to its width.
class ZKLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZKLabel(QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_fullText;
};
