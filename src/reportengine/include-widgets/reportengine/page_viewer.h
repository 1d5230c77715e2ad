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

#include "core/datetime.h"
#include "reportengine/page.h"
#include "reportengine/page_text_index.h"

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
    // The print date-time the next generate() prints (default: the clock when it starts).
    void set_print_time(std::optional<core::DateTime> fixed) { print_time_ = fixed; }
    bool generating() const { return timer_.isActive(); }
    // Pages laid out so far; the final count once generating() is false.
    int page_count() const;
    // The report's page count once every page is laid out; 0 before (and after a failed run).
    int known_total() const;
    // True while print() or print_with_dialog() runs: the report is the printer's then, so the
    // viewer lays no page out (its generation waits, the thumbnails are not drawn).
    bool printing() const { return printing_; }

    // Page `number` (1-based, at most page_count()) laid out again for drawing elsewhere (the
    // thumbnails); the report's events run again as for the page shown. Throws as the events do.
    Page render_page(int number);

    // The page shown, 1-based; 0 before page 1 exists.
    int page_number() const { return page_number_; }
    void first_page();
    void prior_page();
    void next_page();
    // While pages are still being laid out: the last one laid out so far, then, when generation
    // ends, the report's last page (unless another page was asked for meanwhile).
    void last_page();
    // Shows page `number` (1-based), limited to the pages laid out so far.
    void goto_page(int number);
    // The page shown (nullptr when none), as laid out for display.
    const Page* current_page() const { return current_ ? &*current_ : nullptr; }

    // "Gerando página N…" while generating, then "N páginas" ("1 página"); "" before generating.
    QString status_text() const { return status_; }
    // The error that stopped the last generation; "" when none did.
    const QString& failure() const { return failure_; }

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
    // Prints through the print dialog (printer, page range, copies, the printer's options), with a
    // progress window that can cancel. Returns false when the user cancelled either. Throws
    // std::runtime_error when printing cannot be done.
    bool print_with_dialog();

    ScrollState vertical_scroll() const;
    ScrollState horizontal_scroll() const;
    void set_vertical_position(int position);
    void set_horizontal_position(int position);

    // ---- finding a text in every page laid out, from the pages' texts (no page is laid out
    // again, no statement runs again); pages laid out later are searched as they come.
    // Case is ignored; a text matches inside one of the page's texts. "" ends the search.
    void set_search_text(const QString& text);
    int search_matches() const { return search_total_; }  // occurrences so far
    // "N ocorrências em M páginas" ("1 ocorrência em 1 página", "Nenhuma ocorrência"); "" with
    // no search.
    QString search_status() const;
    // Shows the first page holding the text; the next (previous) one after (before) the page
    // shown, going round the report. False when no page laid out holds it.
    bool first_match();
    bool next_match();
    bool previous_match();
    // The boxes of the shown page's texts that hold the searched text, in viewport pixels.
    QList<QRect> match_rects() const;
    const PageTextIndex& text_index() const { return index_; }

    void set_page_color(const QColor& color);
    void set_dead_space(int pixels);  // around the page, in pixels (30 by default)

    // The shown page's image as drawn (its device pixel ratio is the screen's).
    const QImage& page_image() const { return image_; }

  signals:
    // Ctrl and the wheel: a zoom step in (positive) or out (negative).
    void zoom_step(int direction);
    void page_changed(int number);
    void status_changed(const QString& text);
    void generation_finished(int pages);
    void generation_failed(const QString& message);
    // The search's counts changed: another text, or more pages searched.
    void search_changed();
    // More pages are laid out (page_count() is their number now); 0 when a new run starts.
    void pages_added(int count);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The wheel scrolls the page, and past its end goes on to the next page (or back to the
    // previous one's end); with Ctrl it asks for a zoom step.
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void run_slice();
    void fail(const QString& message);
    void show_page(int number);
    void set_status(const QString& text);
    double scale() const;  // zoom as a fraction of actual size
    void update_image();
    void update_scroll_bars();
    void index_page(const Page& page);
    bool show_match(int from, int step);
    void scroll_to_first_match();
    QPoint page_origin() const;  // the shown page's top left in the viewport

    Report* report_ = nullptr;
    std::unique_ptr<Paginator> paginator_;
    std::optional<core::DateTime> print_time_;
    QTimer timer_;
    int page_number_ = 0;
    std::optional<Page> current_;
    // The shown page, drawn at the screen's device pixel ratio (image_dpr_): on a high-DPI screen
    // it has that many device pixels per logical one, so it is sharp, not enlarged.
    QImage image_;
    double image_scale_ = 0, image_dpr_ = 0;
    QSize shown_size() const;  // the page's size in logical pixels
    QString status_, failure_;
    ZoomSetting zoom_setting_ = ZoomSetting::PageWidth;
    int zoom_percent_ = 100;
    int dead_space_ = 30;
    QColor page_color_ = Qt::white;
    PageTextIndex index_;
    QString search_;
    QByteArray search_folded_;
    std::vector<int> hits_;  // occurrences in each page searched
    int search_total_ = 0, search_pages_ = 0;
    bool finished_ = false, printing_ = false, going_last_ = false;
};

}  // namespace shipmap::reportengine
