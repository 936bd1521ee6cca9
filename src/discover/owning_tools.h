// Owning tools: package managers and other programs that clean their own caches with a
// command of their own (`pip cache purge`, `go clean -cache`, …). A catalogue row names
// its tool's command; discovery runs nothing, it only puts the command into the row.
//
// A tool is accepted only at fixed places: the system folders of ToolPaths::ownerBins and
// the tool's own standard per-user folders under the home folder. It is never looked up
// in the search path nor anywhere inside a scanned tree, so a planted program of the same
// name is never what runs.
//
// Thread-safety: pure functions over read-only tables, apart from reading file metadata.
#ifndef NUVRA_DISCOVER_OWNING_TOOLS_H_
#define NUVRA_DISCOVER_OWNING_TOOLS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// One command of an owning tool.
struct OwningCommand {
  const char* key;      // how catalogue rows name it
  const char* program;  // the program's file name
  const char* args;     // its exact arguments, separated by single spaces
};

// Where an owning tool is accepted besides the system folders.
struct OwningProgram {
  const char* program;
  const char* userDirs;  // folders relative to the home folder, separated by ":"; may be ""
};

// The command named key, or nullptr.
const OwningCommand* findCommand(std::span<const OwningCommand> commands, std::string_view key);

// The places where program is accepted, in look-up order: each of systemBins joined with
// program, then each of its user folders under home (none without a home folder).
std::vector<std::string> ownerPlaces(std::span<const OwningProgram> programs,
                                     const std::vector<std::string>& systemBins, const std::string& home,
                                     std::string_view program);

// The first of ownerPlaces that is an executable file (a link to one counts); "" when
// none is.
std::string findOwner(std::span<const OwningProgram> programs, const std::vector<std::string>& systemBins,
                      const std::string& home, std::string_view program);

// The argument vector of cmd run from program (argv[0]).
std::vector<std::string> commandArgv(const std::string& program, const OwningCommand& cmd);

// The command as shown to the user: the program's name and its arguments.
std::string shownCommand(const OwningCommand& cmd);

// Whether argv is exactly one of commands, run from one of its program's places.
bool ownedCommand(std::span<const OwningCommand> commands, std::span<const OwningProgram> programs,
                  const std::vector<std::string>& systemBins, const std::string& home,
                  const std::vector<std::string>& argv);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_OWNING_TOOLS_H_
