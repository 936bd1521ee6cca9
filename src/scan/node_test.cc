/*
 * Checks the JSON form of nodes and big files in both directions. Exact strings pin the key order
 * and the omitted fields, and round trips show that decoding restores what encoding wrote,
 * including bytes that are not UTF-8. Malformed escapes, wrong types and excessive nesting must be
 * refused.
 */
#include "scan/node.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace nuvra {
namespace {

// A tree with a nested folder and both kinds of synthetic entry; the root's 300 is 200 + 60 + 40.
Node sample() {
  Node root{"~", "/home/u", 300, {}, false, false};
  Node kid{"a&b", "/home/u/a&b", 200, {}, false, false};
  kid.Children.push_back(Node{"deep", "/home/u/a&b/deep", 200, {}, false, false});
  root.Children.push_back(std::move(kid));
  root.Children.push_back(Node{"(loose files)", "/home/u", 60, {}, true, false});
  root.Children.push_back(Node{"(2 smaller items)", "/home/u", 40, {}, false, true});
  return root;
}

TEST(NodeJson, KeysInFieldOrderAndEmptyOnesLeftOut) {
  EXPECT_EQ(Encode(ToJson(sample())),
            R"j({"name":"~","path":"/home/u","size":300,"children":[)j"
            R"j({"name":"a\u0026b","path":"/home/u/a\u0026b","size":200,"children":[)j"
            R"j({"name":"deep","path":"/home/u/a\u0026b/deep","size":200}]},)j"
            R"j({"name":"(loose files)","path":"/home/u","size":60,"files":true},)j"
            R"j({"name":"(2 smaller items)","path":"/home/u","size":40,"aggregate":true}]})j");
  EXPECT_EQ(Encode(ToJson(BigFile{"/x/big.iso", 262144000, 1700000000})),
            R"j({"path":"/x/big.iso","size":262144000,"mtime":1700000000})j");
}

TEST(NodeJson, DecodesWhatItEncodes) {
  Node back;
  ASSERT_TRUE(NodeFromJson(ToJson(sample()), &back));
  // Node has no comparison here, so the two trees are compared through their encoded text.
  EXPECT_EQ(Encode(ToJson(back)), Encode(ToJson(sample())));
}

// Two sibling names that both show as "old-cache-\uFFFD": each node carries its own bytes,
// and a node read back (the stored snapshot) gets them again.
TEST(NodeJson, NamesThatAreNotUTF8CarryTheirExactBytes) {
  // The byte 0xFF is never valid in UTF-8. The lookalike really holds U+FFFD, so both paths read
  // the same once shown.
  const std::string odd = "/home/u/old-cache-\xff";
  const std::string lookalike = "/home/u/old-cache-\xef\xbf\xbd";
  Node root{"~", "/home/u", 30, {}, false, false};
  root.Children.push_back(Node{"old-cache-\xff", odd, 10, {}, false, false});
  root.Children.push_back(Node{"old-cache-\xef\xbf\xbd", lookalike, 20, {}, false, false});
  root.Children.push_back(Node{"plain", "/home/u/plain", 0, {}, false, false});
  std::string text = Encode(ToJson(root));
  // The shown path and the exact bytes must stand side by side in the output.
  EXPECT_NE(text.find("\"path\":\"/home/u/old-cache-\xef\xbf\xbd\",\"rawPath\":\"/home/u/old-cache-%FF\""),
            std::string::npos)
      << text;
  // The lookalike is valid UTF-8 but still needs its raw form, or it could not be told from its
  // sibling.
  EXPECT_NE(text.find(R"("rawPath":"/home/u/old-cache-%EF%BF%BD")"), std::string::npos) << text;
  EXPECT_EQ(text.find(R"("rawPath":"/home/u/plain")"), std::string::npos);
  Result<OrderedJson> parsed = DecodeWhole(text);
  ASSERT_TRUE(parsed.ok());
  Node back;
  ASSERT_TRUE(NodeFromJson(*parsed, &back));
  ASSERT_EQ(back.Children.size(), 3u);
  EXPECT_EQ(back.Name, "~");
  EXPECT_EQ(back.Children[0].Path, odd);
  EXPECT_EQ(back.Children[0].Name, "old-cache-\xff");
  EXPECT_EQ(back.Children[1].Path, lookalike);
  std::string bytes;
  // The first, second and last inputs end before two digits follow the '%'; "%GG" has both, but
  // they are not hex.
  for (const char* bad : {"%", "%F", "%GG", "a%1"}) EXPECT_FALSE(FromRawText(bad, &bytes)) << bad;
}

TEST(NodeJson, RefusesWrongTypesAndDeepNesting) {
  Node out;
  for (const char* bad : {R"j({"name":1})j", R"j({"size":"big"})j", R"j({"children":{}})j", R"j({"files":"yes"})j",
                          R"j({"children":[3]})j", R"j([])j"}) {
    auto j = DecodeWhole(bad);
    ASSERT_TRUE(j.ok()) << bad;
    EXPECT_FALSE(NodeFromJson(*j, &out)) << bad;
  }
  nlohmann::ordered_json deep = {{"name", "leaf"}};
  // Wrapping the leaf kMaxNodeDepth times puts it at level 65, one too deep.
  for (int i = 0; i < kMaxNodeDepth; ++i) deep = {{"name", "n"}, {"children", nlohmann::ordered_json::array({deep})}};
  EXPECT_FALSE(NodeFromJson(deep, &out));
  // One wrapper less gives exactly 64 levels, the deepest accepted.
  EXPECT_TRUE(NodeFromJson(deep["children"][0], &out));
}

}  // namespace
}  // namespace nuvra
