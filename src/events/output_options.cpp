/*
 * Keeps one process-wide options object without a lock, so setting it must not overlap reads.
 */
#include "events/output_options.h"

namespace events {
namespace {

OutputOptions& current() {
    static OutputOptions options;
    return options;
}

}  // namespace

const OutputOptions& outputOptions() { return current(); }

void setOutputOptions(const OutputOptions& options) { current() = options; }

}  // namespace events
