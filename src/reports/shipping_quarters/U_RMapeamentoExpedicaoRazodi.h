#pragma once
// TF_RMapeamentoExpedicaoRazodi: the screen of the shipping map of beef quarters.
//
// The user picks a production line, a slaughter-date range that can be switched off, a family,
// a qualification, a packing list and one of two views, then previews or prints. The screen
// checks the filters, rebuilds the chosen view's main statement from its template, refuses an
// empty result, reads the plant's emission-date setting and hands the view's report to the
// preview window or the printer. Every statement runs on Global_Library->DBXConnection.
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
#include "reports/memtable_pipeline.h"
#include "reports/shipping_quarters/code_edits.h"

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
    // Builds the layout and the data components on Global_Library->DBXConnection (which must
    // exist). `owner` deletes the screen with itself.
    explicit TF_RMapeamentoExpedicaoRazodi(QWidget* owner = nullptr);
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

    // Prepares and opens a view's legend statement (run when the view's summary prints).
    void AbreLegenda(bool invoice_view);
    // The production line chosen (its key), 0 when none.
    double LinhaProducao() const;

    // --- state
    bool ImprimiDataEmissao = false;
    std::int32_t referencia_rastreabilidade = 0;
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

    // --- data (statement -> in-memory table; the providers are the tables' load)
    db::Query Q_LinhaProducao, Q_Familia, Q_Relatorio, Q_Legenda, Q_RelatorioNF, Q_LegendaNF;
    db::MemTable cds_LinhaProducao, cds_Familia, cds_Relatorio, cdsLegenda, cdsRelatorioNF, cdsLegendaNF;

    // --- reports and their pipelines (the layouts fill the bands)
    MemTablePipeline ppBDEPipeline1{cds_Relatorio}, ppBDEPipeline2{cdsLegenda};
    MemTablePipeline ppBDEPipeline4{cdsRelatorioNF}, ppBDEPipeline3{cdsLegendaNF};
    reportengine::Report ppRelatorio, ppRelatorioNF;
    // The date labels of each view's header: the texts of the two date edits of the last run.
    QString ppLabelDataInicial, ppLabelDataFinal, ppLabelDataInicialNFE, ppLabelDataFinalNFE;
    bool ppRegionDataAbateVisible = true, ppRegionDataAbateNFEVisible = true;

    // How the print button prints a report (the system's default printer unless a test sets
    // another target, e.g. a PDF file).
    std::function<void(reportengine::Report&)> PrintReport;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PrepareStatement(db::Query& query, const std::string& template_text, bool legend, bool product_view);
    bool shown_ = false;
};

}  // namespace shipmap::reports::shipping_quarters
