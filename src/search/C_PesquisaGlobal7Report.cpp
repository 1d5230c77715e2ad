/*
 * Runs a modal search dialog that returns the text of one row's field, or one text for each row
 * the user marked. The caller fills parametrosPesquisa and calls Open(), which loads the
 * statement, binds its fields to a fixed set of grid columns, runs the modal loop and collects the
 * result. Each search rebuilds the query text from parametrosPesquisa.Sql and reloads cdsMain,
 * whose current record and SEL field hold the user's choice. The parameters return to their
 * defaults when a call ends, so they have to be filled before every Open().
 */
#include "search/C_PesquisaGlobal7Report.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "db/error.h"
#include "search_parts.h"
#include "ui/messages.h"
#include "ui/screen_fit.h"

namespace shipmap::search {

namespace {

// Column 0 holds the selection mark, 1 to 9 the query's fields and 10 the active flag. The
// constructor has to add exactly this many columns in this order, as Open() and the drawing
// address them by number.
constexpr int kGridColumns = 11;
constexpr int kAtivoColumn = 10;

QFrame* panel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::NoFrame);
    return p;
}

// The bottom buttons' glyphs: a ticked box, an empty box, a half-filled box.
QIcon mark_glyph(int kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    if (kind == 0) {
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawLine(4, 8, 7, 11);
        p.drawLine(7, 11, 12, 4);
    } else if (kind == 2) {
        p.setBrush(QColor(0, 0, 128));
        p.drawPolygon(QPolygon({QPoint(3, 13), QPoint(13, 3), QPoint(13, 13)}));
    }
    return QIcon(pm);
}

QToolButton* mark_button(QWidget* parent, const char* name, const QString& hint, int glyph) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(28, 27);
    b->setToolTip(hint);
    b->setIcon(mark_glyph(glyph));
    return b;
}

}  // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(db::Connection& connection, QObject* owner)
    : QDialog(nullptr) {
    QVBoxLayout* form = begin_search_dialog(this, "F_PesquisaGlobal7Report", 526, 380, owner);
    query = std::make_unique<db::Query>(connection);

    ToolStrip strip = build_tool_strip(this);
    Panel_ToolBar = strip.Panel_ToolBar;
    Bevel_Panel = strip.Bevel_Panel;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar2 = strip.ToolBar2;
    B_OK = strip.B_OK;
    B_Cancela = strip.B_Cancela;
    B_Localiza = strip.B_Localiza;
    B_Tabela = strip.B_Tabela;
    form->addWidget(Panel_ToolBar);

    // The search bar: column, operator and text with the situation boxes under them on the
    // left, the case rule on the right.
    Panel1 = panel(this, "Panel1");
    Panel1->setFixedHeight(57);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(4);
    Panel5 = panel(Panel1, "Panel5");
    auto* left = new QVBoxLayout(Panel5);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    const SearchRow row = build_search_row(Panel5);
    ComboBox1 = row.ComboBox1;
    ComboBox2 = row.ComboBox2;
    Word_Search = row.Word_Search;
    left->addLayout(row.layout);
    // A panel of its own, so Open() can hide both boxes at once; its hidden flag also decides
    // whether search() filters by situation.
    pnlAtivo = panel(Panel5, "pnlAtivo");
    auto* situation = new QHBoxLayout(pnlAtivo);
    situation->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox("Ativos", pnlAtivo);
    chkAtivos->setObjectName("chkAtivos");
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox("Inativos", pnlAtivo);
    chkInativos->setObjectName("chkInativos");
    situation->addWidget(chkAtivos);
    situation->addWidget(chkInativos);
    situation->addStretch();
    left->addWidget(pnlAtivo);
    left->addStretch();
    bar->addWidget(Panel5, 1);

    Panel3 = panel(Panel1, "Panel3");
    auto* rule = new QVBoxLayout(Panel3);
    rule->setContentsMargins(0, 0, 0, 0);
    rule->setSpacing(0);
    const CaseRadios radios = build_case_radios(Panel3, rule);
    RadioMaiuscula = radios.RadioMaiuscula;
    RadioMinuscula = radios.RadioMinuscula;
    RadioIdentico = radios.RadioIdentico;
    bar->addWidget(Panel3);
    form->addWidget(Panel1);

    // The grid view: eleven fixed columns.
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName("cxGrid1");
    cxGrid1DBTableView1 = new GridModel(cdsMain, this);
    cxGrid1DBTableView1->setObjectName("cxGrid1DBTableView1");
    std::vector<GridColumn>& columns = cxGrid1DBTableView1->columns();
    columns.push_back(GridColumn{"grdColunSelecionado", "", "", false, true, 0, 41});
    for (int i = 2; i <= 10; ++i)
        columns.push_back(GridColumn{QString("cxGrid1DBTableView1Column%1").arg(i), "", ""});
    columns[1].MinWidth = 50;
    columns.push_back(GridColumn{"grdAtivo", "", "ATIVO", false});
    // Pointers into the vector: they are taken after the last push_back(), because a growing
    // vector moves its elements. A column added later could leave them dangling.
    grdColunSelecionado = &columns[0];
    grdAtivo = &columns[kAtivoColumn];
    cxGrid1->setModel(cxGrid1DBTableView1);
    cxGrid1->setItemDelegate(new GridDelegate(cxGrid1, [this](CellCanvas& canvas) {
        cxGrid1DBTableView1CustomDrawCell(cxGrid1, canvas);
    }));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->setDefaultSectionSize(18);
    cxGrid1->verticalHeader()->setFixedWidth(12);
    cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGrid1->horizontalHeader()->setHighlightSections(false);
    cxGrid1DBTableView1->apply_columns(cxGrid1);
    form->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = panel(this, "pnlMultiplasSelecao");
    pnlMultiplasSelecao->setFixedHeight(25);
    auto* marks = new QHBoxLayout(pnlMultiplasSelecao);
    marks->setContentsMargins(2, 0, 2, 0);
    marks->setSpacing(0);
    b_SelecionarTodos =
        mark_button(pnlMultiplasSelecao, "b_SelecionarTodos", "Selecionar Todos", 0);
    b_DesmarcarTodos = mark_button(pnlMultiplasSelecao, "b_DesmarcarTodos", "Desmarcar Todos", 1);
    b_InverterSelecao = mark_button(pnlMultiplasSelecao, "b_InverterSelecao",
                                    QString::fromUtf8("Inverter Seleção"), 2);
    marks->addWidget(b_SelecionarTodos);
    marks->addWidget(b_DesmarcarTodos);
    marks->addWidget(b_InverterSelecao);
    marks->addStretch();
    form->addWidget(pnlMultiplasSelecao);

    // The context menus and their shortcuts.
    const SearchMenus menus = make_search_menus(this, cxGrid1, Word_Search);
    PopupMenu1 = menus.PopupMenu1;
    Pesquisar1 = menus.Pesquisar1;
    OK1 = menus.OK1;
    Cancela1 = menus.Cancela1;
    PopupMenu2 = menus.PopupMenu2;
    Localizar1 = menus.Localizar1;

    // Handlers.
    auto bind = [this](auto handler) {
        // The slot takes no arguments, so Qt drops those of the signal, such as the new text or
        // the checked state.
        return [this, handler] { ui::run_handler(this, [&] { (this->*handler)(this); }); };
    };
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    connect(Word_Search, &QLineEdit::textChanged, this,
            bind(&TF_PesquisaGlobal7Report::Word_SearchChange));
    Word_Search->installEventFilter(this);
    connect(Localizar1, &QAction::triggered, this,
            bind(&TF_PesquisaGlobal7Report::Localizar1Click));
    connect(Pesquisar1, &QAction::triggered, this,
            bind(&TF_PesquisaGlobal7Report::Pesquisar1Click));
    connect(OK1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7Report::OK1Click));
    connect(Cancela1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7Report::Cancela1Click));
    // clicked() is not emitted by setChecked(), so FormShow() can reset the boxes without starting
    // a search for each.
    connect(chkAtivos, &QCheckBox::clicked, this, bind(&TF_PesquisaGlobal7Report::chkAtivosClick));
    connect(chkInativos, &QCheckBox::clicked, this,
            bind(&TF_PesquisaGlobal7Report::chkInativosClick));
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            bind(&TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick));
    connect(b_SelecionarTodos, &QToolButton::clicked, this,
            bind(&TF_PesquisaGlobal7Report::b_SelecionarTodosClick));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this,
            bind(&TF_PesquisaGlobal7Report::b_DesmarcarTodosClick));
    connect(b_InverterSelecao, &QToolButton::clicked, this,
            bind(&TF_PesquisaGlobal7Report::b_InverterSelecaoClick));
    follow_grid_row(cxGrid1, cdsMain);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, cxGrid1);
    FormCreate(this);
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

void TF_PesquisaGlobal7Report::FormCreate(QObject*) { LimpaParametros(); }

// Runs at construction, after a cancel, after an error and once an accepted result has been
// collected, so no call inherits the parameters of an earlier one. DefaultField 2 and
// DefaultOperator 3 count from 1 and become index 1 and index 2 of their combo boxes.
void TF_PesquisaGlobal7Report::LimpaParametros() {
    parametrosPesquisa.utilizaMultiplasSelecao = false;
    parametrosPesquisa.nomeCampoAtivo.clear();
    parametrosPesquisa.ResultField = 1;
    parametrosPesquisa.DefaultField = 2;
    parametrosPesquisa.DefaultOperator = 3;
    parametrosPesquisa.Style = pgWordSearch;
    parametrosPesquisa.Sql.clear();
}

QString TF_PesquisaGlobal7Report::Predicado(const QString& operador, const QString& valor) const {
    return predicado(operador, valor);
}

// Asks for the panel's own hidden flag: isVisible() would also be false while the dialog itself is
// not on the screen.
bool TF_PesquisaGlobal7Report::ativo_panel_shown() const { return !pnlAtivo->isHidden(); }

// Writes the whole statement again, which drops the condition and the situation line of the last
// search. No sort line follows the ORDER BY marker, and search() relies on that.
void TF_PesquisaGlobal7Report::BaseText() {
    set_lines(*query, {"SELECT T.*  FROM (", parametrosPesquisa.Sql.toStdString(), ") T ",
                       kWhereMarker, kOrderByMarker});
}

// Runs the caller's statement without a filter, so Open() can read the field names from the loaded
// data.
void TF_PesquisaGlobal7Report::MontaConsultaBase() {
    CloseData();
    BaseText();
    OpenData();
}

void TF_PesquisaGlobal7Report::CloseData() {
    cdsMain.close();
    cxGrid1DBTableView1->reload();
}

void TF_PesquisaGlobal7Report::OpenData() {
    cdsMain.load(*query);
    ShowData();
}

// Open() reaches this twice: through OpenData() while the grid columns are still unbound, and
// again once they carry the field names. The current cell is set at the end, when it is known
// which columns are hidden.
void TF_PesquisaGlobal7Report::ShowData() {
    cxGrid1DBTableView1->reload();
    // A reset model forgets the view's column settings: apply them again.
    QHeaderView* header = cxGrid1->horizontalHeader();
    if (auto_width_) {
        header->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(QHeaderView::Interactive);
        cxGrid1->resizeColumnsToContents();
    }
    cxGrid1DBTableView1->apply_columns(cxGrid1);
    GridFollowsTable();
}

// Puts the grid's cursor on cdsMain's current record, which counts from 1 while grid rows count
// from 0: record 3 is row 2. The cell is the first one not hidden, or column 0 if all are.
void TF_PesquisaGlobal7Report::GridFollowsTable() {
    if (!cdsMain.active() || cdsMain.empty()) return;
    const int row = cdsMain.record_no() - 1;
    int column = 0;
    while (column < kGridColumns && cxGrid1->isColumnHidden(column)) ++column;
    cxGrid1->setCurrentIndex(cxGrid1DBTableView1->index(row, column < kGridColumns ? column : 0));
}

// Null means cancelled or failed; a list, even an empty one, means accepted. Without multiple
// selection the list has one text, which is that of a null value if the query found no rows.
std::unique_ptr<QStringList> TF_PesquisaGlobal7Report::Open() {
    std::unique_ptr<QStringList> result;
    try {
        const bool multi = parametrosPesquisa.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);
        grdColunSelecionado->Visible = multi;

        // When no field is named, ATIVO anywhere in the SQL, in any letter case, turns the
        // situation filter on. search() then writes a condition on a field of that name, so the
        // caller's SELECT has to deliver it.
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty() &&
            parametrosPesquisa.Sql.toUpper().contains("ATIVO"))
            parametrosPesquisa.nomeCampoAtivo = "ATIVO";
        const QString ativo = parametrosPesquisa.nomeCampoAtivo;
        pnlAtivo->setVisible(!ativo.isEmpty());
        // Clears the bindings of the last call: a query with fewer fields would otherwise leave
        // old names in the columns it does not reach.
        for (int g = 0; g < kAtivoColumn; ++g) cxGrid1DBTableView1->column(g).FieldName.clear();
        grdAtivo->FieldName = ativo;

        MontaConsultaBase();

        B_Localiza->setVisible(true);
        for (QAction* a : ToolBar2->actions())
            if (ToolBar2->widgetForAction(a) == B_Localiza) a->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);

        ComboBox1->clear();
        int ativo_entry = -1, sel_entry = -1;
        for (int i = 0; i < cdsMain.field_count(); ++i) {
            const QString name = QString::fromStdString(cdsMain.field(i).name);
            ComboBox1->addItem(name);
            if (!ativo.isEmpty() && name.toUpper() == ativo.toUpper()) ativo_entry = i;
            if (multi && name.toUpper() == "SEL") sel_entry = i;
            // Without multiple selection column 0 stays free: CODIGO, NOME go to columns 1 and 2.
            // With it, SEL, CODIGO, NOME go to 0, 1 and 2, which expects SEL as the first field.
            // That leaves room for 10 or 11 fields; one more throws, and Open() returns null
            // without a message.
            const int g = multi ? i : i + 1;
            if (g >= kGridColumns)
                throw std::runtime_error("the query has more columns than the search grid");
            cxGrid1DBTableView1->column(g).FieldName = name;
            cxGrid1DBTableView1->column(g).Caption = name;
        }

        // Removing an entry moves the later ones up: with ATIVO at 1 and SEL at 3, SEL is at 2
        // afterwards.
        if (ativo_entry >= 0) {
            ComboBox1->removeItem(ativo_entry);
            if (sel_entry > ativo_entry) --sel_entry;
        }
        // n is the first column not needed, counted while SEL is still an entry. SEL, CODIGO,
        // NOME, ATIVO leave three entries; CODIGO, NOME, ATIVO leave two, plus one for the free
        // column. Both give 3 and show columns 1 and 2. The count runs from the left, so this
        // relies on the active flag being the query's last field.
        const int n = ComboBox1->count() + (multi ? 0 : 1);
        for (int g = 1; g < kAtivoColumn; ++g) cxGrid1DBTableView1->column(g).Visible = g < n;
        if (multi) grdColunSelecionado->Caption.clear();
        // SEL still counts here: up to three entries stretch over the grid's width, more are sized
        // to their contents.
        auto_width_ = ComboBox1->count() <= 3;
        if (sel_entry >= 0) ComboBox1->removeItem(sel_entry);

        bool ok = false;
        // DefaultField counts the entries left after ATIVO and SEL are gone: 2 picks NOME from
        // CODIGO, NOME. Text that is not a number throws; a number out of range selects nothing.
        const int field = parametrosPesquisa.DefaultField.toInt(&ok);
        if (!ok) throw std::runtime_error("the default search column is not a number");
        const int op = parametrosPesquisa.DefaultOperator.toInt(&ok);
        if (!ok) throw std::runtime_error("the default operator is not a number");
        ComboBox1->setCurrentIndex(field >= 1 && field <= ComboBox1->count() ? field - 1 : -1);
        ComboBox2->setCurrentIndex(op >= 1 && op <= ComboBox2->count() ? op - 1 : -1);

        // The grid shows the new bindings.
        ShowData();

        Tag = 1;
        // FormShow() runs inside this loop and its search replaces the rows loaded above, so the
        // user chooses among filtered ones.
        if (exec() == QDialog::Accepted) {
            auto list = std::make_unique<QStringList>();
            auto text_of = [this](int field_index) {
                if (field_index < 0 || field_index >= cdsMain.field_count())
                    throw std::runtime_error("the result column is not a column of the query");
                const db::Value v = cdsMain.empty() ? db::Value() : cdsMain.value(field_index);
                return QString::fromStdString(
                    db::text_form(v, cdsMain.field(field_index).spec.type));
            };
            if (!multi) {
                list->append(text_of(ResultField));
            } else if (cdsMain.record_count() == 1) {
                // A single row needs no mark. The index is one higher than without multiple
                // selection, because SEL comes before the other fields.
                list->append(text_of(ResultField + 1));
            } else if (!cdsMain.empty()) {
                const int sel = cdsMain.field_index("SEL") >= 0 ? cdsMain.field_index("SEL")
                                                                : cxGrid1DBTableView1->field_of(0);
                if (sel < 0) throw std::runtime_error("the query has no SEL column");
                for (cdsMain.first(); !cdsMain.eof(); cdsMain.next())
                    if (cdsMain.value(sel).as_text() == "1") list->append(text_of(ResultField + 1));
            }
            LimpaParametros();
            result = std::move(list);
        }
        CloseData();
    } catch (const db::Error& e) {
        // A database error (a lost connection among them) ends it without a result, and is shown:
        // the user pressed for a search and must learn why none came.
        LimpaParametros();
        CloseData();
        result.reset();
        ui::show_default_error(e, parentWidget());
    } catch (...) {
        // Other failures inside Open end it without a result and without a message.
        LimpaParametros();
        CloseData();
        result.reset();
    }
    return result;
}

void TF_PesquisaGlobal7Report::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui::fit_to_screen(this);
    // Runs once the modal loop has started, so a search that confirms on its own can close the
    // dialog.
    QTimer::singleShot(0, this, [this] {
        // The dialog may already be closed when the timer fires; then no search runs.
        if (isVisible()) ui::run_handler(this, [&] { FormShow(this); });
    });
}

// Escape and the window's close button end here as well, through QDialog::reject(). setResult()
// must come first, because FormCloseQuery() reads result() to decide whether the parameters are
// reset.
void TF_PesquisaGlobal7Report::done(int r) {
    setResult(r);
    bool can_close = true;
    FormCloseQuery(this, can_close);
    if (can_close) QDialog::done(r);
}

// Sees the key before the line edit does. Both Enter keys are passed as 13, and the event is
// swallowed only if the handler set key to 0; left alone, an Enter could go on to the dialog and
// press its default button.
bool TF_PesquisaGlobal7Report::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int qt_key = static_cast<QKeyEvent*>(event)->key();
        int key = qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter ? 13 : qt_key;
        return ui::run_handler(this, [&] { Word_SearchKeyDown(Word_Search, key); }) && key == 0;
    }
    return QDialog::eventFilter(watched, event);
}

// Every showing starts with Ativos alone ticked. The boxes are set before search() reads them, and
// the text kept from the last time is selected so that typing replaces it.
void TF_PesquisaGlobal7Report::FormShow(QObject*) {
    vAtualizandoCheck = false;
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1->setFocus();
    }
    // Shown, the dialog never confirms on its own: with a remembered text that finds one row it
    // would close at every showing, and the user could never choose again.
    search(false);
}

// An accepted close leaves the parameters to Open(), which resets them after collecting the
// result.
void TF_PesquisaGlobal7Report::FormCloseQuery(QObject*, bool& CanClose) {
    if (result() != QDialog::Accepted) LimpaParametros();
    CanClose = true;
}

void TF_PesquisaGlobal7Report::B_OKClick(QObject*) { done(QDialog::Accepted); }
void TF_PesquisaGlobal7Report::B_CancelaClick(QObject*) { done(QDialog::Rejected); }

void TF_PesquisaGlobal7Report::B_LocalizaClick(QObject*) { search(true); }

// With confirm_one a search that finds exactly one row accepts it and closes the dialog; the
// search button passes true, FormShow() false. The text is rebuilt first, because the situation
// line is appended and would otherwise pile up over searches.
void TF_PesquisaGlobal7Report::search(bool confirm_one) {
    if (ativo_panel_shown() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::ShowInformation(
            QString::fromUtf8("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), this);
        return;
    }
    {
        ui::BusyCursor busy;
        BaseText();
        const CaseRule rule = RadioMaiuscula->isChecked()   ? CaseRule::Upper
                              : RadioMinuscula->isChecked() ? CaseRule::Lower
                                                            : CaseRule::Exact;
        replace_search_condition(*query,
                                 where_line(ComboBox1->currentText(), ComboBox2->currentText(),
                                            Word_Search->text(), rule));
        if (ativo_panel_shown()) {
            const std::string ativo = parametrosPesquisa.nomeCampoAtivo.toStdString();
            // Ativos alone adds = 1, Inativos alone adds = 0, and both together add an empty line,
            // so every row passes; neither was turned away above. The line continues the condition
            // already in the text, so it has to come after replace_search_condition().
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                query->add_line(" AND " + ativo + " = 1 ");
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                query->add_line(" AND " + ativo + " = 0 ");
            else
                query->add_line("");
        }
        CloseData();
        OpenData();
    }
    // A click on a situation box skips all of this, so it does not close the dialog on a single
    // row. An empty result leaves the dialog open.
    if (!vAtualizandoCheck && !cdsMain.empty()) {
        if (cdsMain.record_count() >= 2 || !confirm_one) {
            cdsMain.first();
            GridFollowsTable();
        } else {
            B_OK->Click();
        }
    }
}

void TF_PesquisaGlobal7Report::Word_SearchChange(QObject*) {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal7Report::Word_SearchKeyDown(QObject*, int& Key) {
    if (Key == 13) {
        Key = 0;
        B_Localiza->Click();
    }
}

void TF_PesquisaGlobal7Report::Localizar1Click(QObject*) {
    B_Localiza->Click();
    cxGrid1->setFocus();
}

void TF_PesquisaGlobal7Report::Pesquisar1Click(QObject*) { B_Localiza->Click(); }
void TF_PesquisaGlobal7Report::OK1Click(QObject*) { B_OK->Click(); }
void TF_PesquisaGlobal7Report::Cancela1Click(QObject*) { B_Cancela->Click(); }

// The flag holds only while the search runs and is cleared on an exception too; left set, it would
// keep later searches from accepting a single row.
void TF_PesquisaGlobal7Report::chkAtivosClick(QObject* Sender) {
    vAtualizandoCheck = true;
    try {
        B_LocalizaClick(Sender);
    } catch (...) {
        vAtualizandoCheck = false;
        throw;
    }
    vAtualizandoCheck = false;
}

void TF_PesquisaGlobal7Report::chkInativosClick(QObject* Sender) { chkAtivosClick(Sender); }

// With multiple selection the clicked row is marked before the dialog is accepted, so it is
// returned together with the rows marked earlier.
void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick(QObject*) {
    if (!cdsMain.active() || cdsMain.empty()) return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        const int sel = cxGrid1DBTableView1->field_of(0) >= 0 ? cxGrid1DBTableView1->field_of(0)
                                                              : cdsMain.field_index("SEL");
        if (sel < 0) throw std::runtime_error("the query has no SEL column");
        cdsMain.set_value(sel, db::Value(1));
        cxGrid1DBTableView1->row_changed(cdsMain.record_no() - 1);
    }
    B_OK->Click();
}

// how is 1 to mark, 0 to clear and negative to invert, where "0" becomes 1 and anything else
// becomes 0.
void TF_PesquisaGlobal7Report::Mark(int how) {
    if (!cdsMain.active() || cdsMain.empty()) return;
    const int sel = cxGrid1DBTableView1->field_of(0) >= 0 ? cxGrid1DBTableView1->field_of(0)
                                                          : cdsMain.field_index("SEL");
    if (sel < 0) throw std::runtime_error("the query has no SEL column");
    // The loop moves the current record, so its number is kept and restored; otherwise the user
    // would lose the chosen row.
    const int remembered = cdsMain.record_no();
    for (cdsMain.first(); !cdsMain.eof(); cdsMain.next()) {
        int mark = how;
        if (how < 0) mark = cdsMain.value(sel).as_text() == "0" ? 1 : 0;
        cdsMain.set_value(sel, db::Value(mark));
    }
    cdsMain.move_to(remembered);
    // One signal covers the whole grid. The last index is valid because an empty cdsMain has
    // already returned above.
    emit cxGrid1DBTableView1->dataChanged(
        cxGrid1DBTableView1->index(0, 0),
        cxGrid1DBTableView1->index(cdsMain.record_count() - 1, kGridColumns - 1));
    GridFollowsTable();
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick(QObject*) { Mark(1); }
void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick(QObject*) { Mark(0); }
void TF_PesquisaGlobal7Report::b_InverterSelecaoClick(QObject*) { Mark(-1); }

// Selection is tested first, so white on dark blue wins over red. Red marks the cells of a row
// whose active flag does not read "1", an empty one included, and only while the situation panel
// is shown.
void TF_PesquisaGlobal7Report::cxGrid1DBTableView1CustomDrawCell(QObject*, CellCanvas& ACanvas) {
    if (ACanvas.selected) {
        ACanvas.Brush = QColor(10, 36, 106);
        ACanvas.Font = Qt::white;
    } else if (ativo_panel_shown() &&
               cxGrid1DBTableView1->display_text(ACanvas.cell.row(), kAtivoColumn) != "1") {
        ACanvas.Font = Qt::red;
    } else {
        ACanvas.Font = Qt::black;
    }
}

}  // namespace shipmap::search
