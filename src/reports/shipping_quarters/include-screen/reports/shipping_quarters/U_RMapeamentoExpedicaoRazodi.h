#pragma once
// TF_RMapeamentoExpedicaoRazodi: the screen of the shipping map of beef quarters.
//
// The user picks a production line, a slaughter-date range that can be switched off, a family,
// a qualification, a packing list and one of the views (kViews), then previews or prints. Each
// field's check is its ShippingMapRun's (check_family, check_qualification): the screen presents
// the answer. The screen fills a ShippingMapFilter from its fields and hands it to the run, which
// checks it, builds the chosen view's main statement from its template, refuses an empty result
// and reads the plant's emission-date setting; the view's report (a ShippingMapPrint) then goes
// to the preview window or the printer. The statements run on the session's main connection; the
// legend runs there too after the rows, unless the second connection can share the main one's
// snapshot (ShippingMapRun).
// User-interface thread only; owned by the application object.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <string>

#include "db/memtable.h"
#include "db/query.h"
#include "forms/C_Print_Form7.h"
#include "reportengine/layout.h"
#include "reports/shipping_quarters/code_edits.h"
#include "reports/shipping_quarters/layout.h"
#include "reports/shipping_quarters/print.h"
#include "reports/shipping_quarters/run.h"
#include "search/workspace.h"

class QPrinter;

namespace shipmap::reports::shipping_quarters {

// The borderless two-column radio group of the view choice.
class TRadioGroup : public QWidget {
  public:
    explicit TRadioGroup(QWidget* parent, const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);

  private:
    QButtonGroup group_;
};

class TF_RMapeamentoExpedicaoRazodi : public forms::TCF_Print_Form7 {
  public:
    // Builds the layout and the data components on the workspace's session, which must outlive
    // the screen. `owner` deletes the screen with itself.
    explicit TF_RMapeamentoExpedicaoRazodi(search::Workspace& workspace, QWidget* owner = nullptr);
    ~TF_RMapeamentoExpedicaoRazodi() override;

    // --- handlers
    void FormShow(QObject* Sender);
    void cbFiltrarDataAbateClick(QObject* Sender);
    void edtFamiliaExit(QObject* Sender);
    void edtHabilitacaoExit(QObject* Sender);
    void edRomaneioExit(QObject* Sender);
    void btnFamiliaClick(QObject* Sender);
    void btnHabiitacaoClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void edtFamiliaKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void edtHabilitacaoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void edRomaneioKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void B_VisualizaClick(QObject* Sender) override;

    // --- report events (the product view's, then the invoice view's)
    // When a run starts: the company logo, read once per screen and view.
    void ppRelatorioBeforePrint(reportengine::Report& Sender);
    // Before every page header: the footer's emission date-time and the three filter captions.
    void ppHeaderBand1BeforePrint(reportengine::Band& Sender);
    // Before the summary: the legend statement rebuilt and opened; the legend shown when it has
    // rows.
    void ppSummaryBand1BeforePrint(reportengine::Band& Sender);
    void ppRelatorioNFBeforePrint(reportengine::Report& Sender);
    void ppHeaderBand2BeforePrint(reportengine::Band& Sender);
    // As the product view's, for a run of the invoice view.
    void ppSummaryBand3BeforePrint(reportengine::Band& Sender);

    // A run up to the report: checks the filters, derives the family group, opens the chosen
    // view's rows and reads the emission-date setting. Returns the view's report, ready to be
    // previewed or printed. A refused run shows its message and ends with ui::Abort().
    reportengine::Report& PrepareRun();
    // The production line chosen (its key), 0 when none.
    double LinhaProducao() const;

    // --- state
    bool ImprimiDataEmissao = false;
    std::int32_t referencia_rastreabilidade = 0;
    // The four statements as designed, markers included, captured when the screen shows (the run
    // builds from its own copies: ShippingMapRun::ViewData).
    std::string SQL_QRelatorio, SQL_QLegenda, SQL_QRelatorioNF, SQL_QLegendaNF;

    // --- controls
    QLabel* Label1 = nullptr;
    QComboBox* DBLookupComboBoxLinha = nullptr;
    QLabel* Label3 = nullptr;
    TCodeEdit* edtFamilia = nullptr;
    forms::TSpeedButton* btnFamilia = nullptr;
    QLabel* lblFamilia = nullptr;
    QLabel* Label2 = nullptr;
    TDateEdit* cxDateEditDataAbate = nullptr;
    TDateEdit* cxDateEditDataAbateFinal = nullptr;
    QCheckBox* cbFiltrarDataAbate = nullptr;
    QLabel* Label7 = nullptr;
    TCodeEdit* edtHabilitacao = nullptr;
    forms::TSpeedButton* btnHabiitacao = nullptr;
    QLabel* lblHabilitacao = nullptr;
    QLabel* Label5 = nullptr;
    TCodeEdit* edRomaneio = nullptr;
    forms::TSpeedButton* SpeedButton1 = nullptr;
    QLabel* lblRomaneio_ini = nullptr;
    QLabel* lbExibirProduto = nullptr;
    QWidget* pRadio = nullptr;
    TRadioGroup* cxExibirProduto = nullptr;

    // The session, the search dialogs and the preview on show.
    search::Workspace& workspace() const { return workspace_; }
    // The run behind the screen's statements and tables.
    ShippingMapRun& run() { return run_; }

  private:
    search::Workspace& workspace_;
    // The run of the map and its two printed views (declared before the names that refer into
    // them).
    ShippingMapRun run_;
    ShippingMapPrint product_print_{run_, View::Product}, invoice_print_{run_, View::Invoice};

  public:
    // --- data: the run's statements and the in-memory tables they load
    db::Query &Q_LinhaProducao = run_.line_list, &Q_Familia = run_.family_list;
    db::Query &Q_Relatorio = run_.data(View::Product).main,
              &Q_Legenda = run_.data(View::Product).legend;
    db::Query &Q_RelatorioNF = run_.data(View::Invoice).main,
              &Q_LegendaNF = run_.data(View::Invoice).legend;
    db::MemTable &cds_LinhaProducao = run_.lines, &cds_Familia = run_.families;
    db::MemTable &cds_Relatorio = run_.data(View::Product).rows,
                 &cdsLegenda = run_.data(View::Product).legend_rows;
    db::MemTable &cdsRelatorioNF = run_.data(View::Invoice).rows,
                 &cdsLegendaNF = run_.data(View::Invoice).legend_rows;

    // --- the two views' reports and the items their callers read (the print objects own the
    // rest: ShippingMapItems)
    reportengine::Report &ppRelatorio = product_print_.report,
                         &ppRelatorioNF = invoice_print_.report;
    reportengine::Image *ppImage1 = nullptr, *ppImage2 = nullptr;  // the company logo
    reportengine::Region* ppRegionDataAbate = nullptr;             // the slaughter-date line
    reportengine::SubReport *ppSubReport1 = nullptr, *ppSubReport2 = nullptr;  // the legends

    // How the print button prints a report (the system's default printer unless a test sets
    // another target, e.g. a PDF file).
    // It gives the number of pages printed.
    std::function<int(reportengine::Report&)> PrintReport;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The filter the widgets hold now.
    ShippingMapFilter Filter() const;
    // The run's line of the notifications log: filters, rows, pages, seconds, device.
    void LogRun(const QString& device, int pages, double seconds);
    // A refusal's message in the box its kind asks for (nothing for a cancelled run).
    void ShowRefusal(const ShippingMapRefusal& refusal);
    bool shown_ = false;
};

}  // namespace shipmap::reports::shipping_quarters
