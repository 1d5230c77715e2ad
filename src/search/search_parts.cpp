/*
 * Supplies what the two search dialogs share: the tool strip, search row and menus, the text of
 * the search condition, the grid's model and painting, and the tie between a dialog and its owner.
 * A search turns column, operator and text into one WHERE line, which replaces the previous one in
 * the query's lines; the rows then loaded into a MemTable reach the grid through GridModel once
 * reload() has run. Model and grid share that table's single current row, so code that only reads
 * a cell must put the row back. Set the grid's model before follow_grid_row() and apply_columns(),
 * which work on the view's selection model and header sections.
 */
#include "search_parts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "ui/messages.h"

namespace shipmap::search {

// --- tool strip

TToolButton::TToolButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFixedSize(65, 26);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Navy captions; a disabled button keeps the style's grey.
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 128));
    p.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0, 0, 128));
    setPalette(p);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

// Does nothing while OnClick is empty. Otherwise the handler runs inside ui::run_handler, with the
// button's window passed along, so an error it throws is dealt with there and not in Qt's event
// loop.
void TToolButton::Click() {
    if (!OnClick) return;
    ui::run_handler(window(), [&] { OnClick(this); });
}

namespace {

QFrame* white_panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    // A child widget does not paint its own Window colour unless this is on; without it the white
    // set below would not show.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    panel->setPalette(p);
    return panel;
}

TToolButton* strip_button(QToolBar* bar, const char* name, const QString& caption) {
    auto* b = new TToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    bar->addWidget(b);
    return b;
}

}  // namespace

// The heights add up: 5 for the top panel, 30 for the tool bar and 2 for the bevel, with no
// spacing, make the fixed 37. Change one and the total must follow. The caller places only
// Panel_ToolBar in its layout; the rest are its descendants.
ToolStrip build_tool_strip(QWidget* form) {
    ToolStrip s;
    s.Panel_ToolBar = white_panel(form, "Panel_ToolBar");
    s.Panel_ToolBar->setFixedHeight(37);
    auto* strip = new QVBoxLayout(s.Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    s.Panel_TopToolBar = white_panel(s.Panel_ToolBar, "Panel_TopToolBar");
    s.Panel_TopToolBar->setFixedHeight(5);
    strip->addWidget(s.Panel_TopToolBar);

    s.ToolBar2 = new QToolBar(s.Panel_ToolBar);
    s.ToolBar2->setObjectName("ToolBar2");
    s.ToolBar2->setFixedHeight(30);
    s.ToolBar2->setStyleSheet("QToolBar { background: white; border: none; spacing: 0px; }");
    strip->addWidget(s.ToolBar2);
    s.B_OK = strip_button(s.ToolBar2, "B_OK", "&OK");
    s.B_Cancela = strip_button(s.ToolBar2, "B_Cancela", "&Cancela");
    s.Divider = new QWidget(s.ToolBar2);
    s.Divider->setObjectName("ToolButton1");
    s.Divider->setFixedWidth(8);
    s.ToolBar2->addWidget(s.Divider);
    s.B_Localiza = strip_button(s.ToolBar2, "B_Localiza", "&Localizar");
    s.B_Localiza->setToolTip("Localiza um registro");
    // Starts disabled, and nothing here turns it on: the dialog does that.
    s.B_Localiza->setEnabled(false);
    s.B_Tabela = strip_button(s.ToolBar2, "B_Tabela", "&Tabela");
    // A widget in a tool bar is hidden through its action.
    for (QAction* a : s.ToolBar2->actions())
        if (s.ToolBar2->widgetForAction(a) == s.B_Tabela) a->setVisible(false);

    strip->addStretch();
    s.Bevel_Panel = new QFrame(s.Panel_ToolBar);
    s.Bevel_Panel->setObjectName("Bevel_Panel");
    s.Bevel_Panel->setFixedHeight(2);
    s.Bevel_Panel->setFrameShape(QFrame::HLine);
    s.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    strip->addWidget(s.Bevel_Panel);
    return s;
}

// --- the search condition

QStringList operator_names() {
    // The order is part of the contract: DefaultOperator is a 1-based position in this list, so 3
    // is "Contendo". predicado() compares the three words literally and copies the symbols into
    // the statement, so a renamed entry must be changed there too.
    return {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"};
}

namespace {

QString literal(const QString& text) {
    QString quoted = text;
    // Double the inner quotes before adding the outer pair, or the outer ones would be doubled as
    // well. D'Ávila becomes 'D''Ávila'.
    quoted.replace("'", "''");
    return "'" + quoted + "'";
}

// Shifts only the 26 unaccented letters, by 32 code points ('a' 97 to 'A' 65); other characters
// stay as they are, so "ação" in capitals gives "AçãO".
QString ascii_case(const QString& text, bool upper) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z') c = QChar(static_cast<char16_t>(u - 32));
        if (!upper && u >= u'A' && u <= u'Z') c = QChar(static_cast<char16_t>(u + 32));
    }
    return out;
}

}  // namespace

// Blanks around the text are dropped first: "Contendo" with " abc " gives LIKE '%abc%'. An empty
// text gives LIKE '%%', which matches any value that is not NULL. The other operators compare with
// a quoted literal even for digits, as in >= '10'. `operador` enters the statement unchanged, so
// it must come from operator_names().
QString predicado(const QString& operador, const QString& valor) {
    const QString text = valor.trimmed();
    if (operador == "Contendo") return "LIKE " + literal("%" + text + "%") + " ";
    if (operador == "Iniciado") return "LIKE " + literal(text + "%") + " ";
    if (operador == "Finalizado") return "LIKE " + literal("%" + text) + " ";
    return operador + " " + literal(text) + " ";
}

// Makes a delimited SQL identifier, so names with blanks or reserved words work; an inner double
// quote is doubled, a"b becoming "a""b".
QString quoted_name(const QString& name) {
    QString quoted = name;
    quoted.replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

// Column and text are folded by the same rule, so the comparison ignores case where both foldings
// agree. Column NOME, "Contendo", "silva" and Upper give WHERE Upper("NOME") LIKE '%SILVA%'.
std::string where_line(const QString& column, const QString& operador, const QString& text,
                       CaseRule rule) {
    QString expression, value;
    switch (rule) {
        case CaseRule::Upper:
            expression = "Upper(" + quoted_name(column) + ")";
            value = ascii_case(text, true);
            break;
        case CaseRule::Lower:
            expression = "Lower(" + quoted_name(column) + ")";
            value = ascii_case(text, false);
            break;
        case CaseRule::Exact:
            expression = quoted_name(column);
            value = text;
            break;
    }
    return ("WHERE " + expression + " " + predicado(operador, value)).toStdString();
}

// Searches from the bottom because the caller's SQL, placed higher up as a derived table, may
// contain the same text; the last match is the one that counts. Returns -1 when no line has it.
int last_line_with(const db::Query& query, const std::string& marker) {
    for (int i = query.line_count() - 1; i >= 0; --i)
        if (query.line(i).find(marker) != std::string::npos) return i;
    return -1;
}

// The query is emptied before `lines` is read, so `lines` must be a separate copy, not the query's
// own storage.
void set_lines(db::Query& query, const std::vector<std::string>& lines) {
    query.clear_sql();
    for (const std::string& line : lines) query.add_line(line);
}

void replace_search_condition(db::Query& query, const std::string& condition) {
    const int where = last_line_with(query, kWhereMarker);
    const int order_by = last_line_with(query, kOrderByMarker);
    // A missing ORDER BY marker is caught too: its -1 is below any valid `where`. The throw comes
    // before the query is touched.
    if (where < 0 || order_by < where)
        throw std::runtime_error("the search statement lost its WHERE and ORDER BY markers");
    std::vector<std::string> lines = query.lines();
    lines.erase(lines.begin() + where, lines.begin() + order_by);
    lines.insert(lines.begin() + where, {kWhereMarker, condition});
    set_lines(query, lines);
}

// --- grid model

GridModel::GridModel(db::MemTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

// Call after the table is opened, closed or given other fields. The reset makes attached views
// drop their selection and current index, so the caller has to choose a current row again.
void GridModel::reload() {
    beginResetModel();
    if (follow_fields_) {
        // Destroys the old entries: in this mode a GridColumn pointer kept from before the reload
        // is no longer valid.
        columns_.clear();
        if (table_.active()) {
            for (int i = 0; i < table_.field_count(); ++i) {
                const QString name = QString::fromStdString(table_.field(i).name);
                columns_.push_back(GridColumn{name, name, name});
            }
        }
    }
    // fields_ runs parallel to columns_: entry i is the table field behind grid column i, or -1
    // for a column with no field name or while the table is closed.
    fields_.clear();
    for (const GridColumn& c : columns_)
        fields_.push_back(table_.active() && !c.FieldName.isEmpty()
                              ? table_.field_index(c.FieldName.toStdString())
                              : -1);
    endResetModel();
}

int GridModel::field_of(int column) const {
    // Answers from the last reload(), and gives -1 for a column outside the list, so callers need
    // just one test.
    return column >= 0 && column < static_cast<int>(fields_.size())
               ? fields_[static_cast<std::size_t>(column)]
               : -1;
}

db::Value GridModel::cell(int row, int column) const {
    const int field = field_of(column);
    if (field < 0 || !table_.active() || row < 0 || row >= table_.record_count()) return {};
    // The table reads its current row only: visit the row and come back, edges included.
    const int saved = table_.record_no();
    // Going back to the saved record does not by itself restore the edge state, hence the extra
    // step. At eof on record 3, reading grid row 0 runs move_to(1), the read, move_to(3), then
    // next().
    const bool at_eof = table_.eof(), at_bof = table_.bof();
    table_.move_to(row + 1);
    // Take the value before moving back; afterwards the table reads another row. Grid rows count
    // from 0, records from 1.
    db::Value value = table_.value(field);
    table_.move_to(saved);
    if (at_eof) table_.next();
    if (at_bof && !at_eof) table_.prior();
    return value;
}

QString GridModel::display_text(int row, int column) const {
    const int field = field_of(column);
    // Without this test the field lookup below would be asked for index -1.
    if (field < 0) return {};
    return QString::fromStdString(db::text_form(cell(row, column), table_.field(field).spec.type));
}

// Announces the whole row, since a cell's colour may depend on another column. The model does not
// notice values written straight to the table, so whoever writes them calls this.
void GridModel::row_changed(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The view must already show this model with its present columns, because sections are addressed
// by index. A Width wins over a MinWidth; MinWidth only widens: with 80, a column of 50 grows to
// 80 and one of 120 stays.
void GridModel::apply_columns(QTableView* view) const {
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        const GridColumn& c = columns_[static_cast<std::size_t>(i)];
        view->setColumnHidden(i, !c.Visible);
        if (c.Width > 0) {
            view->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
            view->setColumnWidth(i, c.Width);
        } else if (c.MinWidth > 0 && view->columnWidth(i) < c.MinWidth) {
            view->setColumnWidth(i, c.MinWidth);
        }
    }
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // The condition covers both tests: a valid parent (cells have no children) or a closed table
    // gives 0 rows.
    return parent.isValid() || !table_.active() ? 0 : table_.record_count();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridColumn& c = columns_.at(static_cast<std::size_t>(index.column()));
    // A check column answers for the check state alone, so its 0 or 1 is not also drawn as text.
    if (c.CheckBox) {
        if (role == Qt::CheckStateRole) {
            const db::Value v = cell(index.row(), index.column());
            // Only a value whose text is exactly "1" is checked; NULL and blobs are ruled out
            // before as_text() is called.
            const bool checked = !v.is_null() && !v.is_blob() && v.as_text() == "1";
            return checked ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role == Qt::DisplayRole) return display_text(index.row(), index.column());
    return {};
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    const int field = field_of(index.column());
    if (field < 0 || !columns_.at(static_cast<std::size_t>(index.column())).CheckBox) return false;
    // Qt::Checked is 2, so a plain true, which converts to 1, would count as unchecked. Pass a
    // Qt::CheckState.
    const bool checked = value.toInt() == Qt::Checked;
    // set_value() writes to the current row, so move first. Unlike cell(), this leaves the table
    // on the changed row.
    table_.move_to(index.row() + 1);
    table_.set_value(field, db::Value(checked ? 1 : 0));
    row_changed(index.row());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The same two conditions setData() demands: a check column without a field behind it offers
    // no toggle.
    if (columns_.at(static_cast<std::size_t>(index.column())).CheckBox &&
        field_of(index.column()) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return columns_.at(static_cast<std::size_t>(section)).Caption;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(title_alignment_);
    return {};
}

// --- cell colours

GridDelegate::GridDelegate(QObject* parent, CustomDrawCell hook)
    : QStyledItemDelegate(parent), hook_(std::move(hook)) {}

// The hook receives the palette's normal colours and changes what it wants; the background is then
// filled and the base class draws the content over it.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    if (!hook_) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    CellCanvas canvas;
    canvas.cell = index;
    canvas.selected = option.state.testFlag(QStyle::State_Selected);
    canvas.Brush = option.palette.color(QPalette::Base);
    canvas.Font = option.palette.color(QPalette::Text);
    hook_(canvas);
    painter->fillRect(option.rect, canvas.Brush);
    QStyleOptionViewItem o = option;
    // With these states left on, the style would paint its own highlight and focus frame over the
    // hook's colours. canvas.selected was read earlier from the untouched option.
    o.state &= ~QStyle::State_Selected;
    o.state &= ~QStyle::State_HasFocus;
    o.palette.setColor(QPalette::Text, canvas.Font);
    o.palette.setColor(QPalette::WindowText, canvas.Font);
    QStyledItemDelegate::paint(painter, o, index);
}

// Makes the whole cell of a check column toggle, not just the box. The toggle happens on release;
// a double click brings two releases and so ends where it began. Key events go on to the base
// class, which toggles on Space.
bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool checkable = index.flags().testFlag(Qt::ItemIsUserCheckable);
    if (checkable && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // Keeps presses from the base class while returning false, so the view still handles them, for
    // instance to select the row.
    if (checkable &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- menu shortcuts

MenuKeys::MenuKeys(QWidget* window) : QObject(window), window_(window) {
    // A filter on the application runs before the target widget and before that widget's own
    // filters, so a key used by a menu never reaches them.
    qApp->installEventFilter(this);
}

MenuKeys::~MenuKeys() { qApp->removeEventFilter(this); }

void MenuKeys::add_local(QWidget* control, QMenu* menu) { local_.emplace_back(control, menu); }
void MenuKeys::add_window(QMenu* menu) { window_menus_.push_back(menu); }

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // An open menu or drop-down list is a window of its own, so its keys pass untouched: Esc there
    // closes the list, not the dialog.
    if (!widget || widget->window() != window_ || !window_->isVisible()) return false;
    auto* key_event = static_cast<QKeyEvent*>(event);
    const int key = key_event->key();
    if (key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control ||
        key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    // The keypad's Enter is the same key as Return for the menus.
    const int normal = key == Qt::Key_Enter ? Qt::Key_Return : key;
    // The keypad's Enter carries KeypadModifier; left in, the sequence would not equal a plain
    // Return shortcut.
    const Qt::KeyboardModifiers mods = key_event->modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(normal)));
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window_) focused = widget;

    std::vector<QMenu*> menus;
    // The focused control's menu comes before the window's, which settles keys used by both:
    // Return in the search box means Localizar1, elsewhere OK1.
    for (const auto& [control, menu] : local_)
        if (control == focused) menus.push_back(menu);
    menus.insert(menus.end(), window_menus_.begin(), window_menus_.end());
    for (QMenu* menu : menus) {
        for (QAction* action : menu->actions()) {
            // A disabled action does not stop the search, so the key may still find a match in a
            // later menu.
            if (action->isSeparator() || !action->isEnabled() || action->shortcut() != pressed)
                continue;
            // The action may close the dialog, so leave at once, without touching the menus again.
            action->trigger();
            return true;
        }
    }
    return false;
}

void attach_context_menu(QWidget* control, QMenu* menu) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, menu,
                     [control, menu](const QPoint& at) { menu->popup(control->mapToGlobal(at)); });
}

// --- ownership

namespace {

// Ties the dialog's life to an owner that need not be a widget, which Qt does not accept as a
// widget's parent. Whichever goes first takes the other along: the owner deletes this child, which
// deletes the dialog; a dialog deleted earlier removes this holder.
class Holder : public QObject {
  public:
    Holder(QWidget* dialog, QObject* owner) : QObject(owner), dialog_(dialog) {
        setObjectName(dialog->objectName() + "_holder");
        connect(dialog, &QObject::destroyed, this, [this] {
            // Cleared first so that the destructor does not delete the dialog a second time.
            // Nothing of this object may be used after the delete.
            dialog_ = nullptr;
            delete this;
        });
    }
    ~Holder() override {
        if (QWidget* d = dialog_) {
            dialog_ = nullptr;
            // Without this, deleting the dialog would emit destroyed and run the lambda, deleting
            // this holder again while its destructor is still running.
            disconnect(d, nullptr, this, nullptr);
            delete d;
        }
    }

  private:
    QPointer<QWidget> dialog_;
};

}  // namespace

void own_by(QWidget* dialog, QObject* owner) {
    // With no owner nothing is tied, and whoever made the dialog must delete it. The holder needs
    // no pointer kept: it is the owner's child.
    if (owner) new Holder(dialog, owner);
}

// Builds the menus but connects no action; the dialog has to connect them. The shortcuts set here
// are the ones MenuKeys compares with each key pressed.
SearchMenus make_search_menus(QWidget* dialog, QWidget* grid, QWidget* search_box) {
    SearchMenus m{};
    auto action = [](QMenu* menu, const char* caption, const char* name, QKeySequence key) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(key);
        return a;
    };
    m.PopupMenu1 = new QMenu(dialog);
    m.PopupMenu1->setObjectName("PopupMenu1");
    m.Pesquisar1 = action(m.PopupMenu1, "&Localizar", "Pesquisar1", QKeySequence(Qt::Key_F3));
    m.OK1 = action(m.PopupMenu1, "OK", "OK1", QKeySequence(Qt::Key_Return));
    m.Cancela1 = action(m.PopupMenu1, "Cancela", "Cancela1", QKeySequence(Qt::Key_Escape));
    m.PopupMenu2 = new QMenu(dialog);
    m.PopupMenu2->setObjectName("PopupMenu2");
    m.Localizar1 = action(m.PopupMenu2, "Localizar", "Localizar1", QKeySequence(Qt::Key_Return));
    attach_context_menu(dialog, m.PopupMenu1);
    attach_context_menu(grid, m.PopupMenu1);
    // Replaces the line edit's standard context menu.
    attach_context_menu(search_box, m.PopupMenu2);
    auto* keys = new MenuKeys(dialog);
    keys->add_local(search_box, m.PopupMenu2);
    keys->add_window(m.PopupMenu1);
    return m;
}

// The widgets belong to `parent`, but the layout has no parent until the caller adds it to another
// one. ComboBox1 is left empty for the dialog to fill with its columns.
SearchRow build_search_row(QWidget* parent) {
    SearchRow r{};
    r.layout = new QHBoxLayout;
    r.layout->setSpacing(3);
    r.ComboBox1 = new QComboBox(parent);
    r.ComboBox1->setObjectName("ComboBox1");
    r.ComboBox1->setFixedWidth(145);
    r.ComboBox2 = new QComboBox(parent);
    r.ComboBox2->setObjectName("ComboBox2");
    r.ComboBox2->setFixedWidth(81);
    r.ComboBox2->addItems(operator_names());
    r.Word_Search = new QLineEdit(parent);
    r.Word_Search->setObjectName("Word_Search");
    r.Word_Search->setFixedWidth(196);
    r.layout->addWidget(r.ComboBox1);
    r.layout->addWidget(r.ComboBox2);
    r.layout->addWidget(r.Word_Search);
    r.layout->addStretch();
    return r;
}

// Radio buttons with the same parent exclude one another, so `parent` should hold no other group.
// Capitals is the initial choice.
CaseRadios build_case_radios(QWidget* parent, QBoxLayout* into) {
    CaseRadios c{};
    c.RadioMaiuscula = new QRadioButton(QString::fromUtf8("&Maiúsculas"), parent);
    c.RadioMaiuscula->setObjectName("RadioMaiuscula");
    c.RadioMaiuscula->setChecked(true);
    c.RadioMinuscula = new QRadioButton(QString::fromUtf8("Mi&núsculas"), parent);
    c.RadioMinuscula->setObjectName("RadioMinuscula");
    c.RadioIdentico = new QRadioButton(QString::fromUtf8("&Idêntico"), parent);
    c.RadioIdentico->setObjectName("RadioIdentico");
    into->addWidget(c.RadioMaiuscula);
    into->addWidget(c.RadioMinuscula);
    into->addWidget(c.RadioIdentico);
    return c;
}

// Carries the grid's current row to the table, grid row 4 becoming record 5. Call it after the
// grid has its model, since setModel() installs a new selection model. The table is held by
// reference and must outlive the grid.
void follow_grid_row(QTableView* grid, db::MemTable& table) {
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [&table](const QModelIndex& current) {
                         // Ignores an index with no open table or record behind it, and does not
                         // move a table already on that record.
                         if (current.isValid() && table.active() &&
                             current.row() < table.record_count() &&
                             table.record_no() != current.row() + 1)
                             table.move_to(current.row() + 1);
                     });
}

QVBoxLayout* begin_search_dialog(QWidget* dialog, const char* name, int width, int height,
                                 QObject* owner) {
    dialog->setObjectName(name);
    dialog->setWindowTitle("Pesquisa ");
    dialog->resize(width, height);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    dialog->setFont(f);
    // Must follow setObjectName(), because the holder derives its own name from the dialog's.
    own_by(dialog, owner);
    auto* form = new QVBoxLayout(dialog);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    return form;
}

}  // namespace shipmap::search
