// A finished PDF reaches a print queue as it is, and every refusal says why in Portuguese.
#include "reportengine/print_queue.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>

#include "reportengine/pdf.h"
#include "sample_report.h"
#include "support/private_cups.h"

namespace shipmap::reportengine {
namespace {

// googletest builds this fixture anew for each test, so the print service object, the folder and
// the sample's page settings start over each time.
class PrintQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from here and the test body does not run, so a machine without a
        // usable print service shows skipped tests, not failed ones.
        if (!cups.unavailable().isEmpty()) GTEST_SKIP() << cups.unavailable().toStdString();
        // Written once, before a test changes the page settings. Those changes reach the queue
        // through print_job_of alone, so the document's bytes stay the same for every case.
        write_pdf(sample.report, pdf_path());
    }
    QString pdf_path() const { return dir.filePath("Report.pdf"); }
    QByteArray pdf_bytes() const {
        QFile f(pdf_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Turns both outcomes into one string to compare: the message of a std::runtime_error, or
    // "(sent)" when nothing was thrown. An exception of another type goes on to the test.
    std::string refusal(const QString& printer) {
        try {
            send_to_printer(pdf_path(), printer, print_job_of(sample.report.page));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(sent)";
    }

    shipmap::testing::PrivateCups cups;
    QTemporaryDir dir;
    testing::SampleReport sample{2, 30};
};

TEST_F(PrintQueue, TheDocumentGoesAsItIsWithTheLayoutsNamePaperAndSides) {
    cups.add_queue("expedicao", true);
    cups.add_queue("escritorio", false);
    sample.report.page.document_name = QString::fromUtf8("Mapeamento Expedição");
    const struct {
        QString printer;
        std::optional<bool> duplex;
        const char* queue;
        const char* sides;  // nullptr: none asked
    } cases[] = {{"", false, "expedicao", "sides=one-sided"},
                 {"escritorio", std::nullopt, "escritorio", nullptr},
                 {"escritorio", true, "escritorio", "sides=two-sided-long-edge"}};
    std::size_t on_office = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        sample.report.page.duplex = c.duplex;
        const QueuedJob job =
            send_to_printer(pdf_path(), c.printer, print_job_of(sample.report.page));
        EXPECT_EQ(job.printer, c.queue);
        // Two cases print on escritorio, so its count is 1, then 2; expedicao gets a single job.
        // The newest job is then taken from the back of the list, and its id confirms the choice.
        const std::size_t count = QString(c.queue) == "escritorio" ? ++on_office : 1;
        const auto jobs = cups.jobs(c.queue, count);
        ASSERT_EQ(jobs.size(), count);
        const auto& kept = jobs.back();
        EXPECT_EQ(kept.id, job.id);
        EXPECT_EQ(kept.document, pdf_bytes());
        EXPECT_EQ(kept.title, QString::fromUtf8("Mapeamento Expedição"));
        EXPECT_TRUE(kept.options.contains("media=iso_a4_210x297mm")) << kept.options.toStdString();
        if (c.sides)
            EXPECT_TRUE(kept.options.contains(c.sides)) << kept.options.toStdString();
        else
            EXPECT_FALSE(kept.options.contains("sides=")) << kept.options.toStdString();
    }
}

TEST_F(PrintQueue, RefusalsSayWhatIsMissing) {
    // With no queue at all, a named printer gets the same message as an empty name, not the one
    // about a name that does not exist.
    EXPECT_EQ(refusal(""), no_printer_message());
    EXPECT_EQ(refusal("expedicao"), no_printer_message());
    cups.add_queue("expedicao", false);
    cups.add_queue("escritorio", false);
    // Neither queue was added as the default. The names are expected in alphabetical order, though
    // expedicao was added first.
    EXPECT_EQ(refusal(""),
              "Nenhuma impressora padrão está definida no sistema; informe o nome da impressora "
              "(escritorio, expedicao).");
    EXPECT_EQ(refusal("balanca"),
              "A impressora \"balanca\" não existe. Impressoras disponíveis: escritorio, "
              "expedicao.");
    const QString missing = dir.filePath("nada.pdf");
    try {
        send_to_printer(missing, "expedicao", print_job_of(sample.report.page));
        ADD_FAILURE() << "sent a file that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("não foi possível ler " + missing.toStdString()),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(PrintQueue, AServiceThatDoesNotAnswerIsNamedAsSuch) {
    cups.add_queue("expedicao", true);
    // The same client pointed at a socket nobody listens on: a service down, not "no printer".
    const QByteArray server = qgetenv("CUPS_SERVER");
    cupsSetServer(dir.filePath("ninguem.sock").toUtf8().constData());
    const std::string message = refusal("expedicao");
    cupsSetServer(server.constData());
    // rfind from position 0 can match only at the start, so the cause after the colon is left
    // free.
    EXPECT_EQ(message.rfind("Não foi possível imprimir: o serviço de impressão não respondeu: ", 0),
              0u)
        << message;
    // The same queue takes the document once the server is put back, so the refusal came from the
    // address alone.
    EXPECT_EQ(refusal("expedicao"), "(sent)");
}

}  // namespace
}  // namespace shipmap::reportengine
