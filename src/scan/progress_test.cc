/*
 * Exercises the shared progress record, first from one thread and then from several at once. The
 * single-threaded tests follow rows from creation through state changes to replacement; the last
 * one mixes counters, texts and rows to show that no update is lost and no text is seen half
 * written.
 */
#include "scan/progress.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace nuvra {
namespace {

TEST(Progress, FreshRecordIsEmpty) {
  Progress p;
  EXPECT_TRUE(p.Tops().empty());
  EXPECT_EQ(p.Current(), "");
  EXPECT_EQ(p.CleanCurrent(), "");
  EXPECT_EQ(p.Dirs.load() + p.Files.load() + p.Bytes.load() + p.Skipped.load(), 0);
}

TEST(Progress, TopRowsFollowTheirLifecycle) {
  Progress p;
  p.InitTops({"/r/a", "/r/b", "/r/c"});
  auto rows = p.Tops();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Name, "b");
  EXPECT_EQ(rows[1].Path, "/r/b");
  EXPECT_EQ(rows[1].Size, 0);
  EXPECT_EQ(rows[1].State, "pending");

  // A size of -1 changes the state only, as for a folder whose total is not known yet.
  p.setTop("/r/a", "running", -1);
  p.setTop("/r/b", "running", -1);
  p.setTop("/r/b", "done", 4096);
  p.setTop("/r/c", "denied", 0);
  p.setTop("/r/unknown", "done", 99);  // no row: nothing changes, nothing fails
  rows = p.Tops();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].State, "running");
  EXPECT_EQ(rows[0].Size, 0);  // -1 leaves the size alone
  EXPECT_EQ(rows[1].State, "done");
  EXPECT_EQ(rows[1].Size, 4096);
  EXPECT_EQ(rows[2].State, "denied");

  p.InitTops({"/s/x"});  // a second InitTops drops every earlier row
  rows = p.Tops();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "x");
  // "/r/b" was at index 1 of the old table, and the new one has a single row. The index must have
  // been replaced too, or this would write outside the rows.
  p.setTop("/r/b", "running", 5);
  EXPECT_EQ(p.Tops()[0].State, "pending");
}

TEST(Progress, TopStatusEncodesItsKeysInOrder) {
  // The '<' shows that Encode escapes it in both name and path.
  TopStatus t{"a<b", "/r/a<b", 12, "done"};
  EXPECT_EQ(Encode(ToJson(t)), R"({"name":"a\u003cb","path":"/r/a\u003cb","size":12,"state":"done"})");
}

// Writers and readers on many threads at once: run under ThreadSanitizer as well.
TEST(Progress, ConcurrentWritersAndReaders) {
  Progress p;
  p.InitTops({"/r/a", "/r/b"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&p, t] {
      for (int i = 0; i < 2000; ++i) {
        p.Files.fetch_add(1);
        p.Bytes.fetch_add(512);
        p.SetCurrent("/r/" + std::to_string(t) + "/" + std::to_string(i));
        p.SetCleanCurrent("weighing " + std::to_string(i));
        // Two writers share each row, so the row lock is contended as well as the atomics.
        p.setTop(t % 2 ? "/r/a" : "/r/b", "running", i);
      }
    });
  }
  threads.emplace_back([&p] {
    for (int i = 0; i < 2000; ++i) {
      // setTop never adds or removes rows, so the count holds at any moment.
      EXPECT_EQ(p.Tops().size(), 2u);
      std::string cur = p.Current();
      // A reader may come before the first store; after that it must see a text with the full
      // prefix.
      EXPECT_TRUE(cur.empty() || cur.rfind("/r/", 0) == 0);
      (void)p.CleanCurrent();
    }
  });
  for (auto& th : threads) th.join();
  // Four writers with 2000 additions apiece; a lost update would leave less than 8000.
  EXPECT_EQ(p.Files.load(), 8000);
  EXPECT_EQ(p.Bytes.load(), 8000 * 512);
}

}  // namespace
}  // namespace nuvra
