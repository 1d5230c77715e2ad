#pragma once
// The layout model of a banded report. All lengths are millimetres; item positions are measured
// from the top left of the band (or region) that holds them, band positions from the top left of
// the printable area. A layout is built once by its owner and may be run many times; it is not
// copyable (items are identities that events change). UI thread only.
//
// Running a report: pages are produced by a Paginator (paginator.h) and drawn by the devices
// (pdf.h, printer.h, painter.h) or shown by the PageViewer (page_viewer.h).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportengine/format.h"
#include "reportengine/pipeline.h"

namespace shipmap::reportengine {

// A rule's weight in millimetres for a weight in points (1 pt = 25.4/72 mm).
constexpr double points_to_mm(double pt) { return pt * 25.4 / 72.0; }

struct RectMm {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct PageSetup {
    enum class Orientation { Portrait, Landscape };
    double paper_width = 210.0;  // A4
    double paper_height = 297.0;
    int paper_code = 9;  // the A4 paper code of printer drivers
    Orientation orientation = Orientation::Portrait;
    double margin_left = 6.35, margin_top = 6.35, margin_right = 6.35, margin_bottom = 6.35;
    QString document_name = "Report";
    QString printer_name;  // empty: the system's default printer
    QString bin_name;      // empty: the printer's default bin
    // Two-sided printing when true, one-sided when false; unset, the printer's own default.
    std::optional<bool> duplex;

    double printable_width() const { return paper_width - margin_left - margin_right; }
};

enum class Align { Left, Right, Center };

struct FontSpec {
    QString family = "Arial";
    double size_pt = 10.0;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class Band;
class Group;
class ChildReport;

// The base of everything a band prints. Items are owned by their band or region.
class Item {
  public:
    enum class Kind {
        Label,
        DataText,
        CalcTotal,
        SystemVariable,
        Line,
        Shape,
        Image,
        Region,
        SubReport
    };

    explicit Item(Kind kind) : kind_(kind) {}
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    Kind kind() const { return kind_; }

    std::string name;  // for the owner's reference; the engine does not read it
    RectMm frame;      // in the holder's coordinates
    bool visible = true;
    int tag = 0;  // free for the owner; the engine never reads or changes it

  private:
    Kind kind_;
};

// Common text settings of the text items.
struct TextStyle {
    FontSpec font;
    Align align = Align::Left;
    // Auto-size: the text box is as wide as the text, anchored at the frame's left edge (left
    // alignment), right edge (right) or centre (centre). Otherwise the frame's width.
    bool auto_size = false;
    bool transparent = true;
    QColor background = Qt::white;  // painted under the text box when not transparent
    // Word wrap: the text breaks into lines at the frame's width; in a band that can grow the band
    // grows to hold every line, and the items below the text move down (see Band::can_grow).
    // Without it the text is one line and may run past its frame.
    bool word_wrap = false;
    // Shrink to fit: a one-line text wider than its frame is drawn at the largest size (in steps
    // of a quarter point, not below min_size_pt) at which it fits, keeping the edge its alignment
    // anchors. Applies without word wrap and auto-size; clipping then applies at the smaller size.
    bool shrink_to_fit = false;
    double min_size_pt = 1.0;
    // Clipped: a one-line text wider than its frame is cut to the frame's width and ends in "…",
    // so it cannot run into its neighbours. Applies without word wrap and auto-size.
    bool clip = false;
};

class Label : public Item {
  public:
    Label() : Item(Kind::Label) {}
    QString caption;
    TextStyle style;
    // Another text item of the same band or region (not owned). When that item's printed text
    // reaches closer than `clear_gap` to this label's right edge, the label's box moves left to
    // keep the gap: a right-aligned caption stays readable before a figure that grew long.
    const Item* keep_left_of = nullptr;
    double clear_gap = 0.794;
};

// A field of a pipeline's current record.
class DataText : public Item {
  public:
    DataText() : Item(Kind::DataText) {}
    // Not owned; nullptr means the pipeline of the report (or child report) that holds the band.
    Pipeline* pipeline = nullptr;
    std::string field;
    DisplayFormat format;
    bool blank_when_zero = false;  // a numeric zero prints as nothing
    TextStyle style;
    // Another item of the same band or region (not owned). While it is visible, this text's box
    // starts `left_bound_gap` after that item's frame ends instead of at its own frame's left (its
    // right edge stays): a long text shares its line with an item that comes and goes.
    const Item* left_bound = nullptr;
    double left_bound_gap = 0.794;
};

// A running total over the records of the report (or child report) that holds its band.
class CalcTotal : public Item {
  public:
    enum class Function { Count, Sum };
    CalcTotal() : Item(Kind::CalcTotal) {}
    Function function = Function::Sum;
    std::string field;  // summed field; a missing or non-numeric value counts as 0
    // Not owned; the group whose every break starts the total again at 0. nullptr: the whole
    // report (a total in a child report starts again with every run of the child report).
    const Group* reset_group = nullptr;
    DisplayFormat format;
    bool blank_when_zero = false;
    TextStyle style;
};

class SystemVariable : public Item {
  public:
    enum class Variable {
        PageNumber,         // "Página N", N counting from 1
        PageNumberOfTotal,  // "Página N de M", M the report's page count, written once known
        PrintDateTime       // the date-time the run started, through `format`
    };
    SystemVariable() : Item(Kind::SystemVariable) {}
    Variable variable = Variable::PageNumber;
    std::string format = "dd/mm/yyyy hh:mm";
    TextStyle style;
};

// A rule drawn along one side or the middle of its frame.
class Line : public Item {
  public:
    enum class Orientation { Horizontal, Vertical };
    enum class Position { Top, Bottom, Left, Right, Center };
    Line() : Item(Kind::Line) {}
    Orientation orientation = Orientation::Horizontal;
    Position position = Position::Top;
    double weight_pt = 0.75;
    QColor color = Qt::black;
};

// A rectangle over the frame.
class Shape : public Item {
  public:
    Shape() : Item(Kind::Shape) {}
    QColor border = Qt::black;  // alpha 0: no border
    double border_pt = 0.75;
    QColor fill = Qt::white;  // alpha 0: no fill
};

// A picture stretched to its frame with its aspect ratio kept, centred both ways.
class Image : public Item {
  public:
    Image() : Item(Kind::Image) {}
    // Reads a BMP or PNG picture; returns false and leaves the picture unchanged when the bytes
    // are not a readable picture.
    bool set_picture(const QByteArray& bytes);
    void clear_picture() { picture = QImage(); }
    QImage picture;
};

// A container of items with its own visible flag, an optional border and fill. Its items are
// positioned from the region's top left.
class Region : public Item {
  public:
    Region() : Item(Kind::Region) {}
    template <class T>
    T& add() {
        auto item = std::make_unique<T>();
        T& ref = *item;
        items.push_back(std::move(item));
        return ref;
    }
    std::vector<std::unique_ptr<Item>> items;
    QColor border = Qt::transparent;
    QColor fill = Qt::transparent;
};

// A band: a horizontal strip of the page and the items it prints.
class Band {
  public:
    Band() = default;
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    // Creates an item owned by the band and returns it (valid while the band lives).
    template <class T>
    T& add() {
        auto item = std::make_unique<T>();
        T& ref = *item;
        items.push_back(std::move(item));
        return ref;
    }

    double height = 0;  // mm
    // Grows to hold word-wrapped text and its child report. When a word-wrapped text grows by
    // some height, the items wholly below it move down by that height, the rules and shapes
    // reaching across its bottom stretch by it, and the band grows by it (items of a region move
    // with their region).
    bool can_grow = false;
    bool visible = true;
    std::vector<std::unique_ptr<Item>> items;
    // Called before the band is laid out, with the pipelines on the record the band prints. It may
    // change captions, visibility and pictures of any item and the band's own visible flag. It may
    // be called more than once for the same printed band (again when the band moves on to the next
    // page, again when a page is drawn a second time), so it must give the same result each time.
    std::function<void(Band&)> before_print;
};

// A child report: its own pipeline, a title band at its start, one detail band per record and a
// summary band at its end. It prints inside a band of its parent through a SubReport item.
class ChildReport {
  public:
    ChildReport() = default;
    ChildReport(const ChildReport&) = delete;
    ChildReport& operator=(const ChildReport&) = delete;

    Pipeline* pipeline = nullptr;  // not owned; must outlive the runs
    Band title, detail, summary;
};

// Places a child report in a band. The child starts at the item's top and takes the item's left
// and width; the band ends where the child ends. A band holds at most one visible SubReport.
class SubReport : public Item {
  public:
    SubReport() : Item(Kind::SubReport) {}
    // Kept together: when the whole child does not fit below the band's top part it moves to the
    // next page (unless it cannot fit on a page at all). Otherwise it flows across pages.
    bool keep_together = true;
    ChildReport child;
};

// A group of consecutive records with the same value of the break field.
class Group {
  public:
    Group() = default;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    std::string break_field;  // compared by exact value
    bool new_page = false;    // every break but the first starts a new page
    // The whole group on one page where it fits on one: moved to the next page when it does not
    // fit where it would start. A group that fits on no page starts where it is.
    bool keep_together = false;
    // The header is printed again at the top of every page the group continues onto.
    bool reprint_header = true;
    Band header, footer;
};

class Report {
  public:
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Creates a group nested inside the groups created before it (the first is outermost).
    Group& add_group() {
        groups.push_back(std::make_unique<Group>());
        return *groups.back();
    }

    PageSetup page;
    // What the preview window offers with this report: the side panel of page thumbnails shown
    // when it opens, and finding a text in every page.
    struct PreviewSettings {
        bool thumbnails = false;
        bool text_search = true;
    } preview;
    Pipeline* pipeline = nullptr;                // not owned; must outlive the runs
    Band page_header;                            // every page, at the top margin
    Band detail;                                 // once per record
    Band page_footer;                            // every page, ending at the bottom margin
    Band summary;                                // once after the last record
    std::vector<std::unique_ptr<Group>> groups;  // outermost first

    // Called once at the start of every run (every preview and every print), before any band.
    std::function<void(Report&)> before_generate;
};

}  // namespace shipmap::reportengine
