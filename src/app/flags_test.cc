/*
 * Runs tables of inputs against the flag parser and checks the usage text. Table goes through
 * ParseFlags, so number errors appear there as messages, while IntegerForms calls ParseIntBase0
 * directly for prefixes, underscores and the limits of int64_t. Rows are independent, since each
 * parse starts from fresh results.
 */
#include "app/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra {
namespace {

// The default port is 1313 in each row, so a kRun row that expects another number proves -port was
// applied. Where -port is repeated, 0x10 first stores 16, then octal 017 replaces it with 15 (1 x
// 8 + 7).
TEST(Flags, Table) {
  struct Case {
    std::vector<std::string> args;
    FlagParse::Outcome outcome;
    int64_t port;
    bool noOpen, devServer;
    // Compared for every outcome, so it must stay empty for kRun and kHelp.
    std::string error;
  } cases[] = {
      {{}, FlagParse::kRun, 1313, false, false, ""},
      {{"-dev-server"}, FlagParse::kRun, 1313, false, true, ""},
      {{"--dev-server", "-no-open"}, FlagParse::kRun, 1313, true, true, ""},
      {{"-port", "5000"}, FlagParse::kRun, 5000, false, false, ""},
      {{"--port=5000"}, FlagParse::kRun, 5000, false, false, ""},
      {{"-port=0x10", "-port", "017"}, FlagParse::kRun, 15, false, false, ""},  // the last one wins
      {{"-port=-1"}, FlagParse::kRun, -1, false, false, ""},
      {{"-port=1_000"}, FlagParse::kRun, 1000, false, false, ""},
      {{"-no-open=false", "-dev-server=T"}, FlagParse::kRun, 1313, false, true, ""},
      {{"-no-open=1"}, FlagParse::kRun, 1313, true, false, ""},
      // Parsing stops at the first non-flag argument, at "-" and after "--".
      {{"-no-open", "false", "-dev-server"}, FlagParse::kRun, 1313, true, false, ""},
      {{"serve", "-dev-server"}, FlagParse::kRun, 1313, false, false, ""},
      {{"-", "-dev-server"}, FlagParse::kRun, 1313, false, false, ""},
      {{"--", "-dev-server"}, FlagParse::kRun, 1313, false, false, ""},
      {{"-h"}, FlagParse::kHelp, 1313, false, false, ""},
      {{"-dev-server", "--help"}, FlagParse::kHelp, 1313, false, true, ""},
      {{"-x"}, FlagParse::kError, 1313, false, false, "flag provided but not defined: -x"},
      {{"--nope=1"}, FlagParse::kError, 1313, false, false, "flag provided but not defined: -nope"},
      {{"-port"}, FlagParse::kError, 1313, false, false, "flag needs an argument: -port"},
      {{"-port", "abc"}, FlagParse::kError, 1313, false, false, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port=5000.5"}, FlagParse::kError, 1313, false, false, "invalid value \"5000.5\" for flag -port: parse error"},
      {{"-port=99999999999999999999"},
       FlagParse::kError,
       1313,
       false,
       false,
       "invalid value \"99999999999999999999\" for flag -port: value out of range"},
      {{"-port="}, FlagParse::kError, 1313, false, false, "invalid value \"\" for flag -port: parse error"},
      {{"-no-open=yes"},
       FlagParse::kError,
       1313,
       false,
       false,
       "invalid boolean value \"yes\" for -no-open: parse error"},
      {{"---port=1"}, FlagParse::kError, 1313, false, false, "bad flag syntax: ---port=1"},
      {{"-=1"}, FlagParse::kError, 1313, false, false, "bad flag syntax: -=1"},
  };
  for (const auto& c : cases) {
    std::string name;
    // Brackets show where each argument ends in a failure message: [-port][5000] is not the same
    // input as [-port=5000].
    for (const auto& a : c.args) name += "[" + a + "]";
    FlagParse p = ParseFlags(c.args, 1313);
    EXPECT_EQ(p.outcome, c.outcome) << name;
    EXPECT_EQ(p.error, c.error) << name;
    // After help or an error the flags hold whatever was parsed before the stop, so those rows'
    // port and boolean columns are not compared.
    if (c.outcome == FlagParse::kRun) {
      EXPECT_EQ(p.flags.port, c.port) << name;
      EXPECT_EQ(p.flags.noOpen, c.noOpen) << name;
      EXPECT_EQ(p.flags.devServer, c.devServer) << name;
    }
  }
}

TEST(Flags, UsageListsTheThreeFlagsWithHelpAndDefault) {
  std::string u = Usage("nuvra", 1400);
  // Searching backwards from 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(u.rfind("Usage of nuvra:\n", 0), 0u);
  // The last string runs from the help text into the default, so it also checks that both share a
  // line.
  for (const char* want : {"-dev-server", "development mode: serve the UI over http://localhost to a web browser",
                           "-no-open", "don't open the browser on start (dev server)", "-port int",
                           "port to listen on (localhost only; dev server) (default 1400)"}) {
    EXPECT_NE(u.find(want), std::string::npos) << want;
  }
}

TEST(Flags, IntegerForms) {
  struct Case {
    const char* in;
    bool ok;
    // Read only when ok is true; the 0 in failing rows is a filler.
    int64_t want;
  } cases[] = {
      {"0", true, 0},
      {"+7", true, 7},
      {"0b101", true, 5},
      {"0o17", true, 15},
      {"0X1f", true, 31},
      {"-0x8000000000000000", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"08", false, 0},
      {"0x", false, 0},
      {"1__0", false, 0},
      {"_1", false, 0},
      {"1_", false, 0},
      {"0x_1", true, 1},
      {" 1", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    // The parser writes through this pointer on each call, so it must be valid. The value is not
    // compared: 9223372036854775808 (out of range) and 08 (bad octal digit) both just count as
    // failures here.
    bool range = false;
    EXPECT_EQ(ParseIntBase0(c.in, &v, &range), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.in;
    }
  }
}

}  // namespace
}  // namespace nuvra
