#include "session/logo.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QList>

namespace shipmap::session {

std::unique_ptr<QImage> decode_logo(const std::string& bytes) {
    const QByteArray data =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer, "BMP");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<long long>(size.width()) * size.height() > kMaxLogoPixels)
        return nullptr;
    auto image = std::make_unique<QImage>();
    if (!reader.read(image.get()) || image->isNull()) return nullptr;
    // A palette image may hold indexes past its colour table (a damaged or hand-made file): every
    // index gets a colour, opaque black past the table, so drawing it never reads past the table.
    if (image->format() == QImage::Format_Indexed8 || image->format() == QImage::Format_Mono ||
        image->format() == QImage::Format_MonoLSB) {
        const int needed = image->format() == QImage::Format_Indexed8 ? 256 : 2;
        QList<QRgb> table = image->colorTable();
        while (table.size() < needed) table.push_back(qRgb(0, 0, 0));
        image->setColorTable(table);
    }
    return image;
}

}  // namespace shipmap::session
