/*
 * Forwards the library's load and unload hooks to the JSON mapping lists.
 */
#include "json_mapping/UMapeamentoDadosParaJSON.h"
#include "library_state.h"

namespace shipmap::host {

void initialise_modules() { json_mapping::InicializaMapeamento(); }

void finalise_modules() { json_mapping::FinalizaMapeamento(); }

}  // namespace shipmap::host
