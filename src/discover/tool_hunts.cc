/*
 * Finds space held by old coding-agent builds, Docker and Homebrew, and files it as report rows.
 * The entry points at the end make the cheap checks first and start a job only when there is
 * something to look at; sizing folders and running the tools happen inside the jobs. The jobs hold
 * the Hunt by reference, so it must outlive them. Rows below a size floor are dropped, and a tool
 * that fails yields no cleaning command.
 */
#include "discover/tool_hunts.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "discover/cleanup_driver.h"
#include "discover/tool_parse.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "scan/sizing.h"

namespace nuvra {
namespace {

// Both paths are relative and are made absolute with Hunt::abs before use.
struct AgentInstall {
  const char* versions;
  const char* launcher;
  const char* label;
};
constexpr AgentInstall kAgents[] = {
    {".local/share/claude/versions", ".local/bin/claude", "Claude Code — old versions"},
    {".local/share/cursor-agent/versions", ".local/bin/cursor-agent", "Cursor agent — old versions"},
};

// The type must equal the Type text in Docker's output exactly. The subcommand is both shown to
// the user and split at spaces into arguments, so no single argument in it may contain a space.
struct DockerType {
  const char* type;
  const char* label;
  const char* subcommand;
  const char* note;
  const char* risk;
};
constexpr DockerType kDockerTypes[] = {
    {"Build Cache", "Docker build cache", "builder prune -af",
     "Layers kept to speed up rebuilds — the next build recreates what it needs", kRiskSafe},
    {"Images", "Docker images not used by any container", "image prune -af",
     "Pulled or built images nothing runs from — pulled or built again on demand", kRiskMind},
    {"Containers", "Stopped Docker containers", "container prune -f",
     "Containers that are not running, with whatever was written inside them", kRiskMind},
};

struct Ver {
  std::string path;
  int64_t mod = 0;
};

// Every symbolic link along path resolved; empty when that fails.
std::string resolveLinks(const std::string& path) {
  if (path.empty()) return "";
  // With a null buffer realpath allocates the result itself, which is why it has to be freed here.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string out(real);
  std::free(real);
  return out;
}

void agentWork(Hunt& h, const AgentInstall& a, const std::string& dir, const std::vector<Listed>& entries) {
  const std::string inUse = resolveLinks(h.abs(a.launcher));
  std::vector<Ver> found;
  for (const Listed& e : entries) {
    std::string p = JoinPath(dir, e.name);
    struct stat st;
    // lstat takes the time of the entry itself, not of a link's target. An entry that has vanished
    // since the listing is skipped.
    if (lstat(p.c_str(), &st) != 0) continue;
    found.push_back({std::move(p), static_cast<int64_t>(st.st_mtime)});
  }
  // Newest first; the stable sort leaves builds with equal times in listing order, so the first of
  // them counts as the newest.
  std::stable_sort(found.begin(), found.end(), [](const Ver& x, const Ver& y) { return x.mod > y.mod; });
  std::vector<std::string> old;
  int64_t sum = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string& p = found[i].path;
    if (i == 0) continue;
    // An entry is in use when the resolved launcher is that entry or lies beneath it. The '/' test
    // stops a mere name prefix from matching: /v/1.0 is not taken for the parent of /v/1.0.1/bin.
    if (!inUse.empty() &&
        (inUse == p || (inUse.size() > p.size() && inUse.compare(0, p.size(), p) == 0 && inUse[p.size()] == '/'))) {
      continue;
    }
    old.push_back(p);
    sum = addSat(sum, DirSize(p));
  }
  // The floor applies to the sum, so several small builds can make a row together.
  if (sum < kFloor20MiB) return;
  Item it;
  it.Label = a.label;
  it.Path = dir;
  // Path names the whole versions folder for display, while Paths limits cleaning to the old
  // builds.
  it.Paths = std::move(old);
  it.Size = sum;
  it.Risk = kRiskSafe;
  it.Note = "Builds left behind by self-updates — the newest and the one in use are kept";
  h.row("ai", CandidateKind::kCatalog, {}, std::move(it));
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    size_t sp = s.find(' ');
    out.emplace_back(s.substr(0, sp));
    // When no space is left, substr(0, npos) has already taken the last word and the empty view
    // ends the loop. "image prune -af" gives three words; two spaces in a row would give an empty
    // one.
    s = sp == std::string_view::npos ? std::string_view() : s.substr(sp + 1);
  }
  return out;
}

// The starting label and note describe a Docker that is not running. They are replaced only after
// `system df` succeeds, so a missing program and a failed or timed-out run read the same.
void dockerWork(Hunt& h, const std::string& program, const std::string& data) {
  std::string label = "Docker Desktop data";
  std::string note =
      "Images, containers and volumes. Docker is not running — start it and rescan, and Nuvra can prune build "
      "cache and unused images for you";
  if (!program.empty()) {
    auto out = runOut(kDockerLimit, std::nullopt, program, {"system", "df", "--format", "{{json .}}"});
    if (out.ok()) {
      for (const DockerUsage& u : parseDockerUsage(*out)) {
        const DockerType* t = nullptr;
        for (const DockerType& d : kDockerTypes) {
          if (u.type == d.type) t = &d;
        }
        // A type outside the table gets no row; this is how volumes are left out.
        if (!t) continue;
        // Docker counts in powers of 1000, so "1.2GB (50%)" becomes 1200000000 bytes.
        int64_t bytes = humanBytes(u.reclaimable, 1000);
        if (bytes < kFloor20MiB) continue;
        Item it;
        it.Label = t->label;
        it.Note = t->note;
        it.Risk = t->risk;
        it.Path = data;
        it.Size = bytes;
        it.Action = kActionTool;
        it.Tool = std::string("docker ") + t->subcommand;
        // The command that runs starts with the program path found earlier, not with the bare
        // "docker" shown in Tool.
        std::vector<std::string> argv{program};
        for (std::string& w : splitWords(t->subcommand)) argv.push_back(std::move(w));
        h.row("containers", CandidateKind::kTool, std::move(argv), std::move(it));
      }
      label = "Docker Desktop disk";
      note =
          "The virtual disk everything Docker lives in. It shrinks after pruning; volumes hold your data and are "
          "never pruned from here";
    }
  }
  int64_t size = DirSize(data);
  if (size < kFloor200MiB) return;
  Item it;
  it.Label = std::move(label);
  it.Note = std::move(note);
  it.Path = data;
  it.Size = size;
  it.Risk = kRiskReview;
  h.row("containers", CandidateKind::kReview, {}, std::move(it));
}

void brewWork(Hunt& h, const std::string& program) {
  // The -n makes this a dry run that only prints what would go. The variable stops Homebrew from
  // updating itself first.
  auto out = runOut(kBrewLimit, std::vector<std::string>{"HOMEBREW_NO_AUTO_UPDATE=1"}, program,
                    {"cleanup", "-n", "--prune=30"});
  if (!out.ok()) return;
  int64_t bytes = brewEstimate(*out);
  if (bytes < kFloor20MiB) return;
  Item it;
  it.Label = "Homebrew — old versions";
  // Two steps up from the program gives the prefix: /opt/homebrew/bin/brew becomes /opt/homebrew.
  it.Path = dirName(dirName(program));
  it.Size = bytes;
  it.Risk = kRiskSafe;
  it.Action = kActionTool;
  it.Tool = "brew cleanup";
  it.Note = "Superseded versions of installed packages and downloads older than 30 days";
  // The same --prune=30 as in the dry run, so that the estimate covers what this command removes.
  h.row("packages", CandidateKind::kTool, {program, "cleanup", "--prune=30"}, std::move(it));
}

}  // namespace

void agentVersions(Hunt& h) {
  for (const AgentInstall& a : kAgents) {
    const std::string dir = h.abs(a.versions);
    auto entries = ListFolder(dir);
    // The newest entry is kept in every case, so a folder with fewer than two has nothing to
    // offer.
    if (!entries || entries->size() < 2) continue;
    // The reference to a stays valid inside the job because kAgents has static storage; dir and
    // entries are local and are therefore copied or moved in.
    h.job(a.label, [&h, &a, dir, entries = std::move(*entries)] { agentWork(h, a, dir, entries); });
  }
}

void docker(Hunt& h) {
  const std::string program = firstExisting(ActiveToolPaths().docker);
  const std::string data = h.abs("Library/Containers/com.docker.docker");
  // The data folder alone is enough to go on, since its size can be reported without the program.
  if (program.empty() && !lexists(data)) return;
  h.job("Docker", [&h, program, data] { dockerWork(h, program, data); });
}

void brew(Hunt& h) {
  const std::string program = firstExisting(ActiveToolPaths().brew);
  if (program.empty()) return;
  h.job("Homebrew", [&h, program] { brewWork(h, program); });
}

}  // namespace nuvra
