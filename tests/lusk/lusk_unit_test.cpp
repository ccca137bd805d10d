// Unit tests of the coverage tool: counted integers, coverage-file names, the solver, and
// the one allocation routine.
#include "lusk/lusk.h"
#include "lusk/lusk_test_hooks.h"
#include "lusk/coverage_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct counted_case {
  std::vector<uint8_t> bytes;
  unsigned n;
  bool ok;
  int64_t value;
};

TEST(CountedInteger, ReadsSignAndMagnitude) {
  const counted_case cases[] = {
    { { 0x01, 0x00, 0x00, 0x80 }, 4, true, -1 },
    { { 0x05, 0, 0, 0, 0, 0, 0, 0 }, 8, true, 5 },
    { { 0x00, 0x00, 0x00, 0x80 }, 4, true, 0 },            // negative zero
    { { 0xff, 0xff, 0xff, 0x7f }, 4, true, 0x7fffffff },
    { { 0xff, 0xff, 0xff, 0xff }, 4, true, -0x7fffffff },
    // Counts of long runs pass 2^31: 3000000000 in 8 bytes.
    { { 0x00, 0x5e, 0xd0, 0xb2, 0, 0, 0, 0 }, 8, true, 3000000000LL },
    { { 0x00, 0x5e, 0xd0, 0xb2, 0, 0, 0, 0x80 }, 8, true, -3000000000LL },
    { { 5, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 10, true, 5 },
    { { 5, 0, 0, 0, 0, 0, 0, 0, 1, 0 }, 10, false, 0 },    // a byte above the magnitude
    { { 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 11, false, 0 },  // more than 10 bytes
    { { 5, 0, 0 }, 4, false, 0 },                           // fewer bytes than wanted
  };
  for (const auto &c : cases) {
    int64_t value = 12345;
    bool ok = lusk_read_counted(c.bytes.data(), c.bytes.size(), c.n, &value);
    EXPECT_EQ(ok, c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(CountedInteger, EncodesWhatItReadsAndRejectsWhatDoesNotFit) {
  const struct {
    int64_t value;
    unsigned n;
    bool ok;
  } cases[] = {
    { -1, 4, true }, { 5, 8, true }, { 0x7fffffff, 4, true }, { 0x80000000LL, 4, false },
    { 3000000000LL, 8, true }, { -3000000000LL, 8, true }, { 127, 1, true }, { 128, 1, false },
    { 7, 10, true }, { 7, 11, false }, { INT64_MAX, 8, true }, { INT64_MAX, 9, true },
    { INT64_MIN, 8, false }, { INT64_MIN + 1, 8, true },
  };
  for (const auto &c : cases) {
    uint8_t bytes[16] = {};
    bool ok = lusk_encode_counted(c.value, c.n, bytes);
    EXPECT_EQ(ok, c.ok) << c.value << " in " << c.n;
    if (!ok)
      continue;
    std::vector<uint8_t> expected;
    coverage_writer::put_counted(expected, c.value, c.n);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.n), expected) << c.value;
    int64_t back = 0;
    EXPECT_TRUE(lusk_read_counted(bytes, c.n, c.n, &back));
    EXPECT_EQ(back, c.value);
  }
}

TEST(CoverageFileName, ReplacesTheSuffixOfTheLastComponentOnly) {
  const struct {
    const char *input;
    const char *directory;
    const char *expected;
  } cases[] = {
    { "t.c", nullptr, "t.bb" },
    { "src/t.c", nullptr, "src/t.bb" },
    { "t", nullptr, "t.bb" },
    { "a.b.c", nullptr, "a.b.bb" },
    // A dot in a directory name is not the suffix.
    { "v1.2/foo", nullptr, "v1.2/foo.bb" },
    { "src/t.c", "obj", "obj/t.bb" },
    { "src/t.c", "obj/", "obj/t.bb" },
    { "t.c", "v1.2", "v1.2/t.bb" },
    { "v1.2/foo", "obj", "obj/foo.bb" },
  };
  for (const auto &c : cases) {
    char *name = lusk_coverage_file_name(c.input, c.directory, ".bb");
    EXPECT_STREQ(name, c.expected) << c.input;
    free(name);
  }
}

// Graphs built by hand: blocks, arcs with known counts, then the solver.
struct graph_builder {
  function_graph graph = {};
  explicit graph_builder (int blocks) {
    graph.block_count = blocks;
    graph.blocks = static_cast<block_record *>(lusk_alloc(sizeof(block_record) * blocks));
  }
  ~graph_builder () {
    for (int b = 0; b < graph.block_count; b++)
      for (arc_record *arc = graph.blocks[b].successors, *next; arc; arc = next) {
        next = arc->next_successor;
        free(arc);
      }
    free(graph.blocks);
  }
  // An arc whose count the run measured ("count" >= 0), or one on the tree (-1).
  arc_record *arc (int from, int to, int64_t count) {
    arc_record *a = lusk_add_arc(&graph, from, to);
    if (count >= 0) {
      a->count = count;
      a->count_known = true;
      graph.blocks[from].unknown_successors--;
      graph.blocks[to].unknown_predecessors--;
    }
    return a;
  }
};

TEST(Solver, SolvesABlockWithoutArcs) {
  graph_builder g(1);
  solve_program_flow_graph(&g.graph);
  EXPECT_TRUE(g.graph.blocks[0].count_known);
  EXPECT_EQ(g.graph.blocks[0].count, 0);
}

// A loop: 0 -> 1, 1 -> 1 (back edge), 1 -> 2, 2 -> 0 (exit to entry).  Only the back edge
// is measured; everything else follows from it and the entry count through the block that
// has exactly one unknown arc.
TEST(Solver, SolvesALoopFromItsBackEdge) {
  graph_builder g(3);
  arc_record *enter = g.arc(0, 1, -1);
  arc_record *back = g.arc(1, 1, 9);
  arc_record *leave = g.arc(1, 2, 2);
  arc_record *restart = g.arc(2, 0, -1);
  solve_program_flow_graph(&g.graph);
  EXPECT_EQ(back->count, 9);
  EXPECT_EQ(leave->count, 2);
  EXPECT_EQ(restart->count, 2);
  EXPECT_EQ(enter->count, 2);
  EXPECT_EQ(g.graph.blocks[1].count, 11);
  EXPECT_EQ(g.graph.blocks[0].count, 2);
}

// A loop numbered in zigzag (up the even blocks, down the odd ones), only its last arc
// measured: the counts must climb the block numbers against the pass direction, one block
// per pass, and still arrive everywhere, past 2^32 as they are.
TEST(Solver, CarriesACountAgainstThePassDirection) {
  const int half = 25;
  graph_builder g(2 * half);
  std::vector<arc_record *> arcs;
  for (int i = 0; i + 1 < half; i++)
    arcs.push_back(g.arc(2 * i, 2 * i + 2, -1));
  arcs.push_back(g.arc(2 * half - 2, 2 * half - 1, -1));
  for (int i = half - 1; i > 0; i--)
    arcs.push_back(g.arc(2 * i + 1, 2 * i - 1, -1));
  arcs.push_back(g.arc(1, 0, 5000000000LL));
  solve_program_flow_graph(&g.graph);
  for (int b = 0; b < 2 * half; b++)
    EXPECT_EQ(g.graph.blocks[b].count, 5000000000LL) << b;
  for (auto *a : arcs)
    EXPECT_EQ(a->count, 5000000000LL);
}

TEST(SolverDeathTest, TooManyTreeArcsAreAnInternalError) {
  // 0 -> 1 twice and 1 -> 0 twice, all on the tree: two unknown arcs on every side.
  EXPECT_EXIT(
      {
        graph_builder g(2);
        g.arc(0, 1, -1);
        g.arc(0, 1, -1);
        g.arc(1, 0, -1);
        g.arc(1, 0, -1);
        solve_program_flow_graph(&g.graph);
      },
      testing::ExitedWithCode(33),
      "^lusk:675: Internal compiler error in function solve_program_flow_graph\n$");
}

TEST(MemoryDeathTest, ExhaustedMemoryEndsTheToolWithStatus33) {
  EXPECT_EXIT(
      {
        lusk_fail_allocation_after_for_test(1);
        void *first = lusk_alloc(16);
        (void)first;
        lusk_alloc(16);
      },
      testing::ExitedWithCode(33), "^error: virtual memory exhausted$");
}

}  // namespace
