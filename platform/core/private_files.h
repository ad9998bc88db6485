// Everything the program writes is its user's alone: a bearer token in a web
// view's local storage or a database must not be readable by other users
// of the machine, whatever umask the program was started with (022, the
// usual one, leaves new files readable by everyone). The file-creation mask
// is set to 077 once, at start, before the web engine's helper processes
// are started, so that they and everything they write inherit it.
//
// Programs started on the user's behalf (an application or a browser the
// user opens) must not inherit it: they get the mask the program started
// with back.
#pragma once

#include <sys/types.h>

namespace platform {

// Sets the mask to 077 the first time; later calls change nothing.
void keep_new_files_private();

// The mask the process started with (what keep_new_files_private found).
mode_t user_file_mask();

// For a child about to run another program (GSpawnChildSetupFunc form):
// restores the user's mask. Async-signal-safe.
void restore_user_file_mask(void* unused);

}  // namespace platform
