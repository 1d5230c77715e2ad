// run_batch: the batch run for callers that show the screen's messages (a host, the tests).

#include "reports/shipping_quarters/batch.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {

BatchResult run_batch(session::Context& session, const BatchRequest& request, BatchStats* stats) {
    const BatchOutcome outcome = run_shipping_map(session, request);
    if (outcome.refusal) {
        if (outcome.refusal->kind == ShippingMapRefusal::Kind::Error)
            ui::ShowError(outcome.refusal->message);
        else
            ui::ShowWarning(outcome.refusal->message);
    }
    if (stats && outcome.result == BatchResult::Written) *stats = outcome.stats;
    return outcome.result;
}

}  // namespace shipmap::reports::shipping_quarters
