// lusk/solve.cpp: recovering every count of a flow graph by flow conservation.
//
// The count file holds the counts of the arcs off the spanning tree only.  A block's count
// is the sum of its incoming arcs and the sum of its outgoing arcs, so a block whose arcs
// on one side are all known gets its count, and a known block with one unknown arc on a
// side gives that arc's count.  Passes over the blocks, last to first, repeat until one
// changes nothing; each pass visits only the blocks whose visit can change something
// (solve_by_changed_blocks below), which gives what visiting every block would.
#include "lusk/lusk.h"
#include "lusk/lusk_test_hooks.h"

#include <cstdlib>

namespace lusk {

// Sums in 64 bits, wrapping instead of overflowing on counts that do not belong together.
static int64_t add_counts (int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

static int64_t subtract_counts (int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

arc_record *lusk_add_arc (function_graph *graph, int source, int destination) {
  auto *arc = static_cast<arc_record *>(lusk_alloc(sizeof(arc_record)));
  arc->source = source;
  arc->destination = destination;
  block_record *from = &graph->blocks[source];
  block_record *to = &graph->blocks[destination];
  arc->next_successor = from->successors;
  from->successors = arc;
  arc->next_predecessor = to->predecessors;
  to->predecessors = arc;
  from->unknown_successors++;
  to->unknown_predecessors++;
  return arc;
}

static int64_t sum_successors (const block_record &block) {
  int64_t total = 0;
  for (const arc_record *arc = block.successors; arc; arc = arc->next_successor)
    total = add_counts(total, arc->count);
  return total;
}

static int64_t sum_predecessors (const block_record &block) {
  int64_t total = 0;
  for (const arc_record *arc = block.predecessors; arc; arc = arc->next_predecessor)
    total = add_counts(total, arc->count);
  return total;
}

// What visiting one block did: whether anything changed, and the other blocks whose numbers
// of unknown arcs it lowered (-1: none).
struct block_visit {
  bool changed;
  int destination;   // of the successor arc that became known
  int source;        // of the predecessor arc that became known
};

// One block's turn in a pass: its count from one side when that side is all known, then
// the one unknown arc of each side from the count.
__attribute__((always_inline)) static inline block_visit visit_block (function_graph *graph, int b) {
  static const char routine[] = "solve_program_flow_graph";
  block_visit visit = { false, -1, -1 };
  block_record &block = graph->blocks[b];
  if (!block.count_known) {
    if (block.unknown_successors == 0) {
      block.count = sum_successors(block);
      block.count_known = true;
      visit.changed = true;
    } else if (block.unknown_predecessors == 0) {
      block.count = sum_predecessors(block);
      block.count_known = true;
      visit.changed = true;
    }
  }
  if (!block.count_known)
    return visit;
  if (block.unknown_successors == 1) {
    arc_record *arc = block.successors;
    while (arc && arc->count_known)
      arc = arc->next_successor;
    if (arc == nullptr)
      lusk_internal_error(635, routine);
    arc->count = subtract_counts(block.count, sum_successors(block));
    arc->count_known = true;
    block.unknown_successors--;
    graph->blocks[arc->destination].unknown_predecessors--;
    visit.changed = true;
    visit.destination = arc->destination;
  }
  if (block.unknown_predecessors == 1) {
    arc_record *arc = block.predecessors;
    while (arc && arc->count_known)
      arc = arc->next_predecessor;
    if (arc == nullptr)
      lusk_internal_error(659, routine);
    arc->count = subtract_counts(block.count, sum_predecessors(block));
    arc->count_known = true;
    block.unknown_predecessors--;
    graph->blocks[arc->source].unknown_successors--;
    visit.changed = true;
    visit.source = arc->source;
  }
  return visit;
}

// The passes as they are written: every block, from the last to the first, until a pass
// changes nothing.  Kept for tests, which hold the faster form below to its results.
static void solve_by_full_passes (function_graph *graph) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int b = graph->block_count - 1; b >= 0; b--)
      changed |= visit_block(graph, b).changed;
  }
}

// Block numbers waiting for their turn in the current pass, largest first (a binary heap).
struct block_heap {
  int *numbers;
  int size;
};

static void heap_push (block_heap *heap, int b) {
  int i = heap->size++;
  while (i > 0 && heap->numbers[(i - 1) / 2] < b) {
    heap->numbers[i] = heap->numbers[(i - 1) / 2];
    i = (i - 1) / 2;
  }
  heap->numbers[i] = b;
}

static int heap_pop (block_heap *heap) {
  int top = heap->numbers[0];
  int last = heap->numbers[--heap->size];
  int i = 0;
  for (;;) {
    int child = 2 * i + 1;
    if (child >= heap->size)
      break;
    if (child + 1 < heap->size && heap->numbers[child + 1] > heap->numbers[child])
      child++;
    if (heap->numbers[child] <= last)
      break;
    heap->numbers[i] = heap->numbers[child];
    i = child;
  }
  if (heap->size > 0)
    heap->numbers[i] = last;
  return top;
}

// The blocks to visit in the passes to come.  The arrays are made when first needed: a
// graph settled in its first pass needs none.
struct pass_plan {
  int block_count;
  block_heap current;   // the rest of the current pass, when it does not visit every block
  int *next;            // the blocks the next pass must visit
  int next_size;
  uint8_t *waiting;     // per block: 1 in "current", 2 in "next"; null until needed
};

// After block "b" changed something: the blocks at the other ends of the arcs it settled
// may now have something to do.  One below "b" is still ahead in this pass (a pass that
// visits every block reaches it anyway); one above it has to wait for the next pass.
static void put_up (pass_plan *plan, int b, int touched, bool every_block) {
  if (touched < 0 || (touched < b && every_block))
    return;
  if (plan->waiting == nullptr) {
    size_t n = static_cast<size_t>(plan->block_count);
    plan->current.numbers = static_cast<int *>(lusk_alloc(sizeof(int) * n));
    plan->next = static_cast<int *>(lusk_alloc(sizeof(int) * n));
    plan->waiting = static_cast<uint8_t *>(lusk_alloc(n));
  }
  if (touched < b) {
    if (!(plan->waiting[touched] & 1)) {
      plan->waiting[touched] |= 1;
      heap_push(&plan->current, touched);
    }
  } else if (!(plan->waiting[touched] & 2)) {
    plan->waiting[touched] |= 2;
    plan->next[plan->next_size++] = touched;
  }
}

// The same passes, visiting only the blocks whose visit can change something.  A visit
// does nothing unless the block's count is unknown with one side all known, or its count
// is known with exactly one unknown arc on a side; that state changes only when the block
// itself or a block at the other end of one of its arcs is visited, and a visit always
// leaves its own block with nothing more to do (its count is known from a side that has
// no unknown arc left, and a single unknown arc on the other side has just been settled).
// So after a visit that changed something only the blocks at the other ends of the arcs
// it settled are put up.  The first pass visits every block, and so does a pass with many
// blocks put up; the others take their blocks from a heap, largest first.  Visits happen
// in the same order and see the same state as in the full passes, so every count comes
// out the same (even for a count file that does not belong to the graph); the blocks
// skipped are only those whose visit would have done nothing.  A loop whose counts must
// climb the block numbers then costs a few visits per pass instead of a visit of every
// block.
static void solve_by_changed_blocks (function_graph *graph) {
  int n = graph->block_count;
  if (n == 0)
    return;
  pass_plan plan = {
    .block_count = n,
    .current = { nullptr, 0 },
    .next = nullptr,
    .next_size = 0,
    .waiting = nullptr,
  };
  bool every_block = true;
  for (;;) {
    if (every_block) {
      for (int b = n - 1; b >= 0; b--) {
        block_visit visit = visit_block(graph, b);
        if (visit.changed) {
          put_up(&plan, b, visit.destination, true);
          put_up(&plan, b, visit.source, true);
        }
      }
    } else {
      while (plan.current.size > 0) {
        int b = heap_pop(&plan.current);
        plan.waiting[b] &= ~1;
        block_visit visit = visit_block(graph, b);
        if (visit.changed) {
          put_up(&plan, b, visit.destination, false);
          put_up(&plan, b, visit.source, false);
        }
      }
    }
    if (plan.next_size == 0)
      break;
    // The next pass: over every block when many are put up (a heap would cost more than
    // the idle visits), else through the heap.
    every_block = plan.next_size > n / 8;
    for (int i = 0; i < plan.next_size; i++) {
      int b = plan.next[i];
      plan.waiting[b] = every_block ? 0 : 1;
      if (!every_block)
        heap_push(&plan.current, b);
    }
    plan.next_size = 0;
  }
  free(plan.current.numbers);
  free(plan.next);
  free(plan.waiting);
}

static bool solve_with_full_passes = false;   // test hook

void lusk_solve_by_full_passes_for_test (bool full) { solve_with_full_passes = full; }

void solve_program_flow_graph (function_graph *graph) {
  if (solve_with_full_passes)
    solve_by_full_passes(graph);
  else
    solve_by_changed_blocks(graph);
  for (int b = 0; b < graph->block_count; b++)
    if (graph->blocks[b].unknown_successors != 0 || graph->blocks[b].unknown_predecessors != 0)
      lusk_internal_error(675, "solve_program_flow_graph");
}

}  // namespace lusk
