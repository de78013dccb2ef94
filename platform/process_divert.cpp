/*
 * Keeps one process-wide record; each install overwrites both members, nulls included.
 */
#include "platform/process_divert.h"

namespace {
ProcessDivert installed;
}

void process_divert(const ProcessDivert& divert) {
    installed = divert;
}

const ProcessDivert& process_diverted() {
    return installed;
}
