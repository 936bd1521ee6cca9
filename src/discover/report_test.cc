/*
 * Pins the JSON form of the cleanup report and the way back from it. Expected texts are compared
 * byte for byte, so field order, omitted fields and null lists count as part of the format. One
 * test encodes a report, decodes it and compares the two values; the same test feeds the decoder
 * wrongly typed documents. A last test covers the sort by size.
 */
#include "discover/report.h"

#include "base/json.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

TEST(ReportJSON, ItemKeepsFieldOrderAndLeavesOutEmptyFields) {
  Item bare;
  bare.Path = "/h/a";
  EXPECT_EQ(Encode(OrderedJson(bare)), R"({"path":"/h/a","size":0})");

  // The values are positional and follow the member order of Item, so a field inserted in the
  // struct shifts them; each optional field is non-empty here so that its key has to appear.
  Item full{"s1-c2", "/h/p", "web/shop", "Label",          "node_modules", "Note",         "mind",  "v20", 5, 6,
            "git",   7,      true,       {"/h/p", "/h/q"}, "tool",         "brew cleanup", "Xcode", true,  8, true};
  EXPECT_EQ(Encode(OrderedJson(full)),
            R"({"id":"s1-c2","path":"/h/p","project":"web/shop","label":"Label",)"
            R"("kind":"node_modules","note":"Note","risk":"mind","version":"v20","size":5,)"
            R"("lastActive":6,"activitySource":"git","mtime":7,"current":true,)"
            R"("paths":["/h/p","/h/q"],"action":"tool","tool":"brew cleanup","guard":"Xcode",)"
            R"("busy":true,"extra":8,"trashOnly":true})");
}

TEST(ReportJSON, EmptyListsAreNullAndDiskFieldsOnlyWhenKnown) {
  Cleanup c;
  EXPECT_EQ(Encode(OrderedJson(c)), R"({"nodeModules":null,"artifacts":null,"caches":null,"nodeVersions":null,)"
                                    R"("bigFiles":null,"info":null,"groups":null,"trashSize":0,"devRoots":null})");

  // A group without rows stays in the list and writes its own items as null.
  c.Groups.push_back(Group{"ai", "AI tools", "sub", {}});
  c.Caches.push_back(Item{});
  c.DevRoots = {"/h/dev"};
  c.DiskTotal = 100;
  c.DiskFree = 40;
  c.TrashSize = 3;
  EXPECT_EQ(Encode(OrderedJson(c)), R"({"nodeModules":null,"artifacts":null,"caches":[{"path":"","size":0}],)"
                                    R"("nodeVersions":null,"bigFiles":null,"info":null,)"
                                    R"("groups":[{"key":"ai","title":"AI tools","sub":"sub","items":null}],)"
                                    R"("trashSize":3,"devRoots":["/h/dev"],"diskTotal":100,"diskFree":40})");
}

TEST(ReportJSON, DecodeRoundTripsAndRefusesWrongTypes) {
  Cleanup c;
  c.NodeModules.push_back(
      Item{"s1-c1", "/h/p/node_modules", "p", "", "node_modules", "", "", "", 300000, 1700000000, "git"});
  Item tool;
  tool.Path = "/opt/homebrew";
  tool.Paths = {"/a", "/b"};
  tool.Busy = true;
  c.Groups.push_back(Group{"packages", "T", "S", {tool}});
  c.DevRoots = {"/h/p"};
  // DiskFree stays 0, so its key is left out and must decode back to 0 for the comparison to hold.
  c.DiskTotal = 9;
  Result<OrderedJson> j = DecodeWhole(Encode(OrderedJson(c)));
  ASSERT_TRUE(j.ok());
  Result<Cleanup> back = DecodeCleanup(*j);
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(*back, c);

  // Each text is valid JSON, so a refusal can come only from the type checks, at the top, in a
  // list or inside a row.
  for (const char* bad : {R"({"nodeModules":{}})", R"({"groups":[1]})", R"({"caches":[{"size":"big"}]})",
                          R"({"trashSize":1.5})", R"({"info":[{"busy":1}]})", R"({"devRoots":"x"})", "[]"}) {
    Result<OrderedJson> v = DecodeWhole(bad);
    ASSERT_TRUE(v.ok()) << bad;
    EXPECT_FALSE(DecodeCleanup(*v).ok()) << bad;
  }
}

TEST(Report, SortBySizeLargestFirst) {
  // The sizes are distinct because rows of equal size have no defined order.
  std::vector<Item> items(4);
  items[0].Size = 2;
  items[1].Size = 9;
  items[2].Size = 0;
  items[3].Size = 5;
  sortBySize(items);
  EXPECT_EQ(items[0].Size, 9);
  EXPECT_EQ(items[1].Size, 5);
  EXPECT_EQ(items[2].Size, 2);
  EXPECT_EQ(items[3].Size, 0);
}

}  // namespace
}  // namespace nuvra
