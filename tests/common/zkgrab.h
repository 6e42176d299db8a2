#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace ZKTest {

// Grabs the widget (QWidget::grab works offscreen). When the environment
// names a folder in KELVANE_GRAB_DIR, the picture is also written there as
// <name>.png, so that a person can look at what the test showed.
QImage grabWidget(QWidget *widget, const QString &name);

} // namespace ZKTest
