#include "reports/shipping_quarters/batch.h"

#include <memory>
#include <stdexcept>

#include "reportengine/output_file.h"
#include "reportengine/page.h"
#include "reportengine/paginator.h"
#include "reportengine/pdf.h"
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {

namespace {

int write_text_dump(reportengine::Report& report, const BatchRequest& request) {
    reportengine::OutputFile output(request.out);
    QFile& file = output.file();
    reportengine::Paginator paginator(report);
    paginator.set_print_time(request.print_time);
    paginator.start();
    int pages = 0;
    paginator.run([&](reportengine::Page&& page) {
        const QByteArray text = reportengine::dump_page(page).toUtf8();
        if (file.write(text) != text.size())
            throw std::runtime_error("não foi possível gravar " + request.out.toStdString() + ": " +
                                     file.errorString().toStdString());
        ++pages;
    });
    output.commit();
    return pages;
}

// Fills the screen's filters as a user moving through them would; false when a check refused one.
bool fill_filters(TF_RMapeamentoExpedicaoRazodi& screen, const BatchRequest& request) {
    const int line = screen.DBLookupComboBoxLinha->findData(request.line);
    if (line < 0) {
        ui::ShowError(QString::fromUtf8("Linha de Produção %1 não encontrada!").arg(request.line),
                      &screen);
        return false;
    }
    screen.DBLookupComboBoxLinha->setCurrentIndex(line);

    screen.edtFamilia->SetValue(request.family);
    screen.edtFamiliaExit(screen.edtFamilia);  // an unknown family warns and aborts

    screen.cxDateEditDataAbate->setText(request.from);
    screen.cxDateEditDataAbateFinal->setText(request.to);
    if (screen.cbFiltrarDataAbate->isChecked() != request.date_filter) {
        screen.cbFiltrarDataAbate->setChecked(request.date_filter);
        screen.cbFiltrarDataAbateClick(screen.cbFiltrarDataAbate);
    }

    screen.edtHabilitacao->SetValue(request.qualification);
    screen.edtHabilitacaoExit(screen.edtHabilitacao);
    // The screen goes back to every qualification after its error; a scheduled run asked for one.
    if (static_cast<long long>(screen.edtHabilitacao->Value()) != request.qualification)
        return false;

    screen.edRomaneio->setText(request.packing_list != 0 ? QString::number(request.packing_list)
                                                         : QString());
    screen.edRomaneioExit(screen.edRomaneio);

    screen.cxExibirProduto->SetItemIndex(request.view == View::Invoice ? 1 : 0);
    return true;
}

}  // namespace

BatchResult run_batch(const BatchRequest& request, BatchStats* stats) {
    auto screen = std::make_unique<TF_RMapeamentoExpedicaoRazodi>(nullptr);
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    screen->FormShow(screen.get());
    try {
        if (!fill_filters(*screen, request)) return BatchResult::Refused;
        reportengine::Report& report = screen->PrepareRun();
        int pages = 0;
        if (request.text) {
            pages = write_text_dump(report, request);
        } else {
            reportengine::PdfOptions options;
            options.print_time = request.print_time;
            options.progress = [&pages](int written) {
                pages = written;
                return true;
            };
            reportengine::write_pdf(report, request.out, options);
        }
        if (stats) *stats = {report.pipeline->row_count(), pages};
    } catch (const ui::SilentAbort&) {
        return BatchResult::Refused;
    }
    return BatchResult::Written;
}

}  // namespace shipmap::reports::shipping_quarters
