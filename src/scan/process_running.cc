#include "scan/process_running.h"

#include "platform/process.h"
#include "platform/tool_paths.h"

namespace nuvra {

bool ProcessRunning(const std::string& name) {
  if (name.empty()) return false;
  // No process name holds a NUL byte, and pgrep would only see the text before it.
  if (name.find('\0') != std::string::npos) return true;
  Command cmd;
  cmd.program = ActiveToolPaths().pgrep;
  // "--" keeps a name that begins with "-" from being read as an option.
  cmd.args = {"-x", "--", name};
  cmd.limit = kPgrepLimit;
  cmd.max_output = 4096;
  CommandResult r = RunCommand(cmd);
  return !(r.started && !r.timed_out && r.exit_code == 1);
}

}  // namespace nuvra
