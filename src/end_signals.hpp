// Ending on SIGTERM, SIGINT and SIGHUP (the end of a desktop session, Ctrl-C, a closed terminal).
#pragma once

namespace kelto {

// From here on, each of the three signals ends the process only after the device locks it holds
// are released, then by the signal itself, as the default action would. A signal that was ignored
// when the process started (nohup, a background job) stays ignored. Call once, early.
void end_cleanly_on_signals();

}  // namespace kelto
