// Unit tests of the coverage tool: counted integers, coverage-file names, the solver, and
// the one allocation routine.
#include "lusk/lusk.h"
#include "lusk/lusk_test_hooks.h"
#include "lusk/coverage_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace lusk;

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

// A graph for the comparison below: its arcs in order, each measured (count >= 0) or on
// the tree (-1), and the flow each arc really carried when the counts are consistent.
struct described_graph {
  int blocks = 0;
  struct arc_spec {
    int from, to;
    int64_t measured;   // -1: on the tree
    int64_t flow;       // the count the solver must find, when "consistent"
  };
  std::vector<arc_spec> arcs;
  bool consistent = true;
};

// Random graphs: flow made of random cycles through randomly numbered blocks (so counts
// often have to climb the block numbers), self-loops and parallel arcs included, a random
// part of the arcs on the tree; some with measured counts that belong to no flow at all.
described_graph random_graph (std::mt19937 &random) {
  described_graph g;
  g.blocks = 1 + static_cast<int>(random() % 30);
  int cycles = 1 + static_cast<int>(random() % 6);
  for (int c = 0; c < cycles; c++) {
    int64_t weight = static_cast<int64_t>(random() % 1000);
    if (random() % 4 == 0)
      weight += 4000000000LL;   // past 2^32
    int length = 1 + static_cast<int>(random() % 8);
    int first = static_cast<int>(random() % g.blocks);
    int at = first;
    for (int step = 0; step < length; step++) {
      int to = step + 1 == length ? first : static_cast<int>(random() % g.blocks);
      g.arcs.push_back({ at, to, 0, weight });
      at = to;
    }
  }
  g.consistent = random() % 3 != 0;
  for (auto &a : g.arcs) {
    if (random() % 100 < 45)
      a.measured = -1;
    else
      a.measured = g.consistent ? a.flow : static_cast<int64_t>(random() % 50);
  }
  return g;
}

// What solving left in a graph: every block's and arc's numbers, and the internal error
// when there was one (0: none).
struct solved_state {
  int exit_status = 0;
  std::vector<int64_t> numbers;
};

struct solver_exit {
  int status;
};
[[noreturn]] void throw_solver_exit (int status) { throw solver_exit{ status }; }

solved_state solve_described (const described_graph &d, bool full_passes) {
  graph_builder g(d.blocks);
  std::vector<arc_record *> arcs;
  for (const auto &a : d.arcs)
    arcs.push_back(g.arc(a.from, a.to, a.measured));
  solved_state state;
  FILE *err = tmpfile();
  lusk_set_streams_for_test(nullptr, err);
  lusk_set_exit_hook_for_test(throw_solver_exit);
  lusk_solve_by_full_passes_for_test(full_passes);
  try {
    solve_program_flow_graph(&g.graph);
  } catch (const solver_exit &e) {
    state.exit_status = e.status;
  }
  lusk_solve_by_full_passes_for_test(false);
  lusk_set_exit_hook_for_test(nullptr);
  lusk_set_streams_for_test(nullptr, nullptr);
  fclose(err);
  for (int b = 0; b < d.blocks; b++) {
    const block_record &block = g.graph.blocks[b];
    state.numbers.insert(state.numbers.end(), { block.count, block.count_known,
                                                block.unknown_successors,
                                                block.unknown_predecessors });
  }
  for (const arc_record *a : arcs)
    state.numbers.insert(state.numbers.end(), { a->count, a->count_known });
  return state;
}

// The solver visits only the blocks whose visit can change something; it must leave
// exactly what passes over every block leave, for graphs it can solve and for those it
// cannot, and for counts that belong to no flow (where the order of the steps decides the
// numbers).  Where the counts are a real flow and the graph can be solved, every count
// found is the flow's.
TEST(Solver, SkippingIdleBlocksGivesWhatFullPassesGive) {
  std::mt19937 random(1234);
  int solved = 0, unsolvable = 0, checked_flows = 0;
  for (int round = 0; round < 3000; round++) {
    described_graph d = random_graph(random);
    solved_state full = solve_described(d, true);
    solved_state quick = solve_described(d, false);
    ASSERT_EQ(quick.exit_status, full.exit_status) << "round " << round;
    ASSERT_EQ(quick.numbers, full.numbers) << "round " << round;
    if (full.exit_status != 0) {
      EXPECT_EQ(full.exit_status, 33);
      unsolvable++;
      continue;
    }
    solved++;
    if (!d.consistent)
      continue;
    size_t arc_numbers = 4 * static_cast<size_t>(d.blocks);
    for (size_t i = 0; i < d.arcs.size(); i++)
      ASSERT_EQ(quick.numbers[arc_numbers + 2 * i], d.arcs[i].flow) << "round " << round;
    checked_flows++;
  }
  // The generator reaches all three kinds of graph.
  EXPECT_GT(solved, 300);
  EXPECT_GT(unsolvable, 300);
  EXPECT_GT(checked_flows, 200);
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
