// The language the window's web view gives the page: navigator.language, and the locale
// its number and date formatting follow when none is named. A browser on the same
// desktop takes it from the POSIX locale environment; the window does the same, so that
// the page reads alike in both.
//
// Portable: a pure function of its arguments, and a reader of the process environment.
// Thread-safety: WebLanguage is pure; WebLanguageFromEnvironment reads the environment
// and must not run while another thread changes it.
#ifndef NUVRA_SHELL_WEB_LANGUAGE_H_
#define NUVRA_SHELL_WEB_LANGUAGE_H_

#include <string>
#include <string_view>

namespace nuvra {

// The language used when the environment names none, or only the portable "C" / "POSIX"
// locale (which has no language of its own), or one that is not a locale name.
inline constexpr std::string_view kFallbackWebLanguage = "en-US";

// The BCP 47 tag of a POSIX locale name, taking the first non-empty of lcAll,
// lcMessages and lang (the order in which the C library picks a category's locale):
// "de_DE.UTF-8" gives "de-DE", "pt_BR" "pt-BR", "sr_RS@latin" "sr-Latn-RS", "fr" "fr";
// the codeset and any other modifier are dropped. kFallbackWebLanguage for "C",
// "C.UTF-8", "POSIX", nothing, or a name that is not language[_REGION][.codeset][@modifier].
std::string WebLanguage(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);

// WebLanguage of the process's LC_ALL, LC_MESSAGES and LANG.
std::string WebLanguageFromEnvironment();

}  // namespace nuvra

#endif  // NUVRA_SHELL_WEB_LANGUAGE_H_
