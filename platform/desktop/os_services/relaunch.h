// Relaunching the running program: a new process of the same executable
// with the same arguments, started as this one ends, so that everything this
// one holds (its single-instance socket above all) is given up first and the
// new process does not hand over to the old one.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The running executable ("/proc/self/exe" resolved). After the file was
// replaced (an installed update), the path of its replacement.
std::string current_executable();

// The path that the "/proc/self/exe" link text names: the kernel marks an
// executable that was replaced or removed with " (deleted)".
std::string executable_path_from_link(const std::string& link_text);

// Starts `program` with `args` (args[0] the name it sees) when the process
// exits normally. Calling it again replaces the earlier request.
void relaunch_at_exit(std::string program, std::vector<std::string> args);

// Starts `program` now, detached from nothing: same process group and
// environment, no descriptors but the three standard ones. Returns the new
// process id, or -1.
int spawn_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
