#include "discover/process_running.h"

#include "platform/process.h"
#include "platform/process_table.h"
#include "platform/tool_paths.h"

namespace nuvra {

namespace {

// pgrep's answer for the exact name; only "no such process" (exit status 1) is false.
bool PgrepFinds(const std::string& name) {
  Command cmd;
  cmd.program = ActiveToolPaths().pgrep;
  // "--" keeps a name that begins with "-" from being read as an option.
  cmd.args = {"-x", "--", name};
  cmd.limit = kPgrepLimit;
  cmd.max_output = 4096;
  CommandResult r = RunCommand(cmd);
  return !(r.started && !r.timed_out && r.exit_code == 1);
}

}  // namespace

bool ProcessRunning(const std::string& name) {
  if (name.empty()) return false;
  // No executable name holds a NUL byte or a "/": nothing to compare, so assume the worst.
  if (name.find('\0') != std::string::npos || name.find('/') != std::string::npos) return true;
  // Tests stand in a process table of their own as a fake pgrep; it answers instead.
  if (ActiveToolPaths().pgrep != ProductToolPaths().pgrep) return PgrepFinds(name);
  Result<bool> running = ExecutableRunning(name);
  return !running.ok() || *running;
}

}  // namespace nuvra
