// Shared test fixtures: temporary folders, files, fake programs and environment overrides.
//
// Every fixture cleans up after itself. Tests never touch the real home folder: use a
// TempHome (or ScopedEnv("HOME", ...) naming a folder inside a TempDir).
#ifndef NUVRA_TESTS_TESTING_FIXTURES_H_
#define NUVRA_TESTS_TESTING_FIXTURES_H_

#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>

namespace nuvra::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything below it on destruction
// (permissions are repaired first, links are never followed).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with rel.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// A mount table that lists no volume: what code that looks for the user's trash folders is
// given in tests, so that a test never counts, fills or empties the trash folders of this
// machine's volumes.
inline constexpr char kNoMounts[] = "/dev/null";

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh home folder (a TempDir) that HOME names for the life of the object. The XDG base
// folder variables (config, state, data, cache, runtime) are unset meanwhile, so what the
// program keeps goes to their defaults inside this home and never to the runner's own
// folders; a test that wants one elsewhere sets it with a ScopedEnv after this object.
// Everything is restored, and the folder removed, on destruction.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  // path() joined with rel.
  std::string operator/(const std::string& rel) const { return dir_ / rel; }

 private:
  TempDir dir_;
  ScopedEnv home_;
  std::list<ScopedEnv> xdg_;
};

// Creates every missing folder of path (mode 0755). Aborts the test binary on failure.
void MakeDirs(const std::string& path);
// Writes content to path, creating parent folders. Returns path.
std::string WriteFile(const std::string& path, const std::string& content = "");
// Writes an executable shell script `name` into dir: "#!/bin/sh\n" + body. Returns its path.
std::string WriteProgram(const std::string& dir, const std::string& name, const std::string& body);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Asks done every 10 ms until it answers true or limit has passed; returns its last answer.
// The one way tests wait for something to happen elsewhere (no fixed sleeps).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Waits up to ten seconds for path to have content (what a program started in the
// background records) and returns it; empty when none came.
std::string WaitForFile(const std::string& path);
// Whether anything (also a dangling link) is at path.
bool Exists(const std::string& path);

}  // namespace nuvra::testing

#endif  // NUVRA_TESTS_TESTING_FIXTURES_H_
