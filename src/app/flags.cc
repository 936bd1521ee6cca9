/*
 * Turns the argument list into a FlagParse in one pass from left to right, and builds the usage
 * text. ParseFlags strips the dashes, splits off an "=value" and hands the value to parseBool or
 * ParseIntBase0; the first error or help request ends the pass. The helpers keep no state and
 * report failure by returning false, while ParseFlags words the message.
 */
#include "app/flags.h"

#include <cstdio>
#include <limits>

namespace nuvra {

namespace {

constexpr char kPortHelp[] = "port to listen on (localhost only; dev server)";
constexpr char kNoOpenHelp[] = "don't open the browser on start (dev server)";
constexpr char kDevServerHelp[] = "development mode: serve the UI over http://localhost to a web browser";

// A value as Go's %q shows it: in double quotes, with quotes, backslashes and unprintable
// bytes escaped.
std::string quote(const std::string& s) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass through unchanged instead
  // of comparing below 0x20. A tab becomes \x09.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Leaves *out alone when s is none of the listed spellings; the match is exact, so "tRUE" fails.
bool parseBool(const std::string& s, bool* out) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return *out = true, true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return *out = false, true;
  }
  return false;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base used here, so the caller's d >= base test rejects the character.
  return 99;
}

// Underscores may only separate digits (or follow a base prefix), as in Go's literals.
bool underscoresOK(const std::string& s) {
  // saw: '^' start of digits, '0' digit or prefix, '_' underscore.
  char saw = '^';
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool hex = false;
  if (s.size() - i >= 2 && s[i] == '0') {
    char p = static_cast<char>(s[i + 1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      hex = p == 'x';
      i += 2;
      // A prefix counts as a digit, which is why "0x_1" passes while "_1" does not.
      saw = '0';
    }
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && digitValue(c) < 16)) {
      saw = '0';
      continue;
    }
    // An underscore needs a digit or prefix right before it, so the second one in "1__0" fails
    // here.
    if (c != '_' || saw != '0') return false;
    saw = '_';
  }
  return saw != '_';
}

}  // namespace

// Collects the magnitude unsigned and applies the sign last. *out is written only on success, so a
// caller's default survives a failure.
bool ParseIntBase0(const std::string& in, int64_t* out, bool* outOfRange) {
  *outOfRange = false;
  std::string s = in;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s = s.substr(1);
  }
  if (s.empty()) return false;
  int base = 10;
  bool prefixed = false;
  if (s[0] == '0') {
    if (s.size() >= 2 && (s[1] | 0x20) == 'x') {
      base = 16, prefixed = true;
    } else if (s.size() >= 2 && (s[1] | 0x20) == 'o') {
      base = 8, prefixed = true;
    } else if (s.size() >= 2 && (s[1] | 0x20) == 'b') {
      base = 2, prefixed = true;
    } else {
      // A bare leading 0 means octal: "017" is 15 and "08" fails on its 8. The 0 stays in digits,
      // so "0" alone still has one digit.
      base = 8;
    }
  }
  std::string digits = prefixed ? s.substr(2) : s;
  bool sawUnderscore = false;
  uint64_t v = 0;
  bool overflow = false;
  int n = 0;
  for (char c : digits) {
    if (c == '_') {
      sawUnderscore = true;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return false;
    ++n;
    // Tests before multiplying, so v never wraps. For twenty nines, v after nineteen of them
    // exceeds (max - 9) / 10 and the last one sets overflow. The loop goes on, so that a bad
    // character further along is still reported as a syntax error.
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      overflow = true;
    } else {
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  if (n == 0 && !(base == 8 && !prefixed)) return false;
  // Takes the original text, because underscoresOK skips the sign and prefix itself.
  if (sawUnderscore && !underscoresOK(in)) return false;
  // The negative side reaches one further: "-0x8000000000000000" gives v = 2^63, and 0 - v wraps
  // to the same bits, which are INT64_MIN.
  uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || v > limit) {
    *outOfRange = true;
    return false;
  }
  *out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

FlagParse ParseFlags(const std::vector<std::string>& args, int64_t defaultPort) {
  FlagParse r;
  r.flags.port = defaultPort;
  // Returns a copy of r, including the flags set before the error.
  auto fail = [&](std::string msg) {
    r.outcome = FlagParse::kError;
    r.error = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s.size() < 2 || s[0] != '-') break;  // the first non-flag argument ends the flags
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) break;  // "--"
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);
    bool hasValue = false;
    std::string value;
    // Splits at the first "=". "-port=" thus has a value, an empty one, and fails to parse instead
    // of taking the next argument.
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    // A boolean never takes the next argument: in "-no-open false" the word false ends the flags.
    if (name == "no-open" || name == "dev-server") {
      bool& target = name == "no-open" ? r.flags.noOpen : r.flags.devServer;
      if (!hasValue) {
        target = true;
      } else if (!parseBool(value, &target)) {
        return fail("invalid boolean value " + quote(value) + " for -" + name + ": parse error");
      }
    } else if (name == "port") {
      if (!hasValue) {
        if (i + 1 >= args.size()) return fail("flag needs an argument: -port");
        // Taken whatever it looks like, so "-port -1" yields -1. Advancing i keeps the value from
        // being read as a flag.
        value = args[++i];
      }
      bool range = false;
      if (!ParseIntBase0(value, &r.flags.port, &range)) {
        return fail("invalid value " + quote(value) +
                    " for flag -port: " + (range ? "value out of range" : "parse error"));
      }
    } else if (name == "h" || name == "help") {
      r.outcome = FlagParse::kHelp;
      return r;
    } else {
      return fail("flag provided but not defined: -" + name);
    }
  }
  return r;
}

std::string Usage(const std::string& program, int64_t defaultPort) {
  std::string u = "Usage of " + program + ":\n";
  u += "  -dev-server\n    \t" + std::string(kDevServerHelp) + "\n";
  u += "  -no-open\n    \t" + std::string(kNoOpenHelp) + "\n";
  u += "  -port int\n    \t" + std::string(kPortHelp);
  // A default of 0 is left out of the text.
  if (defaultPort != 0) u += " (default " + std::to_string(defaultPort) + ")";
  u += "\n";
  return u;
}

}  // namespace nuvra
