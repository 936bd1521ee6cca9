#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "platform/process_table.h"
#include "platform/tool_paths.h"

namespace nuvra {

Result<bool> ExecutableRunning(const std::string& name, const std::string&) {
  Command cmd;
  cmd.program = ActiveToolPaths().pgrep;
  // "--" keeps a name that begins with "-" from being read as an option.
  cmd.args = {"-x", "-U", std::to_string(geteuid()), "--", name};
  cmd.limit = std::chrono::seconds(3);
  cmd.max_output = 4096;
  CommandResult r = RunCommand(cmd);
  if (r.started && !r.timed_out && r.exit_code == 1) return false;
  if (r.started && !r.timed_out && r.exit_code == 0) return true;
  return Status::Error("pgrep gave no answer");
}

}  // namespace nuvra
