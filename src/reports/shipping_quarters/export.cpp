/*
 * Turns a prepared view into spreadsheet tables and suggests a file name for them. export_view
 * waits for the rows, wraps the run's tables in pipelines, pairs them with the column lists and
 * hands everything to the table export. The column lists tie each heading to a field by name, so
 * they must stay in step with the fields of the main and legend rows.
 */
#include "reports/shipping_quarters/export.h"

#include <memory>

#include "core/format_settings.h"
#include "reports/memtable_pipeline.h"

namespace shipmap::reports::shipping_quarters {

namespace {

using Kind = reportengine::ExportColumn::Kind;

constexpr const char* kWeight = "#,0.000;-#,0.000";
constexpr const char* kWhole = "0";
constexpr const char* kDateTime = "dd/mm/yyyy hh:nn:ss";

}  // namespace

// Headings and field names do not always match: "SISBOV" is filled from NUMERO_DIA and
// "Procedência" from DESTINO, so go by the field name when changing a column.
std::vector<reportengine::ExportColumn> export_columns() {
    return {
        {"Grupo", "GRUPO", Kind::Text, "", 30},
        {"Data Expedição", "DATA_SAIDA", Kind::DateTime, kDateTime, 19},
        {"Rastreabilidade", "RASTREABILIDADE", Kind::Text, "", 17},
        {"Pedido", "NUMERO_PEDIDO", Kind::Text, "", 15},
        {"NF", "NOTA_SAIDA", Kind::Text, "", 20},
        {"Cliente", "CLIENTE", Kind::Text, "", 40},
        {"Produto", "CODIGO_PRODUTO", Kind::Text, "", 10},
        {"Descrição do Produto", "DESCRICAO_PRODUTO", Kind::Text, "", 40},
        {"Câmara", "CAMARA", Kind::Number, kWhole, 8},
        {"Lote", "LOTE", Kind::Number, kWhole, 8},
        {"Sequência", "SEQUENCIA_ABATE", Kind::Number, kWhole, 10},
        {"Banda", "BANDA", Kind::Text, "", 6},
        {"SISBOV", "NUMERO_DIA", Kind::Text, "", 20},
        {"Classe", "CLASSE", Kind::Text, "", 6},
        {"Peso (kg)", "PESO", Kind::Number, kWeight, 14},
        {"Procedência", "DESTINO", Kind::Text, "", 12},
    };
}

std::vector<reportengine::ExportColumn> legend_export_columns() {
    return {
        {"Classe", "DESCRICAO_DESTINO", Kind::Text, "", 30},
        {"Traseiro Peças", "QUANTIDADE_TRASEIRO", Kind::Number, kWhole, 10},
        {"Traseiro Pesos (kg)", "PESO_TRASEIRO", Kind::Number, kWeight, 14},
        {"Dianteiro Peças", "QUANTIDADE_DIANTEIRO", Kind::Number, kWhole, 10},
        {"Dianteiro Pesos (kg)", "PESO_DIANTEIRO", Kind::Number, kWeight, 14},
        {"Ponta de Agulha Peças", "QUANTIDADE_PA", Kind::Number, kWhole, 10},
        {"Ponta de Agulha Pesos (kg)", "PESO_PA", Kind::Number, kWeight, 14},
        {"Total Geral Peças", "QUANTIDADE_CLASSIFICACAO", Kind::Number, kWhole, 10},
        {"Total Geral Pesos (kg)", "PESO_CLASSIFICACAO", Kind::Number, kWeight, 14},
    };
}

QString export_file_name(const ShippingMapFilter& filter) {
    QString name = "Mapeamento " + QString::fromUtf8(view_info(filter.view).title);
    name +=
        QString::fromUtf8(" - linha ") + QString::fromStdString(core::float_to_text(filter.line));
    // "/" cannot be in a file's name: dates as 29-11-2026.
    const auto day = [](const QString& typed) { return QString(typed).replace('/', '-'); };
    // The dates are compared as typed. Equal ones appear once, as in " - 29-11-2026"; otherwise
    // both are joined by " a ".
    if (filter.by_date)
        name += " - " + day(filter.first_date) +
                (filter.last_date == filter.first_date ? QString() : " a " + day(filter.last_date));
    // Independent of the date filter, so a name can carry both the dates and the packing list;
    // code 0 means none and adds nothing.
    if (filter.packing_list.code > 0)
        name +=
            " - romaneio " + QString::fromStdString(core::float_to_text(filter.packing_list.code));
    return name;
}

int export_view(ShippingMapRun& run, View view, reportengine::ExportFormat format,
                const QString& path, const std::function<bool()>& go_on) {
    // The rows may still be arriving on the fetch's thread. Waiting here fills the table before it
    // is exported, and a fetch error is thrown before export_tables starts.
    run.finish_rows(view);
    ShippingMapRun::ViewData& data = run.data(view);
    MemTablePipeline rows(data.rows);
    std::vector<reportengine::ExportTable> tables = {
        {view_info(view).title, &rows, export_columns(), "", true}};
    // Declared outside the branch because the table list holds only a raw pointer to it, which
    // must stay valid until export_tables returns.
    std::unique_ptr<MemTablePipeline> legend;
    if (format == reportengine::ExportFormat::Xlsx) {
        // Runs after the rows are complete, as the legend may need the same connection; a legend
        // already loaded since the last prepare() is kept.
        run.load_legend(view);
        legend = std::make_unique<MemTablePipeline>(data.legend_rows);
        // Headed, rounded and totalled as the printed legend.
        tables.push_back({"Legenda", legend.get(), legend_export_columns(), "Total"});
    }
    reportengine::export_tables(tables, format, path, go_on);
    // Counts the detail lines alone, even when a legend sheet was written.
    return rows.row_count();
}

}  // namespace shipmap::reports::shipping_quarters
