// The shipping map's rows as a spreadsheet, and a text found in every page of its preview, on the
// benchmark plant (what `shipmap sample-db --days 30 --heads-per-day 1500` writes, made in a
// temporary folder and removed at the end): the product view of line 1 over the 30 days,
// prepared once on the embedded driver. Printed:
//   export_rows                 detail lines of the view
//   export_csv_rows_per_s       rows / seconds of export_view() to CSV (best of 3)
//   export_xlsx_rows_per_s      the same to XLSX
//   preview_first_page_seconds  from the run's statement to page 1 shown in the viewer
//                               (offscreen), as "Visualiza" goes
//   preview_pages               pages the page viewer laid out (offscreen)
//   preview_generate_seconds    the viewer laying every page out, keeping their texts
//   preview_search_seconds      setting a text that only the last page holds and showing that
//                               page, once every page is laid out (best of 5)
//   preview_text_index_mb       what the viewer keeps of the pages' texts for searching
//   preview_window_seconds      "Visualiza" to a window on the screen: the wait window while the
//                               main statement has no first row, or the first row when it
//                               comes sooner (the preview then opens)
//   statement_cancel_seconds    "Cancelar" in the wait window to the screen usable again, during
//                               a main statement that has not given its first row (best of 3)

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "benchmark_run.h"
#include "core/datetime.h"
#include "forms/database_wait.h"
#include "plantdb/sample.h"
#include "reportengine/page_viewer.h"
#include "reports/shipping_quarters/export.h"
#include "reports/shipping_quarters/print.h"
#include "reports/shipping_quarters/run.h"

#ifndef SHIPMAP_EXE
#error "SHIPMAP_EXE must name the shipmap command"
#endif

namespace {

namespace sq = shipmap::reports::shipping_quarters;
namespace re = shipmap::reportengine;

template <class F>
double best_seconds(int times, F&& work) {
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// prepare() as the screen runs it, with the screen's wait: the seconds until a window is up (the
// wait window, or the first row when it comes sooner), and, when `cancel`, the seconds from
// "Cancelar" in the wait window until prepare() gave the screen back.
struct WaitFigures {
    double window_s = -1, cancel_s = -1;
    bool waited = false;  // the wait window came up
};
WaitFigures prepare_as_the_screen(sq::ShippingMapRun& run, const sq::ShippingMapFilter& filter,
                                  bool cancel) {
    WaitFigures f;
    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now(), cancelled;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window->objectName() != QLatin1String("EsperaBanco") || !window->isVisible())
            return;
        look.stop();
        f.window_s = since(begin);
        f.waited = true;
        if (!cancel) return;
        cancelled = std::chrono::steady_clock::now();
        window->findChild<QAbstractButton*>(QStringLiteral("B_Cancelar"))->click();
    });
    look.start();
    run.set_first_row_wait([](const shipmap::forms::ArrivalCheck& arrived) {
        return shipmap::forms::wait_for_database(nullptr, arrived);
    });
    const auto refused = run.prepare(filter);
    if (!f.waited) f.window_s = since(begin);  // the first row came first
    if (cancel) {
        if (!f.waited || !refused || refused->kind != sq::ShippingMapRefusal::Kind::Cancelled)
            throw std::runtime_error("the statement was not cancelled from its wait window");
        f.cancel_s = since(cancelled);
    } else if (refused) {
        throw std::runtime_error("the run was refused");
    }
    run.set_first_row_wait({});
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-export-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        const std::string plant = (dir / "plant.db").string();
        shipmap::bench::make_benchmark_plant(SHIPMAP_EXE, plant);
        shipmap::bench::BenchmarkSession session(plant);
        sq::ShippingMapRun& run = session.run;
        const sq::ShippingMapFilter filter = shipmap::bench::benchmark_filter();
        // "Visualiza" to page 1 on the screen: the statement run, its rows arriving, the viewer's
        // first page shown.
        double first_page_s = 0;
        {
            const auto begin = std::chrono::steady_clock::now();
            if (run.prepare(filter)) throw std::runtime_error("the run was refused");
            sq::ShippingMapPrint shown(run, sq::View::Product);
            shown.show_dates();
            re::PageViewer viewer;
            viewer.resize(900, 700);
            viewer.show();
            viewer.set_report(&shown.report);
            viewer.generate();
            while (viewer.page_number() == 0 && viewer.generating()) QApplication::processEvents();
            QApplication::processEvents();  // painted
            first_page_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        }
        run.finish_rows(sq::View::Product);
        const int rows = run.data(sq::View::Product).rows.record_count();

        // The screen's wait: with the report's own statement, then with one whose first row
        // never comes (every box against every box), cancelled from the wait window.
        const WaitFigures shown = prepare_as_the_screen(run, filter, false);
        run.stop_rows(sq::View::Product);
        std::string& main_sql = run.data(sq::View::Product).main_template;
        const std::string designed = main_sql;
        main_sql =
            "SELECT A.ID_LOTE_ENTRADA FROM TELVA_PEC.REGISTRO_ABATE R,"
            " TELVA_PCP.LOTE_ENTRADA A, TELVA_PCP.LOTE_ENTRADA B"
            " WHERE :ID_LINHA_PRODUCAO > 0 AND :REFERENCIA_RASTREABILIDADE >= 0"
            " AND :ID_DESTINO_ABATE >= 0 AND :CONFORMENF >= 0"
            " AND :DATA_ABATE IS NOT NULL /*FILTRODATAABATE*/"
            " ORDER BY A.ID_LOTE_ENTRADA * B.ID_LOTE_ENTRADA - R.ID_REGISTRO_ABATE";
        double cancel_s = 1e300;
        for (int i = 0; i < 3; ++i)
            cancel_s = std::min(cancel_s, prepare_as_the_screen(run, filter, true).cancel_s);
        main_sql = designed;
        if (run.prepare(filter)) throw std::runtime_error("the run was refused");
        run.finish_rows(sq::View::Product);

        const QString csv = QString::fromStdString((dir / "map.csv").string());
        const QString xlsx = QString::fromStdString((dir / "map.xlsx").string());
        const double csv_s = best_seconds(
            3, [&] { sq::export_view(run, sq::View::Product, re::ExportFormat::Csv, csv); });
        const double xlsx_s = best_seconds(
            3, [&] { sq::export_view(run, sq::View::Product, re::ExportFormat::Xlsx, xlsx); });
        std::printf("export_rows %d\n", rows);
        std::printf("export_csv_rows_per_s %.0f rows/s\n", rows / csv_s);
        std::printf("export_xlsx_rows_per_s %.0f rows/s\n", rows / xlsx_s);

        sq::ShippingMapPrint print(run, sq::View::Product);
        print.show_dates();
        re::PageViewer viewer;
        viewer.resize(900, 700);
        viewer.set_report(&print.report);
        const auto generating = std::chrono::steady_clock::now();
        viewer.generate();
        while (viewer.generating()) QApplication::processEvents();
        const double generate_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - generating).count();
        const int pages = viewer.page_count();
        // The legend's title prints on the summary's page only.
        const QString text = QStringLiteral("Legenda");
        const double search_s = best_seconds(5, [&] {
            viewer.set_search_text(QString());
            viewer.goto_page(1);
            viewer.set_search_text(text);
            if (!viewer.next_match() || viewer.page_number() != pages)
                throw std::runtime_error("the search did not reach the last page");
        });
        std::printf("preview_first_page_seconds %.3f s\n", first_page_s);
        std::printf("preview_pages %d\n", pages);
        std::printf("preview_generate_seconds %.3f s (every page laid out, texts kept)\n",
                    generate_s);
        std::printf("preview_search_seconds %.4f s (%d occurrences)\n", search_s,
                    viewer.search_matches());
        std::printf("preview_text_index_mb %.1f MB\n",
                    viewer.text_index().memory_bytes() / (1024.0 * 1024.0));
        std::printf("preview_window_seconds %.3f s (%s)\n", shown.window_s,
                    shown.waited ? "the wait window" : "the first row, before any wait window");
        std::printf("statement_cancel_seconds %.3f s\n", cancel_s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_search_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
