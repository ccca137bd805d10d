// lusk/solve.cpp: recovering every count of a flow graph by flow conservation.
//
// The count file holds the counts of the arcs off the spanning tree only.  A block's count
// is the sum of its incoming arcs and the sum of its outgoing arcs, so a block whose arcs
// on one side are all known gets its count, and a known block with one unknown arc on a
// side gives that arc's count.  Passes over the blocks, last to first, repeat until one
// changes nothing.
#include "lusk/lusk.h"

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

// One pass over the blocks from the last to the first; true when it changed anything.
static bool solve_pass (function_graph *graph) {
  static const char routine[] = "solve_program_flow_graph";
  bool changed = false;
  for (int b = graph->block_count - 1; b >= 0; b--) {
    block_record &block = graph->blocks[b];
    if (!block.count_known) {
      if (block.unknown_successors == 0) {
        block.count = sum_successors(block);
        block.count_known = true;
        changed = true;
      } else if (block.unknown_predecessors == 0) {
        block.count = sum_predecessors(block);
        block.count_known = true;
        changed = true;
      }
    }
    if (!block.count_known)
      continue;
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
      changed = true;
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
      changed = true;
    }
  }
  return changed;
}

void solve_program_flow_graph (function_graph *graph) {
  while (solve_pass(graph)) {
  }
  for (int b = 0; b < graph->block_count; b++)
    if (graph->blocks[b].unknown_successors != 0 || graph->blocks[b].unknown_predecessors != 0)
      lusk_internal_error(675, "solve_program_flow_graph");
}
