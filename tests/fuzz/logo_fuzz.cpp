// libFuzzer target of the company logo's path: the bytes the plant stores are decoded as the
// report decodes them and, when they are an image, printed into a page of a PDF as the report
// prints its logo. Any bytes end in no picture or in a PDF with the picture, never in a crash,
// undefined behaviour, a hang or unbounded memory.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reportengine/page.h"
#include "reportengine/pdf_native.h"
#include "session/logo.h"

namespace {

namespace engine = shipmap::reportengine;

QGuiApplication* application = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<QImage> logo =
        shipmap::session::decode_logo(std::string(reinterpret_cast<const char*>(data), size));
    if (!logo) return 0;
    if (logo->isNull()) std::abort();
    engine::Page page;
    page.width = 210;
    page.height = 297;
    page.items.push_back(engine::ImagePrim{{10, 10, 40, 20}, *logo});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    engine::detail::NativePdfWriter writer(out, {});
    writer.add_page(page);
    writer.finish(1);
    if (out.data().size() < 100) std::abort();
    return 0;
}
