/*
 * Checks the JSON encoder, the decoders and the Field readers through exact texts and return
 * codes. The encoding tests compare whole output strings, so a change in escaping, key order or
 * spacing shows up. The decoding tests cover where a text may end, how deep it may nest and what a
 * repeated key does. The Field tests read members of a decoded object into preset variables, which
 * shows when an output is written and when it is left alone.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace nuvra {
namespace {

TEST(JsonEncode, RulesForTexts) {
  struct Case {
    std::string in;
    std::string want;  // the encoded string value, quotes included
  } cases[] = {
      {"plain", "\"plain\""},
      {"<a href='x'>&</a>", "\"\\u003ca href='x'\\u003e\\u0026\\u003c/a\\u003e\""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // valid UTF-8 stays as it is
      {"bad\xff\xfe", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},            // one U+FFFD per invalid byte
      {"line\xe2\x80\xa8sep\xe2\x80\xa9", "\"line\\u2028sep\\u2029\""},
      {"quote\" back\\ nl\n", "\"quote\\\" back\\\\ nl\\n\""},
  };
  // The input is streamed on failure because the rows have no names of their own.
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(Json(c.in)), c.want) << c.in;
  }
}

TEST(JsonEncode, MapsSortKeysRecordsKeepFieldOrder) {
  Json map;
  map["zeta"] = 1;
  map["Alpha"] = 2;
  map["alpha"] = 3;
  // Sorting goes by byte value, so "Alpha" comes before "alpha" ('A' is 0x41, 'a' is 0x61).
  EXPECT_EQ(Encode(map), R"({"Alpha":2,"alpha":3,"zeta":1})");

  OrderedJson rec;
  rec["zeta"] = 1;
  rec["alpha"] = nullptr;
  // Keys go through the same escaping as values, and a lone 0xC0 lead byte is invalid UTF-8, so it
  // becomes one U+FFFD.
  rec["<k>"] = "\xc0";
  EXPECT_EQ(Encode(rec), "{\"zeta\":1,\"alpha\":null,\"\\u003ck\\u003e\":\"\xef\xbf\xbd\"}");
}

TEST(JsonEncode, IndentedHasNoTrailingLineBreak) {
  OrderedJson rec;
  rec["a"] = Json::array({"x"});
  // An empty array stays "[]" on one line even in indented output.
  rec["b"] = Json::array();
  EXPECT_EQ(EncodeIndented(rec, 2), "{\n  \"a\": [\n    \"x\"\n  ],\n  \"b\": []\n}");
}

TEST(JsonDecode, FirstValueOnlyAndWholeText) {
  auto first = DecodeFirst("{\"a\":1} trailing garbage");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ((*first)["a"], 1);
  // The same text passes DecodeFirst, which stops after the closing brace; DecodeWhole accepts
  // only white space around the value.
  EXPECT_FALSE(DecodeWhole("{\"a\":1} trailing garbage").ok());
  EXPECT_TRUE(DecodeWhole(" \n{\"a\":1}\n ").ok());

  // Even the lenient reader needs one complete, strict value: blank text, cut-off input, a
  // trailing comma and single quotes all fail.
  for (const char* bad : {"", "   ", "{", "{\"a\":}", "nul", "[1,]", "{'a':1}"}) {
    EXPECT_FALSE(DecodeFirst(bad).ok()) << bad;
  }
}

TEST(JsonDecode, RefusesDeepNestingWithoutOverflowingTheStack) {
  // Unclosed brackets are invalid at any depth; what counts here is that the call returns an error
  // instead of exhausting the stack.
  std::string deep(100000, '[');
  auto r = DecodeFirst(deep);
  ASSERT_FALSE(r.ok());
  // The limit is inclusive: exactly kMaxJsonDepth nested arrays still decode.
  std::string fits = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(DecodeFirst(fits).ok());
}

TEST(JsonDecode, BuildsWholeDocuments) {
  // Written without spaces, so that encoding the decoded document must give back the same bytes.
  const char* text = R"({"z":[1,-2,3.5,true,null,"s",{"k":[]}],"a":{"b":{"c":"d"}},"e":{}})";
  auto ordered = DecodeWhole(text);
  ASSERT_TRUE(ordered.ok());
  EXPECT_EQ(Encode(*ordered), text);
  auto sorted = DecodeWholeSorted(text);
  ASSERT_TRUE(sorted.ok());
  // Only object members are reordered; the elements of "z" keep their places.
  EXPECT_EQ(Encode(*sorted), R"({"a":{"b":{"c":"d"}},"e":{},"z":[1,-2,3.5,true,null,"s",{"k":[]}]})");
  EXPECT_EQ(Encode(*DecodeWhole("\"x\"")), "\"x\"");
  EXPECT_EQ(Encode(*DecodeWhole("[]")), "[]");
}

// A repeated key keeps its first place and takes the last value, in small objects and in
// large ones alike; a large object decodes in one pass (each key was once searched for
// among all keys before it).
TEST(JsonDecode, RepeatedKeysAndLargeObjects) {
  EXPECT_EQ(Encode(*DecodeWhole(R"({"a":1,"b":2,"a":{"x":3}})")), R"({"a":{"x":3},"b":2})");

  const int n = 200000;
  std::string text = "{";
  // Keys run down from k200000 (value 0) to k1 (value 199999), so insertion order differs from
  // sorted order.
  for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(n - i) + "\":" + std::to_string(i) + ",";
  // Repeats two keys at the very end: one from deep inside the object and the very first one.
  text += "\"k5\":\"again\",\"k" + std::to_string(n) + "\":[]}";
  auto doc = DecodeWhole(text);
  ASSERT_TRUE(doc.ok());
  ASSERT_EQ(doc->size(), static_cast<size_t>(n));
  auto it = doc->begin();
  EXPECT_EQ(it.key(), "k" + std::to_string(n));
  EXPECT_TRUE(it.value().is_array());
  EXPECT_EQ((*doc)["k5"], "again");
  // The repeats at the end of the text add no members, so k1 is still last.
  EXPECT_EQ(std::prev(doc->end()).key(), "k1");
  EXPECT_EQ(std::prev(doc->end()).value(), n - 1);
}

TEST(JsonFields, CaseInsensitiveKeysLastMatchWins) {
  // Neither spelling equals "root" exactly, yet both match it; the later one supplies "/b".
  auto obj = *DecodeFirst(R"({"ROOT":"/a","other":1,"Root":"/b"})");
  std::string root;
  ASSERT_TRUE(FieldText(obj, "root", &root).ok());
  EXPECT_EQ(root, "/b");

  // An absent field is no error and leaves the output alone, so a caller can preset a default.
  std::string missing = "kept";
  ASSERT_TRUE(FieldText(obj, "nothere", &missing).ok());
  EXPECT_EQ(missing, "kept");
}

TEST(JsonFields, TypesAndNulls) {
  auto obj = *DecodeFirst(R"({"t":null,"n":5,"f":1.0,"big":18446744073709551615,"b":true,
                              "l":["x",null],"ln":null,"bad":["x",2],"s":"text"})");
  std::string t = "keep";
  EXPECT_TRUE(FieldText(obj, "t", &t).ok());
  EXPECT_EQ(t, "keep");  // null leaves a text unchanged
  EXPECT_FALSE(FieldText(obj, "n", &t).ok());

  int64_t n = 0;
  EXPECT_TRUE(FieldInt(obj, "n", &n).ok());
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(FieldInt(obj, "f", &n).ok());    // 1.0 is not an integer
  EXPECT_FALSE(FieldInt(obj, "big", &n).ok());  // does not fit int64
  EXPECT_FALSE(FieldInt(obj, "s", &n).ok());
  // Still 5 after three refused reads: a failed read does not touch its output.
  EXPECT_EQ(n, 5);

  bool b = false;
  EXPECT_TRUE(FieldBool(obj, "b", &b).ok());
  EXPECT_TRUE(b);
  EXPECT_FALSE(FieldBool(obj, "n", &b).ok());

  // The outputs start with the opposite of what is expected, so the checks below prove that the
  // call wrote them.
  std::vector<std::string> l{"old"};
  bool isNull = true, present = false;
  EXPECT_TRUE(FieldTexts(obj, "l", &l, &isNull, &present).ok());
  EXPECT_EQ(l, (std::vector<std::string>{"x", ""}));
  EXPECT_FALSE(isNull);
  EXPECT_TRUE(present);
  // A null list empties the vector, whereas a null text keeps its old value.
  EXPECT_TRUE(FieldTexts(obj, "ln", &l, &isNull).ok());
  EXPECT_TRUE(l.empty());
  EXPECT_TRUE(isNull);
  l = {"old"};
  EXPECT_FALSE(FieldTexts(obj, "bad", &l).ok());
  EXPECT_FALSE(FieldTexts(obj, "s", &l).ok());
  // "bad" starts with a valid "x", yet the old list survives: a failure part-way leaves no partial
  // result.
  EXPECT_EQ(l, std::vector<std::string>{"old"});
}

}  // namespace
}  // namespace nuvra
