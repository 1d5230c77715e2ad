/*
 * Writes a PDF object by object to a sequential device, with fonts subset through HarfBuzz. Object
 * numbers are reserved ahead so that objects can refer to ones written later, and each object's
 * byte offset is noted for the cross-reference table at the end. add_page turns primitives into a
 * content stream, marks the glyphs used and queues the stream for a worker thread; write_pending
 * writes the results in page order. Fonts, shared resources, the page tree and texts that print
 * the page count depend on the whole document, so finish writes them. It must be called once,
 * after the last add_page.
 */
#include "pdf_native.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "font_match.h"
#include "reportengine/layout.h"

namespace shipmap::reportengine::detail {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Appends a number with up to three decimals and no trailing zeros (to a QByteArray, or to a
// std::string: a page's content is built in one, which appends faster).
template <class Out>
void number(Out& out, double v) {
    // 12.5 becomes 12500: the remainder 500 is trimmed to the single digit 5 and 12 is left,
    // giving "12.5". For 0.05 the remainder 50 trims to 5 with two digits kept, so the leading
    // zero survives as "0.05". A value such as -0.0004 rounds to zero and prints as "0".
    const double scaled = std::round(v * 1000);
    if (std::fabs(scaled) < 9e15) {
        // Whole thousandths: digits written straight from the integer.
        long long n = static_cast<long long>(scaled);
        // Filled from the end backwards. Below the limit there are at most 16 digits, a point and
        // a sign.
        char buf[32];
        char* end = buf + sizeof buf;
        char* p = end;
        const bool negative = n < 0;
        if (negative) n = -n;
        int decimals = static_cast<int>(n % 1000);
        n /= 1000;
        if (decimals) {
            int digits = 3;
            while (decimals % 10 == 0) decimals /= 10, --digits;
            for (int i = 0; i < digits; ++i, decimals /= 10)
                *--p = static_cast<char>('0' + decimals % 10);
            *--p = '.';
        }
        do *--p = static_cast<char>('0' + n % 10), n /= 10;
        while (n);
        if (negative && (p[0] != '0' || p + 1 != end)) *--p = '-';
        out.append(p, end - p);
        return;
    }
    // Far beyond any page: whole numbers (a PDF number has no exponent); nothing for NaN.
    char buf[400];
    // NaN and the infinities are written as 0. The largest finite double has 309 digits, which
    // fits the buffer.
    const double whole = std::isfinite(v) ? std::round(v) : 0.0;
    const auto res = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
    if (res.ec != std::errc()) {
        out += '0';
        return;
    }
    out.append(buf, res.ptr - buf);
}

// Writes red, green and blue from 0 to 1, then the operator: "rg" sets the fill colour and "RG"
// the stroke colour. Alpha is not written.
template <class Out>
void colour(Out& out, const QColor& c, const char* op) {
    number(out, c.redF());
    out += ' ';
    number(out, c.greenF());
    out += ' ';
    number(out, c.blueF());
    out += ' ';
    out += op;
    out += '\n';
}

// Appends four hexadecimal digits.
template <class Out>
void hex4(Out& out, unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    const char four[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15],
                          digits[v & 15]};
    out.append(four, 4);
}

// A text string of the document information, as UTF-16BE with its byte order mark.
QByteArray text_string(const QString& s) {
    // The hexadecimal form needs no escaping of parentheses or backslashes. Surrogate pairs pass
    // through as their two units, which is what UTF-16 wants.
    QByteArray out = "<FEFF";
    for (QChar c : s) hex4(out, c.unicode());
    out += '>';
    return out;
}

// The font file fontconfig chooses for a family and style ("Arial" becomes Liberation Sans).
std::string font_file(const QString& family, bool bold, bool italic) {
    return match_font(family.toStdString(), bold, italic).file;
}

}  // namespace

// One font file in use: its HarfBuzz face for glyphs and advances, and the glyphs the document
// used, to subset it at the end.
struct NativePdfWriter::Font {
    int object = 0;   // the Type0 font dictionary
    QByteArray name;  // resource name, "F1"…
    QByteArray postscript_name;
    // Taken from the requested style, not read from the font file; it sets the flags and angle in
    // the font descriptor.
    bool italic = false;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    double upem = 1000;
    double ascender = 0, descender = 0;  // font units
    std::vector<int> advance;            // font units by glyph; -1 not read yet
    // Holds the first character drawn with each glyph. It serves twice at the end: a nonzero entry
    // puts the glyph in the subset, and its value goes into the table that turns glyphs back into
    // text.
    std::vector<char32_t> unicode;       // by glyph; 0 unused
    std::array<int, 256> latin1_glyph;   // the glyph of each Latin-1 character; -1 not read yet

    ~Font() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
        if (blob) hb_blob_destroy(blob);
    }

    // The glyph of `cp` (0 when the font has none).
    unsigned glyph(char32_t cp) {
        // A cached 0 is an answer too: the font has no glyph for that character. Characters from
        // 256 up are looked up anew each time.
        if (cp < latin1_glyph.size() && latin1_glyph[cp] >= 0)
            return static_cast<unsigned>(latin1_glyph[cp]);
        hb_codepoint_t gid = 0;
        if (!hb_font_get_nominal_glyph(font, cp, &gid)) gid = 0;
        if (cp < latin1_glyph.size()) latin1_glyph[cp] = static_cast<int>(gid);
        return gid;
    }

    int width(unsigned gid) {
        // `gid` indexes the table directly, so it must be below the font's glyph count, as the
        // results of glyph() are.
        int& a = advance[gid];
        if (a < 0) a = hb_font_get_glyph_h_advance(font, gid);
        return a;
    }
};

// Deflates page contents on one worker thread, so that laying out the next pages and compressing
// the last ones overlap. Jobs are numbered in submission order; results are taken in that order.
class NativePdfWriter::Compressor {
  public:
    Compressor() : worker_([this] { run(); }) {}
    ~Compressor() {
        {
            // Set under the lock, so the worker cannot miss it between testing its condition and
            // going to sleep. A job being compressed is finished first; those still queued are
            // dropped.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    std::size_t submit(QByteArray data) {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(data), {}, false, nullptr});
        wake_.notify_all();
        // Numbers keep counting as jobs leave the front: with first_ at 3 and three jobs now
        // queued, the new one is number 5.
        return first_ + jobs_.size() - 1;
    }
    // The compressed bytes of the oldest job, waiting for them when needed. Rethrows what the
    // compression threw.
    QByteArray take(std::size_t job) {
        std::unique_lock lock(mutex_);
        // The job is looked up by number at each wake-up, since the queue may have changed during
        // the wait. `job` must be the oldest one, because the front is what gets removed.
        done_.wait(lock, [&] { return jobs_[job - first_].done; });
        Job taken = std::move(jobs_.front());
        jobs_.pop_front();
        ++first_;
        lock.unlock();
        if (taken.error) std::rethrow_exception(taken.error);
        return std::move(taken.result);
    }

  private:
    struct Job {
        QByteArray data, result;
        bool done;
        std::exception_ptr error;
    };
    void run() {
        std::unique_lock lock(mutex_);
        std::size_t next = first_;
        while (true) {
            wake_.wait(lock, [&] { return stop_ || next < first_ + jobs_.size(); });
            if (stop_) return;
            if (next < first_) next = first_;
            // The input is moved out under the lock, so the slow compression can run unlocked
            // while more pages are submitted. The job itself stays queued, as take waits for
            // `done`.
            QByteArray data = std::move(jobs_[next - first_].data);
            lock.unlock();
            QByteArray result;
            std::exception_ptr error;
            try {
                // Level 1 favours speed over size. qCompress puts a four-byte length before the
                // zlib stream, so a result of four bytes or fewer holds no stream.
                result = qCompress(data, 1);
                if (result.size() <= 4)
                    throw std::runtime_error("não foi possível compactar uma página do PDF");
                result = result.mid(4);  // the zlib stream without Qt's length prefix
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is carried
                // to take, which throws it on the caller's thread.
                error = std::current_exception();
            }
            lock.lock();
            Job& same = jobs_[next - first_];  // the deque may have grown, not shrunk past it
            same.result = std::move(result);
            same.error = error;
            same.done = true;
            ++next;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    std::size_t first_ = 0;  // the number of jobs_.front()
    bool stop_ = false;
    // Declared last so that the mutex, the conditions and the queue exist before the thread starts
    // using them.
    std::thread worker_;
};

NativePdfWriter::NativePdfWriter(QIODevice& out, NativePdfInfo info)
    : out_(out), info_(std::move(info)) {
    // Entry 0 stands for the free entry that heads the cross-reference table, so an object's
    // number is also its index here.
    offsets_.push_back(0);
    // Reserved first because each page names the page tree and the resources long before finish
    // writes them.
    catalog_ = reserve();
    page_tree_ = reserve();
    resources_ = reserve();
    // The four bytes above 127 in the comment line tell transfer programs that the file is binary.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// Defined here, where Font and Compressor are complete types, as their destructors need.
NativePdfWriter::~NativePdfWriter() = default;

void NativePdfWriter::write_pending(std::size_t max_waiting) {
    // By count only, never by how far the worker has got: the file's object order stays the same
    // from run to run.
    std::size_t written = 0;
    for (; written < pending_.size(); ++written) {
        const PendingPage& p = pending_[written];
        // With nine pages pending and a limit of 8, one is written and eight stay. finish passes
        // 0, which writes all of them.
        if (pending_.size() - written <= max_waiting) break;
        // Waits here if the worker has not finished this page.
        const QByteArray body = compressor_->take(p.job);
        begin_object(p.content);
        write("<< /Length " + QByteArray::number(body.size()) +
              " /Filter /FlateDecode >>\nstream\n");
        write(body);
        write("\nendstream\nendobj\n");
        begin_object(p.page_object);
        // The stored dictionary already ends with its own "endobj".
        write(p.dictionary);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

// All output goes through here, since position_ is what the object offsets are taken from. A short
// write counts as a failure.
void NativePdfWriter::write(const QByteArray& bytes) {
    if (out_.write(bytes) != bytes.size())
        throw std::runtime_error("não foi possível gravar o PDF: " +
                                 out_.errorString().toStdString());
    position_ += bytes.size();
}

// The number must have been reserved. The offset is noted before the header is written, because
// the table has to point at the object's first byte.
void NativePdfWriter::begin_object(int number) {
    offsets_[static_cast<std::size_t>(number)] = position_;
    write(QByteArray::number(number) + " 0 obj\n");
}

// `extra` holds further dictionary entries and brings its own leading space. /Length counts the
// bytes as stored, after compression.
void NativePdfWriter::write_stream(int number, const QByteArray& extra, const QByteArray& data,
                                   bool compress) {
    QByteArray body = data;
    QByteArray filter;
    if (compress) {
        body = qCompress(data, 1).mid(4);  // zlib stream without Qt's length prefix
        filter = " /Filter /FlateDecode";
    }
    begin_object(number);
    write("<< /Length " + QByteArray::number(body.size()) + filter + extra + " >>\nstream\n");
    write(body);
    write("\nendstream\nendobj\n");
}

NativePdfWriter::Font& NativePdfWriter::font(const FontSpec& spec) {
    // Size is not part of the key: advances are kept in font units and text_run scales them, so
    // one embedded font serves all sizes of a style.
    const auto key = std::make_tuple(spec.family, spec.bold, spec.italic);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return *it->second;
    auto f = std::make_unique<Font>();
    const std::string path = font_file(spec.family, spec.bold, spec.italic);
    if (path.empty())
        throw std::runtime_error("nenhum arquivo de fonte para " + spec.family.toStdString() +
                                 " (instale o pacote fonts-liberation2)");
    f->blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!f->blob) throw std::runtime_error("não foi possível ler o arquivo de fonte " + path);
    f->face = hb_face_create(f->blob, 0);
    f->font = hb_font_create(f->face);
    f->upem = hb_face_get_upem(f->face);
    // With the scale equal to the units per em, HarfBuzz returns advances and extents in plain
    // font units.
    hb_font_set_scale(f->font, static_cast<int>(f->upem), static_cast<int>(f->upem));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(f->font, &extents);
    f->ascender = extents.ascender;
    f->descender = extents.descender;
    const unsigned glyphs = hb_face_get_glyph_count(f->face);
    f->advance.assign(glyphs, -1);
    f->unicode.assign(glyphs, 0);
    f->latin1_glyph.fill(-1);
    char ps[128];
    // Passes the buffer's capacity in and gets the name's length back; an empty name falls back to
    // "Font".
    unsigned size = sizeof ps;
    hb_ot_name_get_utf8(f->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, ps);
    f->postscript_name = size > 0 ? QByteArray(ps, static_cast<int>(size)) : QByteArray("Font");
    f->italic = spec.italic;
    // Only the number is taken now; write_font writes the object in finish, once the used glyphs
    // are known.
    f->object = reserve();
    f->name = "F" + QByteArray::number(++font_count_);
    // The map owns the Font by pointer, so the returned reference stays valid as other fonts are
    // added.
    return *fonts_.emplace(key, std::move(f)).first->second;
}

const NativePdfWriter::Picture& NativePdfWriter::picture(const QImage& image) {
    // Copies that share the same image data have the same cache key, so a picture repeated on many
    // pages is stored once.
    auto it = pictures_.find(image.cacheKey());
    if (it != pictures_.end()) return it->second;
    Picture p;
    p.object = reserve();
    p.name = "Im" + QByteArray::number(static_cast<int>(pictures_.size()) + 1);
    // Transparent pixels over white, as the screen draws them.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    QByteArray data;
    data.reserve(rgb.width() * rgb.height() * 3);
    // Copied line by line because QImage pads lines to four bytes: a picture 5 pixels wide has 15
    // bytes of colour in a 16-byte line.
    for (int y = 0; y < rgb.height(); ++y)
        data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    write_stream(p.object,
                 " /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) +
                     " /Height " + QByteArray::number(rgb.height()) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 data, true);
    // Cache keys can differ from run to run, so the resources are listed in order of first use
    // rather than in the map's order.
    picture_order_.push_back(p);
    return pictures_.emplace(image.cacheKey(), p).first->second;
}

void NativePdfWriter::add_page(const Page& page) {
    const double height = page.height * kPointsPerMm;
    const auto x = [](double mm) { return mm * kPointsPerMm; };
    // PDF measures upwards from the bottom edge. On a page 297 mm high (841.89 pt), a point 10 mm
    // from the top lies at 841.89 - 28.346 = 813.543 pt.
    const auto y = [height](double mm) { return height - mm * kPointsPerMm; };
    std::string c;
    c.reserve(32 * 1024);
    // Projecting square line caps, matching the SquareCap that PagePainter uses for lines.
    c += "2 J\n";
    // The colours and width last written to the stream, so that only changes are emitted. The
    // flags and the width of -1 force the first use to be written, even for black or a zero width.
    QColor fill = Qt::black, stroke = Qt::black;
    double line_width = -1;
    bool fill_set = false, stroke_set = false;
    const auto set_fill = [&](const QColor& col) {
        if (!fill_set || col != fill) colour(c, col, "rg"), fill = col, fill_set = true;
    };
    const auto set_stroke = [&](const QColor& col, double w) {
        if (!stroke_set || col != stroke) colour(c, col, "RG"), stroke = col, stroke_set = true;
        if (w != line_width) number(c, w), c += " w\n", line_width = w;
    };
    std::vector<TextPrim> count_texts;
    for (const Primitive& p : page.items) {
        if (const auto* t = std::get_if<TextPrim>(&p)) {
            // The page count is not known yet, so these texts go to a second stream in finish.
            // They are therefore drawn over everything else on the page.
            if (t->append_total) {
                count_texts.push_back(*t);
                continue;
            }
            set_fill(t->font.color);
            text_run(c, *t, t->text, height);
        } else if (const auto* l = std::get_if<LinePrim>(&p)) {
            set_stroke(l->color, l->weight_mm * kPointsPerMm);
            number(c, x(l->x1)), c += ' ', number(c, y(l->y1)), c += " m ";
            number(c, x(l->x2)), c += ' ', number(c, y(l->y2)), c += " l S\n";
        } else if (const auto* r = std::get_if<RectPrim>(&p)) {
            const bool filled = r->fill.alpha() != 0, bordered = r->border.alpha() != 0;
            if (!filled && !bordered) continue;
            if (filled) set_fill(r->fill);
            if (bordered) set_stroke(r->border, r->border_mm * kPointsPerMm);
            // A PDF rectangle starts at its lower left corner, hence the bottom edge here; width
            // and height then extend right and up.
            number(c, x(r->rect.left)), c += ' ', number(c, y(r->rect.bottom())), c += ' ';
            number(c, r->rect.width * kPointsPerMm), c += ' ',
                number(c, r->rect.height * kPointsPerMm);
            // "B" fills and strokes, "f" only fills and "S" only strokes.
            c += filled && bordered ? " re B\n" : filled ? " re f\n" : " re S\n";
        } else if (const auto* i = std::get_if<ImagePrim>(&p)) {
            if (i->picture.isNull()) continue;
            const Picture& pic = picture(i->picture);
            // An image is drawn in a unit square, which the matrix stretches to the wanted size
            // and moves into place. The q and Q pair confines that matrix to the image, and the
            // colours and width tracked above still hold afterwards.
            c += "q ";
            number(c, i->rect.width * kPointsPerMm), c += " 0 0 ";
            number(c, i->rect.height * kPointsPerMm), c += ' ';
            number(c, x(i->rect.left)), c += ' ', number(c, y(i->rect.bottom()));
            c += " cm /";
            c.append(pic.name.constData(), static_cast<std::size_t>(pic.name.size()));
            c += " Do Q\n";
        }
    }
    const int content = reserve();
    const int page_object = reserve();
    QByteArray dict =
        "<< /Type /Page /Parent " + QByteArray::number(page_tree_) + " 0 R /MediaBox [0 0 ";
    number(dict, page.width * kPointsPerMm);
    dict += ' ';
    number(dict, height);
    QByteArray contents = QByteArray::number(content) + " 0 R";
    if (!count_texts.empty()) {
        // Written at the end, once the page count is known; the texts keep their alignment.
        const int later = reserve();
        page_count_texts_.push_back({later, height, std::move(count_texts)});
        // A reader joins the streams of the array in order, as if they were one.
        contents = "[" + contents + " " + QByteArray::number(later) + " 0 R]";
    }
    dict += "] /Resources " + QByteArray::number(resources_) + " 0 R /Contents " + contents +
            " >>\nendobj\n";
    pages_.push_back(page_object);
    // Created with the first page, so a document without pages starts no thread; finish checks for
    // that.
    if (!compressor_) compressor_ = std::make_unique<Compressor>();
    pending_.push_back(
        {content, page_object, std::move(dict),
         compressor_->submit(QByteArray(c.data(), static_cast<qsizetype>(c.size())))});
    // A few pages may wait for their content; more would only hold memory.
    write_pending(8);
}

// Draws one line of text. Each character maps to its nominal glyph with no shaping or kerning, so
// the width is the plain sum of the advances. Using a glyph here also marks it for the subset, so
// text_run must not be called once its font has been written.
void NativePdfWriter::text_run(std::string& c, const TextPrim& t, const QString& s, double height) {
    Font& f = font(t.font);
    std::vector<unsigned> gids;
    gids.reserve(static_cast<std::size_t>(s.size()));
    double units = 0;
    bool unmapped = false;  // a character the font has no glyph for
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]), ++i;
        // Control characters and the two noncharacters have no form: nothing is drawn.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF) continue;
        const unsigned gid = f.glyph(cp);
        // The first character to use a glyph keeps it: another character sharing the glyph is
        // extracted as the first one.
        if (gid && !f.unicode[gid]) f.unicode[gid] = cp;
        if (!gid) unmapped = true;
        gids.push_back(gid);
        units += f.width(gid);
    }
    const double size = t.font.size_pt;
    // With 2048 units per em, 4096 units are 2 em, which at 12 pt is 24 pt or 8.47 mm.
    const double width_mm = units / f.upem * size / kPointsPerMm;
    double left = t.box.left;
    if (t.align == Align::Right)
        left = t.box.right() - width_mm;
    else if (t.align == Align::Center)
        left = t.box.left + (t.box.width - width_mm) / 2;
    // The box's top is the top of the ascent, so the baseline lies below it: an ascender of 1800
    // in 2000 units puts it 9 pt lower at 10 pt.
    const double baseline = height - t.box.top * kPointsPerMm - f.ascender / f.upem * size;
    // A character the font cannot draw prints as its empty glyph; the run's text is kept beside
    // it, so that copying or extracting the text still gives the character.
    if (unmapped) {
        QString shown;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t u = s[i].unicode();
            // Must drop the same characters as the loop above, so that the kept text matches the
            // glyphs drawn. Surrogates pass through unit by unit.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xFFFE || u == 0xFFFF) continue;
            shown += s[i];
        }
        const QByteArray actual = text_string(shown);
        c += "/Span << /ActualText ";
        c.append(actual.constData(), static_cast<std::size_t>(actual.size()));
        c += " >> BDC\n";
    }
    c += "BT /";
    c.append(f.name.constData(), static_cast<std::size_t>(f.name.size()));
    c += ' ';
    number(c, size);
    c += " Tf 1 0 0 1 ";
    number(c, left * kPointsPerMm);
    c += ' ';
    number(c, baseline);
    c += " Tm <";
    // The font's Identity-H encoding reads two bytes per glyph, so each glyph number takes four
    // hexadecimal digits.
    for (unsigned g : gids) hex4(c, g);
    c += "> Tj ET\n";
    if (unmapped) c += "EMC\n";
}

void NativePdfWriter::write_font(Font& f) {
    // The subset keeps every glyph number, so the pages' glyph runs stay valid.
    std::vector<unsigned> used;
    // Glyph 0 is included whether used or not, since it is what unmapped characters print. The
    // ascending order also fixes the order of the widths and of the hash below.
    for (unsigned g = 0; g < f.unicode.size(); ++g)
        if (g == 0 || f.unicode[g]) used.push_back(g);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw std::runtime_error("não foi possível incorporar as fontes ao PDF");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (unsigned g : used) hb_set_add(glyphs, g);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t* subset = hb_subset_or_fail(f.face, input);
    hb_subset_input_destroy(input);
    if (!subset)
        throw std::runtime_error("não foi possível incorporar a fonte " +
                                 f.postscript_name.toStdString());
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // Copies the bytes, so the subset's blob and face can be released straight after.
    const QByteArray file(data, static_cast<int>(length));
    hb_blob_destroy(blob);
    hb_face_destroy(subset);

    // A subset's name carries a tag made from its glyphs, so different subsets differ in name.
    std::uint32_t hash = 2166136261u;
    // Depends only on the glyph numbers, so the same set of glyphs gives the same tag in every
    // run.
    for (unsigned g : used) hash = (hash ^ g) * 16777619u;
    QByteArray tag(6, 'A');
    // Six base-26 digits, lowest first: a hash of 27 gives 1, 1 and then zeros, so "BBAAAA".
    for (int i = 0; i < 6; ++i, hash /= 26) tag[i] = static_cast<char>('A' + hash % 26);
    const QByteArray base = tag + "+" + f.postscript_name;

    const int cid_font = reserve(), descriptor = reserve(), font_file_object = reserve(),
              to_unicode = reserve();
    // PDF font metrics count 1000 units per em: an advance of 1139 in a font with 2048 becomes
    // 556.
    const auto scaled = [&](double units) {
        return QByteArray::number(std::lround(units * 1000 / f.upem));
    };

    begin_object(f.object);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
          " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cid_font) +
          " 0 R] /ToUnicode " + QByteArray::number(to_unicode) + " 0 R >>\nendobj\n");

    QByteArray widths = "[";
    // Each entry is a glyph number with its width in brackets, such as "36 [667]" for an advance
    // of 1366 in 2048 units. Every glyph the pages draw is listed, so the default width is not
    // relied on.
    for (unsigned g : used) widths += QByteArray::number(g) + " [" + scaled(f.width(g)) + "] ";
    widths += "]";
    begin_object(cid_font);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
          "/FontDescriptor " +
          QByteArray::number(descriptor) + " 0 R /DW 1000 /W " + widths +
          " /CIDToGIDMap /Identity >>\nendobj\n");

    hb_blob_t* head = hb_face_reference_table(f.face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned head_length = 0;
    const auto* h = reinterpret_cast<const unsigned char*>(hb_blob_get_data(head, &head_length));
    const auto s16 = [&](unsigned at) {
        // The table stores big-endian signed values, and the cast restores the sign: bytes FF 38
        // give -200. A table too short for a field yields 0.
        return head_length >= at + 2 ? static_cast<std::int16_t>(h[at] << 8 | h[at + 1]) : 0;
    };
    const QByteArray bbox = "[" + scaled(s16(36)) + " " + scaled(s16(38)) + " " + scaled(s16(40)) +
                            " " + scaled(s16(42)) + "]";
    hb_blob_destroy(head);
    begin_object(descriptor);
    // Flag 32 marks a nonsymbolic font; 96 adds the italic bit, 64.
    write("<< /Type /FontDescriptor /FontName /" + base + " /Flags " + (f.italic ? "96" : "32") +
          " /FontBBox " + bbox + " /ItalicAngle " + (f.italic ? "-12" : "0") + " /Ascent " +
          scaled(f.ascender) + " /Descent " + scaled(f.descender) + " /CapHeight " +
          scaled(f.ascender) + " /StemV 80 /FontFile2 " + QByteArray::number(font_file_object) +
          " 0 R >>\nendobj\n");
    // /Length1 is the size of the font file before compression, which a reader needs besides the
    // stored length.
    write_stream(font_file_object, " /Length1 " + QByteArray::number(file.size()), file, true);

    // Maps glyph numbers back to characters; without it the text could be seen but not searched or
    // copied correctly.
    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<unsigned> mapped;
    // Leaves out glyph 0, for which text_run records no character.
    for (unsigned g : used)
        if (f.unicode[g]) mapped.push_back(g);
    // The format allows at most 100 entries in one block, so 250 glyphs become blocks of 100, 100
    // and 50.
    for (std::size_t i = 0; i < mapped.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
        cmap += QByteArray::number(static_cast<int>(n)) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            const char32_t u = f.unicode[mapped[k]];
            cmap += '<';
            hex4(cmap, mapped[k]);
            cmap += "> <";
            if (u > 0xFFFF) {
                // Characters above U+FFFF are written as a surrogate pair: U+1F600 leaves F600,
                // which gives D83D and DE00.
                const char32_t v = u - 0x10000;
                hex4(cmap, 0xD800 + (v >> 10));
                hex4(cmap, 0xDC00 + (v & 0x3FF));
            } else {
                hex4(cmap, u);
            }
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    write_stream(to_unicode, {}, cmap, true);
}

void NativePdfWriter::finish(int total_pages) {
    if (compressor_) write_pending(0);
    // The page count, now known, into every page that prints it.
    const int total = total_pages;
    // Must run before the fonts are written: the digits of the count may use glyphs, or even
    // fonts, that no page has used so far.
    for (const PageCountTexts& p : page_count_texts_) {
        std::string c;
        for (const TextPrim& t : p.texts) {
            colour(c, t.font.color, "rg");
            text_run(c, t, printed_text(t, total), p.height);
        }
        // Fills the object number that the page's dictionary already names.
        write_stream(p.object, "", QByteArray(c.data(), static_cast<qsizetype>(c.size())), false);
    }
    for (auto& [key, f] : fonts_) write_font(*f);

    // One dictionary serves all pages, so font and picture names have to be unique across the
    // document.
    QByteArray resources = "<< /ProcSet [/PDF /Text /ImageC] /Font <<";
    for (const auto& [key, f] : fonts_)
        resources += " /" + f->name + " " + QByteArray::number(f->object) + " 0 R";
    resources += " >> /XObject <<";
    for (const Picture& p : picture_order_)
        resources += " /" + p.name + " " + QByteArray::number(p.object) + " 0 R";
    resources += " >> >>\nendobj\n";
    begin_object(resources_);
    write(resources);

    QByteArray kids;
    for (int p : pages_) kids += QByteArray::number(p) + " 0 R ";
    begin_object(page_tree_);
    write("<< /Type /Pages /Kids [" + kids + "] /Count " +
          QByteArray::number(static_cast<int>(pages_.size())) + " >>\nendobj\n");
    begin_object(catalog_);
    write("<< /Type /Catalog /Pages " + QByteArray::number(page_tree_) + " 0 R >>\nendobj\n");

    const QDateTime when = info_.deterministic ? QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                               : QDateTime::currentDateTimeUtc();
    // Reserved before the table is built, so that the table and /Size include it.
    const int info = reserve();
    begin_object(info);
    write("<< /Title " + text_string(info_.title) + " /Creator " + text_string(info_.creator) +
          " /Producer " + text_string("shipmap") +
          " /CreationDate (D:" + when.toString("yyyyMMddHHmmss").toLatin1() + "Z) >>\nendobj\n");

    // Taken before the table is written, since startxref must give the offset where it begins.
    const qint64 xref = position_;
    QByteArray table = "xref\n0 " + QByteArray::number(static_cast<int>(offsets_.size())) +
                       "\n0000000000 65535 f \n";
    // By now each reserved number must have been written, or its row would not point at an object.
    // A row is exactly 20 bytes, line end included, because readers find entries by
    // multiplication; offset 15 is written as 0000000015.
    for (std::size_t i = 1; i < offsets_.size(); ++i)
        table += QByteArray::number(offsets_[i]).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(static_cast<int>(offsets_.size())) + " /Root " +
          QByteArray::number(catalog_) + " 0 R /Info " + QByteArray::number(info) +
          " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
}

}  // namespace shipmap::reportengine::detail
