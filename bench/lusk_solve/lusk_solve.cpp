// lusk_solve: the time the coverage tool's flow-graph solver takes on chains and ladders
// of 1k, 10k and 50k blocks, so that the growth of its cost is visible.
//
// The solver passes over the blocks from the last to the first until a pass changes
// nothing.  A count that can travel with the pass direction is settled in a pass or two;
// one that must climb the block numbers moves one block per pass.  Visiting every block in
// every pass makes that case quadratic in the size; the solver visits only the blocks
// whose visit can change something, with the same results.  Both are timed: "solver" is
// the tool's, "every block" the passes that visit all blocks (the test hook), to show the
// difference.
#include "lusk/lusk.h"
#include "lusk/lusk_test_hooks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lusk;

namespace {

function_graph make_graph (int blocks) {
  function_graph g = {};
  g.block_count = blocks;
  g.blocks = static_cast<block_record *>(lusk_alloc(sizeof(block_record) * blocks));
  return g;
}

void free_graph (function_graph &g) {
  for (int b = 0; b < g.block_count; b++)
    for (arc_record *arc = g.blocks[b].successors, *next; arc; arc = next) {
      next = arc->next_successor;
      free(arc);
    }
  free(g.blocks);
}

void measured (function_graph &g, int from, int to, int64_t count) {
  arc_record *a = lusk_add_arc(&g, from, to);
  a->count = count;
  a->count_known = true;
  g.blocks[from].unknown_successors--;
  g.blocks[to].unknown_predecessors--;
}

void on_tree (function_graph &g, int from, int to) { lusk_add_arc(&g, from, to); }

// 0 -> 1 -> ... -> n-1 -> 0, the measured arc being the one back to the entry: each pass
// runs from the last block down, with the count.
function_graph chain_measured_at_exit (int n) {
  function_graph g = make_graph(n);
  for (int b = 0; b + 1 < n; b++)
    on_tree(g, b, b + 1);
  measured(g, n - 1, 0, 1000);
  return g;
}

// A loop whose blocks are numbered in zigzag: 0 -> 2 -> 4 -> ... up the even numbers, then
// down the odd ones back to 1 -> 0, only the last arc measured.  From both ends of that arc
// the counts must climb the block numbers, against the pass direction: one block per pass,
// so the cost grows with the square of the size.
function_graph zigzag_loop (int n) {
  int half = n / 2;
  function_graph g = make_graph(2 * half);
  for (int i = 0; i + 1 < half; i++)
    on_tree(g, 2 * i, 2 * i + 2);
  on_tree(g, 2 * half - 2, 2 * half - 1);
  for (int i = half - 1; i > 0; i--)
    on_tree(g, 2 * i + 1, 2 * i - 1);
  measured(g, 1, 0, 1000);
  return g;
}

// Rungs i of a ladder: blocks 2i (left) and 2i+1 (right); the left rail and the rungs are
// on the tree, the right rail and the way back are measured.
function_graph ladder (int n) {
  int rungs = n / 2;
  function_graph g = make_graph(2 * rungs);
  for (int i = 0; i < rungs; i++) {
    on_tree(g, 2 * i, 2 * i + 1);
    if (i + 1 < rungs) {
      on_tree(g, 2 * i, 2 * i + 2);
      measured(g, 2 * i + 1, 2 * i + 3, 10 * (i + 1));
    }
  }
  measured(g, 2 * rungs - 1, 0, 7);
  return g;
}

double solve_seconds (function_graph g, bool every_block) {
  lusk_solve_by_full_passes_for_test(every_block);
  auto start = std::chrono::steady_clock::now();
  solve_program_flow_graph(&g);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  free_graph(g);
  return s;
}

}  // namespace

int main (int argc, char **argv) {
  // "--quick" stops at 10k blocks (the quadratic case of the passes over every block takes
  // a while at 50k).
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  const int sizes[] = { 1000, 10000, 50000 };
  const struct {
    const char *name;
    function_graph (*make) (int);
  } shapes[] = {
    { "chain, measured at exit ", chain_measured_at_exit },
    { "loop numbered in zigzag ", zigzag_loop },
    { "ladder                  ", ladder },
  };
  for (const auto &shape : shapes) {
    for (int n : sizes) {
      if (quick && n > 10000)
        continue;
      double solver = solve_seconds(shape.make(n), false);
      double every = solve_seconds(shape.make(n), true);
      printf("%s %6d blocks: solver %10.3f ms, every block %10.3f ms\n", shape.name, n,
             solver * 1e3, every * 1e3);
      fflush(stdout);
    }
  }
  return 0;
}
