// The Linux catalogue on a fixture home: every row planted, owning tools at their accepted
// places, guards by process and lock file, the loose-cache sweep and its never-touch list.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "discover/catalog.h"
#include "discover/hunt_test_util.h"
#include "discover/process_running.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;
using testing::MakeDirs;
using testing::WriteFile;

// Empty parts are kept, so an empty string gives one empty part and "a|b" gives "a" and "b".
std::vector<std::string> splitBar(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t at = s.find('|');
    // With no bar left, at is npos and substr takes the whole rest, so the last part is stored
    // before the return.
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The place with every "*" component written as a profile folder's name.
std::string planted(std::string place) {
  for (size_t at; (at = place.find('*')) != std::string::npos;) place.replace(at, 1, "Default");
  return place;
}

// Checks the links between the tables that the compiler cannot see, since they are plain strings.
TEST(LinuxCatalog, TableIsWellFormed) {
  const CatalogSet& set = kLinuxCatalogSet;
  std::set<std::string> groups, places, programs;
  for (const GroupInfo& g : set.groups) groups.insert(g.Key);
  for (const OwningProgram& p : set.programs) programs.insert(p.program);
  for (const OwningCommand& c : set.commands) EXPECT_TRUE(programs.count(c.program)) << c.key;
  for (const CatalogRow& r : set.rows) {
    EXPECT_TRUE(groups.count(r.group)) << r.rel;
    EXPECT_THAT((std::vector<std::string>{kRiskSafe, kRiskMind, kRiskReview}), ::testing::Contains(r.risk)) << r.rel;
    // insert() reports false for a string already in the set, so a place repeated within a row or
    // between two rows fails.
    for (const std::string& p : splitBar(r.rel)) EXPECT_TRUE(places.insert(p).second) << "repeated " << p;
    // An empty string means no owning command, so testing the first character is enough.
    if (*r.tool) {
      EXPECT_NE(findCommand(set.commands, r.tool), nullptr) << r.rel;
    }
    if (r.toolOnly) {
      EXPECT_STRNE(r.tool, "") << r.rel;
    }
    // Only rows NUVRA never cleans show a command of their own.
    if (*r.shown) {
      EXPECT_STREQ(r.risk, kRiskReview) << r.rel;
    }
    EXPECT_NE(std::string_view(r.note), "") << r.rel;
  }
}

// A trailing star matches an empty rest as well: "mesa_shader_cache*" takes "mesa_shader_cache"
// itself. The dash in "qtshadercache-*" is part of the prefix, so the bare "qtshadercache" is not
// covered.
TEST(LinuxCatalog, NeverTouchMatchesNamesAndPrefixes) {
  const struct {
    const char* name;
    bool want;
  } cases[] = {{"doc", true},
               {"docs", false},
               {"mesa_shader_cache", true},
               {"mesa_shader_cache_db", true},
               {"qtshadercache-x86_64", true},
               {"qtshadercache", false},
               {"nuvra", true},
               {"fontconfig", true},
               {"pip-tools", false}};
  for (const auto& c : cases) EXPECT_EQ(neverTouched(kLinuxCatalogSet.neverTouch, c.name), c.want) << c.name;
}

// A command passes only if its program lies in a system folder or in that program's own per-user
// folder, and its arguments equal a table entry. uv may run from .cargo/bin, but pip may not.
TEST(LinuxCatalog, OwningCommandsOnlyExactlyAndFromTheirPlaces) {
  const std::vector<std::string> sys = {"/usr/bin", "/usr/local/bin", "/bin"};
  const std::string home = "/home/ann";
  const struct {
    std::vector<std::string> argv;
    bool want;
  } cases[] = {
      {{"/usr/bin/pip", "cache", "purge"}, true},
      {{"/bin/npm", "cache", "clean", "--force"}, true},
      {{"/usr/local/bin/go", "clean", "-modcache"}, true},
      {{"/home/ann/.local/bin/pip", "cache", "purge"}, true},
      {{"/home/ann/.cargo/bin/uv", "cache", "clean"}, true},
      {{"/home/ann/go/bin/go", "clean", "-cache"}, true},
      {{"/usr/bin/docker", "system", "prune", "--force"}, true},
      {{"/usr/bin/flatpak", "uninstall", "--unused", "--noninteractive"}, true},
      {{"/home/ann/.cargo/bin/pip", "cache", "purge"}, false},  // not pip's place
      {{"/home/ann/.local/bin/docker", "system", "prune", "--force"}, false},
      {{"/home/ann/dev/proj/bin/pip", "cache", "purge"}, false},  // a scanned tree
      {{"pip", "cache", "purge"}, false},                         // the search path
      {{"/usr/bin/pip", "cache", "purge", "--verbose"}, false},
      {{"/usr/bin/npm", "cache", "clean"}, false},
      {{"/usr/bin/docker", "system", "prune", "--all", "--force"}, false},
      {{"/usr/bin/go", "clean", "-cache", "-modcache"}, false},
      {{"/usr/bin/pip"}, false},
  };
  const CatalogSet& set = kLinuxCatalogSet;
  for (const auto& c : cases) {
    EXPECT_EQ(ownedCommand(set.commands, set.programs, sys, home, c.argv), c.want) << c.argv[0];
  }
  // With no home, the per-user place "go/bin" must not turn into "/go/bin" at the root.
  EXPECT_FALSE(ownedCommand(set.commands, set.programs, sys, "", {"/go/bin/go", "clean", "-cache"}));
}

// Runs the whole Linux catalogue on the fixture home. A test plants folders first, then scans and
// looks its rows up by label; the id in a row leads to the candidate kept in rec.
class LinuxHome : public HuntFixture {
 protected:
  // rec and prog last for the whole test, so a second scan adds to them: new ids continue the
  // count and older ids stay valid.
  CatalogFindings Scan(const ProjectPins& pins = {}) {
    return runCatalogOf(kLinuxCatalogSet, home(), rec.reg(), prog, pins);
  }
  // Uses a throwaway Progress and no Register, so resolving a place leaves the counters and
  // candidates of the test untouched. System places come out under the fixture's "root" folder.
  std::string place(const std::string& rel) {
    Progress p;
    Hunt h(home(), nullptr, p);
    return h.abs(rel);
  }
  // Covers the grouped rows only, not the loose caches. If two rows share a label the later one
  // replaces the earlier, so labels must be unique.
  static std::map<std::string, Item> byLabel(const CatalogFindings& f,
                                             std::map<std::string, std::string>* group = nullptr) {
    std::map<std::string, Item> out;
    for (const Group& g : f.groups) {
      for (const Item& it : g.Items) {
        out[it.Label] = it;
        if (group) (*group)[it.Label] = g.Key;
      }
    }
    return out;
  }
  // A program that exits 0 at an owning tool's place.
  std::string Owner(const std::string& dir, const std::string& name) {
    return testing::WriteProgram(dir, name, "exit 0\n");
  }
};

TEST_F(LinuxHome, EveryPlantedRowIsFoundWithItsRiskGuardAndCommand) {
  for (const CatalogRow& r : kLinuxCatalogSet.rows) {
    // The conditional applies to the whole "or". Review rows have the higher floor, and so do
    // toolOnly rows: the pnpm store is marked safe, but without pnpm it becomes a review row and
    // would be missed at 20 MiB.
    const int64_t floor = std::string_view(r.risk) == kRiskReview || r.toolOnly ? kFloor200MiB : kFloor20MiB;
    std::vector<std::string> own = splitBar(r.rel);
    // The first place alone reaches the floor. The others get one block each, just enough to exist
    // and appear in Paths.
    FolderOf(place(planted(own[0])), floor);
    for (size_t i = 1; i < own.size(); ++i) FolderOf(place(planted(own[i])), 4096);
  }
  const std::string pip = Owner(bin("usr/bin"), "pip");
  const std::string go = Owner(bin("usr/bin"), "go");
  const std::string uv = Owner(home(".local/bin"), "uv");
  Owner(home("dev/bin"), "npm");  // not an accepted place
  // Answers "no match" for every guard. Without this fake, a missing pgrep would count as running
  // and the guarded rows would be busy.
  Tool("pgrep", "exit 1\n");

  std::map<std::string, std::string> group;
  auto rows = byLabel(Scan(), &group);

  for (const CatalogRow& r : kLinuxCatalogSet.rows) {
    auto it = rows.find(r.label);
    ASSERT_NE(it, rows.end()) << r.label;
    const Item& item = it->second;
    EXPECT_EQ(group[r.label], r.group) << r.label;
    EXPECT_EQ(item.Guard, r.guard) << r.label;
    EXPECT_FALSE(item.Busy) << r.label;
    const Candidate c = rec.byID(item.ID);
    EXPECT_EQ(c.guard, r.guard) << r.label;
    if (std::string_view(item.Risk) == kRiskReview) {
      EXPECT_EQ(c.kind, CandidateKind::kReview) << r.label;
      EXPECT_EQ(item.Action, kActionReview) << r.label;
      EXPECT_TRUE(c.tool.empty()) << r.label;
    }
    // Rows with an owning command are left to the table below, as their risk and shown command
    // depend on whether the program was found.
    if (!*r.tool) {
      EXPECT_EQ(item.Risk, r.risk) << r.label;
      EXPECT_EQ(item.Tool, r.shown) << r.label;
    }
    // A row of several places lists exactly the folders that exist.
    if (splitBar(r.rel).size() > 1 || std::string_view(r.rel).find('*') != std::string_view::npos) {
      EXPECT_EQ(item.Paths.size(), splitBar(r.rel).size()) << r.label;
    }
  }

  // Owning tools: at a system folder, at the tool's own per-user folder, or missing.
  const struct {
    const char* label;
    std::vector<std::string> argv;  // empty: removed as files
    const char* risk;
    const char* shown;
  } tools[] = {
      {"pip cache", {pip, "cache", "purge"}, kRiskSafe, "pip cache purge"},
      {"uv cache", {uv, "cache", "clean"}, kRiskSafe, "uv cache clean"},
      {"Go build cache", {go, "clean", "-cache"}, kRiskSafe, "go clean -cache"},
      {"Go module cache", {go, "clean", "-modcache"}, kRiskSafe, "go clean -modcache"},
      {"npm cache", {}, kRiskSafe, ""},
      {"ccache", {}, kRiskSafe, ""},
      {"pnpm store", {}, kRiskReview, "pnpm store prune"},  // only pnpm may prune it
  };
  for (const auto& t : tools) {
    const Item& item = rows[t.label];
    const Candidate c = rec.byID(item.ID);
    EXPECT_EQ(item.Risk, t.risk) << t.label;
    EXPECT_EQ(item.Tool, t.shown) << t.label;
    EXPECT_EQ(c.tool, t.argv) << t.label;
    if (!t.argv.empty()) {
      EXPECT_EQ(item.Action, kActionTool) << t.label;
      EXPECT_EQ(c.kind, CandidateKind::kTool) << t.label;
    } else if (std::string_view(t.risk) != kRiskReview) {
      EXPECT_EQ(item.Action, "") << t.label;
      EXPECT_EQ(c.kind, CandidateKind::kCatalog) << t.label;
    }
  }

  const Item& chrome = rows["Chrome cache"];
  // Path is a single folder for the row, here the part of its first place before the star, though
  // two of the three folders lie under the config base.
  EXPECT_EQ(chrome.Path, place("$C/google-chrome"));
  EXPECT_THAT(chrome.Paths,
              ElementsAre(place("$C/google-chrome/Default/Cache"), place("$G/google-chrome/Default/Code Cache"),
                          place("$G/google-chrome/Default/GPUCache")));
  EXPECT_EQ(rows["VS Code — caches and logs"].Path, place("$G/Code"));
  EXPECT_EQ(rows["APT package downloads"].Path, bin("root/var/cache/apt/archives"));
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
  EXPECT_TRUE(Scan().caches.empty());  // every planted folder belongs to a row
}

TEST_F(LinuxHome, XdgFoldersMoveTheRows) {
  testing::TempDir cache;
  // Must be set before the scan, which takes the base folders from the environment.
  testing::ScopedEnv env("XDG_CACHE_HOME", cache.path());
  FolderOf(cache / "pip", kFloor20MiB);
  FolderOf(home(".cache/uv"), kFloor20MiB);  // the default, no longer in use
  auto rows = byLabel(Scan());
  ASSERT_EQ(rows.count("pip cache"), 1u);
  EXPECT_EQ(rows["pip cache"].Path, cache / "pip");
  EXPECT_EQ(rows.count("uv cache"), 0u);
}

TEST_F(LinuxHome, LooseCachesLeaveTheNeverTouchListAndOtherFoldersAlone) {
  // Every name but the last is on the never-touch list. JetBrains is held back by the claimed
  // extras instead.
  for (const char* name : {"doc", "evolution", "mesa_shader_cache_db", "qtshadercache-x86_64", "kwin", "plasmashell",
                           "ibus", "fontconfig", "nuvra", "JetBrains"}) {
    FolderOf(home(std::string(".cache/") + name), 60 * kMiB);
  }
  FolderOf(home(".cache/someapp"), 60 * kMiB);
  FolderOf(home(".cache/tagged"), 60 * kMiB);
  // Both reported folders have the same size; the tag file changes only the note.
  WriteFile(home(".cache/tagged/CACHEDIR.TAG"), "Signature: 8a477f597d28d172789f06886806bc55\n# made by a tool\n");
  FolderOf(home(".local/share/keyrings"), 60 * kMiB);
  FolderOf(home(".config/bigapp"), 60 * kMiB);

  CatalogFindings f = Scan();

  // The 60 MiB that suffice for someapp rule out size as the reason the other folders are missing.
  ASSERT_EQ(f.caches.size(), 2u);
  std::map<std::string, Item> loose;
  for (const Item& it : f.caches) loose[it.Label] = it;
  EXPECT_EQ(loose["someapp"].Note, "App cache — rebuilt automatically");
  EXPECT_EQ(loose["tagged"].Note, kTaggedCacheNote);
  EXPECT_EQ(rec.byID(loose["tagged"].ID).kind, CandidateKind::kCaches);
}

TEST_F(LinuxHome, LockFilesAndGuardProcessesMakeRowsBusy) {
  FolderOf(home(".cache/mozilla/firefox/abcd.default/cache2"), kFloor20MiB);
  FolderOf(home(".cache/google-chrome/Default/Cache"), kFloor20MiB);
  FolderOf(home(".config/Code/Cache"), kFloor20MiB);
  // With no process ever matching, a busy row further down can only come from its lock file.
  Tool("pgrep", "exit 1\n");
  auto rows = byLabel(Scan());
  EXPECT_FALSE(rows["Firefox cache"].Busy);
  EXPECT_FALSE(rows["Chrome cache"].Busy);

  // Both browsers leave a link as their lock; a dangling one counts.
  MakeDirs(home(".mozilla/firefox/abcd.default"));
  ASSERT_EQ(symlink("127.0.1.1:+4242", home(".mozilla/firefox/abcd.default/lock").c_str()), 0);
  MakeDirs(home(".config/google-chrome"));
  ASSERT_EQ(symlink("host-4242", home(".config/google-chrome/SingletonLock").c_str()), 0);
  rows = byLabel(Scan());
  EXPECT_TRUE(rows["Firefox cache"].Busy);
  EXPECT_TRUE(rows["Chrome cache"].Busy);
  EXPECT_FALSE(rows["VS Code — caches and logs"].Busy);
}

TEST_F(LinuxHome, ARunningFirefoxMakesItsRowsBusy) {
  if (access("/usr/bin/pgrep", X_OK) != 0) GTEST_SKIP() << "no pgrep";
  // The fixture's pgrep is a fake that was never written, which would make every guard look
  // running. The real one is needed to tell firefox from code.
  SetTools([](ToolPaths& p) { p.pgrep = "/usr/bin/pgrep"; });
  FolderOf(home(".cache/mozilla/firefox/abcd.default/cache2"), kFloor20MiB);
  FolderOf(home(".config/Code/Cache"), kFloor20MiB);

  // A process whose executable is named firefox: a copy of sleep.
  const std::string exe = bin("fake/firefox");
  testing::MakeDirs(bin("fake"));
  // A copy is needed because the process name comes from the executable's file name, not from the
  // first argument.
  ASSERT_EQ(system(("cp /bin/sleep '" + exe + "'").c_str()), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(exe.c_str(), "firefox", "60", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child without running the exit handlers and
    // buffer flushes inherited from the test process.
    _exit(127);
  }
  // Wait (bounded) until the process table shows it.
  bool seen = testing::WaitUntil([] { return ProcessRunning("firefox"); });
  auto rows = byLabel(Scan());
  // The process is killed and reaped before the checks, because a failing ASSERT returns at once
  // and would leave it behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  ASSERT_TRUE(seen);
  EXPECT_EQ(rows["Firefox cache"].Guard, "firefox");
  EXPECT_TRUE(rows["Firefox cache"].Busy);
  EXPECT_FALSE(rows["VS Code — caches and logs"].Busy);
}

}  // namespace
}  // namespace nuvra
