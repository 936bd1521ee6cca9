/*
 * Cuts the chosen locale name down, modifier first and then codeset, splits the rest at the first
 * underscore, and checks both parts before building the tag. A part that fails its check yields
 * the whole fallback, never a partial tag.
 */
#include "shell/web_language.h"

#include <cstdlib>

namespace nuvra {

namespace {

bool AllOf(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  // Unset and empty look the same to WebLanguage, which then tries the next name.
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

std::string WebLanguage(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
  std::string_view name = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  const std::string fallback(kFallbackWebLanguage);

  std::string_view modifier;
  // Must precede the codeset cut, which drops everything from the first dot: "sr_RS.UTF-8@latin"
  // would lose "latin".
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));  // the codeset
  std::string_view language = name.substr(0, name.find('_'));
  // Without an underscore the sizes are equal; "fr" would otherwise ask substr for position 3 of 2
  // characters, which throws.
  std::string_view region = language.size() < name.size() ? name.substr(language.size() + 1) : std::string_view();

  // "C" and "POSIX" fail here: they are no language.
  if (language.size() < 2 || language.size() > 3 || !AllOf(language, IsAlpha) || language == "C") return fallback;
  bool letters = region.size() == 2 && AllOf(region, IsAlpha);
  bool digits = region.size() == 3 && AllOf(region, IsDigit);
  // An empty region passes, so "de_" gives "de".
  if (!region.empty() && !letters && !digits) return fallback;

  std::string tag;
  for (char c : language) tag += Lower(c);
  // The one modifier that names a script rather than a variant of collation or currency.
  if (modifier == "latin") tag += "-Latn";
  if (!region.empty()) {
    tag += '-';
    for (char c : region) tag += Upper(c);
  }
  return tag;
}

std::string WebLanguageFromEnvironment() { return WebLanguage(Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG")); }

}  // namespace nuvra
