// discovery_bench: the time of one catalogue run (every place, every hunt, the loose-cache
// sweep) over a generated fixture home in which every hunt finds something to do.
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

#include "platform/tool_paths.h"
#include "scan/catalog.h"
#include "scan/progress.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
  chmod(path.c_str(), mode);
}

void allocate(const std::string& path, off_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (posix_fallocate(fd, 0, bytes) != 0) std::fprintf(stderr, "discovery_bench: cannot allocate %s\n", path.c_str());
  close(fd);
}

// A small tree: folders x files of 4 KiB.
void tree(const std::string& dir, int folders, int files) {
  for (int d = 0; d < folders; ++d) {
    for (int f = 0; f < files; ++f) allocate(dir + "/d" + std::to_string(d) + "/f" + std::to_string(f), 4096);
  }
}

// Builds the fixture home and the fake programs once per process.
struct Fixture {
  std::string root;
  std::string home;
  std::string bin;

  Fixture() {
    char templ[] = "/tmp/nuvra-discovery-bench-XXXXXX";
    root = mkdtemp(templ);
    home = root + "/home";
    bin = root + "/bin";
    for (const nuvra::catalogRow& r : nuvra::kCatalog) {
      if (r.rel[0] != '/') tree(home + "/" + r.rel, 4, 25);
    }
    allocate(home + "/.npm/_cacache/big", 40 << 20);
    for (int i = 0; i < 40; ++i) tree(home + "/Library/Caches/app" + std::to_string(i), 2, 20);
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
      tree(home + "/Library/Containers/com.example.app" + std::to_string(i) + "/Data/Library/Caches", 2, 20);
      tree(home + "/Library/Logs/App" + std::to_string(i), 1, 20);
      tree(home + "/Applications/App" + std::to_string(i) + ".app/Contents", 2, 20);
      writeFile(home + "/Applications/App" + std::to_string(i) + ".app/Contents/info.txt",
                "CFBundleIdentifier = com.example.app" + std::to_string(i) + ";\nCFBundleExecutable = App;\n");
      tree(home + "/Library/Caches/com.example.app" + std::to_string(i), 1, 10);
    }
    allocate(home + "/Downloads/setup.dmg", 12 << 20);

    writeFile(bin + "/simctl",
              "#!/bin/sh\ncase \"$1\" in\n"
              "runtime) echo '{\"a\":{\"identifier\":\"11111111-2222-3333-4444-555555555555\",\"version\":\"17.2\","
              "\"sizeBytes\":7000000000,\"deletable\":true}}';;\n"
              "*) echo '{\"devices\":{\"r.iOS-17-2\":[{\"udid\":\"11111111-2222-3333-4444-555555555556\","
              "\"isAvailable\":false,\"dataPathSize\":1}]}}';;\nesac\n",
              0755);
    writeFile(bin + "/docker", "#!/bin/sh\necho '{\"Type\":\"Images\",\"Reclaimable\":\"1.2GB (50%)\"}'\n", 0755);
    writeFile(bin + "/brew/bin/brew", "#!/bin/sh\necho 'would free approximately 1.5 GB'\n", 0755);
    writeFile(bin + "/defaults", "#!/bin/sh\ncat \"$(dirname \"$2\")/info.txt\"\n", 0755);
    writeFile(bin + "/mdls", "#!/bin/sh\necho '2024-05-01 10:20:30 +0000'\n", 0755);
    writeFile(bin + "/tmutil", "#!/bin/sh\necho com.apple.TimeMachine.1\n", 0755);
    writeFile(bin + "/pgrep", "#!/bin/sh\nexit 1\n", 0755);
  }

  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Discovery(benchmark::State& state) {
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
    int n = 0;
    auto found = nuvra::runCatalog(fx.home, [&n](const nuvra::Cand&) { return "c" + std::to_string(++n); }, prog);
    rows = n;
    jobs = prog.CleanTotal.load();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_Discovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
