// The command line: three flags, written the way Go programs take them.
//
// A flag is "-name" or "--name"; an integer takes its value from "=value" or the next
// argument ("-port 5000", "--port=5000"; decimal, or with a 0x, 0o, 0b or 0 prefix); a
// boolean is given bare or as "=true"/"=false" (also 1, t, T, TRUE, True and their false
// counterparts). Parsing stops at the first argument that is not a flag, at "-" and after
// "--". A repeated flag keeps its last value.
//
// Thread-safety: pure functions.
#ifndef NUVRA_APP_FLAGS_H_
#define NUVRA_APP_FLAGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nuvra {

struct Flags {
  int64_t port = 0;        // -port: first loopback port tried (dev mode)
  bool noOpen = false;     // -no-open: don't open the browser (dev mode)
  bool devServer = false;  // -dev-server: serve the UI over HTTP instead of a window
};

struct FlagParse {
  enum Outcome { kRun, kHelp, kError };
  Outcome outcome = kRun;
  Flags flags;
  std::string error;  // with kError: one line such as "flag provided but not defined: -x"
};

// Parses the arguments after the program name; -port defaults to defaultPort.
FlagParse ParseFlags(const std::vector<std::string>& args, int64_t defaultPort);

// The usage summary: every flag with its help text and default.
std::string Usage(const std::string& program, int64_t defaultPort);

// Go's strconv.ParseInt(s, 0, 64): false on a syntax error or when out of range (*outOfRange
// then tells which).
bool ParseIntBase0(const std::string& s, int64_t* out, bool* outOfRange);

}  // namespace nuvra

#endif  // NUVRA_APP_FLAGS_H_
