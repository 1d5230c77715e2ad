/*
 * Paginates a report in short timer slices and paints one chosen page as a scaled image, with the
 * searched texts marked. generate() creates the paginator and starts the timer; run_slice()
 * advances it, indexes finished pages for search and shows page 1 as soon as it exists. Navigation
 * ends in show_page(), which has the paginator lay the page out again, and update_image() turns it
 * into pixels when the scale, the pixel ratio or the page has changed. The paginator and a print
 * run the same report, so the timer is held while printing.
 */
#include "reportengine/page_viewer.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/printer.h"

namespace shipmap::reportengine {
namespace {

// The clock is read between batches of bands, so a slice can overrun by the length of one batch.
constexpr int kSliceMilliseconds = 15;
constexpr int kBandsPerAdvance = 64;
constexpr int kScrollStep = 20;

}  // namespace

PageViewer::PageViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    // An interval of zero fires whenever the event loop has dealt with its pending events, so
    // generation fills the idle time.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &PageViewer::run_slice);
    verticalScrollBar()->setSingleStep(kScrollStep);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    // The page is painted at an offset taken from the bars, so a moved bar needs a repaint of the
    // viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

// Defined here, where Paginator is a complete type, as the unique_ptr needs it to delete the
// object.
PageViewer::~PageViewer() = default;

void PageViewer::set_report(Report* report) {
    // The timer must stop before the paginator goes: run_slice() uses paginator_ without testing
    // it.
    timer_.stop();
    report_ = report;
    // The paginator refers to the report it was made for, so it cannot outlast a change of report.
    paginator_.reset();
    finished_ = false;
    going_last_ = false;
    failure_.clear();
    index_.clear();
    hits_.clear();
    search_total_ = search_pages_ = 0;
    current_.reset();
    image_ = QImage();
    page_number_ = 0;
    set_status(QString());
    update_scroll_bars();
    viewport()->update();
}

void PageViewer::generate() {
    if (!report_) return;
    timer_.stop();
    current_.reset();
    image_ = QImage();
    page_number_ = 0;
    paginator_ = std::make_unique<Paginator>(*report_);
    paginator_->set_print_time(print_time_);
    finished_ = false;
    going_last_ = false;
    failure_.clear();
    index_.clear();
    hits_.clear();
    search_total_ = search_pages_ = 0;
    emit search_changed();
    // A count of 0 tells listeners that the pages they know belong to an earlier run.
    emit pages_added(0);
    try {
        // start() throws for a layout it cannot resolve, or passes on an error of the report's own
        // event. The timer has not started by then, and without a paginator page_count() is 0.
        paginator_->start();
    } catch (const std::exception& e) {
        paginator_.reset();
        fail(QString::fromUtf8(e.what()));
        return;
    }
    set_status(QString::fromUtf8("Gerando página %1…").arg(1));
    timer_.start();
}

int PageViewer::page_count() const { return paginator_ ? paginator_->completed_pages() : 0; }

void PageViewer::run_slice() {
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    const int before = paginator_->completed_pages();
    try {
        while (!done && clock.elapsed() < kSliceMilliseconds) {
            // Finished pages are indexed and then dropped; a page to be shown is laid out again by
            // show_page().
            done = paginator_->advance(kBandsPerAdvance, [this](Page&& page) { index_page(page); });
            // Leaves the slice early once page 1 is there, so that it appears without waiting for
            // the rest of the time.
            if (page_number_ == 0 && paginator_->completed_pages() > 0) break;
        }
        if (page_number_ == 0 && paginator_->completed_pages() > 0) show_page(1);
    } catch (const std::exception& e) {
        // The paginator is kept, so the pages completed before the error can still be shown.
        timer_.stop();
        fail(QString::fromUtf8(e.what()));
        return;
    }
    // Sent once for the slice, however many pages it completed.
    if (paginator_->completed_pages() != before) emit pages_added(paginator_->completed_pages());
    if (done) {
        timer_.stop();
        finished_ = true;
        const int n = paginator_->completed_pages();
        // The page shown can now print the page count.
        image_ = QImage();
        // The scale has not changed, so it is the emptied image that makes this draw the page
        // again.
        update_image();
        set_status(n == 1 ? QString::fromUtf8("1 página") : QString::fromUtf8("%1 páginas").arg(n));
        // Honours a last_page() asked for during generation and clears the request in the same
        // step.
        if (std::exchange(going_last_, false)) show_page(n);
        emit generation_finished(n);
    } else {
        set_status(QString::fromUtf8("Gerando página %1…").arg(paginator_->completed_pages() + 1));
    }
}

void PageViewer::fail(const QString& message) {
    failure_ = message;
    set_status(message);
    emit generation_failed(message);
}

void PageViewer::show_page(int number) {
    const int available = page_count();
    if (available == 0) return;
    // Out-of-range numbers go to the nearest page: with 4 pages laid out, 0 shows page 1 and 9
    // shows page 4.
    number = std::clamp(number, 1, available);
    if (number == page_number_ && current_) return;
    try {
        // If this throws, the page, its image and its number are still the old ones, so the view
        // stays consistent.
        current_ = paginator_->render_page(number - 1);
    } catch (const std::exception& e) {
        timer_.stop();
        fail(QString::fromUtf8(e.what()));
        return;
    }
    page_number_ = number;
    image_ = QImage();
    update_image();
    emit page_changed(number);
}

// Zero stands for "not known yet": until the run has ended, page_count() is just the pages so far.
int PageViewer::known_total() const { return finished_ ? page_count() : 0; }

Page PageViewer::render_page(int number) {
    // Unlike show_page(), this refuses a wrong number instead of moving to the nearest page, and
    // it leaves the page shown alone.
    if (!paginator_ || number < 1 || number > page_count())
        throw std::out_of_range("render_page: no page " + std::to_string(number));
    return paginator_->render_page(number - 1);
}

void PageViewer::index_page(const Page& page) {
    index_.add(page);
    if (search_folded_.isEmpty()) return;
    // The page has just been added, so the index's page count is its number.
    const int n = index_.count_folded(index_.page_count(), search_folded_);
    // hits_ runs parallel to the index while a search is active: element p - 1 belongs to page p.
    hits_.push_back(n);
    search_total_ += n;
    if (n > 0) ++search_pages_;
    emit search_changed();
}

void PageViewer::set_search_text(const QString& text) {
    search_ = text;
    // Folded once here, so pages that arrive later are counted by index_page() without folding
    // again.
    search_folded_ = PageTextIndex::fold(text);
    hits_.clear();
    search_total_ = search_pages_ = 0;
    if (!search_folded_.isEmpty()) {
        hits_.reserve(static_cast<std::size_t>(index_.page_count()));
        // Counts the pages indexed so far; index_page() goes on from there, which keeps the totals
        // right while generation runs.
        for (int p = 1; p <= index_.page_count(); ++p) {
            const int n = index_.count_folded(p, search_folded_);
            hits_.push_back(n);
            search_total_ += n;
            if (n > 0) ++search_pages_;
        }
    }
    viewport()->update();
    emit search_changed();
}

QString PageViewer::search_status() const {
    if (search_.isEmpty()) return {};
    if (search_total_ == 0) return QString::fromUtf8("Nenhuma ocorrência");
    // With 3 matches on one page this reads "3 ocorrências em 1 página": the two nouns take their
    // number separately.
    return QString::fromUtf8("%1 %2 em %3 %4")
        .arg(search_total_)
        .arg(search_total_ == 1 ? QString::fromUtf8("ocorrência")
                                : QString::fromUtf8("ocorrências"))
        .arg(search_pages_)
        .arg(search_pages_ == 1 ? QString::fromUtf8("página") : QString::fromUtf8("páginas"));
}

// Shows the first page holding the text from page `from` on, moving by `step` and going round.
bool PageViewer::show_match(int from, int step) {
    const int pages = static_cast<int>(hits_.size());
    if (search_total_ == 0 || pages == 0) return false;
    // As many tries as pages, so the search comes back to the starting page and finds it again
    // when it is the sole match.
    for (int i = 0; i < pages; ++i) {
        // The second modulo repairs negative remainders. Going back from page 1 of 5, `from` is 0
        // and step is -1: -1 % 5 is -1, plus 5 is 4, and the result is page 5.
        const int page = ((from - 1 + step * i) % pages + pages) % pages + 1;
        if (hits_[static_cast<std::size_t>(page - 1)] == 0) continue;
        going_last_ = false;  // another page was asked for
        show_page(page);
        // Must follow show_page(), since the rectangles are taken from the page now shown.
        scroll_to_first_match();
        viewport()->update();
        return true;
    }
    return false;
}

bool PageViewer::first_match() { return show_match(1, 1); }
bool PageViewer::next_match() { return show_match(page_number_ + 1, 1); }
bool PageViewer::previous_match() { return show_match(page_number_ - 1, -1); }

QSize PageViewer::shown_size() const {
    // In logical pixels: an image 1600 pixels wide at a device pixel ratio of 2 counts as 800.
    return image_.isNull() ? QSize(0, 0) : image_.deviceIndependentSize().toSize();
}

QPoint PageViewer::page_origin() const {
    const int content_w = shown_size().width() + 2 * dead_space_;
    int x = dead_space_ - horizontalScrollBar()->value();
    // A page narrower than the view is centred; otherwise it starts after the dead space, moved by
    // the scroll bar. Vertically it keeps to the top.
    if (content_w < viewport()->width()) x = (viewport()->width() - shown_size().width()) / 2;
    return {x, dead_space_ - verticalScrollBar()->value()};
}

QList<QRect> PageViewer::match_rects() const {
    QList<QRect> rects;
    if (search_.isEmpty() || !current_ || image_.isNull()) return rects;
    // At 100 % and 96 dpi this is 96 / 25.4, about 3.78. The device pixel ratio stays out because
    // painting works in logical pixels.
    const double px = image_scale_ * logicalDpiX() / 25.4;  // pixels per millimetre
    const QPoint origin = page_origin();
    for (const Primitive& p : current_->items) {
        const auto* t = std::get_if<TextPrim>(&p);
        // The whole box of a text is marked, not the matching words. A match must lie within one
        // text, as in the index, where a line break separates the texts.
        if (!t || !contains_text(t->text, search_)) continue;
        rects.append(QRectF(origin.x() + t->box.left * px, origin.y() + t->box.top * px,
                            t->box.width * px, t->box.height * px)
                         .toAlignedRect());
    }
    return rects;
}

void PageViewer::scroll_to_first_match() {
    const QList<QRect> rects = match_rects();
    if (rects.isEmpty()) return;
    // The rectangle is relative to the view, so the scroll position is added to get its place in
    // the content. A match at 500 with the bar at 200 lies at 700; in a view 600 high the bar then
    // goes to 500.
    const int top = rects.front().top() + verticalScrollBar()->value();
    // The match a third of the way down the view, as far as the page allows.
    verticalScrollBar()->setValue(std::max(0, top - viewport()->height() / 3));
}

void PageViewer::first_page() { goto_page(1); }
void PageViewer::prior_page() { goto_page(page_number_ - 1); }
void PageViewer::next_page() { goto_page(page_number_ + 1); }
void PageViewer::last_page() {
    // The last page is known once every page is laid out: until then the viewer shows the last
    // one laid out, and goes on to the report's last page when generation ends.
    show_page(page_count());
    // Read after show_page(), which stops the timer when the page fails to draw; the jump is then
    // not left pending.
    going_last_ = generating();
}
void PageViewer::goto_page(int number) {
    // Choosing a page cancels a jump to the last page that was still waiting for the end of
    // generation.
    going_last_ = false;
    show_page(number);
}

void PageViewer::set_status(const QString& text) {
    // Repeated texts send no signal; a slice that completes no page sets the same text again.
    if (text == status_) return;
    status_ = text;
    emit status_changed(text);
}

void PageViewer::set_zoom_setting(ZoomSetting setting) {
    zoom_setting_ = setting;
    update_image();
}

void PageViewer::set_zoom_percentage(int percent) {
    zoom_percent_ = std::clamp(percent, 5, 800);
    zoom_setting_ = ZoomSetting::Percentage;
    update_image();
}

double PageViewer::scale() const {
    if (zoom_setting_ == ZoomSetting::Percentage) return zoom_percent_ / 100.0;
    // Without a page, an A4 sheet is assumed, so a fitted zoom still has a value.
    const double w_mm = current_ ? current_->width : 210.0;
    const double h_mm = current_ ? current_->height : 297.0;
    const double dpi = logicalDpiX();
    const double page_w = w_mm / 25.4 * dpi, page_h = h_mm / 25.4 * dpi;
    // The floor of 10 pixels keeps the scale above zero in a window smaller than its dead space.
    const double avail_w = std::max(10, viewport()->width() - 2 * dead_space_);
    const double avail_h = std::max(10, viewport()->height() - 2 * dead_space_);
    // At 96 dpi a 210 mm page is about 794 pixels wide. A view of 860 less 2 * 30 leaves 800, so
    // the scale is about 1.008.
    if (zoom_setting_ == ZoomSetting::PageWidth) return avail_w / page_w;
    return std::min(avail_w / page_w, avail_h / page_h);
}

int PageViewer::zoom_percentage() const { return static_cast<int>(std::lround(scale() * 100)); }

void PageViewer::update_image() {
    if (current_) {
        const double s = scale();
        const double dpr = devicePixelRatioF();
        if (image_.isNull() || std::abs(s - image_scale_) > 1e-9 || dpr != image_dpr_) {
            // Drawn with s * dpr so the image has one pixel per screen pixel; the ratio set on it
            // afterwards brings its shown size back to scale s.
            image_ = render_page_image(*current_, s * dpr, logicalDpiX(), known_total());
            image_.setDevicePixelRatio(dpr);
            // match_rects() uses this too, so it must describe the image in hand and not the scale
            // wanted next.
            image_scale_ = s;
            image_dpr_ = dpr;
        }
    }
    // Done even when the image was kept: a new view size or dead space changes the scroll ranges
    // by itself.
    update_scroll_bars();
    viewport()->update();
}

void PageViewer::update_scroll_bars() {
    const QSize content =
        image_.isNull() ? QSize(0, 0) : shown_size() + QSize(2 * dead_space_, 2 * dead_space_);
    const QSize view = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

PageViewer::ScrollState PageViewer::vertical_scroll() const {
    const QScrollBar* bar = verticalScrollBar();
    // The bar's maximum is content less view, so adding the view gives the whole extent: 700 + 500
    // = 1200. For a page that fits, it equals the view.
    return {bar->value(), bar->maximum() + viewport()->height(), bar->singleStep(),
            viewport()->height()};
}

PageViewer::ScrollState PageViewer::horizontal_scroll() const {
    const QScrollBar* bar = horizontalScrollBar();
    return {bar->value(), bar->maximum() + viewport()->width(), bar->singleStep(),
            viewport()->width()};
}

void PageViewer::set_vertical_position(int position) { verticalScrollBar()->setValue(position); }
void PageViewer::set_horizontal_position(int position) {
    horizontalScrollBar()->setValue(position);
}

void PageViewer::set_page_color(const QColor& color) {
    page_color_ = color;
    viewport()->update();
}

void PageViewer::set_dead_space(int pixels) {
    dead_space_ = std::max(0, pixels);
    // The dead space takes part in the fitted zoom, so the image may need a new scale.
    update_image();
}

namespace {

// While it lives, the viewer's own generation waits (a print runs the same report's events).
class PrintingGuard {
  public:
    PrintingGuard(QTimer& timer, bool& printing) : timer_(timer), printing_(printing) {
        // Remembered before stopping, so that a generation that had already ended is not started
        // again afterwards.
        was_running_ = timer_.isActive();
        timer_.stop();
        printing_ = true;
    }
    ~PrintingGuard() {
        printing_ = false;
        if (was_running_) timer_.start();
    }
    // A copy would clear the flag and restart the timer while the first guard still holds them.
    PrintingGuard(const PrintingGuard&) = delete;
    PrintingGuard& operator=(const PrintingGuard&) = delete;

  private:
    QTimer& timer_;
    bool& printing_;
    bool was_running_ = false;
};

}  // namespace

int PageViewer::print(QPrinter& printer) {
    if (!report_) return 0;
    apply_page_setup(report_->page, printer);
    const PrintingGuard guard(timer_, printing_);
    return print_report(*report_, printer);
}

bool PageViewer::print_with_dialog() {
    if (!report_) return false;
    QPrinter printer(QPrinter::HighResolution);
    apply_page_setup(report_->page, printer);
    const PrintingGuard guard(timer_, printing_);
    // The count is known once the pages shown are all laid out.
    return print_report_with_dialog(*report_, printer, this, known_total());
}

void PageViewer::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Purely horizontal movement has no vertical delta and is left to the base class.
    if (delta == 0) return QAbstractScrollArea::wheelEvent(event);
    if (event->modifiers() & Qt::ControlModifier) {
        // The zoom is not changed here; whoever receives the signal decides on the new value.
        emit zoom_step(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // At the bottom edge the wheel turns to the next page. For a page that fits, minimum and
    // maximum are both 0, so one movement turns the page at once.
    if (delta < 0 && bar->value() >= bar->maximum() && page_number_ < page_count()) {
        next_page();
        bar->setValue(0);
        event->accept();
        return;
    }
    if (delta > 0 && bar->value() <= bar->minimum() && page_number_ > 1) {
        prior_page();
        // Read after prior_page(), so that it is the maximum for the page just shown and the view
        // lands on its end.
        bar->setValue(bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PageViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (image_.isNull()) return;
    const QPoint origin = page_origin();
    p.fillRect(QRect(origin, shown_size()), page_color_);
    p.drawImage(origin, image_);
    // The searched text's boxes, marked over the page.
    const QColor marker(255, 214, 0, 110);
    for (const QRect& r : match_rects()) {
        p.fillRect(r, marker);
        p.setPen(QPen(QColor(230, 140, 0), 1));
        // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle; the
        // adjustment keeps the outline on the marked area.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void PageViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The fitted zooms depend on the view's size; at a fixed percentage the image is kept and just
    // the scroll ranges change.
    update_image();
}

}  // namespace shipmap::reportengine
