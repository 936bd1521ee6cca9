/*
 * Runs ChooseCoding over a table of header values, each with the compressed forms that exist and
 * the coding expected.
 */
#include "server/accept_encoding.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

TEST(ChooseCoding, FollowsQualityValuesWithIdentityAsTheFallback) {
  using enum ContentCoding;
  // Rows with a dropped item also name a weaker coding, so that the drop shows: in "br;q=0.5000,
  // gzip;q=0.1" the four digits discard br, and gzip wins with 100 although 500 would have beaten
  // it.
  struct Case {
    const char* header;
    bool gzip, brotli;
    ContentCoding want;
  } cases[] = {
      {"", true, true, kIdentity},
      {"gzip, deflate, br, zstd", true, true, kBrotli},
      {"gzip, deflate, br", true, false, kGzip},
      {"gzip, deflate, br", false, false, kIdentity},
      {"deflate", true, true, kIdentity},
      {"br;q=0.5, gzip;q=0.8", true, true, kGzip},
      {"BR;Q=1.0, GZIP;q=0.999", true, true, kBrotli},
      {"x-gzip", true, true, kGzip},
      {"*", true, true, kBrotli},
      {"*;q=0.2, br;q=0", true, true, kGzip},
      {"br;q=0, gzip;q=0", true, true, kIdentity},
      {"*;q=0", true, true, kIdentity},                   // nothing acceptable: sent as it is
      {"identity;q=0", true, true, kIdentity},            // the fallback, not a refusal
      {"br;q=0.1, identity", true, true, kIdentity},      // identity preferred
      {"br;q=0.1, identity;q=0.1", true, true, kBrotli},  // a tie goes to the smaller
      {"br;q=2, gzip", true, true, kGzip},                // a malformed value drops its item
      {"br;q=0.5000, gzip;q=0.1", true, true, kGzip},
      {"br;level=5, gzip;q=0.1", true, true, kGzip},
      {" br ; q=0.7 ,gzip;q=0.6", true, true, kBrotli},
      {",,;;,", true, true, kIdentity},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing row. The quotes make an
  // empty header or outer spaces visible.
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseCoding(c.header, c.gzip, c.brotli), c.want) << '"' << c.header << '"';
  }
}

}  // namespace
}  // namespace nuvra
