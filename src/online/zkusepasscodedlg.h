#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ZKUsePasscodeDlg;
}

// "Join Project Using Passcode": asks for the passcode to join a project with.
class ZKUsePasscodeDlg : public QDialog
{
    Q_OBJECT

public:
    // "Continue" needs more characters than this, blanks around not counted.
    static constexpr int kMinimumLengthExclusive = 32;

    explicit ZKUsePasscodeDlg(QWidget *parent = nullptr);
    ~ZKUsePasscodeDlg() override;

    // The typed passcode without surrounding blanks.
    QString passcode() const;

private slots:
    void updateButtons();

private:
    std::unique_ptr<Ui::ZKUsePasscodeDlg> m_ui;
};
