#pragma once
// A finished document handed to the system's print service (CUPS) as it is: the pages are not
// drawn a second time. Any one thread; calls are not shared between threads.

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "reportengine/layout.h"

namespace shipmap::reportengine {

// What a job asks of the printer beyond its document.
struct PrintJob {
    QString title;                                     // the job's name in the queue
    double paper_width = 210.0, paper_height = 297.0;  // millimetres
    // "one-sided", "two-sided-long-edge" or "two-sided-short-edge"; empty: the printer's own.
    QString sides;
    int copies = 1;
    bool collate = true;  // with copies: whole documents one after the other
    // Further options of the print service, as a print dialog's printer properties set them.
    std::vector<std::pair<QString, QString>> options;
};

// The job a report's page setup asks for: its document name, its paper, and one- or two-sided
// printing when the layout says which. Everything else (paper source, copies, the duplex the
// layout leaves open) stays the printer's own default.
PrintJob print_job_of(const PageSetup& setup);

struct QueuedJob {
    QString
        printer;  // the queue that took the job (the default printer's name when none was given)
    int id = 0;   // the print service's job number
};

// Sends the PDF file at `pdf_path` to the queue `printer`, or to the system's default printer when
// `printer` is empty, as one job with `job`'s settings. Throws std::runtime_error with a message
// for the operator when there is no printer at all, no default one, no queue of that name, or the
// print service refuses the job. `go_on`, when given, is asked after each piece of the document
// sent; false cancels the job the print service holds so far and throws Cancelled
// (cancelled.h): nothing is printed.
QueuedJob send_to_printer(const QString& pdf_path, const QString& printer, const PrintJob& job,
                          const std::function<bool()>& go_on = {});

// What the operator reads when the system has no printer configured.
std::string no_printer_message();
// Throws std::runtime_error when the print service knows no printer (no_printer_message()) or
// does not answer ("Não foi possível imprimir: o serviço de impressão não respondeu: <cause>.").
void require_a_printer();

}  // namespace shipmap::reportengine
