/*
 * Decodes image bytes as PNG, then as BMP; when both fail, the picture held before stays.
 */
#include "reportengine/layout.h"

namespace shipmap::reportengine {

bool Image::set_picture(const QByteArray& bytes) {
    QImage loaded;
    if (!loaded.loadFromData(bytes, "PNG") && !loaded.loadFromData(bytes, "BMP")) return false;
    picture = std::move(loaded);
    return true;
}

}  // namespace shipmap::reportengine
