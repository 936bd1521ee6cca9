/*
 * Works out where a tool may live and which command lines count as its own. ownerPlaces builds the
 * candidate paths, findOwner takes the first usable one, and commandArgv turns it into an argument
 * vector. ownedCommand rebuilds both to check a finished vector, so the two sides cannot drift
 * apart.
 */
#include "discover/owning_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/path.h"

namespace nuvra {
namespace {

// Drops empty pieces: "a::b" gives a and b, and an empty s gives nothing.
std::vector<std::string> splitOn(std::string_view s, char sep) {
  std::vector<std::string> out;
  while (!s.empty()) {
    size_t at = s.find(sep);
    if (at != 0) out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

const OwningCommand* findCommand(std::span<const OwningCommand> commands, std::string_view key) {
  for (const OwningCommand& c : commands) {
    if (key == c.key) return &c;
  }
  return nullptr;
}

std::vector<std::string> ownerPlaces(std::span<const OwningProgram> programs,
                                     const std::vector<std::string>& systemBins, const std::string& home,
                                     std::string_view program) {
  std::vector<std::string> out;
  for (const std::string& dir : systemBins) {
    // A relative folder would depend on the current directory, so it is skipped.
    if (!dir.empty() && dir.front() == '/') out.push_back(JoinPath(dir, program));
  }
  if (home.empty() || home.front() != '/') return out;
  for (const OwningProgram& p : programs) {
    if (program != p.program) continue;
    for (const std::string& rel : splitOn(p.userDirs, ':')) out.push_back(JoinPath(JoinPath(home, rel), program));
  }
  return out;
}

std::string findOwner(std::span<const OwningProgram> programs, const std::vector<std::string>& systemBins,
                      const std::string& home, std::string_view program) {
  for (const std::string& place : ownerPlaces(programs, systemBins, home, program)) {
    struct stat st;
    // stat follows links, so a link to a program passes; S_ISREG is needed because folders can
    // pass X_OK too.
    if (stat(place.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(place.c_str(), X_OK) == 0) return place;
  }
  return "";
}

std::vector<std::string> commandArgv(const std::string& program, const OwningCommand& cmd) {
  std::vector<std::string> argv{program};
  for (std::string& a : splitOn(cmd.args, ' ')) argv.push_back(std::move(a));
  return argv;
}

std::string shownCommand(const OwningCommand& cmd) { return std::string(cmd.program) + " " + cmd.args; }

bool ownedCommand(std::span<const OwningCommand> commands, std::span<const OwningProgram> programs,
                  const std::vector<std::string>& systemBins, const std::string& home,
                  const std::vector<std::string>& argv) {
  if (argv.size() < 2) return false;
  for (const OwningCommand& c : commands) {
    // argv[0] is put in on both sides, so this compares only the arguments; the loop below checks
    // the program's path.
    if (commandArgv(argv[0], c) != argv) continue;
    for (const std::string& place : ownerPlaces(programs, systemBins, home, c.program)) {
      if (place == argv[0]) return true;
    }
  }
  return false;
}

}  // namespace nuvra
