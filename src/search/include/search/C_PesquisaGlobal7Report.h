#pragma once
// TF_PesquisaGlobal7Report: the multi-select search dialog.
//
// The caller fills parametrosPesquisa (at least Sql) and calls Open(). The dialog shows the rows
// of Sql, used as a derived table, in a grid of eleven fixed columns, lets the user narrow them by
// one column, an operator and a text, optionally to active or inactive rows, and returns the
// result column of the chosen row, or of every marked row in multiple-selection mode, as texts.
//
// One instance lives while the library is loaded (made at load after the single-pick dialog,
// released by LibExit after it; the screens reach it through their search::Workspace); the
// parameters are reset after each use. Every query runs on the connection it was made with, the
// session's main connection. The search text reaches the statement only as a string literal with
// each single quote written twice. Marks change only cdsMain; nothing is written to the database.
// User-interface thread only; modal.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "db/memtable.h"
#include "db/query.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;

namespace shipmap::search {

// The dialogs' shared parts (search_parts.h, private to the module).
class TToolButton;
class GridModel;
struct GridColumn;
struct CellCanvas;

// The dialog style both search dialogs know: the search bar shown, or the grid alone.
enum pgStyle { pgSingle, pgWordSearch };

// The parameters a caller hands the multi-select dialog; the comments give the values after a
// reset (LimpaParametros).
struct TParametrosPesquisa {
    QString Sql;                           // the caller's SELECT; ""
    QVariant ResultField = 1;              // not read by this dialog; 1
    QVariant DefaultField = 2;             // 1-based position among the searchable columns; 2
    QVariant DefaultOperator = 3;          // 1-based position in the operator list; 3 ("Contendo")
    QString nomeCampoAtivo;                // the active-flag column (1 active), "" for none; ""
    pgStyle Style = pgWordSearch;          // not read by this dialog; pgWordSearch
    bool utilizaMultiplasSelecao = false;  // multiple-selection mode; false
};

class TF_PesquisaGlobal7Report : public QDialog {
  public:
    // Builds the layout and resets the parameters (FormCreate); its statements run on
    // `connection` (the session's main connection), which must outlive the dialog. `owner` (the
    // application object, may be null) deletes the dialog with itself.
    TF_PesquisaGlobal7Report(db::Connection& connection, QObject* owner);
    ~TF_PesquisaGlobal7Report() override;

    // Shows the dialog modally. Returns a new list the caller owns when the user confirms: in
    // single mode the column ResultField (0-based) of the current row (one empty text when the
    // result has no row); in multiple-selection mode, the column ResultField + 1 of the only row
    // when there is exactly one, else of every row whose SEL is 1, first to last. Values read as
    // the grid shows them; NULL is "". Returns nullptr when the user cancels and when anything
    // fails (a query with more columns than the grid, a default position that is no number, a
    // database error before the dialog shows): such a failure shows nothing. The parameters are
    // reset in every case.
    std::unique_ptr<QStringList> Open();

    // The predicate that follows the column expression (see search::predicado).
    QString Predicado(const QString& operador, const QString& valor) const;

    TParametrosPesquisa parametrosPesquisa;
    // 0-based index of the returned column in single mode; the column after it is returned in
    // multiple-selection mode (SEL comes first).
    int ResultField = 0;
    // 1 focuses the search box on show, any other value the grid.
    int Tag = 0;

    // --- handlers
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    // Resets the parameters unless the dialog closes with OK; never refuses.
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    // The search. Database errors propagate (the button's handler boundary shows them).
    void B_LocalizaClick(QObject* Sender);
    // Runs the search. A search the user asked for that finds one row confirms it; the one the
    // dialog runs as it shows (`confirm_one` false) leaves that row current for Enter to confirm.
    void search(bool confirm_one);
    void Word_SearchChange(QObject* Sender);
    // Key: 13 for Enter, else the Qt key code; set to 0 when the key was used.
    void Word_SearchKeyDown(QObject* Sender, int& Key);
    void Localizar1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void chkAtivosClick(QObject* Sender);
    void chkInativosClick(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);
    // Chooses a cell's colours: a selected row white on RGB 10,36,106; else, while pnlAtivo
    // shows, red when the row's grdAtivo text is not "1"; else black.
    void cxGrid1DBTableView1CustomDrawCell(QObject* Sender, CellCanvas& ACanvas);

    // --- components (objectName as the member's name)
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar2 = nullptr;
    TToolButton* B_OK = nullptr;
    TToolButton* B_Cancela = nullptr;
    TToolButton* B_Localiza = nullptr;
    TToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel3 = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QFrame* Panel5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QTableView* cxGrid1 = nullptr;
    GridModel* cxGrid1DBTableView1 = nullptr;
    GridColumn* grdColunSelecionado = nullptr;
    GridColumn* grdAtivo = nullptr;
    QFrame* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // The statement on DBXConnection and the rows of the current search (the provider dspMain
    // copies the one into the other when cdsMain opens).
    std::unique_ptr<db::Query> query;
    db::MemTable cdsMain;

    // Closing: every way out (OK, Cancel, Esc, the window's close box) passes FormCloseQuery.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Word_Search's key handler.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LimpaParametros();
    void MontaConsultaBase();
    // The statement text MontaConsultaBase builds.
    void BaseText();
    // Opens cdsMain from the query (through dspMain) and shows its first row.
    void OpenData();
    // Shows cdsMain through the grid's current bindings.
    void ShowData();
    void CloseData();
    void GridFollowsTable();
    void Mark(int how);
    bool ativo_panel_shown() const;

    bool vAtualizandoCheck = false;
    // The columns share the grid's width (3 searchable columns or fewer, SEL included).
    bool auto_width_ = true;
};

}  // namespace shipmap::search
