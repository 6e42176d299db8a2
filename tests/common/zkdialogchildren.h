#pragma once

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

namespace ZKTest {

// The dialog's child of that object name and type; warns when there is none.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qWarning("missing child %s", name);
    return widget;
}

// The Ok button of the dialog's "buttonBox".
inline QPushButton *okButton(QWidget *dialog)
{
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

} // namespace ZKTest
