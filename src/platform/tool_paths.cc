/*
 * Keeps the fixed tool locations and an atomic pointer that can put another set in their place.
 * ActiveToolPaths falls back to the product values while the pointer is null. ScopedToolPaths puts
 * back the pointer it found, so nested scopes must end in reverse order of creation.
 */
#include "platform/tool_paths.h"

#include <atomic>
#include <utility>

namespace nuvra {
namespace {

std::atomic<const ToolPaths*> active{nullptr};

}  // namespace

const ToolPaths& ProductToolPaths() {
  static const ToolPaths paths = {
      .xcodeSelect = "/usr/bin/xcode-select",
      .docker = {"/usr/local/bin/docker", "/opt/homebrew/bin/docker",
                 "/Applications/Docker.app/Contents/Resources/bin/docker"},
      .brew = {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"},
      .defaults = "/usr/bin/defaults",
      .mdls = "/usr/bin/mdls",
      .tmutil = "/usr/bin/tmutil",
      .pgrep = "/usr/bin/pgrep",
      .xcodeApps = "/Applications",
      .simctl = "",
      .ownerBins = {"/usr/bin", "/usr/local/bin", "/bin"},
      .systemRoot = "",
  };
  return paths;
}

const ToolPaths& ActiveToolPaths() {
  const ToolPaths* p = active.load(std::memory_order_acquire);
  return p ? *p : ProductToolPaths();
}

ScopedToolPaths::ScopedToolPaths(ToolPaths paths)
    : paths_(std::move(paths)), previous_(active.load(std::memory_order_acquire)) {
  // The pointer refers to the member, so references handed out by ActiveToolPaths last only as
  // long as this object.
  active.store(&paths_, std::memory_order_release);
}

ScopedToolPaths::~ScopedToolPaths() { active.store(previous_, std::memory_order_release); }

}  // namespace nuvra
