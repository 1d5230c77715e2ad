#pragma once
// Private to src/search: the pieces the two search dialogs share.
//
//   - TToolButton: the tool strip's buttons, with the click-by-code of the ERP's buttons;
//   - build_tool_strip(): the white strip at the top, as the base form draws it;
//   - the operator list, the case rule and Predicado (the WHERE line of a search);
//   - marker helpers that edit a query's lines;
//   - GridModel: a table model over a db::MemTable whose columns are bound to fields by name;
//   - GridDelegate: lets a dialog choose the colours of every cell before it is drawn;
//   - MenuKeys: tries context-menu shortcuts before the focused control sees the key.
// User-interface thread only.

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "db/memtable.h"
#include "db/query.h"

class QAction;
class QBoxLayout;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QMenu;
class QTableView;
class QVBoxLayout;
class QToolBar;

namespace shipmap::search {

using ClickHandler = std::function<void(QObject* Sender)>;

// A flat tool-strip button. A click by the user and Click() both run OnClick(this) inside the
// handler boundary of ui/messages.h. Click() runs it even while the button is disabled, as a
// click made by code does in the ERP; the user cannot click a disabled button.
class TToolButton : public QToolButton {
  public:
    explicit TToolButton(QWidget* parent);
    ClickHandler OnClick;
    void Click();
};

// The strip's widgets. The strip is `width` pixels wide and 37 high, at the top of `form`.
struct ToolStrip {
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar2 = nullptr;
    TToolButton* B_OK = nullptr;
    TToolButton* B_Cancela = nullptr;
    QWidget* Divider = nullptr;
    TToolButton* B_Localiza = nullptr;  // "Localiza um registro", disabled
    TToolButton* B_Tabela = nullptr;    // hidden, no action
};
ToolStrip build_tool_strip(QWidget* form);

// The operators, in the order of the operator list.
QStringList operator_names();

// How the search text and the column meet.
enum class CaseRule { Upper, Lower, Exact };

// The predicate that follows the column expression: the text with leading and trailing blanks
// removed, as a string literal with every single quote written twice, after LIKE with '%' around
// it ("Contendo"), after it ("Iniciado"), before it ("Finalizado"), or after any other operator
// and a blank. Ends with a blank.
QString predicado(const QString& operador, const QString& valor);

// `name` as a quoted identifier ("name", a double quote inside written twice).
QString quoted_name(const QString& name);

// The search condition line "WHERE <column expression> <predicate>": with CaseRule::Upper the
// text gets A to Z for a to z (nothing else changes) and the column is Upper("name"); with Lower
// the reverse and Lower("name"); with Exact the quoted name and the text as typed.
std::string where_line(const QString& column, const QString& operador, const QString& text,
                       CaseRule rule);

// The search markers of the dialogs' statements.
inline constexpr const char* kWhereMarker = "/* Clausula WHERE */";
inline constexpr const char* kOrderByMarker = "/* Clausula ORDER BY */";

// Index of the last line holding `marker`, -1 when none does.
int last_line_with(const db::Query& query, const std::string& marker);
// Replaces the query's text by `lines` (each one entry, as given).
void set_lines(db::Query& query, const std::vector<std::string>& lines);
// Replaces the lines from the last WHERE marker up to, not including, the last ORDER BY marker
// by the WHERE marker and `condition`. Throws std::runtime_error when a marker is missing or
// the ORDER BY marker comes first.
void replace_search_condition(db::Query& query, const std::string& condition);

// One column of a grid, bound to a field of the table by name (compared without regard to case).
struct GridColumn {
    QString Name;       // the component's name
    QString FieldName;  // "" or a name no field has: the column shows nothing
    QString Caption;
    bool Visible = true;
    bool CheckBox = false;  // shows the field as a check box: 1 checked, anything else not
    int MinWidth = 0;
    int Width = 0;  // fixed width in pixels, 0 for none
};

// Shows a MemTable through its columns. Reading a cell leaves the table's cursor where it was; a
// check-box cell changed through the view moves the cursor to its row and stores the value there.
// With follow_fields set, reload() makes one column per field, named and captioned after it.
class GridModel : public QAbstractTableModel {
  public:
    GridModel(db::MemTable& table, QObject* parent);

    std::vector<GridColumn>& columns() { return columns_; }
    GridColumn& column(int index) { return columns_.at(static_cast<std::size_t>(index)); }
    void set_follow_fields(bool on) { follow_fields_ = on; }
    // Call after the table was loaded, closed or re-bound.
    void reload();
    // The table's field index of a grid column, -1 when unbound.
    int field_of(int column) const;
    // A cell's value (NULL when unbound or out of range) and its display text.
    db::Value cell(int row, int column) const;
    QString display_text(int row, int column) const;
    // Tells the views that a row's values changed.
    void row_changed(int row);
    // Applies the columns' visibility, widths and captions to a view.
    void apply_columns(QTableView* view) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    db::MemTable& table_;
    std::vector<GridColumn> columns_;
    std::vector<int> fields_;
    bool follow_fields_ = false;
    Qt::Alignment title_alignment_ = Qt::AlignCenter;
};

// The colours of one cell, chosen before it is drawn. `selected` tells whether the cell's row is
// the selected one.
struct CellCanvas {
    QModelIndex cell;
    bool selected = false;
    QColor Brush;  // background
    QColor Font;   // text
};
using CustomDrawCell = std::function<void(CellCanvas&)>;

// Fills each cell's rectangle with the brush the hook chose and lets the view draw the content
// in the chosen text colour. Without a hook the view's own colours stay. A click anywhere in a
// check-box cell turns its box over.
class GridDelegate : public QStyledItemDelegate {
  public:
    GridDelegate(QObject* parent, CustomDrawCell hook);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    CustomDrawCell hook_;
};

// Context-menu shortcuts of a window, tried before the focused control handles a key: the menus
// of the focused control first (from `local`), then the window's. The first enabled item whose
// shortcut is the key is triggered and the key goes no further. Keys meant for other windows,
// and keys while a drop-down list is open, are left alone.
class MenuKeys : public QObject {
  public:
    explicit MenuKeys(QWidget* window);
    ~MenuKeys() override;
    // Menus of one control (tried while it has the focus) and of the whole window.
    void add_local(QWidget* control, QMenu* menu);
    void add_window(QMenu* menu);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    std::vector<std::pair<QWidget*, QMenu*>> local_;
    std::vector<QMenu*> window_menus_;
};

// Shows `menu` at the control's mouse position when the control asks for a context menu.
void attach_context_menu(QWidget* control, QMenu* menu);

// The two context menus both dialogs have: PopupMenu1 (Localizar F3, OK Enter, Cancela Esc) on
// the window and its grid, and PopupMenu2 (Localizar Enter) on the search box, with their
// shortcuts installed. The menus are children of `dialog`.
struct SearchMenus {
    QMenu* PopupMenu1;
    QAction* Pesquisar1;
    QAction* OK1;
    QAction* Cancela1;
    QMenu* PopupMenu2;
    QAction* Localizar1;
};
SearchMenus make_search_menus(QWidget* dialog, QWidget* grid, QWidget* search_box);

// The search row both dialogs have: the column list (145 pixels), the operator list (81 pixels,
// the operators) and the search box (196 pixels), children of `parent`, in `layout`.
struct SearchRow {
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QHBoxLayout* layout;
};
SearchRow build_search_row(QWidget* parent);

// The case rule's three radio buttons ("&Maiúsculas" checked, "Mi&núsculas", "&Idêntico"),
// children of `parent`, added to `into`.
struct CaseRadios {
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
};
CaseRadios build_case_radios(QWidget* parent, QBoxLayout* into);

// Keeps `table`'s current record on `grid`'s current row (while the table is open).
void follow_grid_row(QTableView* grid, db::MemTable& table);

// The start both dialogs' constructors share: names the window, titles it "Pesquisa ", sizes it,
// gives it the 8-point "MS Sans Serif" font, has it deleted with `owner` (see own_by), and returns
// its top-to-bottom layout without margins.
QVBoxLayout* begin_search_dialog(QWidget* dialog, const char* name, int width, int height,
                                 QObject* owner);

// Deletes `dialog` together with `owner` (the application object): a child of the owner that
// deletes the dialog when it goes. Deleting the dialog first deletes that child too.
void own_by(QWidget* dialog, QObject* owner);

}  // namespace shipmap::search
