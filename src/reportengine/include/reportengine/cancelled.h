#pragma once
// Thrown when the caller of a run asked it to stop (a progress or a checkpoint answered false):
// nothing was written where the run writes, and nothing is left queued.

#include <stdexcept>
#include <string>

namespace shipmap::reportengine {

class Cancelled : public std::runtime_error {
  public:
    explicit Cancelled(const std::string& what = "execução cancelada") : std::runtime_error(what) {}
};

}  // namespace shipmap::reportengine
