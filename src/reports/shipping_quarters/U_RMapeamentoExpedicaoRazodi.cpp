/*
 * Runs the filter screen of a report with two views: it lays out the controls, gathers their
 * contents into a ShippingMapFilter and sends the chosen view's report to a preview window or a
 * printer. run_ does the database work, while product_print_ and invoice_print_ hold the two
 * layouts. FormShow loads the lists at the first show. A run then goes from B_VisualizaClick
 * through PrepareRun and Filter to the report, and ends in LogRun. The current row of
 * cds_LinhaProducao is shared state that has to follow the combo box, because Filter reads the
 * company from it.
 */
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrinter>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/format_settings.h"
#include "db/error.h"
#include "forms/U_Preview7.h"
#include "forms/database_wait.h"
#include "reportengine/printer.h"
#include "reports/shipping_quarters/export.h"
#include "reports/shipping_quarters/statements.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "session/U_Global_Library.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {

namespace {

// A caption to the left of its control: it ends just before the controls' column at 135
// whatever the font's widths, starting at `left` or further left when the text needs it.
QLabel* caption_label(QWidget* parent, const char* name, const QString& caption, int left,
                      int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->adjustSize();
    const int right = 132;
    // With left = 56 the caption gets at least 132 - 56 = 76 pixels. A text 90 wide starts at 42
    // instead, so the right edge stays at 132.
    const int width = std::max(l->width(), right - left);
    l->setGeometry(right - width, top, width, l->height());
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// Bold, dark blue label for the description beside a code. A width of 0 means "up to 8 pixels
// before the form's edge": from left = 238 that gives 560 - 238 - 8 = 314.
QLabel* navy_label(QWidget* parent, const char* name, const QString& caption, int left, int top,
                   int width) {
    QLabel* l = label(parent, name, caption, left, top);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    // An auto-sized caption may grow up to the form's right edge as its text changes.
    l->setFixedWidth(width > 0 ? width : 560 - left - 8);
    return l;
}

forms::TSpeedButton* search_button(QWidget* parent, const char* name, int left, int top) {
    auto* b = new forms::TSpeedButton(parent);
    b->setObjectName(name);
    b->setText("...");
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Matches the 21-pixel height of the edits it stands beside.
    b->setFixedSize(21, 21);
    b->move(left, top);
    return b;
}

}  // namespace

// --- the view choice

TRadioGroup::TRadioGroup(QWidget* parent, const QStringList& items) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // A little room between the caption before the group and the first button.
    row->setContentsMargins(6, 0, 0, 0);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // The position in `items` becomes the button's id, which is what ItemIndex() returns and
        // SetItemIndex() looks up.
        group_.addButton(b, i);
        row->addWidget(b);
    }
    SetItemIndex(0);
}

// Gives -1 when no button is checked; Filter() allows for that.
int TRadioGroup::ItemIndex() const { return group_.checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    // An index without a button leaves the present choice as it is.
    if (QAbstractButton* b = group_.button(index)) b->setChecked(true);
}

// --- the screen

TF_RMapeamentoExpedicaoRazodi::TF_RMapeamentoExpedicaoRazodi(search::Workspace& workspace,
                                                             QWidget* owner)
    : forms::TCF_Print_Form7(owner),
      workspace_(workspace),
      // The legend loads on the session's second connection while the main rows are fetched.
      run_(workspace.session.connection(), &workspace.session.second_connection()) {
    setObjectName("F_RMapeamentoExpedicaoRazodi");
    setWindowTitle(QString::fromUtf8("Mapeamento Expedição Quartos"));
    // The controls sit at fixed pixel positions without a layout, so the form keeps one size.
    // navy_label() counts on the same width of 560.
    setFixedSize(560, 254);
    Panel_ToolBar->setFixedWidth(560);

    Label1 = caption_label(this, "Label1", QString::fromUtf8("Linha Produção"), 56, 67);
    DBLookupComboBoxLinha = new QComboBox(this);
    DBLookupComboBoxLinha->setObjectName("DBLookupComboBoxLinha");
    DBLookupComboBoxLinha->setGeometry(135, 64, 353, 21);
    DBLookupComboBoxLinha->setToolTip(QString::fromUtf8("Selecione a Linha de Produção"));

    Label3 = caption_label(this, "Label3", QString::fromUtf8("Família"), 97, 91);
    edtFamilia = new TCodeEdit(this);
    edtFamilia->setObjectName("edtFamilia");
    edtFamilia->setGeometry(135, 88, 70, 21);
    btnFamilia = search_button(this, "btnFamília", 210, 88);
    lblFamilia = navy_label(this, "lblFamilia", "<Todas>", 238, 91, 0);

    Label2 = caption_label(this, "Label2", "Data do Abate", 62, 116);
    cxDateEditDataAbate = new TDateEdit(this);
    cxDateEditDataAbate->setObjectName("cxDateEditDataAbate");
    cxDateEditDataAbate->setGeometry(135, 112, 105, 21);
    cxDateEditDataAbate->setToolTip("Informe a Data do Abate Inicial");
    cxDateEditDataAbateFinal = new TDateEdit(this);
    cxDateEditDataAbateFinal->setObjectName("cxDateEditDataAbateFinal");
    cxDateEditDataAbateFinal->setGeometry(252, 112, 105, 21);
    cxDateEditDataAbateFinal->setToolTip("Informe a Data do Abate Final");
    cbFiltrarDataAbate = new QCheckBox(this);
    cbFiltrarDataAbate->setObjectName("cbFiltrarDataAbate");
    cbFiltrarDataAbate->move(362, 114);
    cbFiltrarDataAbate->setChecked(true);

    Label7 = caption_label(this, "Label7", QString::fromUtf8("Habilitação"), 78, 141);
    edtHabilitacao = new TCodeEdit(this);
    edtHabilitacao->setObjectName("edtHabilitacao");
    edtHabilitacao->setGeometry(135, 137, 105, 21);
    btnHabiitacao = search_button(this, "btnHabiitacao", 244, 137);
    lblHabilitacao = navy_label(this, "lblHabilitacao", "<Todas>", 270, 141, 244);

    Label5 = caption_label(this, "Label5", "Romaneio", 81, 164);
    edRomaneio = new TCodeEdit(this);
    edRomaneio->setObjectName("edRomaneio");
    edRomaneio->setGeometry(135, 163, 105, 21);
    SpeedButton1 = search_button(this, "SpeedButton1", 244, 163);
    lblRomaneio_ini = navy_label(this, "lblRomaneio_ini", "", 268, 166, 181);

    lbExibirProduto = caption_label(this, "lbExibirProduto", "Exibir Produtos", 59, 191);
    pRadio = new QWidget(this);
    pRadio->setObjectName("pRadio");
    pRadio->setGeometry(130, 190, 368, 22);
    QStringList view_titles;
    // The buttons follow the order of kViews, and Filter() uses the chosen position as an index
    // into the same table, so reordering kViews keeps both in step.
    for (const ViewInfo& v : kViews) view_titles << QString::fromUtf8(v.title);
    cxExibirProduto = new TRadioGroup(pRadio, view_titles);
    cxExibirProduto->setObjectName("cxExibirProduto");
    cxExibirProduto->setGeometry(0, 0, 368, 22);

    // Tab order 1..8.
    QWidget* order[] = {
        DBLookupComboBoxLinha, edtFamilia,     cxDateEditDataAbate, cxDateEditDataAbateFinal,
        cbFiltrarDataAbate,    edtHabilitacao, edRomaneio,          cxExibirProduto};
    // Links neighbours in pairs, so eight controls take seven calls; the bound i + 1 keeps order[i
    // + 1] inside the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // Bindings. The layout binds both report buttons to B_VisualizaClick.
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    // The handler tells printing from previewing by comparing the sender with B_Imprime, so the
    // sender has to be passed on unchanged.
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    btnFamilia->OnClick = [this](QObject* s) { btnFamiliaClick(s); };
    btnHabiitacao->OnClick = [this](QObject* s) { btnHabiitacaoClick(s); };
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    // QCheckBox emits clicked for the user's action but not for setChecked(), so code that changes
    // the box has to call the handler itself to bring the date edits along.
    connect(cbFiltrarDataAbate, &QCheckBox::clicked, this, [this] {
        ui::run_handler(this, [&] { cbFiltrarDataAbateClick(cbFiltrarDataAbate); });
    });
    // A refused family ends in ui::Abort(), which must not unwind into Qt's event code; that is
    // why the exit and key handlers go through ui::run_handler.
    edtFamilia->OnExit = [this](forms::TNumEdit* s) {
        ui::run_handler(this, [&] { edtFamiliaExit(s); });
    };
    edtHabilitacao->OnExit = [this](forms::TNumEdit* s) {
        ui::run_handler(this, [&] { edtHabilitacaoExit(s); });
    };
    edRomaneio->OnExit = [this](forms::TNumEdit* s) {
        ui::run_handler(this, [&] { edRomaneioExit(s); });
    };
    edtFamilia->OnKeyDown = [this](forms::TNumEdit* s, int& k, Qt::KeyboardModifiers m) {
        ui::run_handler(this, [&] { edtFamiliaKeyDown(s, k, m); });
    };
    edtHabilitacao->OnKeyDown = [this](forms::TNumEdit* s, int& k, Qt::KeyboardModifiers m) {
        ui::run_handler(this, [&] { edtHabilitacaoKeyDown(s, k, m); });
    };
    edRomaneio->OnKeyDown = [this](forms::TNumEdit* s, int& k, Qt::KeyboardModifiers m) {
        ui::run_handler(this, [&] { edRomaneioKeyDown(s, k, m); });
    };
    // Choosing a line makes it the list's current row.
    connect(DBLookupComboBoxLinha, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Combo indexes start at 0 and records at 1, so index 2 selects record 3. An index of -1
        // (nothing selected) leaves the row alone.
        if (index >= 0 && index < cds_LinhaProducao.record_count())
            cds_LinhaProducao.move_to(index + 1);
    });

    // The component names of the items the screen's callers read.
    ppImage1 = product_print_.items.logo;
    ppImage2 = invoice_print_.items.logo;
    ppRegionDataAbate = product_print_.items.date_region;
    ppSubReport1 = product_print_.items.legend;
    ppSubReport2 = invoice_print_.items.legend;
    // The reports' events are the screen's.
    ppRelatorio.before_generate = [this](reportengine::Report& r) { ppRelatorioBeforePrint(r); };
    ppRelatorio.page_header.before_print = [this](reportengine::Band& b) {
        ppHeaderBand1BeforePrint(b);
    };
    ppRelatorio.summary.before_print = [this](reportengine::Band& b) {
        ppSummaryBand1BeforePrint(b);
    };
    ppRelatorioNF.before_generate = [this](reportengine::Report& r) {
        ppRelatorioNFBeforePrint(r);
    };
    ppRelatorioNF.page_header.before_print = [this](reportengine::Band& b) {
        ppHeaderBand2BeforePrint(b);
    };
    ppRelatorioNF.summary.before_print = [this](reportengine::Band& b) {
        ppSummaryBand3BeforePrint(b);
    };

    // While the main statement computes its first row the screen says so, keeps being painted
    // and can give the run up.
    run_.set_first_row_wait([this](const forms::ArrivalCheck& arrived) {
        return forms::wait_for_database(this, arrived);
    });

    // Straight to the default printer, with the layout's paper and job name, showing progress.
    PrintReport = [this](reportengine::Report& report) {
        // A new printer object for each job, so the page setup of one report does not carry over
        // to the next. The number returned below is what B_VisualizaClick logs as pages.
        QPrinter printer(QPrinter::HighResolution);
        reportengine::apply_page_setup(report.page, printer);
        return reportengine::print_report_showing_progress(report, printer, this);
    };
}

TF_RMapeamentoExpedicaoRazodi::~TF_RMapeamentoExpedicaoRazodi() = default;

void TF_RMapeamentoExpedicaoRazodi::showEvent(QShowEvent* event) {
    forms::TCF_Print_Form7::showEvent(event);
    // Show events come again whenever a hidden window reappears; without the flag, each would
    // reload the lists and reset the user's filters.
    if (!shown_) {
        // Set before the call, so that a show event arriving while FormShow runs, or after it
        // failed, does not start it again.
        shown_ = true;
        ui::run_handler(this, [&] { FormShow(this); });
        // The user starts with the first filter, the production line.
        DBLookupComboBoxLinha->setFocus(Qt::OtherFocusReason);
    }
}

// The key travels as the item's data. With nothing selected the data is an invalid QVariant,
// reported as 0.
double TF_RMapeamentoExpedicaoRazodi::LinhaProducao() const {
    const QVariant key = DBLookupComboBoxLinha->currentData();
    return key.isValid() ? key.toDouble() : 0.0;
}

void TF_RMapeamentoExpedicaoRazodi::FormShow(QObject*) {
    const core::CivilDateTime today = core::to_civil(core::now_local());
    // Drops the time of day: a screen opened at 15:30 starts with both ends of the range at
    // 00:00:00 of that day.
    const core::DateTime day = core::make_datetime({today.year, today.month, today.day, 0, 0, 0});
    cxDateEditDataAbate->SetDate(day);
    cxDateEditDataAbateFinal->SetDate(day);

    // Has to come first: the combo box and the family code below are filled from the loaded lists.
    run_.load_lists();
    {
        // QComboBox makes the first item added to an empty list current. Unblocked, that signal
        // would run the index handler and move cds_LinhaProducao in the middle of the loop that
        // walks it.
        const QSignalBlocker quiet(DBLookupComboBoxLinha);
        DBLookupComboBoxLinha->clear();
        // Items are added in record order, so item n is record n + 1, as the index handler
        // assumes.
        for (cds_LinhaProducao.first(); !cds_LinhaProducao.eof(); cds_LinhaProducao.next())
            DBLookupComboBoxLinha->addItem(
                QString::fromStdString(cds_LinhaProducao.value("DESCRICAO").as_text()),
                cds_LinhaProducao.value("ID_LINHA_PRODUCAO").as_float());
        // The loop leaves the table past its last record, and the blocked signals keep the index
        // handler from moving it, so the row is matched to index 0 by hand.
        cds_LinhaProducao.first();
        DBLookupComboBoxLinha->setCurrentIndex(cds_LinhaProducao.empty() ? -1 : 0);
    }

    // Without families the edit starts at 0, the same code a refused family is reset to.
    edtFamilia->setText(cds_Familia.empty()
                            ? QString("0")
                            : QString::fromStdString(cds_Familia.value("Código").as_text()));
    cxExibirProduto->SetItemIndex(0);

    SQL_QRelatorio = run_.data(View::Product).main_template;
    SQL_QLegenda = run_.data(View::Product).legend_template;
    SQL_QRelatorioNF = run_.data(View::Invoice).main_template;
    SQL_QLegendaNF = run_.data(View::Invoice).legend_template;
}

void TF_RMapeamentoExpedicaoRazodi::cbFiltrarDataAbateClick(QObject*) {
    const bool on = cbFiltrarDataAbate->isChecked();
    // Changes how the date edits look; whether the dates count is read from the check box itself
    // in Filter().
    cxDateEditDataAbate->SetEnabledLook(on);
    cxDateEditDataAbateFinal->SetEnabledLook(on);
}

void TF_RMapeamentoExpedicaoRazodi::edtFamiliaExit(QObject*) {
    const CodeCheck family = run_.check_family(static_cast<double>(edtFamilia->Value()));
    if (family.refusal) {
        ShowRefusal(*family.refusal);
        edtFamilia->setText("0");
    }
    // Set for refused codes too, so the label does not keep the description of the family entered
    // before.
    lblFamilia->setText(family.description);
    // Comes last because it leaves by exception: the reset to 0 and the new label have to be in
    // place by then. It also stops a caller such as btnFamiliaClick.
    if (family.refusal) ui::Abort();
}

void TF_RMapeamentoExpedicaoRazodi::edtHabilitacaoExit(QObject*) {
    const CodeCheck qualification =
        run_.check_qualification(static_cast<double>(edtHabilitacao->Value()));
    // Unlike a refused family, a refused qualification does not abort: the code goes back to 0,
    // the label is updated and the caller carries on.
    if (qualification.refusal) {
        ShowRefusal(*qualification.refusal);
        edtHabilitacao->SetValue(0);
    }
    lblHabilitacao->setText(qualification.description);
}

void TF_RMapeamentoExpedicaoRazodi::edRomaneioExit(QObject*) {
    // An emptied edit becomes 0 with a fixed text and asks run_ for nothing. A typed 0 takes the
    // other path, through packing_list_date().
    if (edRomaneio->text().isEmpty()) {
        edRomaneio->setText("0");
        lblRomaneio_ini->setText(kNoPackingListText);
        return;
    }
    lblRomaneio_ini->setText(run_.packing_list_date(edRomaneio->text()));
}

void TF_RMapeamentoExpedicaoRazodi::btnFamiliaClick(QObject*) {
    // Leaves the user in the edit the search fills once the dialog closes.
    edtFamilia->setFocus();
    search::TF_PesquisaGlobal7Report& dialog = workspace_.multiple_search;
    // The dialog belongs to the workspace and serves the qualification search too, so its
    // statement is set before every Open().
    dialog.parametrosPesquisa.Sql = QString::fromUtf8(Q_Familia.sql().c_str());
    const std::unique_ptr<QStringList> chosen = dialog.Open();
    // Closing the dialog without a choice keeps the present code. When several rows are chosen,
    // the first one is used.
    if (!chosen || chosen->isEmpty()) return;
    edtFamilia->SetValue(
        static_cast<long double>(db::Value(chosen->front().toStdString()).as_float()));
    // Runs the same check as leaving the edit, so the label matches the new code at once.
    edtFamiliaExit(edtFamilia);
}

void TF_RMapeamentoExpedicaoRazodi::btnHabiitacaoClick(QObject*) {
    edtHabilitacao->setFocus();
    search::TF_PesquisaGlobal7Report& dialog = workspace_.multiple_search;
    dialog.parametrosPesquisa.Sql = QString::fromUtf8(kSqlQualificationSearch);
    const std::unique_ptr<QStringList> chosen = dialog.Open();
    // As in the family search, no choice means no change, and the first of several rows counts.
    if (!chosen || chosen->isEmpty()) return;
    edtHabilitacao->SetValue(
        static_cast<long double>(db::Value(chosen->front().toStdString()).as_float()));
    edtHabilitacaoExit(edtHabilitacao);
}

void TF_RMapeamentoExpedicaoRazodi::SpeedButton1Click(QObject* Sender) {
    edRomaneio->setFocus();
    const db::Value chosen = workspace_.search.Open(QString::fromUtf8(kSqlPackingListSearch), 1, 2,
                                                    3, search::pgWordSearch, "");
    // Null means nothing was chosen: the number and its date text stay as they were.
    if (chosen.is_null()) return;
    // Entered as text because edRomaneioExit() looks up the date from the edit's text, not from
    // its number.
    edRomaneio->setText(QString::fromStdString(chosen.as_text()));
    edRomaneioExit(Sender);
}

void TF_RMapeamentoExpedicaoRazodi::edtFamiliaKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    // F3 is the keyboard's way to the search button; for other keys nothing is done here.
    if (Key == Qt::Key_F3) btnFamilia->Click();
}

void TF_RMapeamentoExpedicaoRazodi::edtHabilitacaoKeyDown(QObject*, int& Key,
                                                          Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) btnHabiitacaoClick(edtHabilitacao);
}

void TF_RMapeamentoExpedicaoRazodi::edRomaneioKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) SpeedButton1->Click();
}

// --- report events

void TF_RMapeamentoExpedicaoRazodi::ppRelatorioBeforePrint(reportengine::Report&) {
    // The report events pass straight to the print object of their own view: ppRelatorio goes with
    // product_print_ and ppRelatorioNF with invoice_print_. Crossing them would make one view's
    // report act on the other's items.
    product_print_.on_generate();
}
void TF_RMapeamentoExpedicaoRazodi::ppHeaderBand1BeforePrint(reportengine::Band&) {
    product_print_.on_page_header();
}
void TF_RMapeamentoExpedicaoRazodi::ppSummaryBand1BeforePrint(reportengine::Band&) {
    product_print_.on_summary();
}
void TF_RMapeamentoExpedicaoRazodi::ppRelatorioNFBeforePrint(reportengine::Report&) {
    invoice_print_.on_generate();
}
void TF_RMapeamentoExpedicaoRazodi::ppHeaderBand2BeforePrint(reportengine::Band&) {
    invoice_print_.on_page_header();
}
void TF_RMapeamentoExpedicaoRazodi::ppSummaryBand3BeforePrint(reportengine::Band&) {
    invoice_print_.on_summary();
}

// --- the run

void TF_RMapeamentoExpedicaoRazodi::B_VisualizaClick(QObject* Sender) {
    forms::TCF_Print_Form7::B_VisualizaClick(Sender);
    // Taken before PrepareRun(), so the logged seconds include the filter checks and the main
    // statement. For a preview they also include the time the window stays open.
    const auto started = std::chrono::steady_clock::now();
    // A refused run leaves here by exception, so nothing below happens: no window, no printing and
    // no log line.
    reportengine::Report& report = PrepareRun();
    // A preview closed before its last page, or a print cancelled or failed, leaves the rest of
    // the rows unread: the fetch stops when the run ends.
    struct StopRows {
        ShippingMapRun& run;
        View view;
        // Runs on every way out, exceptions included. As a local of the whole function it outlives
        // the LogRun() calls, so the running() test below still sees the fetch as the user left
        // it.
        ~StopRows() { run.stop_rows(view); }
    } stop_rows{run_, Filter().view};
    int pages = 0;
    QString device = Sender == B_Imprime ? "impressora" : "tela";
    const auto elapsed = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    if (Sender == B_Imprime) {
        // Handlers are tried in order, so the two special cases have to stay ahead of the general
        // std::exception one, which logs the run as interrupted.
        try {
            pages = PrintReport(report);
        } catch (const reportengine::PrintCancelled&) {
            // The user's own choice: nothing to say on screen, a line in the log.
            LogRun("impressora, cancelada pelo usuário", 0, elapsed());
            // An exception thrown inside a handler is not caught by the handlers beside it, so a
            // cancelled run gets one log line.
            ui::Abort();
        } catch (const ui::SilentAbort&) {
            throw;  // already told, or nothing to tell
        } catch (const std::exception& e) {
            // Shown by the handler as any error; the run's line says it stopped.
            LogRun("impressora, interrompida: " + QString::fromUtf8(e.what()), 0, elapsed());
            throw;
        }
    } else {
        auto* preview = new forms::TCF_Preview7(this);
        workspace_.preview = preview;
        // The rows of the run shown, as a spreadsheet.
        preview->Exporter = [this, view = Filter().view](const QString& path,
                                                         const std::function<bool()>& go_on) {
            const auto format = reportengine::export_format_of(path);
            // The format follows from the path; a path that gives none is an error rather than a
            // file in some default format.
            if (!format) throw std::invalid_argument("export: " + path.toStdString());
            export_view(run_, view, *format, path, go_on);
        };
        preview->ExportName = export_file_name(Filter());
        try {
            preview->Execute(&report);
            // Read while the window still exists; the page count and the failure text belong to
            // its viewer.
            pages = preview->ppViewer1->page_count();
            // The preview showed the error that stopped it and closed.
            if (!preview->ppViewer1->failure().isEmpty())
                device += ", interrompida: " + preview->ppViewer1->failure();
            // Closed before the last row came: the line counts the rows read.
            else if (run_.rows_arriving(Filter().view).running())
                device += ", fechada antes de ler todas as linhas";
        } catch (...) {
            // Frees the window on the failure path as well. Left to its parent, it would live
            // until the screen itself is destroyed.
            delete preview;
            throw;
        }
        delete preview;
    }
    // Reached by finished prints and by previews, including those stopped by an error, which
    // `device` then tells. Failed prints were logged above with 0 pages.
    LogRun(device, pages, elapsed());
}

// Any other kind, such as Cancelled, shows nothing.
void TF_RMapeamentoExpedicaoRazodi::ShowRefusal(const ShippingMapRefusal& refusal) {
    if (refusal.kind == ShippingMapRefusal::Kind::Error)
        ui::ShowError(refusal.message, this);
    else if (refusal.kind == ShippingMapRefusal::Kind::Warning)
        ui::ShowWarning(refusal.message, this);
}

// Reads the filter from the controls again instead of receiving the one the run used, so the
// controls still have to hold that run's choices.
void TF_RMapeamentoExpedicaoRazodi::LogRun(const QString& device, int pages, double seconds) {
    const ShippingMapFilter f = Filter();
    const QString text =
        run_log_line(f, run_.data(f.view).rows.record_count(), pages, seconds, device);
    workspace_.session.library().Notify(text.toStdString());
}

ShippingMapFilter TF_RMapeamentoExpedicaoRazodi::Filter() const {
    ShippingMapFilter f;
    f.line = LinhaProducao();
    // The line list's current row is the chosen line.
    f.line_company =
        cds_LinhaProducao.empty() ? 0.0 : cds_LinhaProducao.value("CODIGO_EMPRESA").as_float();
    // The dates are filled in below even when the box is off; by_date carries whether they are
    // meant to filter.
    f.by_date = cbFiltrarDataAbate->isChecked();
    // As shown, blanks of the mask included: a refusal quotes what the user sees.
    f.first_date = cxDateEditDataAbate->displayText();
    f.last_date = cxDateEditDataAbateFinal->displayText();
    // The code and its description are taken together, so the label has to be current: the exit
    // handlers see to that after typing or a search.
    f.family = {static_cast<double>(edtFamilia->Value()), lblFamilia->text()};
    // Holds whatever group was last stored; PrepareRun() refreshes it before calling here.
    f.family_group = referencia_rastreabilidade;
    f.qualification = {static_cast<double>(edtHabilitacao->Value()), lblHabilitacao->text()};
    f.packing_list = {static_cast<double>(edRomaneio->Value()), lblRomaneio_ini->text()};
    const int choice = cxExibirProduto->ItemIndex();
    // An index outside kViews, such as -1 with no button checked, falls back to the first view.
    f.view = choice >= 0 && static_cast<std::size_t>(choice) < kViews.size()
                 ? kViews[static_cast<std::size_t>(choice)].view
                 : kViews.front().view;
    return f;
}

// Returns the chosen view's report ready to print or show, or leaves through ui::Abort(). The
// family group is stored before Filter() copies it; when the list gives no group, the earlier one
// stays.
reportengine::Report& TF_RMapeamentoExpedicaoRazodi::PrepareRun() {
    // The family group follows the family list's current row (its "<Todas>" row: every group).
    if (const auto group = run_.list_family_group()) referencia_rastreabilidade = *group;
    const ShippingMapFilter filter = Filter();
    ShippingMapPrint& print = filter.view == View::Product ? product_print_ : invoice_print_;
    const std::optional<ShippingMapRefusal> refused = run_.prepare(filter);
    // Done before the refusal is looked at, so the view's dates follow the latest attempt even
    // when it is refused.
    print.show_dates();
    if (refused) {
        // The user gave the run up, so it ends without a message and without moving the focus.
        if (refused->kind == ShippingMapRefusal::Kind::Cancelled) ui::Abort();
        ShowRefusal(*refused);
        using Field = ShippingMapRefusal::Field;
        if (refused->focus == Field::PackingList) edRomaneio->setFocus();
        // Stays null when the refusal concerns neither date, and the focus is then not moved to
        // one.
        TDateEdit* const date = refused->focus == Field::FirstDate  ? cxDateEditDataAbate
                                : refused->focus == Field::LastDate ? cxDateEditDataAbateFinal
                                                                    : nullptr;
        if (date) {
            date->setFocus(Qt::OtherFocusReason);
            date->selectAll();  // typing replaces the date
        }
        // The caller uses the returned report without a test, so a refused run must not get past
        // this point.
        ui::Abort();
    }
    // Updated by accepted runs only; a refused one has already left and keeps the earlier value.
    ImprimiDataEmissao = run_.data(filter.view).header.emission;
    // Refers into one of the screen's own print objects, so it stays valid after this function
    // returns.
    return print.report;
}

}  // namespace shipmap::reports::shipping_quarters
