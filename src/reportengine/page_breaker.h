#pragma once
// Private to reportengine: where bands go down a page, and when a new page must start. The
// paginator measures each band (after its event ran) and asks the breaker; the breaker knows only
// heights, in millimetres from the paper's top, and the rules:
//
// - a page opens with the bands every page repeats at its top (the page header, the headers of
//   groups printed again), placed without a check, and keeps room for its footer at the bottom;
// - a band goes on the page when it ends at the body's bottom or above (within a tolerance of a
//   millionth of a millimetre); on a page without any other band it goes there in any case, so a
//   band taller than a page is printed rather than pushed on for ever;
// - a group or child report kept together starts a new page when the page already has bands and
//   it does not fit below them, unless it could not fit on any page (an infinite height), in
//   which case it flows.
//
// A value type: copy it to keep where a page stands. No Qt.

#include <limits>

namespace shipmap::reportengine {

class PageBreaker {
  public:
    static constexpr double kTolerance = 1e-6;  // mm
    static constexpr double kCannotFit = std::numeric_limits<double>::infinity();

    PageBreaker() = default;
    // `top`: where the first band of a page goes (the top margin); `bottom`: where the page
    // footer ends (the paper's height less the bottom margin).
    PageBreaker(double top, double bottom) : top_(top), bottom_(bottom) {}

    // Opens the next page. Returns its number (from 1).
    int open_page() {
        ++page_number_;
        page_open_ = true;
        has_content_ = false;
        y_ = top_;
        body_bottom_ = bottom_;
        return page_number_;
    }
    // Keeps `footer` at the bottom of the open page for its footer.
    void reserve_footer(double footer) { body_bottom_ = bottom_ - footer; }
    // Places a band the page repeats at its top, with no check. Returns its top.
    double place_repeated(double height) {
        const double at = y_;
        y_ += height;
        return at;
    }
    // Whether a band of `height` goes on the open page.
    bool fits(double height) const {
        return !has_content_ || y_ + height <= body_bottom_ + kTolerance;
    }
    // Places a band that fits(). Returns its top.
    double place(double height) {
        const double at = y_;
        y_ += height;
        has_content_ = true;
        return at;
    }
    // Whether a block kept together, `height` tall (kCannotFit when no page holds it), must
    // start on a new page.
    bool breaks_before_kept(double height) const {
        return has_content_ && height != kCannotFit && y_ + height > body_bottom_ + kTolerance;
    }
    // The height a page opened now would leave for bands below repeated bands of `repeated` in
    // all, with a footer of `footer`.
    double fresh_capacity(double repeated, double footer) const {
        return bottom_ - footer - top_ - repeated;
    }
    void close_page() {
        page_open_ = false;
        has_content_ = false;
    }

    int page_number() const { return page_number_; }
    bool page_open() const { return page_open_; }
    bool has_content() const { return has_content_; }
    double y() const { return y_; }                      // where the next band goes
    double body_bottom() const { return body_bottom_; }  // where the page footer starts
    double bottom() const { return bottom_; }

  private:
    double top_ = 0, bottom_ = 0;
    double y_ = 0, body_bottom_ = 0;
    int page_number_ = 0;
    bool page_open_ = false;
    bool has_content_ = false;
};

}  // namespace shipmap::reportengine
