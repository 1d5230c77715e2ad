/*
 * Runs a modal dialog in which the user picks one row of a caller's query, and hands back one
 * column of that row. Open() wraps the caller's SELECT as a subquery followed by marker lines,
 * loads it into cdsMain, runs the modal loop and reads the result before it closes the data. A
 * search or a click on a title edits the shared query's lines at those markers and then reloads
 * through CloseData() and OpenData(). Tag, set by Open(), tells FormShow() where the keyboard
 * focus goes.
 */
#include "search/C_PesquisaGlobal7.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "search_parts.h"
#include "ui/messages.h"
#include "ui/screen_fit.h"

namespace shipmap::search {

TF_PesquisaGlobal7::TF_PesquisaGlobal7(db::Connection& connection, QObject* owner)
    : QDialog(nullptr) {
    QVBoxLayout* form = begin_search_dialog(this, "F_PesquisaGlobal7", 506, 360, owner);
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

    // The search bar: column, operator and text, the case rule under them.
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(54);
    auto* bar = new QVBoxLayout(Panel1);
    bar->setContentsMargins(4, 3, 4, 2);
    bar->setSpacing(2);
    const SearchRow row = build_search_row(Panel1);
    ComboBox1 = row.ComboBox1;
    ComboBox2 = row.ComboBox2;
    Word_Search = row.Word_Search;
    bar->addLayout(row.layout);
    auto* rule = new QHBoxLayout;
    const CaseRadios radios = build_case_radios(Panel1, rule);
    RadioMaiuscula = radios.RadioMaiuscula;
    RadioMinuscula = radios.RadioMinuscula;
    RadioIdentico = radios.RadioIdentico;
    rule->addStretch();
    bar->addLayout(rule);
    form->addWidget(Panel1);

    // The grid: read-only, bold clickable titles, columns following the dataset's fields.
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    DataSource1 = new GridModel(cdsMain, this);
    DataSource1->setObjectName("DataSource1");
    DataSource1->set_follow_fields(true);
    DBGrid1->setModel(DataSource1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* titles = DBGrid1->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    form->addWidget(DBGrid1, 1);

    const SearchMenus menus = make_search_menus(this, DBGrid1, Word_Search);
    PopupMenu1 = menus.PopupMenu1;
    Pesquisar1 = menus.Pesquisar1;
    OK1 = menus.OK1;
    Cancela1 = menus.Cancela1;
    PopupMenu2 = menus.PopupMenu2;
    Localizar1 = menus.Localizar1;

    // Adapts a handler taking a QObject* to a slot without arguments: Qt drops the signal's own
    // arguments and the handler gets the dialog as its sender.
    auto bind = [this](auto handler) {
        return [this, handler] { ui::run_handler(this, [&] { (this->*handler)(this); }); };
    };
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    connect(Word_Search, &QLineEdit::textChanged, this,
            bind(&TF_PesquisaGlobal7::Word_SearchChange));
    Word_Search->installEventFilter(this);
    connect(Localizar1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7::Localizar1Click));
    connect(Pesquisar1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7::Pesquisar1Click));
    connect(OK1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7::OK1Click));
    connect(Cancela1, &QAction::triggered, this, bind(&TF_PesquisaGlobal7::Cancela1Click));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            bind(&TF_PesquisaGlobal7::DBGrid1DblClick));
    // Not made by bind(), which passes only the dialog: this handler needs the clicked column.
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int column) { ui::run_handler(this, [&] { DBGrid1TitleClick(column); }); });
    // Open() takes the result from cdsMain's current record, not from the grid's selection, so the
    // two have to stay on the same row.
    follow_grid_row(DBGrid1, cdsMain);

    setTabOrder(Word_Search, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, DBGrid1);
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

QString TF_PesquisaGlobal7::Predicado(const QString& operador, const QString& valor) const {
    return predicado(operador, valor);
}

void TF_PesquisaGlobal7::CloseData() {
    cdsMain.close();
    DataSource1->reload();
}

// The model is reloaded before the columns are sized and hidden, since both work on its new set of
// columns. Record numbers start at 1 and model rows at 0, so record 1 selects row 0.
void TF_PesquisaGlobal7::OpenData() {
    cdsMain.load(*query);
    DataSource1->reload();
    DBGrid1->resizeColumnsToContents();
    cdsMainAfterOpen();
    if (!cdsMain.empty()) {
        int column = 0;
        while (column < DataSource1->columnCount() && DBGrid1->isColumnHidden(column)) ++column;
        DBGrid1->setCurrentIndex(DataSource1->index(cdsMain.record_no() - 1, column));
    }
}

// Matches ROWID in any letter case and writes the flag for every column, so a position hidden for
// an earlier statement is shown again when another field takes it.
void TF_PesquisaGlobal7::cdsMainAfterOpen() {
    for (int i = 0; i < DataSource1->columnCount(); ++i)
        DBGrid1->setColumnHidden(i, DataSource1->column(i).FieldName.toUpper() == "ROWID");
}

// A widget added to a QToolBar is shown and hidden through its QAction, not through its own
// setVisible(), hence the search for the action that carries B_Localiza.
void TF_PesquisaGlobal7::SetLocalizaVisible(bool visible) {
    for (QAction* a : ToolBar2->actions())
        if (ToolBar2->widgetForAction(a) == B_Localiza) a->setVisible(visible);
}

// ResultField, DefaultField and DefaultOperator count from 1. A cancel and an accept without rows
// both return a default db::Value, so a caller cannot tell them apart; an error closes the data
// and goes on to the caller.
db::Value TF_PesquisaGlobal7::Open(const QString& SQL, int ResultField, int DefaultField,
                                   int DefaultOperator, pgStyle Style, const QString& OrderField) {
    db::Value result;
    try {
        CloseData();
        // The markers are entries of their own because DBGrid1TitleClick() looks up the ORDER BY
        // marker by its line and cuts the text there. SQL has to be a SELECT that can stand in
        // parentheses.
        std::vector<std::string> lines = {"SELECT * FROM (", SQL.toStdString(), ")", kWhereMarker,
                                          kOrderByMarker};
        const QString order = OrderField.trimmed();
        if (!order.isEmpty()) lines.push_back(("ORDER BY " + quoted_name(order)).toStdString());
        set_lines(*query, lines);
        OpenData();

        if (Style == pgWordSearch) {
            SetLocalizaVisible(true);
            Panel1->setVisible(true);
            Pesquisar1->setEnabled(true);
            ComboBox1->clear();
            int rowid = -1;
            for (int i = 0; i < cdsMain.field_count(); ++i) {
                const QString name = QString::fromStdString(cdsMain.field(i).name);
                ComboBox1->addItem(name);
                if (name.toUpper() == "ROWID") rowid = i;
            }
            // Chosen while ROWID is still an entry, because DefaultField counts the query's
            // columns: with ROWID, CODIGO, NOME and DefaultField 3 the index is 2, NOME, and
            // removing entry 0 leaves NOME chosen at index 1. A value out of range selects
            // nothing.
            ComboBox1->setCurrentIndex(
                DefaultField >= 1 && DefaultField <= ComboBox1->count() ? DefaultField - 1 : -1);
            if (rowid >= 0) ComboBox1->removeItem(rowid);
            ComboBox2->setCurrentIndex(DefaultOperator >= 1 && DefaultOperator <= ComboBox2->count()
                                           ? DefaultOperator - 1
                                           : -1);
            // Must be set before exec(), whose show event runs FormShow().
            Tag = 1;
        } else {
            SetLocalizaVisible(false);
            Panel1->setVisible(false);
            Pesquisar1->setEnabled(false);
            Tag = 0;
        }

        if (exec() == QDialog::Accepted && cdsMain.active() && !cdsMain.empty()) {
            if (ResultField < 1 || ResultField > cdsMain.field_count())
                throw std::out_of_range("the result column is not a column of the query");
            result = cdsMain.value(ResultField - 1);
        }
    } catch (...) {
        CloseData();
        throw;
    }
    CloseData();
    return result;
}

void TF_PesquisaGlobal7::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui::fit_to_screen(this);
    ui::run_handler(this, [&] { FormShow(this); });
}

// Both Enter keys reach the handler as 13. The handler sets key to 0 once it has dealt with it,
// and only then is the event swallowed; otherwise it goes on to the line edit.
bool TF_PesquisaGlobal7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int qt_key = static_cast<QKeyEvent*>(event)->key();
        int key = qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter ? 13 : qt_key;
        return ui::run_handler(this, [&] { Word_SearchKeyDown(Word_Search, key); }) && key == 0;
    }
    return QDialog::eventFilter(watched, event);
}

// The text of an earlier search stays in the box, so it is selected and the first key typed
// replaces it.
void TF_PesquisaGlobal7::FormShow(QObject*) {
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal7::B_OKClick(QObject*) { done(QDialog::Accepted); }
void TF_PesquisaGlobal7::B_CancelaClick(QObject*) { done(QDialog::Rejected); }
void TF_PesquisaGlobal7::DBGrid1DblClick(QObject*) { B_OK->Click(); }

// Keeps the lines above the ORDER BY marker and writes the marker and one new sort line in place
// of the rest. Sorts do not add up: after NOME and then CODIGO only CODIGO is left. The field name
// is copied first, as the columns follow the data that is about to be closed.
void TF_PesquisaGlobal7::DBGrid1TitleClick(int Column) {
    const QString field = DataSource1->column(Column).FieldName;
    ui::BusyCursor busy;
    const int order_by = last_line_with(*query, kOrderByMarker);
    if (order_by < 0) throw std::runtime_error("the search statement lost its ORDER BY marker");
    std::vector<std::string> lines(query->lines().begin(), query->lines().begin() + order_by);
    lines.push_back(kOrderByMarker);
    lines.push_back(("ORDER BY " + quoted_name(field)).toStdString());
    set_lines(*query, lines);
    CloseData();
    OpenData();
}

// The inner block ends the busy cursor before the dialog can close. Exactly one row found is
// accepted at once through B_OK; with none or several the dialog stays open.
void TF_PesquisaGlobal7::B_LocalizaClick(QObject*) {
    {
        ui::BusyCursor busy;
        const CaseRule rule = RadioMaiuscula->isChecked()   ? CaseRule::Upper
                              : RadioMinuscula->isChecked() ? CaseRule::Lower
                                                            : CaseRule::Exact;
        replace_search_condition(*query,
                                 where_line(ComboBox1->currentText(), ComboBox2->currentText(),
                                            Word_Search->text(), rule));
        CloseData();
        OpenData();
    }
    if (cdsMain.record_count() == 1) B_OK->Click();
}

void TF_PesquisaGlobal7::Word_SearchChange(QObject*) {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal7::Word_SearchKeyDown(QObject*, int& Key) {
    if (Key == 13) {
        Key = 0;
        B_Localiza->Click();
    }
}

void TF_PesquisaGlobal7::Localizar1Click(QObject*) {
    B_Localiza->Click();
    DBGrid1->setFocus();
}

// The menu actions press the buttons instead of repeating their work, so both ways in behave
// alike.
void TF_PesquisaGlobal7::Pesquisar1Click(QObject*) { B_Localiza->Click(); }
void TF_PesquisaGlobal7::OK1Click(QObject*) { B_OK->Click(); }
void TF_PesquisaGlobal7::Cancela1Click(QObject*) { B_Cancela->Click(); }

}  // namespace shipmap::search
