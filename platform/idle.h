// The idle wait of the key wait's time-slice release: instead of spinning,
// the door sleeps until input arrives on the caller's line or the local
// keyboard, a signal comes, or the time is up.
#pragma once

// Waits at most milliseconds. With no descriptor to wait on it pauses on the
// clock in use (the test clock takes no time).
void idle_wait(int milliseconds);
