#include "reportengine/page_viewer.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>

#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/printer.h"

namespace shipmap::reportengine {
namespace {

constexpr int kSliceMilliseconds = 15;
constexpr int kBandsPerAdvance = 64;
constexpr int kScrollStep = 20;

}  // namespace

PageViewer::PageViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &PageViewer::run_slice);
    verticalScrollBar()->setSingleStep(kScrollStep);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

PageViewer::~PageViewer() = default;

void PageViewer::set_report(Report* report) {
    timer_.stop();
    report_ = report;
    paginator_.reset();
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
    try {
        paginator_->start();
    } catch (const std::exception& e) {
        paginator_.reset();
        set_status(QString::fromUtf8(e.what()));
        emit generation_failed(QString::fromUtf8(e.what()));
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
    try {
        while (!done && clock.elapsed() < kSliceMilliseconds) {
            done = paginator_->advance(kBandsPerAdvance);
            if (page_number_ == 0 && paginator_->completed_pages() > 0) break;
        }
        if (page_number_ == 0 && paginator_->completed_pages() > 0) show_page(1);
    } catch (const std::exception& e) {
        timer_.stop();
        set_status(QString::fromUtf8(e.what()));
        emit generation_failed(QString::fromUtf8(e.what()));
        return;
    }
    if (done) {
        timer_.stop();
        const int n = paginator_->completed_pages();
        set_status(n == 1 ? QString::fromUtf8("1 página") : QString::fromUtf8("%1 páginas").arg(n));
        emit generation_finished(n);
    } else {
        set_status(QString::fromUtf8("Gerando página %1…").arg(paginator_->completed_pages() + 1));
    }
}

void PageViewer::show_page(int number) {
    const int available = page_count();
    if (available == 0) return;
    number = std::clamp(number, 1, available);
    if (number == page_number_ && current_) return;
    try {
        current_ = paginator_->render_page(number - 1);
    } catch (const std::exception& e) {
        timer_.stop();
        set_status(QString::fromUtf8(e.what()));
        emit generation_failed(QString::fromUtf8(e.what()));
        return;
    }
    page_number_ = number;
    image_ = QImage();
    update_image();
    emit page_changed(number);
}

void PageViewer::first_page() { show_page(1); }
void PageViewer::prior_page() { show_page(page_number_ - 1); }
void PageViewer::next_page() { show_page(page_number_ + 1); }
void PageViewer::last_page() { show_page(page_count()); }
void PageViewer::goto_page(int number) { show_page(number); }

void PageViewer::set_status(const QString& text) {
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
    const double w_mm = current_ ? current_->width : 210.0;
    const double h_mm = current_ ? current_->height : 297.0;
    const double dpi = logicalDpiX();
    const double page_w = w_mm / 25.4 * dpi, page_h = h_mm / 25.4 * dpi;
    const double avail_w = std::max(10, viewport()->width() - 2 * dead_space_);
    const double avail_h = std::max(10, viewport()->height() - 2 * dead_space_);
    if (zoom_setting_ == ZoomSetting::PageWidth) return avail_w / page_w;
    return std::min(avail_w / page_w, avail_h / page_h);
}

int PageViewer::zoom_percentage() const { return static_cast<int>(std::lround(scale() * 100)); }

void PageViewer::update_image() {
    if (current_) {
        const double s = scale();
        if (image_.isNull() || std::abs(s - image_scale_) > 1e-9) {
            image_ = render_page_image(*current_, s, logicalDpiX());
            image_scale_ = s;
        }
    }
    update_scroll_bars();
    viewport()->update();
}

void PageViewer::update_scroll_bars() {
    const QSize content =
        image_.isNull() ? QSize(0, 0) : image_.size() + QSize(2 * dead_space_, 2 * dead_space_);
    const QSize view = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

PageViewer::ScrollState PageViewer::vertical_scroll() const {
    const QScrollBar* bar = verticalScrollBar();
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
    update_image();
}

int PageViewer::print(QPrinter& printer) {
    if (!report_) return 0;
    apply_page_setup(report_->page, printer);
    return print_report(*report_, printer);
}

bool PageViewer::print_with_dialog() {
    if (!report_) return false;
    QPrinter printer(QPrinter::HighResolution);
    apply_page_setup(report_->page, printer);
    // The count is known once the pages shown are all laid out.
    return print_report_with_dialog(*report_, printer, this, generating() ? 0 : page_count());
}

void PageViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (image_.isNull()) return;
    const int content_w = image_.width() + 2 * dead_space_;
    int x = dead_space_ - horizontalScrollBar()->value();
    if (content_w < viewport()->width()) x = (viewport()->width() - image_.width()) / 2;
    const int y = dead_space_ - verticalScrollBar()->value();
    p.fillRect(QRect(QPoint(x, y), image_.size()), page_color_);
    p.drawImage(QPoint(x, y), image_);
}

void PageViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_image();
}

}  // namespace shipmap::reportengine
