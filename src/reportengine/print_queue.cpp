/*
 * Hands a finished PDF to CUPS as one print job. The destination is looked up first, then the
 * options are gathered from the weakest source to the strongest, and only then is a job created
 * and the file streamed into it block by block. Once the job exists, each failure or refusal to go
 * on cancels it before throwing. Small owners free the CUPS lists on return and on throw alike.
 */
#include "reportengine/print_queue.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "reportengine/cancelled.h"

namespace shipmap::reportengine {

namespace {

// The print service's list of destinations, freed on every way out.
struct Destinations {
    cups_dest_t* list = nullptr;
    int count = 0;
    std::string unreachable;  // the cause, when the service did not answer
    // An empty list from a service that did not answer is that, not "no printer": the cause
    // is kept.
    Destinations() {
        count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list);
        if (count == 0 && cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            const char* text = cupsLastErrorString();
            // Read at once, because CUPS keeps only the latest error. Trailing full stops are
            // dropped since require_one() adds its own.
            unreachable = text && *text ? text : "sem resposta";
            while (unreachable.ends_with('.')) unreachable.pop_back();
        }
    }
    // Throws when there is no destination, saying whether the service did not answer.
    void require_one() const {
        if (count > 0) return;
        if (!unreachable.empty())
            throw std::runtime_error(
                "Não foi possível imprimir: o serviço de impressão não respondeu: " + unreachable +
                ".");
        throw std::runtime_error(no_printer_message());
    }
    ~Destinations() { cupsFreeDests(count, list); }
    // A copy would free the same list twice.
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
    QString names() const {
        QString all;
        for (int i = 0; i < count; ++i) {
            // An instance is a saved variant of a printer already in the list, so naming it would
            // repeat that printer.
            if (list[i].instance) continue;
            if (!all.isEmpty()) all += ", ";
            all += QString::fromUtf8(list[i].name);
        }
        return all;
    }
};

struct Options {
    cups_option_t* list = nullptr;
    int count = 0;
    ~Options() { cupsFreeOptions(count, list); }
    void add(const char* name, const char* value) {
        // CUPS may move the list as it grows, so pointer and count are both updated. A name
        // already present gets its value replaced, which is why later calls win.
        count = cupsAddOption(name, value, count, &list);
    }
};

[[noreturn]] void refused(const char* printer, const std::string& why) {
    throw std::runtime_error("A impressora \"" + std::string(printer) +
                             "\" recusou o trabalho de impressão: " + why);
}

// Must be called right after the failing call, before another CUPS call replaces the error text.
std::string service_error() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : "o serviço de impressão não informou a causa";
}

}  // namespace

std::string no_printer_message() {
    return "Nenhuma impressora disponível. Instale ou configure uma impressora no sistema e tente "
           "de novo.";
}

void require_a_printer() { Destinations().require_one(); }

PrintJob print_job_of(const PageSetup& setup) {
    PrintJob job;
    job.title = setup.document_name;
    job.paper_width = setup.paper_width;
    job.paper_height = setup.paper_height;
    // An unset duplex leaves `sides` empty, and send_to_printer() then adds no such option, so the
    // printer's saved choice stands. With duplex true, a landscape page gives
    // "two-sided-short-edge" and a portrait one "two-sided-long-edge".
    if (setup.duplex)
        job.sides = !*setup.duplex ? "one-sided"
                    : setup.orientation == PageSetup::Orientation::Landscape
                        ? "two-sided-short-edge"
                        : "two-sided-long-edge";
    return job;
}

QueuedJob send_to_printer(const QString& pdf_path, const QString& printer, const PrintJob& job,
                          const std::function<bool()>& go_on) {
    QFile pdf(pdf_path);
    if (!pdf.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + pdf_path.toStdString() + ": " +
                                 pdf.errorString().toStdString());

    const Destinations destinations;
    destinations.require_one();
    const QByteArray wanted = printer.toUtf8();
    // A null name asks for the default destination. The result points into the list held by
    // `destinations`, which must therefore outlive every use of `dest`.
    const cups_dest_t* dest = cupsGetDest(printer.isEmpty() ? nullptr : wanted.constData(), nullptr,
                                          destinations.count, destinations.list);
    if (!dest && printer.isEmpty())
        throw std::runtime_error(
            "Nenhuma impressora padrão está definida no sistema; informe o nome da impressora (" +
            destinations.names().toStdString() + ").");
    if (!dest)
        throw std::runtime_error(
            "A impressora \"" + printer.toStdString() +
            "\" não existe. Impressoras disponíveis: " + destinations.names().toStdString() + ".");

    Options options;
    // The printer's own saved choices for this destination first; the job's own then win.
    for (int i = 0; i < dest->num_options; ++i)
        options.add(dest->options[i].name, dest->options[i].value);
    // The paper, by its self-describing name (sizes in hundredths of millimetres, portrait: a
    // landscape page is turned onto it).
    const int width =
        static_cast<int>(std::lround(std::min(job.paper_width, job.paper_height) * 100));
    // A landscape A4 page of 297 x 210 mm gives width 21000 and length 29700, the same as the
    // portrait one.
    const int length =
        static_cast<int>(std::lround(std::max(job.paper_width, job.paper_height) * 100));
    // A size that matches no known paper adds nothing here, leaving any saved "media" in force.
    if (const pwg_media_t* media = pwgMediaForSize(width, length)) options.add("media", media->pwg);
    // Added after the saved choices and the paper, so a "media" given here replaces the one
    // derived from the size. Sides and copies follow and win in turn.
    for (const auto& [name, value] : job.options)
        options.add(name.toUtf8().constData(), value.toUtf8().constData());
    if (!job.sides.isEmpty()) options.add("sides", job.sides.toUtf8().constData());
    if (job.copies > 1) {
        options.add("copies", std::to_string(job.copies).c_str());
        options.add("multiple-document-handling", job.collate
                                                      ? "separate-documents-collated-copies"
                                                      : "separate-documents-uncollated-copies");
    }

    const QByteArray title = job.title.toUtf8();
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, title.constData(), options.count,
                                 options.list);
    if (id == 0) refused(dest->name, service_error());
    // A job left behind would wait in the queue for a document that never comes: a job given up
    // is cancelled as it is, its document left unfinished, so that no part of it is printed.
    const auto cancel = [&] { cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, id, 0); };
    // `why` is built by the caller before cancel() runs, so the cancelling call cannot overwrite
    // the CUPS error being reported. It never returns, because refused() throws; the code after
    // each use relies on that.
    const auto fail = [&](const std::string& why) {
        cancel();
        refused(dest->name, why);
    };
    // The final 1 marks this as the job's last document. CONTINUE means that the service is ready
    // to take the data.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, id, title.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE)
        fail(service_error());
    char buffer[65536];
    for (;;) {
        // Negative is a read error and 0 the end of the file. A file of 150000 bytes goes out as
        // 65536, 65536 and 18928.
        const qint64 n = pdf.read(buffer, sizeof buffer);
        if (n < 0)
            fail("não foi possível ler " + pdf_path.toStdString() + ": " +
                 pdf.errorString().toStdString());
        if (n == 0) break;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, static_cast<size_t>(n)) !=
            HTTP_STATUS_CONTINUE)
            fail(service_error());
        // Asked after each block sent, the last one included, so a job can still be given up until
        // the document is finished. An empty function means never stop.
        if (go_on && !go_on()) {
            cancel();
            throw Cancelled("impressão cancelada");
        }
    }
    // Statuses up to this one are successes, some with remarks such as ignored options; anything
    // above is an error.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) > IPP_STATUS_OK_EVENTS_COMPLETE)
        fail(service_error());
    // The name is copied into the result before the destination list is freed.
    return {QString::fromUtf8(dest->name), id};
}

}  // namespace shipmap::reportengine
