#pragma once
// The page viewer: a scrolling widget that generates a report's pages into itself and shows one
// page at a time. Generation runs in slices on the event loop (UI thread only; no other thread
// touches the data), so page 1 shows while later pages are still being laid out and the window
// stays responsive. Only the page shown is kept drawn; other pages are laid out again from their
// checkpoints when shown.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <memory>
#include <optional>

#include "reportengine/page.h"

class QPrinter;

namespace shipmap::reportengine {

class Paginator;
class Report;

class PageViewer : public QAbstractScrollArea {
    Q_OBJECT
  public:
    enum class ZoomSetting { WholePage, PageWidth, Percentage };

    // A scroll bar as the caller of the viewer sees it, in pixels: the position of the visible
    // part, the whole scrolled extent (range; position runs from 0 to range − client), the step of
    // one arrow click, and the visible extent.
    struct ScrollState {
        int position = 0, range = 0, step = 0, client = 0;
    };

    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    // The report to show; not owned, and it must outlive the viewer or the next set_report().
    // Drops the pages of an earlier report. nullptr clears the viewer.
    void set_report(Report* report);
    Report* report() const { return report_; }

    // Starts generating the report's pages (Report::before_generate runs now). Returns at once;
    // the pages follow from the event loop. An error of the report's events (while laying pages
    // out or drawing the page shown) stops the generation, keeps the pages laid out so far, and
    // emits generation_failed() with the error's text.
    void generate();
    bool generating() const { return timer_.isActive(); }
    // Pages laid out so far; the final count once generating() is false.
    int page_count() const;

    // The page shown, 1-based; 0 before page 1 exists.
    int page_number() const { return page_number_; }
    void first_page();
    void prior_page();
    void next_page();
    void last_page();
    // Shows page `number` (1-based), limited to the pages laid out so far.
    void goto_page(int number);
    // The page shown (nullptr when none), as laid out for display.
    const Page* current_page() const { return current_ ? &*current_ : nullptr; }

    // "Gerando página N…" while generating, then "N páginas" ("1 página"); "" before generating.
    QString status_text() const { return status_; }

    void set_zoom_setting(ZoomSetting setting);
    ZoomSetting zoom_setting() const { return zoom_setting_; }
    // Sets the setting to Percentage at `percent` (limited to 5..800).
    void set_zoom_percentage(int percent);
    // The percentage in force: the one set, or the one that the whole-page or page-width setting
    // gives for the viewport's size now.
    int zoom_percentage() const;

    // Prints the report on `printer` (a new run of the report, with its events). Returns the
    // number of pages printed.
    int print(QPrinter& printer);
    // Prints through the print dialog (page range, copies) on the system's default printer.
    // Returns false when the user cancelled.
    bool print_with_dialog();

    ScrollState vertical_scroll() const;
    ScrollState horizontal_scroll() const;
    void set_vertical_position(int position);
    void set_horizontal_position(int position);

    void set_page_color(const QColor& color);
    void set_dead_space(int pixels);  // around the page, in pixels (30 by default)

  signals:
    void page_changed(int number);
    void status_changed(const QString& text);
    void generation_finished(int pages);
    void generation_failed(const QString& message);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void run_slice();
    void show_page(int number);
    void set_status(const QString& text);
    double scale() const;  // zoom as a fraction of actual size
    void update_image();
    void update_scroll_bars();

    Report* report_ = nullptr;
    std::unique_ptr<Paginator> paginator_;
    QTimer timer_;
    int page_number_ = 0;
    std::optional<Page> current_;
    QImage image_;
    double image_scale_ = 0;
    QString status_;
    ZoomSetting zoom_setting_ = ZoomSetting::PageWidth;
    int zoom_percent_ = 100;
    int dead_space_ = 30;
    QColor page_color_ = Qt::white;
};

}  // namespace shipmap::reportengine
