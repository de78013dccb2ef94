// The idle wait: instead of spinning, the door sleeps until input arrives on
// the caller's line or the local keyboard, the line hangs up, a signal comes,
// the keyboard's own time for a look comes (a lone ESC becoming a key), or
// the time is up.
#pragma once

// Waits at most milliseconds. With no descriptor to wait on it pauses on the
// clock in use (the test clock takes no time).
void idle_wait(int milliseconds);

// The idle waits ended so far. A look at a descriptor that found nothing
// before the last one ended is out of date: the wait may have ended for that
// very descriptor, so the readers that space out their looks look again.
unsigned idle_wakes();
