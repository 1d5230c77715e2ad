#pragma once
// Private to reportengine: a PDF writer that turns the page model straight into PDF objects. Text
// becomes glyph runs of the font files that fontconfig finds for the families (TrueType), embedded
// at the end as subsets made by HarfBuzz with their glyph numbers kept, so each page's content is
// written and forgotten soon after the page is done (at most nine pages wait for compression). Text
// widths come from the same files' advance widths. UI thread only (page contents are compressed on
// a worker thread of the writer's own, and written in page order).

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "reportengine/page.h"

namespace shipmap::reportengine::detail {

struct NativePdfInfo {
    QString title;
    QString creator;
    bool deterministic = false;  // fixed creation date
};

class NativePdfWriter {
  public:
    // `out` must stay open and writable until finish(); the writer does not own it.
    NativePdfWriter(QIODevice& out, NativePdfInfo info);
    ~NativePdfWriter();
    NativePdfWriter(const NativePdfWriter&) = delete;
    NativePdfWriter& operator=(const NativePdfWriter&) = delete;

    // Throws std::runtime_error when a font cannot be found or read, or the device fails.
    void add_page(const Page& page);
    // Writes fonts, pictures, page tree and trailer. No page may follow.
    // `total_pages`: the report's page count, written into the texts that print it.
    void finish(int total_pages);

  private:
    struct Font;
    class Compressor;
    // A page whose content is being compressed: written once the content is ready.
    struct PendingPage {
        int content = 0, page_object = 0;
        QByteArray dictionary;  // the page object's dictionary
        std::size_t job = 0;
    };
    // Writes the oldest pending pages, in order (waiting for their contents), until at most
    // `max_waiting` are left.
    void write_pending(std::size_t max_waiting);
    struct Picture {
        int object = 0;
        QByteArray name;
    };

    int reserve() {
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size()) - 1;
    }
    void begin_object(int number);
    void write(const QByteArray& bytes);
    void write_stream(int number, const QByteArray& dictionary_extra, const QByteArray& data,
                      bool compress);
    Font& font(const FontSpec& spec);
    const Picture& picture(const QImage& image);
    void write_font(Font& f);
    // One line of text in the page's content `c` (the fill colour already set), `height` the
    // page's height in points.
    void text_run(std::string& c, const TextPrim& t, const QString& text, double height);
    // The texts of a page that print the page count, written once it is known.
    struct PageCountTexts {
        int object = 0;
        double height = 0;
        std::vector<TextPrim> texts;
    };

    QIODevice& out_;
    NativePdfInfo info_;
    qint64 position_ = 0;
    std::vector<qint64> offsets_;  // by object number; entry 0 unused
    std::vector<int> pages_;
    int catalog_ = 0, page_tree_ = 0, resources_ = 0;
    std::map<std::tuple<QString, bool, bool>, std::unique_ptr<Font>> fonts_;
    std::map<qint64, Picture> pictures_;  // by QImage::cacheKey()
    std::vector<Picture> picture_order_;  // as first used, for a stable resource dictionary
    int font_count_ = 0;
    std::unique_ptr<Compressor> compressor_;
    std::vector<PendingPage> pending_;  // in page order
    std::vector<PageCountTexts> page_count_texts_;
};

}  // namespace shipmap::reportengine::detail
