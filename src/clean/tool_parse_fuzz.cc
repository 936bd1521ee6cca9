// Feeds arbitrary bytes to every reader of outside programs' output and to the tool
// allow-list. None may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clean/valid_tool.h"
#include "discover/simctl_parse.h"
#include "discover/tool_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvra;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // Unsigned, so that adding up extreme results wraps instead of overflowing.
  volatile uint64_t sink = 0;
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  sink = sink + u(humanBytes(text, 1000)) + u(humanBytes(text, 1024));
  sink = sink + u(parseTime(text)) + u(parseMdlsDate(text)) + u(brewEstimate(text)) + u(countSnapshots(text));
  sink = sink + static_cast<uint64_t>(parseDockerUsage(text).size());
  BundleInfo info = parseBundleInfo(text);
  sink = sink + static_cast<uint64_t>(info.identifier.size() + info.executable.size());
  if (auto r = parseRuntimes(text)) sink = sink + static_cast<uint64_t>(r->size());
  if (auto d = parseDevices(text)) {
    for (const auto& rt : *d) sink = sink + static_cast<uint64_t>(runtimeDisplayName(rt.runtime).size());
  }
  sink = sink + static_cast<uint64_t>(runtimeDisplayName(text).size() + runtimePlatform(text).size());

  // The allow-list: lines of the input as an argument vector.
  std::vector<std::string> argv;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\n') {
      argv.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  sink = sink + (ValidTool(argv) ? 1 : 0);
  return 0;
}
