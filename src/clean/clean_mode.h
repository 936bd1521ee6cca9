// How a candidate is taken away. A mode becomes text only where it is written out (the
// clean-result reply, the cleanup log): "trash", "rm" and "tool".
#ifndef NUVRA_CLEAN_CLEAN_MODE_H_
#define NUVRA_CLEAN_CLEAN_MODE_H_

#include <string_view>

namespace nuvra {

enum class CleanMode {
  kTrash,   // moved into the user's Trash
  kDelete,  // deleted for good
  kTool,    // handed to its owning tool's command
};

constexpr std::string_view CleanModeText(CleanMode mode) {
  switch (mode) {
    case CleanMode::kTrash:
      return "trash";
    case CleanMode::kDelete:
      return "rm";
    case CleanMode::kTool:
      return "tool";
  }
  return "";
}

}  // namespace nuvra

#endif  // NUVRA_CLEAN_CLEAN_MODE_H_
