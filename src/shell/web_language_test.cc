#include "shell/web_language.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

TEST(WebLanguage, FromALocaleName) {
  struct Case {
    const char* lang;
    const char* want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"de_DE.UTF-8", "de-DE"},
           {"pt_BR", "pt-BR"},
           {"fr", "fr"},
           {"es_419.UTF-8", "es-419"},
           {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
           {"de_DE@euro", "de-DE"},
           {"ast_ES.UTF-8", "ast-ES"},
           // No language of their own, or not a locale name at all.
           {"C", "en-US"},
           {"C.UTF-8", "en-US"},
           {"POSIX", "en-US"},
           {"", "en-US"},
           {"x", "en-US"},
           {"de_Deutschland", "en-US"},
           {"../../etc", "en-US"},
       }) {
    EXPECT_EQ(WebLanguage("", "", c.lang), c.want) << c.lang;
  }
}

TEST(WebLanguage, TakesTheFirstVariableThatIsSet) {
  EXPECT_EQ(WebLanguage("nl_NL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"), "nl-NL");
  EXPECT_EQ(WebLanguage("", "de_DE.UTF-8", "fr_FR.UTF-8"), "de-DE");
  EXPECT_EQ(WebLanguage("", "", "fr_FR.UTF-8"), "fr-FR");
  // A set variable decides even when it names no language: LC_ALL=C means C.
  EXPECT_EQ(WebLanguage("C", "", "fr_FR.UTF-8"), "en-US");
}

}  // namespace
}  // namespace nuvra
