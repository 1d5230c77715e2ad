// The shipping map printed as a plant prints it: from the screen's "Imprime", from the preview's
// print dialog and from `shipmap report --printer`, into a print service of the test's own whose
// queue keeps every job. The printer's own defaults (Letter paper, two-sided) differ from the
// layout's, so the job shows what the program asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include "forms/U_Preview7.h"
#include "host/globals.h"
#include "host/library_state.h"
#include "reportengine/pdf.h"
#include "reportengine/print_queue.h"
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "support/library_session.h"
#include "support/modal_driver.h"
#include "support/notifications.h"
#include "support/private_cups.h"
#include "support/screenshot.h"
#include "support/show_window.h"
#include "support/test_plant.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {
namespace {

constexpr const char* kUserPassword = "cups-user-pw-8";
constexpr const char* kRolePassword = "CUPSROLEPW8";

// What poppler reads of a PDF: its page count and its text, the clock's figures masked (the
// emission time is the moment each run printed).
struct PdfReading {
    int pages = -1;
    QString text;
};

QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

PdfReading read_pdf(const QByteArray& bytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath("read.pdf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    PdfReading r;
    const QString info = tool("pdfinfo", {file.fileName()});
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    if (pages.hasMatch()) r.pages = pages.captured(1).toInt();
    r.text = tool("pdftotext", {"-layout", file.fileName(), "-"});
    r.text.replace(QRegularExpression("\\d\\d:\\d\\d(:\\d\\d)?"), "hh:mm");
    return r;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PrintingThePlant : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 3, 12);
    }
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        if (!cups.unavailable().isEmpty()) GTEST_SKIP() << cups.unavailable().toStdString();
        shipmap::testing::connect_library(*plant, kUserPassword, kRolePassword);
        ui::set_message_service(&recorder);
    }
    void TearDown() override {
        delete screen;
        screen = nullptr;
        ui::set_message_service(nullptr);
        shipmap::testing::release_library();
    }
    void open_screen() {
        screen = new TF_RMapeamentoExpedicaoRazodi(*host::workspace(), nullptr);
        ASSERT_TRUE(shipmap::testing::show_active(*screen));
        screen->cxDateEditDataAbate->setText("29/11/2026");
        screen->cxDateEditDataAbateFinal->setText("01/12/2026");
    }
    // The view's report written by the PDF device, as the screen's last run left it.
    PdfReading pdf_route(int view) {
        const QString path = dir.filePath(QString("view-%1.pdf").arg(view));
        reportengine::write_pdf(view == 0 ? screen->ppRelatorio : screen->ppRelatorioNF, path);
        return read_pdf(file_bytes(path));
    }
    void expect_a_job_as_the_layout_asks(const shipmap::testing::PrivateCups::Job& job) {
        EXPECT_EQ(job.title, "Report");
        EXPECT_TRUE(job.options.contains("media=iso_a4_210x297mm")) << job.options.toStdString();
        EXPECT_TRUE(job.options.contains("sides=one-sided")) << job.options.toStdString();
    }
    std::vector<QString> errors() const {
        std::vector<QString> out;
        for (const auto& [kind, text] : recorder.shown)
            if (kind == ui::MessageKind::Error) out.push_back(text);
        return out;
    }

    static shipmap::testing::TestPlant* plant;
    shipmap::testing::PrivateCups cups;
    ui::RecordingMessageService recorder;
    TF_RMapeamentoExpedicaoRazodi* screen = nullptr;
    QTemporaryDir dir;
};
shipmap::testing::TestPlant* PrintingThePlant::plant = nullptr;

TEST_F(PrintingThePlant, TheScreensPrintSendsEachViewToTheDefaultPrinterAsThePdfRoutePrintsIt) {
    cups.add_queue("expedicao", true, shipmap::testing::two_sided_letter_ppd());
    open_screen();
    std::vector<PdfReading> routes;
    for (int view : {0, 1}) {
        screen->cxExibirProduto->SetItemIndex(view);
        QTest::mouseClick(screen->B_Imprime, Qt::LeftButton);
        routes.push_back(pdf_route(view));
    }
    EXPECT_TRUE(recorder.shown.empty()) << recorder.shown.front().second.toStdString();
    const auto jobs = cups.jobs("expedicao", 2);
    ASSERT_EQ(jobs.size(), 2u);
    for (std::size_t view = 0; view < 2; ++view) {
        SCOPED_TRACE(view);
        expect_a_job_as_the_layout_asks(jobs[view]);
        const PdfReading printed = read_pdf(jobs[view].document);
        EXPECT_GT(printed.pages, 0);
        EXPECT_EQ(printed.pages, routes[view].pages);
        EXPECT_EQ(printed.text, routes[view].text);
    }
    EXPECT_NE(routes[0].text, routes[1].text);  // two views, two reports
}

TEST_F(PrintingThePlant, ThePreviewPrintsThroughThePrintDialog) {
    cups.add_queue("expedicao", true, shipmap::testing::two_sided_letter_ppd());
    open_screen();
    // Qt's dialogs in the language the library's own application gives them.
    QTranslator portuguese;
    ASSERT_TRUE(portuguese.load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&portuguese);
    int pages_shown = 0;
    shipmap::testing::ModalDriver driver([&](QWidget* window) {
        auto* preview = dynamic_cast<forms::TCF_Preview7*>(window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return preview->Executed && !preview->ppViewer1->generating(); }, 10000));
        pages_shown = preview->ppViewer1->page_count();
        // The print dialog comes up over the preview; the user takes its defaults.
        QTimer accept;
        accept.setInterval(10);
        QObject::connect(&accept, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                accept.stop();
                shipmap::testing::save_screenshot(*dialog, "print_dialog");
                dialog->accept();
            }
        });
        accept.start();
        QTest::mouseClick(preview->B_Imprime, Qt::LeftButton);
        preview->Sair1->trigger();
    });
    QTest::mouseClick(screen->B_Visualiza, Qt::LeftButton);
    EXPECT_TRUE(errors().empty());
    const auto jobs = cups.jobs("expedicao", 1);
    ASSERT_EQ(jobs.size(), 1u);
    expect_a_job_as_the_layout_asks(jobs[0]);
    const PdfReading printed = read_pdf(jobs[0].document);
    EXPECT_EQ(printed.pages, pages_shown);
    EXPECT_EQ(printed.text, pdf_route(0).text);
}

TEST_F(PrintingThePlant, WithoutAnyPrinterTheScreenSaysSo) {
    open_screen();
    shipmap::testing::forget_notifications();
    QTest::mouseClick(screen->B_Imprime, Qt::LeftButton);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].toStdString(), reportengine::no_printer_message());
    EXPECT_NE(shipmap::testing::todays_notifications().find("Nenhuma impressora"),
              std::string::npos);
    shipmap::testing::forget_notifications();
}

// A long report shows its progress in a window whose "Cancelar" stops the job before anything
// reaches the printer; the user's choice is logged, not shown as an error.
class PrintingALongMap : public PrintingThePlant {
  protected:
    static void SetUpTestSuite() {
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 3, 400);
    }
};

TEST_F(PrintingALongMap, CancellingSendsNothing) {
    cups.add_queue("expedicao", true);
    open_screen();
    shipmap::testing::forget_notifications();
    QString label;
    // Runs at every turn of the event loop, the print's own included. The window shows itself
    // once the print has taken its minimum duration: the first turn that finds it still hidden
    // makes the print that slow on purpose, whatever the machine's speed.
    QTimer cancel;
    cancel.setInterval(0);
    bool waited = false;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (!progress) continue;
            if (!progress->isVisible()) {
                if (!waited) QThread::msleep(progress->minimumDuration() + 50);
                waited = true;
                continue;
            }
            cancel.stop();
            label = progress->labelText();
            shipmap::testing::save_screenshot(*progress, "print_progress");
            // The window speaks Portuguese, and its one button cancels.
            auto* button = progress->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), "Cancelar");
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    });
    cancel.start();
    QTest::mouseClick(screen->B_Imprime, Qt::LeftButton);
    EXPECT_FALSE(cancel.isActive()) << "no progress window came up";
    EXPECT_TRUE(label.startsWith(QString::fromUtf8("Imprimindo página "))) << label.toStdString();
    EXPECT_TRUE(recorder.shown.empty());
    QTest::qWait(500);
    EXPECT_EQ(cups.every_job("expedicao").trimmed(), QString());
    EXPECT_NE(shipmap::testing::todays_notifications().find("cancelada pelo usu"),
              std::string::npos);
    shipmap::testing::forget_notifications();
}

// `shipmap report --printer` sends the very PDF it writes; every refusal is the operator's to read.
TEST_F(PrintingThePlant, TheCommandLinePrintsItsOwnPdf) {
    cups.add_queue("expedicao", true);
    cups.add_queue("escritorio", false);
    const auto report = [&](const QStringList& extra, QString* err = nullptr,
                            QByteArray* out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SHIPMAP_PASSWORD", kUserPassword);
        p.setProcessEnvironment(env);
        p.start(SHIPMAP_EXE,
                QStringList{"report", "--db", QString::fromStdString(plant->path()), "--user",
                            "DEMO", "--line", "1", "--from", "29/11/2026", "--to", "01/12/2026",
                            "--print-time", "2026-12-01 10:00:00"} +
                    extra);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        if (out) *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    const QString kept = dir.filePath("mapa.pdf");
    EXPECT_EQ(report({"--printer", "escritorio", "--out", kept}), 0);
    EXPECT_EQ(report({"--printer=", "--view", "invoice"}), 0);
    const auto office = cups.jobs("escritorio", 1);
    const auto dispatch = cups.jobs("expedicao", 1);
    ASSERT_EQ(office.size(), 1u);
    ASSERT_EQ(dispatch.size(), 1u);
    EXPECT_EQ(office[0].document, file_bytes(kept));
    expect_a_job_as_the_layout_asks(office[0]);
    expect_a_job_as_the_layout_asks(dispatch[0]);
    const QString invoice = dir.filePath("nf.pdf");
    EXPECT_EQ(report({"--view", "invoice", "--out", invoice}), 0);
    const PdfReading printed = read_pdf(dispatch[0].document);
    EXPECT_EQ(printed.text, read_pdf(file_bytes(invoice)).text);
    EXPECT_NE(printed.text, read_pdf(office[0].document).text);

    // Printed and written to standard output (a pipe here): the same bytes both ways.
    QByteArray piped;
    EXPECT_EQ(report({"--printer", "expedicao", "--out", "-"}, nullptr, &piped), 0);
    const auto both = cups.jobs("expedicao", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(piped.startsWith("%PDF-"));
    EXPECT_EQ(both[1].document, piped);

    QString err;
    EXPECT_EQ(report({"--printer", "balanca"}, &err), 1);
    EXPECT_TRUE(err.contains(QString::fromUtf8(
        "A impressora \"balanca\" não existe. Impressoras disponíveis: escritorio, expedicao.")))
        << err.toStdString();
    EXPECT_EQ(report({"--printer", "expedicao", "--text"}, &err), 2);
    EXPECT_TRUE(
        err.contains(QString::fromUtf8("--printer imprime o PDF; não aceita outro formato")))
        << err.toStdString();
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
