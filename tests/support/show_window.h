#pragma once
// Shows a window for a widget test and gives it the keyboard, on the offscreen platform and
// under a bare X server alike (where no window manager activates windows).

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace shipmap::testing {

// True when the window is on screen and active.
inline bool show_active(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    window.raise();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitFor([&] { return window.isActiveWindow(); }, 2000);
}

}  // namespace shipmap::testing
