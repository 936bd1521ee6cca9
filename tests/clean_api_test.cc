// Cleaning from the outside: the real executable ($NUVRA_BIN) in dev mode with a temporary
// home whose last-scan snapshot holds the candidates, spoken to over HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "discover/report.h"
#include "platform/places.h"
#include "scan/node.h"
#include "tests/testing/dev_service.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using namespace std::chrono_literals;
using nuvra::testing::DevService;
using nuvra::testing::Exists;
using nuvra::testing::MakeDirs;
using nuvra::testing::ReadFile;
using nuvra::testing::TempDir;
using nuvra::testing::WaitForFile;
using nuvra::testing::WaitUntil;
using nuvra::testing::WriteFile;
using nuvra::testing::WriteProgram;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using Json = nlohmann::ordered_json;

// 20000 bytes fill five blocks of 4096, which gives the 20480 used as the size of these items in
// the snapshot.
const std::string kData(20000, 'x');

// Waits for the clean job to end and returns its result.
httplib::Result cleanResult(DevService& app) {
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto status = app.client().Get("/api/status");
        return status && !Json::parse(status->body)["cleaning"]["active"].get<bool>();
      },
      20s));
  return app.client().Get("/api/clean-result");
}

// A home folder with clutter, and the snapshot of a scan (generation 2) that found it.
class CleanApiTest : public ::testing::Test {
 protected:
  // Runs before the test body, so the files and the snapshot are in place when the body starts the
  // service.
  void SetUp() override {
    MakeDirs(home);
    nm = home + "/proj/node_modules";
    WriteFile(nm + "/pkg/index.js", kData);
    cache = home + "/.cache/tool";
    WriteFile(cache + "/blob", kData);
    big = WriteFile(home + "/Downloads/disk.iso", kData);
    WriteFile(home + "/Work/old/notes.txt", kData);
    // Lies beside the home folder, not in it; candidate s2-c4 below points at its folder.
    outside = WriteFile(tmp / "outside/precious", kData);

    Cleanup report;
    // The ids, paths and sizes here must agree with the entries under "candidates" below, which
    // describe the same items a second time.
    report.NodeModules = {Item{.ID = "s2-c1", .Path = nm, .Size = 20480}};
    report.BigFiles = {Item{.ID = "s2-c3", .Path = big, .Size = 20480}};
    report.Groups = {Group{.Key = "packages",
                           .Title = "Package managers & toolchains",
                           .Items = {Item{.ID = "s2-c2", .Path = cache, .Size = 20480}}}};
    // The starting amount to which the sizes of trashed items are added later.
    report.TrashSize = 1000;
    // Work/old is in the tree but is no candidate yet. The mark request in the test takes its
    // size, 24576, from here.
    Node tree{.Name = "~",
              .Path = home,
              .Size = 100000,
              .Children = {Node{.Name = "Work",
                                .Path = home + "/Work",
                                .Size = 30000,
                                .Children = {Node{.Name = "old", .Path = home + "/Work/old", .Size = 24576}}}}};
    Json snap = Json::object();
    snap["v"] = 1;
    snap["root"] = home;
    snap["finishedAt"] = formatRFC3339(std::chrono::system_clock::now() - 1h, true);
    snap["elapsedMs"] = 1500;
    snap["dirs"] = 10;
    snap["files"] = 20;
    snap["bytes"] = 100000;
    snap["scanGen"] = 2;
    // Four candidate numbers are used up, so the first item marked in generation 2 becomes s2-c5.
    snap["candSeq"] = 4;
    snap["tree"] = ToJson(tree);
    snap["cleanup"] = report;
    snap["candidates"] = Json::parse(R"({
      "s2-c1": {"path": ")" + nm + R"(", "kind": "nodeModules", "size": 20480},
      "s2-c2": {"path": ")" + cache + R"(", "kind": "caches", "size": 20480},
      "s2-c3": {"path": ")" + big + R"(", "kind": "bigFiles", "size": 20480},
      "s2-c4": {"path": ")" + tmp / "outside" +
                                     R"(", "kind": "caches", "size": 1}})");
    WriteFile(support + "/last-scan.json", snap.dump());
    // Stands in for the desktop's gdbus command and records its ninth argument. The text is
    // written under another name and then renamed, so gdbus.args is complete as soon as it exists.
    WriteProgram(bin.path(), "gdbus", "echo \"$9\" > \"$0.args.tmp\"; /bin/mv \"$0.args.tmp\" \"$0.args\"\n");
  }

  TempDir tmp;
  TempDir bin;
  // Members are initialised in the order they are declared: tmp has to come before home, and home
  // before support.
  std::string home = tmp / "home";
  std::string support = AppDirsFromEnv(home).state;
  std::string nm, cache, big, outside;
};

// The steps build on each other: marking gives the id that the clean uses, the clean fills the
// trash, and emptying the trash comes last.
TEST_F(CleanApiTest, CleansMarksLogsPrunesAndSavesThroughTheApi) {
  DevService app(home, bin.path());
  ASSERT_TRUE(app.ready());

  auto none = app.client().Get("/api/clean-result");
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->body, "{\"error\":\"no clean yet\"}\n");

  auto mark = app.post("/api/mark", R"({"path":")" + home + R"(/Work/old"})");
  EXPECT_EQ(mark->body, "{\"id\":\"s2-c5\",\"size\":24576}\n");

  // Four ids that can be cleaned, followed by four that cannot: one whose path is outside the home
  // folder, one from generation 1, one number never given out, and one that is no id of this form.
  // The bad ones do not stop the good ones.
  auto started =
      app.post("/api/clean", R"({"ids":["s2-c1","s2-c2","s2-c3","s2-c5","s2-c4","s1-c9","s2-c9","x"],"mode":"rm"})");
  EXPECT_EQ(started->status, 200);
  EXPECT_EQ(started->body, "{\"started\":true}\n");
  auto result = cleanResult(app);
  ASSERT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
  Json got = Json::parse(result->body);
  const Json& r = got["results"];
  // Fatal on a mismatch, because the checks below index all eight entries.
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0]["mode"], "rm");
  EXPECT_EQ(r[1]["mode"], "rm");
  // Big files and marked folders go to the trash although the request says "rm". Json keeps the
  // order of the keys, so comparing the dumped text checks that order too.
  EXPECT_EQ(r[2].dump(), R"({"id":"s2-c3","path":")" + big + R"(","ok":true,"freed":20480,"mode":"trash"})");
  EXPECT_EQ(r[3].dump(), R"({"id":"s2-c5","path":")" + home + R"(/Work/old","ok":true,"freed":24576,"mode":"trash"})");
  // A stored candidate outside the home folder was dropped when the snapshot was restored.
  EXPECT_EQ(r[4].dump(), R"({"id":"s2-c4","ok":false,"error":"unknown candidate"})");
  EXPECT_EQ(r[5].dump(),
            R"({"id":"s1-c9","ok":false,"error":"stale candidate from a previous scan — rescan and select again"})");
  EXPECT_EQ(r[6].dump(), R"({"id":"s2-c9","ok":false,"error":"unknown candidate"})");
  EXPECT_EQ(r[7].dump(), R"({"id":"x","ok":false,"error":"unknown candidate"})");
  // What the two "rm" items freed is taken from the reply; the trashed ones count with their
  // snapshot sizes, 20480 and 24576.
  int64_t freed = r[0]["freed"].get<int64_t>() + r[1]["freed"].get<int64_t>() + 20480 + 24576;
  EXPECT_EQ(got["freed"], freed);
  // Refused ids count as done as well: done is 8 although four items were removed.
  Json cleaning = Json::parse(app.client().Get("/api/status")->body)["cleaning"];
  EXPECT_EQ(cleaning.dump(),
            R"({"active":false,"current":"","done":8,"freed":)" + std::to_string(freed) + R"(,"total":8})");

  EXPECT_FALSE(Exists(nm));
  EXPECT_FALSE(Exists(cache));
  EXPECT_FALSE(Exists(big));
  EXPECT_FALSE(Exists(home + "/Work/old"));
  EXPECT_TRUE(Exists(outside));

  std::string log = ReadFile(support + "/cleanup.log");
  const std::string at = R"(\{"at":"[-0-9T:+Z]+",)";
  // The pattern has to match the whole log, so the four refused ids must have left no line in it.
  // A marked folder is logged with the kind "explore".
  EXPECT_THAT(log, MatchesRegex(at + R"("freed":[0-9]+,"kind":"nodeModules","mode":"rm","path":"[^"]+"\}
)" + at + R"("freed":[0-9]+,"kind":"caches","mode":"rm","path":"[^"]+"\}
)" + at + R"("freed":20480,"kind":"bigFiles","mode":"trash","path":"[^"]+/disk\.iso"\}
)" + at + R"("freed":24576,"kind":"explore","mode":"trash","path":"[^"]+/Work/old"\}
)"));

  Json report = Json::parse(app.client().Get("/api/cleanup")->body);
  // A list that has become empty is reported as null, not as [], while its group stays in the
  // report.
  EXPECT_TRUE(report["nodeModules"].is_null()) << report.dump();
  EXPECT_TRUE(report["bigFiles"].is_null());
  EXPECT_TRUE(report["groups"][0]["items"].is_null());
  // Only trashed items add to it: 1000 + 20480 + 24576 = 46056. What was removed with "rm" does
  // not count.
  EXPECT_EQ(report["trashSize"], 1000 + 20480 + 24576);

  Json snapshot = Json::parse(ReadFile(support + "/last-scan.json"));
  EXPECT_EQ(snapshot["candidates"].dump(), "{}");
  // The saved snapshot must hold the same report as the API, so that a restart would not bring the
  // cleaned items back.
  EXPECT_EQ(snapshot["cleanup"], report);

  // The Trash: measured, revealed items, emptied.
  auto size = app.client().Get("/api/trash-size");
  Json trash = Json::parse(size->body);
  EXPECT_EQ(trash["fda"], true);
  // A lower bound, as the trash holds two files of 20480 and the folder around one of them may
  // take space too.
  EXPECT_GE(trash["size"].get<int64_t>(), 2 * 20480);
  EXPECT_EQ(trash["unreadable"].dump(), "[]");
  // The desktop trash of the home folder, with the item's original place.
  const std::string desktopTrash = home + "/.local/share/Trash";
  EXPECT_THAT(ReadFile(desktopTrash + "/info/disk.iso.trashinfo"), HasSubstr("\nPath=" + big + "\n"));
  auto work = app.post("/api/mark", R"({"path":")" + home + R"(/Work"})");
  // The size is still the 30000 of the stored tree, although Work/old has left the folder by now.
  // The numbering goes on after s2-c5.
  EXPECT_EQ(work->body, "{\"id\":\"s2-c6\",\"size\":30000}\n");
  auto reveal = app.post("/api/reveal", R"({"id":"s2-c6"})");
  EXPECT_EQ(reveal->body, "{\"ok\":true}\n");
  // s2-c1 was cleaned above, so its id no longer leads to an item.
  EXPECT_EQ(app.post("/api/reveal", R"({"id":"s2-c1"})")->status, 404);
  auto emptied = app.post("/api/empty-trash", "");
  EXPECT_EQ(emptied->body, "{\"ok\":true}\n");
  // is_empty throws for a missing path, so this also shows that the trash folders themselves
  // remain.
  EXPECT_TRUE(std::filesystem::is_empty(desktopTrash + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(desktopTrash + "/info"));
  EXPECT_EQ(Json::parse(app.client().Get("/api/cleanup")->body)["trashSize"], 0);
  // The recorded argument is a list with one file URI, for the folder revealed through s2-c6.
  EXPECT_EQ(WaitForFile(bin / "gdbus.args"), "['file://" + home + "/Work']\n");
}

TEST_F(CleanApiTest, BadRequestsAreRefusedAndNothingIsRemoved) {
  DevService app(home, bin.path());
  ASSERT_TRUE(app.ready());
  // Besides malformed JSON and wrong ids, the table holds a body above 1 MiB that names the valid
  // s2-c1, a path that leaves the home folder through "..", a path with a byte that is not UTF-8,
  // and a folder absent from the stored tree.
  const std::pair<std::string, std::string> bodies[] = {
      {"/api/clean", ""},
      {"/api/clean", "{"},
      {"/api/clean", R"({"ids":[]})"},
      {"/api/clean", R"({"ids":[1]})"},
      {"/api/clean", R"({"ids":["s2-c1"],"x":")" + std::string((1 << 20) + 10, 'a') + "\"}"},
      {"/api/mark", R"({"path":"/etc/../)" + home.substr(1) + R"(/../outside"})"},
      {"/api/mark", R"({"path":")" + home + "/Work/old\xff\"}"},
      {"/api/mark", R"({"path":")" + home + R"(/.config"})"},
  };
  for (const auto& [route, body] : bodies) {
    auto res = app.post(route, body);
    ASSERT_TRUE(res);
    // Only the first 60 characters go into the message, which keeps the oversized body out of the
    // output.
    EXPECT_EQ(res->status, 400) << route << " " << body.substr(0, 60);
    EXPECT_THAT(res->body, ::testing::StartsWith("{\"error\":\"")) << res->body;
  }
  // Still 404, as before any clean: none of the refused requests started a job.
  EXPECT_EQ(app.client().Get("/api/clean-result")->status, 404);
  EXPECT_TRUE(Exists(nm));
  EXPECT_TRUE(Exists(outside));
  EXPECT_FALSE(Exists(support + "/cleanup.log"));
}

}  // namespace
}  // namespace nuvra
