// discovery_bench: the time of one catalogue run (every place, every hunt, the loose-cache
// sweep) over a generated fixture home in which every hunt finds something to do.
//
// BM_Discovery runs the macOS catalogue over a macOS home. BM_LinuxDiscovery runs the
// whole discovery (developer-root search included) over a Linux home with every row of
// the Linux catalogue planted, and BM_LinuxWalk walks that same home, for the ratio.
//
// Outside programs are small fake scripts at injected places, so the figure is the cost of
// the frame, the measuring and the program starts, not of the real tools. Folder trees are
// made of many small files so that measuring has real work; a few large allocated files
// make rows pass their size floors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "discover/catalog.h"
#include "discover/cleanup_driver.h"
#include "platform/tool_paths.h"
#include "platform/trash_dirs.h"
#include "scan/progress.h"
#include "scan/walker.h"

namespace {

namespace fs = std::filesystem;

// Writes a small text file, making its parent folders first. The temporary stream closes at the
// end of its statement, so the text is on disk before chmod sets the exact mode. The fake programs
// need that step for 0755, since a stream cannot create a file as executable.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
  chmod(path.c_str(), mode);
}

// Gives the file real blocks without writing data, so measuring by allocated size sees the full
// figure. posix_fallocate returns its error instead of setting errno. A failed allocation is
// reported and the run goes on; a failed open just returns.
void allocate(const std::string& path, off_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (posix_fallocate(fd, 0, bytes) != 0) std::fprintf(stderr, "discovery_bench: cannot allocate %s\n", path.c_str());
  close(fd);
}

// A small tree: folders x files of 4 KiB.
void tree(const std::string& dir, int folders, int files) {
  // No folder is made here directly, as allocate creates the parents. A call with 4 and 25 gives
  // 100 files of 4096 bytes, 400 KiB in all.
  for (int d = 0; d < folders; ++d) {
    for (int f = 0; f < files; ++f) allocate(dir + "/d" + std::to_string(d) + "/f" + std::to_string(f), 4096);
  }
}

// Builds the fixture home and the fake programs once per process.
struct Fixture {
  // Holds everything the fixture makes; home and bin lie below it, so the destructor has one tree
  // to remove.
  std::string root;
  std::string home;
  std::string bin;

  Fixture() {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/nuvra-discovery-bench-XXXXXX";
    root = mkdtemp(templ);
    home = root + "/home";
    bin = root + "/bin";
    // Rows with an absolute place are left out; the others are planted below the fixture home.
    for (const nuvra::CatalogRow& r : nuvra::kCatalog) {
      if (r.rel[0] != '/') tree(home + "/" + r.rel, 4, 25);
    }
    allocate(home + "/.npm/_cacache/big", 40 << 20);
    for (int i = 0; i < 40; ++i) tree(home + "/Library/Caches/app" + std::to_string(i), 2, 20);
    // app0 alone gets 60 MiB on top of its small files; the other 39 folders stay at 40 files, or
    // 160 KiB each.
    allocate(home + "/Library/Caches/app0/big", 60 << 20);
    for (const char* v : {"16.0", "17.0", "17.2"}) {
      tree(home + "/Library/Developer/Xcode/iOS DeviceSupport/" + v, 4, 25);
    }
    for (const char* v : {"1.0.0", "1.0.1", "1.0.2"}) tree(home + "/.local/share/claude/versions/" + v, 2, 25);
    tree(home + "/Library/Containers/com.docker.docker", 4, 25);
    tree(home + "/Library/Application Support/Google/Chrome/Default/Code Cache", 2, 25);
    for (int i = 0; i < 10; ++i) {
      std::string app = home + "/Library/Application Support/App" + std::to_string(i);
      tree(app + "/Code Cache", 2, 20);
      tree(app + "/Cache", 2, 20);
      // The bundle identifier ties an app's pieces together: for i = 3 the container, the cache
      // folder and the app's info.txt all say com.example.app3.
      tree(home + "/Library/Containers/com.example.app" + std::to_string(i) + "/Data/Library/Caches", 2, 20);
      tree(home + "/Library/Logs/App" + std::to_string(i), 1, 20);
      tree(home + "/Applications/App" + std::to_string(i) + ".app/Contents", 2, 20);
      writeFile(home + "/Applications/App" + std::to_string(i) + ".app/Contents/info.txt",
                "CFBundleIdentifier = com.example.app" + std::to_string(i) + ";\nCFBundleExecutable = App;\n");
      tree(home + "/Library/Caches/com.example.app" + std::to_string(i), 1, 10);
    }
    allocate(home + "/Downloads/setup.dmg", 12 << 20);

    // Answers by its first argument: "runtime" gives one deletable runtime of 7,000,000,000 bytes,
    // anything else a device list with one unavailable device.
    writeFile(bin + "/simctl",
              "#!/bin/sh\ncase \"$1\" in\n"
              "runtime) echo '{\"a\":{\"identifier\":\"11111111-2222-3333-4444-555555555555\",\"version\":\"17.2\","
              "\"sizeBytes\":7000000000,\"deletable\":true}}';;\n"
              "*) echo '{\"devices\":{\"r.iOS-17-2\":[{\"udid\":\"11111111-2222-3333-4444-555555555556\","
              "\"isAvailable\":false,\"dataPathSize\":1}]}}';;\nesac\n",
              0755);
    writeFile(bin + "/docker", "#!/bin/sh\necho '{\"Type\":\"Images\",\"Reclaimable\":\"1.2GB (50%)\"}'\n", 0755);
    writeFile(bin + "/brew/bin/brew", "#!/bin/sh\necho 'would free approximately 1.5 GB'\n", 0755);
    // Prints the info.txt that lies beside the file named by the second argument, so a query for a
    // path directly in an app's Contents folder returns that app's own identifier.
    writeFile(bin + "/defaults", "#!/bin/sh\ncat \"$(dirname \"$2\")/info.txt\"\n", 0755);
    writeFile(bin + "/mdls", "#!/bin/sh\necho '2024-05-01 10:20:30 +0000'\n", 0755);
    writeFile(bin + "/tmutil", "#!/bin/sh\necho com.apple.TimeMachine.1\n", 0755);
    // Exit status 1 is pgrep's answer for "no process matched", so no app looks as if it were
    // running.
    writeFile(bin + "/pgrep", "#!/bin/sh\nexit 1\n", 0755);
  }

  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Discovery(benchmark::State& state) {
  // Built on the first call and kept until the process exits, so repeated calls share one home and
  // its creation stays outside the timed loop.
  static Fixture fx;
  nuvra::ScopedToolPaths tools(nuvra::ToolPaths{
      .xcodeSelect = fx.bin + "/xcode-select",
      .docker = {fx.bin + "/docker"},
      .brew = {fx.bin + "/brew/bin/brew"},
      .defaults = fx.bin + "/defaults",
      .mdls = fx.bin + "/mdls",
      .tmutil = fx.bin + "/tmutil",
      .pgrep = fx.bin + "/pgrep",
      .xcodeApps = fx.bin + "/Applications",
      .simctl = fx.bin + "/simctl",
  });
  int64_t rows = 0, jobs = 0;
  for (auto _ : state) {
    nuvra::Progress prog;
    // Starts again at 0 in each iteration, so the rows counter reports the registrations of the
    // last run and not a sum over all of them.
    int n = 0;
    auto found = nuvra::runCatalogOf(
        nuvra::kMacCatalogSet, fx.home, [&n](const nuvra::Candidate&) { return "c" + std::to_string(++n); }, prog);
    rows = n;
    jobs = prog.CleanTotal.load();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["jobs"] = static_cast<double>(jobs);
}
// Real time is used because CPU time of the main thread would miss the waiting for child programs.
BENCHMARK(BM_Discovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A Linux developer's home: every catalogue row planted, loose caches, the hunts' places,
// three projects under ~/dev, and a system tree for the system places.
struct LinuxFixture {
  std::string root, home, bin, sys;

  LinuxFixture() {
    char templ[] = "/tmp/nuvra-linux-bench-XXXXXX";
    root = mkdtemp(templ);
    home = root + "/home";
    bin = root + "/bin";
    sys = root + "/sys";
    nuvra::Progress prog;
    // Needed only for abs, which turns a row's place into a path; nothing is registered, hence the
    // null callback.
    nuvra::Hunt h(home, nullptr, prog);
    for (const nuvra::CatalogRow& r : nuvra::kLinuxCatalogSet.rows) {
      std::string rel = r.rel;
      for (size_t at; (at = rel.find('*')) != std::string::npos;) rel.replace(at, 1, "Default");
      // A row may name several places separated by bars, and every one is planted: "a|b" gives "a"
      // with start 0, then "b" with start 2, where no further bar ends the loop.
      for (size_t start = 0;;) {
        size_t bar = rel.find('|', start);
        std::string place = h.abs(rel.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        // An absolute place outside the home moves below sys, so "/var/x" becomes sys + "/var/x".
        // Without this the fixture would write into the machine's real system folders.
        if (place.front() == '/' && place.rfind(home, 0) != 0) place = sys + place;
        tree(place, 4, 25);
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    }
    allocate(home + "/.cache/pip/big", 40 << 20);
    for (int i = 0; i < 40; ++i) tree(home + "/.cache/app" + std::to_string(i), 2, 20);
    allocate(home + "/.cache/app0/big", 60 << 20);
    for (const char* n : {"mesa_shader_cache", "fontconfig", "doc"}) tree(home + "/.cache/" + n, 2, 20);
    for (const char* v : {"PyCharm2023.2", "PyCharm2024.1"}) tree(home + "/.cache/JetBrains/" + v, 4, 25);
    for (const char* t : {"stable-x86_64-unknown-linux-gnu", "1.70.0-x86_64-unknown-linux-gnu"})
      tree(home + "/.rustup/toolchains/" + t, 4, 25);
    // Names one of the two planted toolchains as the default, which leaves 1.70.0 as the one
    // neither this file nor a project's rust-toolchain.toml mentions.
    writeFile(home + "/.rustup/settings.toml", "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
    for (const char* v : {"3.11.4", "3.12.0"}) tree(home + "/.pyenv/versions/" + v, 4, 25);
    // The fake flatpak below lists only org.kept.App, so org.gone.App is data whose app is not
    // installed.
    for (const char* a : {"org.gone.App", "org.kept.App"}) tree(home + "/.var/app/" + a, 4, 25);
    allocate(home + "/Downloads/tool.deb", 12 << 20);
    tree(sys + "/var/log/journal/m", 1, 20);
    for (int p = 0; p < 3; ++p) {
      std::string proj = home + "/dev/p" + std::to_string(p);
      tree(proj + "/src", 10, 30);
      tree(proj + "/node_modules/dep", 10, 30);
      tree(proj + "/target", 4, 25);
      tree(proj + "/.tool-cache", 2, 25);
      // The signature line is what makes this a valid tag under the Cache Directory Tagging
      // convention; the folder's own name is not a known one.
      writeFile(proj + "/.tool-cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
      writeFile(proj + "/rust-toolchain.toml", "[toolchain]\nchannel = \"1.75.0\"\n");
    }

    writeFile(bin + "/usr/bin/pip", "#!/bin/sh\nexit 0\n", 0755);
    writeFile(bin + "/usr/bin/go", "#!/bin/sh\nexit 0\n", 0755);
    writeFile(bin + "/usr/bin/docker", "#!/bin/sh\necho '{\"Type\":\"Build Cache\",\"Reclaimable\":\"1.2GB\"}'\n",
              0755);
    writeFile(bin + "/usr/bin/flatpak", "#!/bin/sh\necho org.kept.App\n", 0755);
    // Sits directly in bin and not in usr/bin, because its path is injected by itself while the
    // owner programs are found through a folder.
    writeFile(bin + "/pgrep", "#!/bin/sh\nexit 1\n", 0755);
  }

  ~LinuxFixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Shared by both Linux benchmarks, so their times refer to the same files and can be compared.
// Whichever runs first builds it, before its timed loop.
LinuxFixture& linuxFixture() {
  static LinuxFixture fx;
  return fx;
}

void BM_LinuxDiscovery(benchmark::State& state) {
  LinuxFixture& fx = linuxFixture();
  // ScanCleanup is passed no home, so the environment must name the fixture's. The XDG variables
  // would override the defaults below HOME and could lead to the user's real folders, so they are
  // cleared. Neither change is undone afterwards.
  setenv("HOME", fx.home.c_str(), 1);
  for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(v);
  // Starts from the product's paths and replaces three: the process check, the folder of owner
  // programs and the root for system places, which matches the sys prefix used when planting.
  nuvra::ToolPaths paths = nuvra::ProductToolPaths();
  paths.pgrep = fx.bin + "/pgrep";
  paths.ownerBins = {fx.bin + "/usr/bin"};
  paths.systemRoot = fx.sys;
  nuvra::ScopedToolPaths tools(paths);
  int64_t rows = 0, jobs = 0;
  for (auto _ : state) {
    nuvra::Progress prog;
    int n = 0;
    auto found = nuvra::ScanCleanup(
        {fx.home + "/dev"}, [&n](const nuvra::Candidate&) { return "c" + std::to_string(++n); }, prog,
        nuvra::DefaultMountTable());
    rows = n;
    jobs = prog.CleanTotal.load();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_LinuxDiscovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

void BM_LinuxWalk(benchmark::State& state) {
  LinuxFixture& fx = linuxFixture();
  for (auto _ : state) {
    nuvra::Progress prog;
    // Covers the home only; the planted system tree lies beside it and is not part of this time.
    auto scan = nuvra::ScanTree(fx.home, prog);
    benchmark::DoNotOptimize(scan);
  }
}
BENCHMARK(BM_LinuxWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
