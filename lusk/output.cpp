// lusk/output.cpp: the summaries and annotated listings.
//
// Divisions: per-file and per-function counters and their summaries; branch information;
// the walk over ".bb" that gives every line its count; the listing; output_data.
#include "lusk/internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/files.h"

namespace lusk {

// ---------------------------------------------------------------------------------------
// Counters and summaries

struct coverage_counters {
  int64_t lines;
  int64_t lines_executed;
  int64_t branches;
  int64_t branches_executed;
  int64_t branches_taken;
  int64_t calls;
  int64_t calls_executed;
};

// The summary texts, for a file and for a function.
struct summary_texts {
  const char *lines;
  const char *no_lines;
  const char *branches;
  const char *taken;
  const char *no_branches;
  const char *calls;
  const char *no_calls;
};

static const summary_texts file_summary_texts = {
  .lines       = "%6.2f%% of %lld source lines executed in file %s\n",
  .no_lines    = "No executable source lines in file %s\n",
  .branches    = "%6.2f%% of %lld branches executed in file %s\n",
  .taken       = "%6.2f%% of %lld branches taken at least once in file %s\n",
  .no_branches = "No branches in file %s\n",
  .calls       = "%6.2f%% of %lld calls executed in file %s\n",
  .no_calls    = "No calls in file %s\n",
};

static const summary_texts function_summary_texts = {
  .lines       = "%6.2f%% of %lld source lines executed in function %s\n",
  .no_lines    = "No executable source lines in function %s\n",
  .branches    = "%6.2f%% of %lld branches executed in function %s\n",
  .taken       = "%6.2f%% of %lld branches taken at least once in function %s\n",
  .no_branches = "No branches in function %s\n",
  .calls       = "%6.2f%% of %lld calls executed in function %s\n",
  .no_calls    = "No calls in function %s\n",
};

static double percent_of (int64_t part, int64_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

static void print_summary (const summary_texts &texts, const coverage_counters &c,
                           const char *name) {
  FILE *out = lusk_out();
  if (c.lines)
    fprintf(out, texts.lines, percent_of(c.lines_executed, c.lines), (long long)c.lines, name);
  else
    fprintf(out, texts.no_lines, name);
  if (!lusk_options()->branch_probabilities)
    return;
  if (c.branches) {
    fprintf(out, texts.branches, percent_of(c.branches_executed, c.branches),
            (long long)c.branches, name);
    fprintf(out, texts.taken, percent_of(c.branches_taken, c.branches), (long long)c.branches,
            name);
  } else {
    fprintf(out, texts.no_branches, name);
  }
  if (c.calls)
    fprintf(out, texts.calls, percent_of(c.calls_executed, c.calls), (long long)c.calls, name);
  else
    fprintf(out, texts.no_calls, name);
}

// ---------------------------------------------------------------------------------------
// Branch information

// One branch or call leaving the blocks of a line.
struct branch_info {
  int64_t percentage;              // -1: the block never ran
  bool is_call;
  branch_info *next;
};

// Counts one branch or call into "c" the way the summaries count them.
static void count_branch (coverage_counters *c, const branch_info &branch) {
  if (branch.is_call) {
    c->calls++;
    if (branch.percentage != -1)
      c->calls_executed++;
    return;
  }
  c->branches++;
  if (branch.percentage != -1)
    c->branches_executed++;
  if (branch.percentage > 0)
    c->branches_taken++;
}

// (count * 100 + total / 2) / total, in integers wide enough for any two 64-bit counts.
static int64_t branch_percentage (int64_t count, int64_t total) {
  __int128 p = (static_cast<__int128>(count) * 100 + total / 2) / total;
  if (p > INT64_MAX)
    return INT64_MAX;
  if (p < INT64_MIN)
    return INT64_MIN;
  return static_cast<int64_t>(p);
}

// State of the walk over ".bb" for one source file.
struct file_walk {
  source_file_entry *file;
  int64_t *line_counts;            // per line number 0 .. line_count - 1
  bool *line_seen;
  branch_info **branches;          // per line, with -b; null otherwise
  int64_t last_line;               // the line branch information goes to
  int64_t tail_line;               // the line "tail" belongs to (-1: none yet)
  branch_info **tail;              // the end of that line's branch list
  coverage_counters function;      // the current function's counters, with -f
  char *function_name;             // the current function's name
};

// Appends the branches of block "block" to the last line's list.
static void add_branch_info (file_walk *walk, const block_record &block) {
  int64_t total = block.count;
  // Blocks on the same line follow one another, so the end of the list found last time is
  // usually where this block's branches go: no walk down a long list for each block.
  branch_info **tail = walk->tail_line == walk->last_line ? walk->tail
                                                         : &walk->branches[walk->last_line];
  while (*tail)
    tail = &(*tail)->next;
  for (const arc_record *arc = block.successors; arc; arc = arc->next_successor) {
    if (arc->fall_through)
      continue;
    auto *branch = static_cast<branch_info *>(lusk_alloc(sizeof(branch_info)));
    branch->percentage = total != 0 ? branch_percentage(arc->count, total) : -1;
    branch->is_call = arc->fake;
    *tail = branch;
    tail = &branch->next;
    if (lusk_options()->function_summaries)
      count_branch(&walk->function, *branch);
  }
  walk->tail_line = walk->last_line;
  walk->tail = tail;
}

// ---------------------------------------------------------------------------------------
// The walk over ".bb"

// "ERROR: too many basic blocks in .bb file %s\n", then internal error 1100.
[[noreturn]] static void too_many_blocks (const char *function_name) {
  fprintf(lusk_err(), "ERROR: too many basic blocks in .bb file %s\n",
          function_name ? function_name : "");
  lusk_internal_error(1100, "output_data");
}

// Gives every line of "walk->file" its count (and, with -b, its branches), printing the
// function summaries with -f on the way.
static void count_lines (file_walk *walk) {
  const lusk_settings &options = *lusk_options();
  bool branches = options.branch_probabilities;
  bool functions = options.function_summaries;
  size_t word_count = 0;
  const uint8_t *words = lusk_bb_words(&word_count);
  function_graph *function = nullptr;
  bool started = false;          // a function has been current
  char *&function_name = walk->function_name;
  int64_t block_number = 0;
  bool this_file = false;

  for (size_t i = 0; i < word_count;) {
    int64_t word = lusk_bb_word(words, i);
    if (word == -1) {
      char *name = nullptr;
      i = lusk_bb_skip_name(words, word_count, i, -1, &name);
      this_file = strcmp(name, walk->file->name) == 0;
      free(name);
      continue;
    }
    if (word == -2) {
      if (started) {
        int64_t blocks = function->block_count;
        if (blocks != block_number + 1 && blocks != block_number + 2) {
          fprintf(lusk_err(), "didn't use all bb entries of graph, function %s\n",
                  function_name);
          fprintf(lusk_err(), "block_num = %ld, num_blocks = %d\n", (long)block_number,
                  function->block_count);
        }
        if (blocks == block_number + 2 && branches && this_file)
          add_branch_info(walk, function->blocks[block_number]);
        if (functions && this_file)
          print_summary(function_summary_texts, walk->function, function_name);
        function = function->next;
      } else {
        function = lusk_functions();
        started = true;
      }
      walk->function = {};
      block_number = 0;
      free(function_name);
      i = lusk_bb_skip_name(words, word_count, i, -2, &function_name);
      // A ".bb" naming more functions than ".bbg" holds belongs to another graph.
      if (function == nullptr) {
        fprintf(lusk_err(), "ERROR: too many functions in .bb file %s\n", function_name);
        lusk_internal_error(1090, "output_data");
      }
      continue;
    }
    i++;
    if (word == 0) {
      if (function == nullptr || block_number >= function->block_count)
        too_many_blocks(function_name);
      if (branches && this_file)
        add_branch_info(walk, function->blocks[block_number]);
      block_number++;
      continue;
    }
    if (!this_file || word < 0 || word >= walk->file->line_count)
      continue;
    // A line after the function's last block has no block to take its count from.
    if (function == nullptr || block_number >= function->block_count)
      too_many_blocks(function_name);
    int64_t block_count = function->blocks[block_number].count;
    if (functions) {
      if (!walk->line_seen[word])
        walk->function.lines++;
      if (walk->line_counts[word] == 0 && block_count != 0)
        walk->function.lines_executed++;
    }
    walk->line_counts[word] = static_cast<int64_t>(static_cast<uint64_t>(walk->line_counts[word]) +
                                                   static_cast<uint64_t>(block_count));
    walk->line_seen[word] = true;
    walk->last_line = word;
  }
  if (functions && this_file && started)
    print_summary(function_summary_texts, walk->function, function_name);
  free(function_name);
  function_name = nullptr;
}

// ---------------------------------------------------------------------------------------
// The listing

// The base name of "path": the part after its last '/'.
static const char *base_name (const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Reads the next piece of a line (at most 199 bytes) into "buffer"; false at the end.  A
// source file is a text file: a CR LF line end reads as LF, and the listing has LF alone.
static bool read_piece (FILE *source, char (&buffer)[200]) {
  return text_mode_fgets(buffer, sizeof buffer, source) != nullptr;
}

static bool ends_line (const char *piece) {
  size_t length = strlen(piece);
  return length > 0 && piece[length - 1] == '\n';
}

// Copies the rest of a physical line whose first piece was "piece", unchanged.
static void copy_rest_of_line (FILE *source, FILE *listing, char (&piece)[200]) {
  while (!ends_line(piece) && read_piece(source, piece))
    fputs(piece, listing);
}

// What a call's percentage says of its returns: 100 - "percentage", held to the range of a
// 64-bit count (only counts that belong to no run come near its ends).
static long long call_return_percentage (int64_t percentage) {
  __int128 returns = 100 - static_cast<__int128>(percentage);
  return returns > INT64_MAX ? INT64_MAX : static_cast<long long>(returns);
}

static void write_branches (FILE *listing, const branch_info *branch) {
  for (int n = 0; branch; branch = branch->next, n++) {
    if (branch->is_call && branch->percentage == -1)
      fprintf(listing, "call %d never executed\n", n);
    else if (branch->is_call)
      fprintf(listing, "call %d returns = %lld%%\n", n, call_return_percentage(branch->percentage));
    else if (branch->percentage == -1)
      fprintf(listing, "branch %d never executed\n", n);
    else
      fprintf(listing, "branch %d taken = %lld%%\n", n, (long long)branch->percentage);
  }
}

// Writes the annotated copy of the source at "path".  The listing replaces an older one
// only once it is wholly written (support/files.h): a listing that cannot be written
// leaves the old one as it was.  False when the listing could not be created or written.
static bool write_listing (const file_walk &walk, const char *path) {
  const lusk_settings &options = *lusk_options();
  FILE *source = fopen(path, "r");
  if (source == nullptr) {
    fprintf(lusk_err(), "Could not open source file %s.\n", path);
    return true;
  }
  const char *source_base = base_name(path);
  char *name;
  if (options.long_file_names && strcmp(source_base, options.input_name) != 0) {
    const char *input_base = base_name(options.input_name);
    size_t length = strlen(input_base) + 1 + strlen(source_base) + strlen(".lusk");
    name = static_cast<char *>(lusk_alloc(length + 1));
    snprintf(name, length + 1, "%s.%s.lusk", input_base, source_base);
  } else {
    size_t length = strlen(source_base) + strlen(".lusk");
    name = static_cast<char *>(lusk_alloc(length + 1));
    snprintf(name, length + 1, "%s.lusk", source_base);
  }
  file_replacement replacement;
  FILE *listing = nullptr;
  if (file_replace_begin(name, &replacement) == 0) {
    listing = file_replace_stream(&replacement);
    if (listing == nullptr)
      file_replace_abandon(&replacement);
  }
  if (listing == nullptr) {
    fprintf(lusk_err(), "Could not open output file %s.\n", name);
    fclose(source);
    free(name);
    return false;
  }
  fprintf(lusk_out(), "Creating %s.\n", name);

  char piece[200];
  for (int64_t line = 1; line < walk.file->line_count; line++) {
    if (!read_piece(source, piece)) {
      fprintf(lusk_err(), "Unexpected EOF while reading source file %s.\n", path);
      break;
    }
    int64_t count = walk.line_counts[line];
    if (walk.line_seen[line] && count > 0)
      fprintf(listing, "%12lld    %s", (long long)count, piece);
    else if (walk.line_seen[line] && count == 0)
      fprintf(listing, "      ######    %s", piece);
    else
      fprintf(listing, "\t\t%s", piece);
    copy_rest_of_line(source, listing, piece);
    if (options.branch_probabilities)
      write_branches(listing, walk.branches[line]);
  }
  while (read_piece(source, piece)) {
    fprintf(listing, "\t\t%s", piece);
    copy_rest_of_line(source, listing, piece);
  }
  fclose(source);
  int error = file_replace_finish(&replacement);
  if (error)
    fprintf(lusk_err(), "Could not write output file %s: %s.\n", name, strerror(error));
  free(name);
  return error == 0;
}

// ---------------------------------------------------------------------------------------
// output_data

// The path of the source file "name": under the object directory when it is relative and
// a directory was given.
static char *source_path (const char *name) {
  const char *directory = lusk_options()->object_directory;
  if (name[0] == '/' || directory == nullptr || directory[0] == '\0')
    return lusk_copy_text(name, strlen(name));
  size_t dir_length = strlen(directory);
  bool has_slash = directory[dir_length - 1] == '/';
  size_t length = dir_length + (has_slash ? 0 : 1) + strlen(name);
  char *path = static_cast<char *>(lusk_alloc(length + 1));
  snprintf(path, length + 1, "%s%s%s", directory, has_slash ? "" : "/", name);
  return path;
}

// The walk of the file being processed, kept here so that an exit in the middle of it
// (for a test that catches exits) can still release it.
static file_walk lusk_walk = {};
static char *lusk_walk_path = nullptr;
static size_t lusk_walk_slots = 0;

void lusk_release_output () {
  if (lusk_walk.branches)
    for (size_t line = 0; line < lusk_walk_slots; line++)
      for (branch_info *branch = lusk_walk.branches[line], *next; branch; branch = next) {
        next = branch->next;
        free(branch);
      }
  free(lusk_walk.branches);
  free(lusk_walk.line_counts);
  free(lusk_walk.line_seen);
  free(lusk_walk.function_name);
  free(lusk_walk_path);
  lusk_walk = {};
  lusk_walk_path = nullptr;
  lusk_walk_slots = 0;
}

// False when the file's listing could not be written.
static bool output_file (source_file_entry *file) {
  const lusk_settings &options = *lusk_options();
  char *path = source_path(file->name);
  lusk_walk_path = path;
  size_t lines = static_cast<size_t>(file->line_count);
  // Line 0 always exists: branches met before the file's first line go to it.
  size_t slots = lines > 0 ? lines : 1;
  lusk_walk_slots = slots;
  file_walk &walk = lusk_walk;
  walk.file = file;
  walk.tail_line = -1;
  walk.line_counts = static_cast<int64_t *>(lusk_alloc(sizeof(int64_t) * slots));
  walk.line_seen = static_cast<bool *>(lusk_alloc(slots));
  if (options.branch_probabilities)
    walk.branches = static_cast<branch_info **>(lusk_alloc(sizeof(branch_info *) * slots));

  count_lines(&walk);

  coverage_counters totals = {};
  for (size_t line = 1; line < lines; line++) {
    if (walk.line_seen[line]) {
      totals.lines++;
      if (walk.line_counts[line] != 0)
        totals.lines_executed++;
    }
    if (walk.branches)
      for (const branch_info *branch = walk.branches[line]; branch; branch = branch->next)
        count_branch(&totals, *branch);
  }
  print_summary(file_summary_texts, totals, path);

  bool written = !options.output_files || write_listing(walk, path);

  lusk_release_output();
  return written;
}

bool output_data () {
  bool all_written = true;
  for (source_file_entry *file = lusk_source_files(); file; file = file->next)
    if (!output_file(file))
      all_written = false;
  return all_written;
}

}  // namespace lusk
