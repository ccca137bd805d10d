// lusk/coverage_files.cpp: the counted-integer encoding and the three coverage files.
//
// Divisions: counted integers; the open files and sequential reads; ".bbg" and ".da"
// (create_program_flow_graph, read_files); ".bb" (its words, names and the source-file
// list).
//
// Every number in the files is checked before it is used: a block number outside its
// function, a block count the rest of the file cannot hold, or a record cut short is an
// internal error of the routine reading it, like every other malformed graph, instead of a
// write out of bounds.  Line numbers of those checks that have no line of their own:
// 490 (a record cut short), 495 (an impossible block count), 505 (a negative arc count or a
// destination that is not a block of the function).
#include "lusk/internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace lusk {

// ---------------------------------------------------------------------------------------
// Counted integers

bool lusk_read_counted (const uint8_t *bytes, size_t available, unsigned n, int64_t *value) {
  if (n == 0 || n > 10 || available < n)
    return false;
  unsigned magnitude_bytes = n < 8 ? n : 8;
  uint64_t magnitude = 0;
  for (unsigned i = 0; i < n; i++) {
    unsigned byte = bytes[i];
    if (i == n - 1)
      byte &= 0x7f;                        // the sign bit
    if (i < magnitude_bytes)
      magnitude |= static_cast<uint64_t>(byte) << (8 * i);
    else if (byte != 0)
      return false;
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX))
    return false;
  int64_t v = static_cast<int64_t>(magnitude);
  *value = (bytes[n - 1] & 0x80) ? -v : v;
  return true;
}

bool lusk_encode_counted (int64_t value, unsigned n, uint8_t *out) {
  if (n == 0 || n > 10 || value == INT64_MIN)
    return false;
  uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
  if (n < 8 && magnitude >> (8 * n - 1) != 0)
    return false;
  if (n == 8 && magnitude >> 63 != 0)
    return false;
  for (unsigned i = 0; i < n; i++)
    out[i] = i < 8 ? static_cast<uint8_t>(magnitude >> (8 * i)) : 0;
  if (value < 0)
    out[n - 1] |= 0x80;
  return true;
}

// ---------------------------------------------------------------------------------------
// The open files

static coverage_input lusk_bb = {};
static coverage_input lusk_bbg = {};
static coverage_input lusk_da = {};
static function_graph *lusk_function_list = nullptr;
static source_file_entry *lusk_source_list = nullptr;
static const uint8_t *lusk_bb_bytes = nullptr;   // ".bb" once read_files took it in
static size_t lusk_bb_word_count = 0;

coverage_input *lusk_bb_input () { return &lusk_bb; }
coverage_input *lusk_bbg_input () { return &lusk_bbg; }
coverage_input *lusk_da_input () { return &lusk_da; }
function_graph *lusk_functions () { return lusk_function_list; }
source_file_entry *lusk_source_files () { return lusk_source_list; }

bool lusk_open_input (coverage_input *input, const char *name) {
  *input = {};
  FILE *file = fopen(name, "rb");
  if (file == nullptr)
    return false;
  size_t capacity = 4096;
  uint8_t *bytes = static_cast<uint8_t *>(lusk_alloc(capacity));
  size_t length = 0;
  for (;;) {
    if (length == capacity) {
      uint8_t *bigger = static_cast<uint8_t *>(lusk_alloc(capacity * 2));
      memcpy(bigger, bytes, length);
      free(bytes);
      bytes = bigger;
      capacity *= 2;
    }
    size_t got = fread(bytes + length, 1, capacity - length, file);
    length += got;
    if (got == 0)
      break;
  }
  fclose(file);
  input->bytes = bytes;
  input->length = length;
  input->open = true;
  return true;
}

void lusk_close_input (coverage_input *input) {
  free(const_cast<uint8_t *>(input->bytes));
  *input = {};
}

// Reads a counted integer of "n" bytes from "input".  A request for more bytes than are
// left takes what is left and marks the end as reached (as a stream read would).
static bool read_counted_from (coverage_input *input, unsigned n, int64_t *value) {
  if (!input->open)
    return false;
  size_t left = input->length - input->position;
  if (left < n) {
    input->position = input->length;
    input->end_hit = true;
    return false;
  }
  bool ok = lusk_read_counted(input->bytes + input->position, left, n, value);
  input->position += n;
  return ok;
}

// A 4-byte word of ".bbg"; a record cut short is internal error 490 of "routine".
static int64_t read_graph_word (const char *routine) {
  int64_t value = 0;
  if (!read_counted_from(&lusk_bbg, 4, &value))
    lusk_internal_error(490, routine);
  return value;
}

// ---------------------------------------------------------------------------------------
// ".bbg" and ".da"

void create_program_flow_graph (function_graph *graph) {
  static const char routine[] = "create_program_flow_graph";
  int64_t block_count = read_graph_word(routine);
  int64_t arc_count = read_graph_word(routine);

  // Every block takes at least its arc-count word and the function its end marker, so a
  // block count the rest of the file cannot hold is damage, found before any allocation.
  uint64_t left = lusk_bbg.length - lusk_bbg.position;
  if (block_count < 0 || left < 4 || static_cast<uint64_t>(block_count) > left / 4 - 1)
    lusk_internal_error(495, routine);
  graph->block_count = static_cast<int>(block_count);
  graph->blocks = static_cast<block_record *>(
      lusk_alloc(sizeof(block_record) * static_cast<size_t>(block_count)));

  int64_t arcs_read = 0;
  for (int b = 0; b < graph->block_count; b++) {
    int64_t successors = read_graph_word(routine);
    if (successors < 0)
      lusk_internal_error(505, routine);
    for (int64_t s = 0; s < successors; s++) {
      int64_t destination = read_graph_word(routine);
      int64_t flags = read_graph_word(routine);
      if (++arcs_read > arc_count)
        lusk_internal_error(501, routine);
      if (destination < 0 || destination >= block_count)
        lusk_internal_error(505, routine);
      arc_record *arc = lusk_add_arc(graph, b, static_cast<int>(destination));
      arc->on_tree = (flags & 0x1) != 0;
      arc->fake = (flags & 0x2) != 0;
      arc->fall_through = (flags & 0x4) != 0;
    }
  }
  if (arcs_read != arc_count)
    lusk_internal_error(517, routine);
  int64_t marker = 0;
  if (!read_counted_from(&lusk_bbg, 4, &marker) || marker != -1)
    lusk_internal_error(523, routine);

  // Successor lists were built newest first: put them back into file order.
  for (int b = 0; b < graph->block_count; b++) {
    arc_record *reversed = nullptr;
    for (arc_record *arc = graph->blocks[b].successors, *next; arc; arc = next) {
      next = arc->next_successor;
      arc->next_successor = reversed;
      reversed = arc;
    }
    graph->blocks[b].successors = reversed;
  }

  for (int b = 0; b < graph->block_count; b++) {
    for (arc_record *arc = graph->blocks[b].successors; arc; arc = arc->next_successor) {
      if (arc->on_tree)
        continue;
      int64_t count = 0;
      if (lusk_da.open && !read_counted_from(&lusk_da, 8, &count))
        lusk_internal_error(546, routine);
      arc->count = count;
      arc->count_known = true;
      graph->blocks[arc->source].unknown_successors--;
      graph->blocks[arc->destination].unknown_predecessors--;
    }
  }
}

void read_files () {
  static const char routine[] = "read_files";
  int64_t ignored = 0;
  if (lusk_da.open && !read_counted_from(&lusk_da, 8, &ignored))
    lusk_internal_error(690, routine);

  function_graph **tail = &lusk_function_list;
  while (lusk_bbg.position < lusk_bbg.length) {
    auto *graph = static_cast<function_graph *>(lusk_alloc(sizeof(function_graph)));
    *tail = graph;
    tail = &graph->next;
    create_program_flow_graph(graph);
  }

  if (lusk_da.open) {
    // "At its end" is the end-of-file state a stream reports: only a read that wanted more
    // than was left sets it.  A count file read exactly to its end is the normal case.
    if (lusk_da.end_hit)
      fputs(".da file contents exhausted too early\n", lusk_err());
    if (read_counted_from(&lusk_da, 8, &ignored))
      fputs(".da file contents not exhausted\n", lusk_err());
  }

  for (function_graph *graph = lusk_function_list; graph; graph = graph->next)
    solve_program_flow_graph(graph);

  lusk_bb_bytes = lusk_bb.bytes;
  lusk_bb_word_count = lusk_bb.length / 4;
  lusk_bb.bytes = nullptr;               // now owned by lusk_bb_bytes
  lusk_close_input(&lusk_bb);
  lusk_close_input(&lusk_bbg);
  lusk_close_input(&lusk_da);
}

// ---------------------------------------------------------------------------------------
// ".bb"

const uint8_t *lusk_bb_words (size_t *word_count) {
  *word_count = lusk_bb_word_count;
  return lusk_bb_bytes;
}

int64_t lusk_bb_word (const uint8_t *words, size_t index) {
  int64_t value = 0;
  lusk_read_counted(words + 4 * index, 4, 4, &value);   // 4 bytes never fail
  return value;
}

size_t lusk_bb_skip_name (const uint8_t *words, size_t word_count, size_t index,
                          int64_t marker, char **name) {
  size_t end = index + 1;
  while (end < word_count && lusk_bb_word(words, end) != marker)
    end++;
  const char *text = reinterpret_cast<const char *>(words + 4 * (index + 1));
  size_t room = 4 * (end - (index + 1));
  const void *nul = memchr(text, '\0', room);
  size_t length = nul ? static_cast<size_t>(static_cast<const char *>(nul) - text) : room;
  *name = lusk_copy_text(text, length);
  return end < word_count ? end + 1 : word_count;
}

void scan_for_source_files () {
  size_t count = 0;
  const uint8_t *words = lusk_bb_words(&count);
  source_file_entry *current = nullptr;
  for (size_t i = 0; i < count;) {
    int64_t word = lusk_bb_word(words, i);
    if (word == -1 || word == -2) {
      char *name = nullptr;
      i = lusk_bb_skip_name(words, count, i, word, &name);
      if (word == -2) {
        free(name);
        continue;
      }
      source_file_entry *entry = lusk_source_list;
      while (entry && strcmp(entry->name, name) != 0)
        entry = entry->next;
      if (entry) {
        free(name);
      } else {
        entry = static_cast<source_file_entry *>(lusk_alloc(sizeof(source_file_entry)));
        entry->name = name;
        entry->next = lusk_source_list;
        lusk_source_list = entry;
      }
      current = entry;
      continue;
    }
    if (word < 0)
      lusk_internal_error(816, "scan_for_source_files");
    // A line before any file name has no file to belong to; it is not counted anywhere.
    if (word > 0 && current && word + 1 > current->line_count)
      current->line_count = word + 1;
    i++;
  }
}

// ---------------------------------------------------------------------------------------
// Releasing a run

void lusk_release_run () {
  lusk_release_output();
  for (function_graph *graph = lusk_function_list, *next; graph; graph = next) {
    next = graph->next;
    for (int b = 0; b < graph->block_count; b++)
      for (arc_record *arc = graph->blocks[b].successors, *after; arc; arc = after) {
        after = arc->next_successor;
        free(arc);
      }
    free(graph->blocks);
    free(graph);
  }
  lusk_function_list = nullptr;
  for (source_file_entry *entry = lusk_source_list, *next; entry; entry = next) {
    next = entry->next;
    free(entry->name);
    free(entry);
  }
  lusk_source_list = nullptr;
  free(const_cast<uint8_t *>(lusk_bb_bytes));
  lusk_bb_bytes = nullptr;
  lusk_bb_word_count = 0;
  lusk_close_input(&lusk_bb);
  lusk_close_input(&lusk_bbg);
  lusk_close_input(&lusk_da);
}

}  // namespace lusk
