#include "app/main_entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dev_mode.h"
#include "app/flags.h"
#include "app/run_gui.h"
#include "config/config.h"
#include "config/migrate.h"

namespace nuvra {

int Main(int argc, char** argv) {
  // A peer that hangs up mid-reply must not end the process; writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);

  // Files of the earlier layout move to their places before anything reads them; what
  // cannot move stays where it was, and the reason goes to standard error.
  for (const std::string& problem :
       config::MigrateLegacy(LegacyFolders(config::Home(), config::Dirs()), AppDirMode())) {
    std::fprintf(stderr, "NUVRA: %s\n", problem.c_str());
  }

  // The settings come first: the configured port is the default of -port.
  Config cfg = config::Load();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string program = argc > 0 ? argv[0] : "nuvra";
  FlagParse parsed = ParseFlags(args, cfg.Port);
  if (parsed.outcome == FlagParse::kHelp) {
    std::fputs(Usage(program, cfg.Port).c_str(), stderr);
    return 0;
  }
  if (parsed.outcome == FlagParse::kError) {
    std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), Usage(program, cfg.Port).c_str());
    return 2;
  }

  Status st = parsed.flags.devServer ? Run(cfg, parsed.flags.port, !parsed.flags.noOpen) : runGUI(cfg);
  int code = 0;
  if (!st.ok()) {
    std::fprintf(stderr, "NUVRA could not start: %s\n", st.message().c_str());
    code = 1;
  }
  // The service's background tasks (the update check, a launched program's reaper) may
  // still run: end here, without static destructors racing them.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace nuvra
