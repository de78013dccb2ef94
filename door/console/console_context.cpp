/*
 * Keeps one console record, reset in place so references stay valid.
 */
#include "door/console/console_context.h"

namespace {
ConsoleContext context;
} // namespace

ConsoleContext& console_context() {
    return context;
}

void console_context_fresh() {
    context = ConsoleContext{};
}
