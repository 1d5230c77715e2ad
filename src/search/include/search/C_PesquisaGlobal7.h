#pragma once
// TF_PesquisaGlobal7: the single-pick search dialog.
//
// Open() shows the rows of a caller's query in a grid whose columns follow the query's, lets the
// user sort by a column title and, in the word-search style, narrow the rows by one column, an
// operator and a text, and returns one column of the row the user picks.
//
// One instance lives while the library is loaded (made at load right after the session context,
// released first by LibExit; the screens reach it through their search::Workspace). Every query
// runs on the connection it was made with, the session's main connection. A column
// named ROWID (any case) is hidden and cannot be searched, but may be the result column. The
// search text reaches the statement only as a string literal with each single quote written
// twice. User-interface thread only; modal.

#include <QDialog>
#include <QString>
#include <memory>

#include "db/memtable.h"
#include "db/query.h"
#include "db/value.h"
#include "search/C_PesquisaGlobal7Report.h"

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolBar;

namespace shipmap::search {

// The dialogs' shared parts (search_parts.h, private to the module).
class TToolButton;
class GridModel;

class TF_PesquisaGlobal7 : public QDialog {
  public:
    // Builds the layout; its statements run on `connection` (the session's main connection),
    // which must outlive the dialog. `owner` (the application object, may be null) deletes the
    // dialog with itself.
    TF_PesquisaGlobal7(db::Connection& connection, QObject* owner);
    ~TF_PesquisaGlobal7() override;

    // Runs `SQL` as a derived table (sorted by OrderField when it is not empty) and shows it
    // modally. ResultField is the 1-based column returned; DefaultField the 1-based column offered
    // for searching, counted in the query's own columns (ROWID included); DefaultOperator the
    // 1-based operator. A position outside its list leaves that list without a selection.
    // Returns the value of the chosen row's ResultField in the column's own type, or NULL on
    // cancel or when confirmed on an empty result. Errors while building or opening the query
    // propagate before the dialog shows.
    db::Value Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                   pgStyle Style, const QString& OrderField);

    // The predicate that follows the column expression (see search::predicado).
    QString Predicado(const QString& operador, const QString& valor) const;

    // 1 in the word-search style (focus to the search box on show), 0 otherwise (focus to the
    // grid).
    int Tag = 0;

    // --- handlers
    void FormShow(QObject* Sender);
    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    // Sorts ascending by the column's field, keeping the search condition.
    void DBGrid1TitleClick(int Column);
    // The search; database errors propagate (the button's handler boundary shows them).
    void B_LocalizaClick(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    // Key: 13 for Enter, else the Qt key code; set to 0 when the key was used.
    void Word_SearchKeyDown(QObject* Sender, int& Key);
    void Localizar1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    // Hides every grid column whose field name in capitals is ROWID.
    void cdsMainAfterOpen();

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
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QTableView* DBGrid1 = nullptr;
    GridModel* DataSource1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // The statement on DBXConnection and its rows (the provider dspMain copies the one into the
    // other when cdsMain opens).
    std::unique_ptr<db::Query> query;
    db::MemTable cdsMain;

  protected:
    void showEvent(QShowEvent* event) override;
    // Word_Search's key handler.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenData();
    void CloseData();
    void SetLocalizaVisible(bool visible);
};

}  // namespace shipmap::search
