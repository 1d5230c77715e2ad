#pragma once
// Saves a picture of a window into the build tree (screenshots/NAME.png beside the tests), so a
// reviewer can look at the windows without a display.

#include <QDir>
#include <QString>
#include <QWidget>

namespace shipmap::testing {

#ifndef SHIPMAP_SCREENSHOT_DIR
#define SHIPMAP_SCREENSHOT_DIR "screenshots"
#endif

// Returns the file written, or an empty text when it could not be written.
inline QString save_screenshot(QWidget& window, const QString& name) {
    QDir().mkpath(SHIPMAP_SCREENSHOT_DIR);
    const QString file = QString(SHIPMAP_SCREENSHOT_DIR) + "/" + name + ".png";
    return window.grab().save(file) ? file : QString();
}

}  // namespace shipmap::testing
