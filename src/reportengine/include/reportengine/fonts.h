#pragma once
// The fonts the reports print with are a requirement, not a hope: without them fontconfig would
// silently hand over another family with other widths, and texts would run into each other.

namespace shipmap::reportengine {

// Checks, once per process, that the family the layouts name ("Arial") is installed as itself or
// as its metric-compatible stand-in Liberation Sans, in every style the layouts use (regular,
// bold, italic). Throws std::runtime_error naming the Debian package to install otherwise, or,
// when the process has no descriptors to spare for fontconfig's files, naming that cause (that
// failure is not kept: the next call checks again).
void require_report_fonts();

}  // namespace shipmap::reportengine
