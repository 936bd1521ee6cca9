/*
 * Checks how candidate ids are read back and how State mints them. An id such as "s3-c1" joins the
 * scan generation and a counter, and both registerCand and newID advance that counter.
 */
#include "clean/registry.h"

#include <gtest/gtest.h>

#include <memory>

#include "server/state.h"

namespace nuvra {
namespace {

TEST(Registry, IdGen) {
  // A result of -1 marks an id that does not parse, as when the generation overflows int64_t. Text
  // after the last number is tolerated.
  struct Case {
    const char* id;
    int64_t gen;
  } cases[] = {
      {"s12-c3", 12}, {"s12-c3x", 12}, {"s-2-c3", -2}, {"s+4-c1", 4},  {"s0-c-5", 0},
      {"x12", -1},    {"", -1},        {"s12", -1},    {"s12-c", -1},  {"s12-cx", -1},
      {"s-c3", -1},   {"S1-c1", -1},   {"s1c1", -1},   {"s 1-c1", -1}, {"s99999999999999999999-c1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(idGen(c.id), c.gen) << c.id;
}

TEST(Registry, MintsIdsOfTheCurrentGenerationInOrder) {
  auto s = std::make_shared<State>();
  s->scanGen = 3;
  EXPECT_EQ(s->registerCand(Candidate{"/h/a", CandidateKind::kCatalog, {"/h/a", "/h/b"}, 7, {"/bin/x"}, "G"}), "s3-c1");
  {
    // newID runs under the caller's lock, while registerCand takes it itself, so this block must
    // end first.
    MutexLock l(&s->mu);
    EXPECT_EQ(s->newID(), "s3-c2");  // minted, not stored
  }
  EXPECT_EQ(s->registerCand(Candidate{"/h/c", CandidateKind::kCaches, {}, 1, {}, ""}), "s3-c3");
  EXPECT_EQ(s->candSeq, 3);
  ASSERT_EQ(s->candidates.size(), 2u);
  EXPECT_EQ(s->candidates.at("s3-c1"),
            (Candidate{"/h/a", CandidateKind::kCatalog, {"/h/a", "/h/b"}, 7, {"/bin/x"}, "G"}));
  EXPECT_EQ(s->candidates.at("s3-c1").all(), (std::vector<std::string>{"/h/a", "/h/b"}));
  EXPECT_EQ(s->candidates.at("s3-c3").all(), (std::vector<std::string>{"/h/c"}));
}

}  // namespace
}  // namespace nuvra
