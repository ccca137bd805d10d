// support/regexp.cpp: the regular-expression engine (see regexp.h).
//
// Divisions: shared tables; the compiler (tokens, emitting, the pattern rules); the
// first-character map; the matcher; searching; the remembered pattern.
#include "support/regexp.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory.h"

int regexp_syntax = 0;

int regexp_set_syntax (int bits)
{
  int previous = regexp_syntax;
  regexp_syntax = bits;
  return previous;
}

/* ---- Shared tables ---------------------------------------------------------------------- */

// Word characters: ASCII letters and digits (not the underscore).
static unsigned char regexp_word_table[256];
static bool word_table_ready = false;

static void init_word_table ()
{
  if (word_table_ready)
    return;
  for (int c = 0; c < 256; ++c)
    regexp_word_table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  word_table_ready = true;
}

static bool is_word (unsigned char c) { return regexp_word_table[c] != 0; }

constexpr unsigned long program_limit = 65536;
constexpr int max_open_groups = 10;
constexpr int max_literal_run = 127;

static const char *const error_memory = "Memory exhausted";
static const char *const error_too_big = "Regular expression too big";
static const char *const error_premature = "Premature end of regular expression";
static const char *const error_invalid = "Invalid regular expression";
static const char *const error_unmatched_open = "Unmatched \\(";
static const char *const error_unmatched_close = "Unmatched \\)";
static const char *const error_nesting = "Nesting too deep";
static const char *const error_no_previous = "No previous regular expression";

static int read_offset (const unsigned char *at)
{
  return static_cast<short>(static_cast<unsigned short>(at[0] | at[1] << 8));
}

/* ---- The compiler: tokens --------------------------------------------------------------- */

enum token_kind {
  tok_end, tok_char, tok_open, tok_close, tok_alternation, tok_star, tok_plus, tok_question,
  tok_dollar, tok_caret, tok_dot, tok_bracket, tok_text_start, tok_text_end, tok_word_start,
  tok_word_end, tok_word_boundary, tok_not_word_boundary, tok_word_char, tok_non_word_char,
  tok_back_reference, tok_trailing_backslash,
};

struct token {
  token_kind kind;
  unsigned char c;   // the character (tok_char) or group number (tok_back_reference)
  int length;        // pattern bytes it takes
};

// What the pattern bytes at "q" mean under "syntax".
static token classify (const unsigned char *q, const unsigned char *end, int syntax)
{
  if (q >= end)
    return { tok_end, 0, 0 };
  unsigned char c = *q;
  if (c == '\\') {
    if (q + 1 >= end)
      return { tok_trailing_backslash, c, 1 };
    unsigned char d = q[1];
    switch (d) {
    case '(': return { (syntax & regexp_bare_groups) ? tok_char : tok_open, d, 2 };
    case ')': return { (syntax & regexp_bare_groups) ? tok_char : tok_close, d, 2 };
    case '|': return { (syntax & regexp_bare_alternation) ? tok_char : tok_alternation, d, 2 };
    case '+': return { (syntax & regexp_escaped_plus_question) ? tok_plus : tok_char, d, 2 };
    case '?': return { (syntax & regexp_escaped_plus_question) ? tok_question : tok_char, d, 2 };
    case '`': return { tok_text_start, d, 2 };
    case '\'': return { tok_text_end, d, 2 };
    case '<': return { tok_word_start, d, 2 };
    case '>': return { tok_word_end, d, 2 };
    case 'b': return { tok_word_boundary, d, 2 };
    case 'B': return { tok_not_word_boundary, d, 2 };
    case 'w': return { tok_word_char, d, 2 };
    case 'W': return { tok_non_word_char, d, 2 };
    default:
      if (d >= '1' && d <= '9')
        return { tok_back_reference, static_cast<unsigned char>(d - '0'), 2 };
      return { tok_char, d, 2 };
    }
  }
  switch (c) {
  case '(': return { (syntax & regexp_bare_groups) ? tok_open : tok_char, c, 1 };
  case ')': return { (syntax & regexp_bare_groups) ? tok_close : tok_char, c, 1 };
  case '|': return { (syntax & regexp_bare_alternation) ? tok_alternation : tok_char, c, 1 };
  case '\n': return { (syntax & regexp_newline_alternates) ? tok_alternation : tok_char, c, 1 };
  case '+': return { (syntax & regexp_escaped_plus_question) ? tok_char : tok_plus, c, 1 };
  case '?': return { (syntax & regexp_escaped_plus_question) ? tok_char : tok_question, c, 1 };
  case '*': return { tok_star, c, 1 };
  case '$': return { tok_dollar, c, 1 };
  case '^': return { tok_caret, c, 1 };
  case '.': return { tok_dot, c, 1 };
  case '[': return { tok_bracket, c, 1 };
  default: return { tok_char, c, 1 };
  }
}

static bool is_repetition (token_kind k) { return k == tok_star || k == tok_plus || k == tok_question; }

/* ---- The compiler: emitting ------------------------------------------------------------- */

struct group_frame {
  unsigned long begalt;                // where the enclosing alternative began
  std::vector<unsigned long> end_jumps;  // the enclosing level's jumps to its end
  unsigned long start;                 // where the group's operations begin
  int number;                          // 1, 2, ... (only 1-9 record positions)
};

struct compiler {
  regexp_pattern *r;
  int syntax;
  const unsigned char *pattern;        // the (translated) pattern
  const unsigned char *end;
  unsigned long b = 0;                 // next free byte of the program
  long laststart = -1;                 // start of the last operand, -1 when none
  long pending_exact = -1;             // count byte of the open literal run, -1 when none
  unsigned long begalt = 0;            // start of the current alternative
  std::vector<unsigned long> end_jumps;  // this level's jumps to patch to its end
  std::vector<group_frame> groups;
  int group_count = 0;
  bool closed[10] = {};
  const char *error = nullptr;

  // Makes room for "n" more bytes: the buffer doubles, up to program_limit.
  bool ensure (unsigned long n)
  {
    if (r->allocated == 0 || !r->program) {
      auto *p = static_cast<unsigned char *>(region_raw_realloc(nullptr, r->program, 28));
      if (!p)
        return fail(error_memory);
      r->program = p;
      r->allocated = 28;
    }
    while (r->allocated - b < n) {
      if (r->allocated >= program_limit)
        return fail(error_too_big);
      unsigned long size = r->allocated * 2 > program_limit ? program_limit : r->allocated * 2;
      auto *p = static_cast<unsigned char *>(region_raw_realloc(nullptr, r->program, size));
      if (!p)
        return fail(error_memory);
      r->program = p;
      r->allocated = size;
    }
    return true;
  }

  bool fail (const char *text)
  {
    if (!error)
      error = text;
    return false;
  }

  bool emit (unsigned char byte)
  {
    if (!ensure(1))
      return false;
    r->program[b++] = byte;
    return true;
  }

  // Writes the offset of a jump whose operation is at "at" to "target".
  bool set_jump (unsigned long at, unsigned long target)
  {
    long offset = static_cast<long>(target) - static_cast<long>(at + 3);
    if (offset < -32768 || offset > 32767)
      return fail(error_too_big);   // would not fit the 16-bit offset
    r->program[at + 1] = static_cast<unsigned char>(offset & 0xff);
    r->program[at + 2] = static_cast<unsigned char>((offset >> 8) & 0xff);
    return true;
  }

  // Emits a jump operation to "target" (patched later when target is 0).
  bool emit_jump (unsigned char op, unsigned long target)
  {
    if (!ensure(3))
      return false;
    unsigned long at = b;
    r->program[b++] = op;
    r->program[b++] = 0;
    r->program[b++] = 0;
    return target == 0 || set_jump(at, target);
  }

  // Inserts a jump operation at "at", moving what follows; "target" is in the
  // positions after the insertion.
  bool insert_jump (unsigned char op, unsigned long at, unsigned long target)
  {
    if (!ensure(3))
      return false;
    std::memmove(r->program + at + 3, r->program + at, b - at);
    b += 3;
    r->program[at] = op;
    return set_jump(at, target);
  }

  bool patch_end_jumps ()
  {
    for (unsigned long at : end_jumps)
      if (!set_jump(at, b))
        return false;
    end_jumps.clear();
    return true;
  }
};

/* ---- The compiler: the pattern rules ---------------------------------------------------- */

static bool compile_literal (compiler &k, unsigned char c, const unsigned char *next)
{
  token following = classify(next, k.end, k.syntax);
  bool operator_next = is_repetition(following.kind) || following.kind == tok_caret;
  if (k.pending_exact < 0 || k.r->program[k.pending_exact] == max_literal_run || operator_next) {
    if (!k.ensure(3))
      return false;
    k.laststart = static_cast<long>(k.b);
    k.emit(rx_literal_run);
    k.pending_exact = static_cast<long>(k.b);
    k.emit(0);
  }
  if (!k.emit(c))
    return false;
  ++k.r->program[k.pending_exact];
  return true;
}

// Wraps the operand at laststart in a repetition.
static bool compile_repetition (compiler &k, bool zero_ok, bool many_ok)
{
  unsigned long start = static_cast<unsigned long>(k.laststart);
  long loop_at = -1;
  if (many_ok) {
    loop_at = static_cast<long>(k.b);
    if (!k.emit_jump(rx_loop_jump, 0))
      return false;
  }
  // A failure point before the operand that skips past the loop.
  if (!k.insert_jump(rx_push_alternative, start, k.b + 3))
    return false;
  if (loop_at >= 0 && !k.set_jump(static_cast<unsigned long>(loop_at) + 3, start))
    return false;
  if (!zero_ok && !k.insert_jump(rx_push_dummy_alternative, start, start + 6))
    return false;
  k.pending_exact = -1;
  return true;
}

static bool compile_bracket (compiler &k, const unsigned char **q)
{
  if (!k.ensure(35))
    return false;
  const unsigned char *p = *q;
  bool negate = false;
  if (p < k.end && *p == '^') {
    negate = true;
    ++p;
  }
  unsigned char bitmap[32] = {};
  for (bool first = true;; first = false) {
    if (p >= k.end)
      return k.fail(error_premature);
    unsigned char c = *p++;
    if (c == ']' && !first)
      break;
    if (p + 1 < k.end && p[0] == '-' && p[1] != ']') {
      unsigned char high = p[1];
      p += 2;
      for (int x = c; x <= high; ++x)
        bitmap[x / 8] = static_cast<unsigned char>(bitmap[x / 8] | 1 << (x % 8));
      continue;
    }
    bitmap[c / 8] = static_cast<unsigned char>(bitmap[c / 8] | 1 << (c % 8));
  }
  int n = 32;
  while (n > 0 && bitmap[n - 1] == 0)
    --n;
  k.laststart = static_cast<long>(k.b);
  k.pending_exact = -1;
  k.emit(negate ? rx_char_set_not : rx_char_set);
  k.emit(static_cast<unsigned char>(n));
  for (int i = 0; i < n; ++i)
    k.emit(bitmap[i]);
  *q = p;
  return true;
}

static bool compile_dollar (compiler &k, const unsigned char *next)
{
  bool anchor;
  if (k.syntax & regexp_tight_anchors) {
    anchor = next >= k.end || (k.syntax & regexp_context_free_ops);
    if (anchor && !k.patch_end_jumps())   // the $ closes the alternatives before it
      return false;
  } else {
    token following = classify(next, k.end, k.syntax);
    anchor = following.kind == tok_end || (next < k.end && *next == '\n') || following.kind == tok_close
             || following.kind == tok_alternation || (k.syntax & regexp_context_free_ops);
  }
  if (!anchor)
    return compile_literal(k, '$', next);
  k.pending_exact = -1;
  if (!k.emit(rx_line_end))
    return false;
  if (k.syntax & regexp_tight_anchors) {
    // The alternatives before now end at the $: nothing before it can be repeated, and
    // a later alternative starts after it (an insertion before it would move the code
    // their jumps lead to).
    k.laststart = -1;
    k.begalt = k.b;
  }
  return true;
}

static bool compile_caret (compiler &k, const unsigned char *at, const unsigned char *next)
{
  bool free_ops = k.syntax & regexp_context_free_ops;
  bool after_newline = at > k.pattern && at[-1] == '\n';
  bool literal = (k.laststart >= 0 && !after_newline && !free_ops)
                 || ((k.syntax & regexp_tight_anchors) && at != k.pattern && !free_ops);
  if (literal)
    return compile_literal(k, '^', next);
  k.pending_exact = -1;
  return k.emit(rx_line_start);
}

static bool compile_group_open (compiler &k)
{
  if (static_cast<int>(k.groups.size()) >= max_open_groups)
    return k.fail(error_nesting);
  group_frame frame{ k.begalt, std::move(k.end_jumps), k.b, ++k.group_count };
  k.end_jumps.clear();
  if (frame.number <= 9 && (!k.emit(rx_group_start) || !k.emit(static_cast<unsigned char>(frame.number))))
    return false;
  k.groups.push_back(std::move(frame));
  k.begalt = k.b;
  k.laststart = -1;
  k.pending_exact = -1;
  return true;
}

static bool compile_group_close (compiler &k)
{
  if (k.groups.empty())
    return k.fail(error_unmatched_close);
  if (!k.patch_end_jumps())
    return false;
  group_frame frame = std::move(k.groups.back());
  k.groups.pop_back();
  if (frame.number <= 9) {
    if (!k.emit(rx_group_end) || !k.emit(static_cast<unsigned char>(frame.number)))
      return false;
    k.closed[frame.number] = true;
  }
  k.begalt = frame.begalt;
  k.end_jumps = std::move(frame.end_jumps);
  k.laststart = static_cast<long>(frame.start);
  k.pending_exact = -1;
  return true;
}

static bool compile_alternation (compiler &k)
{
  if (!k.ensure(6))
    return false;
  // The alternative so far becomes the first choice: a failure point before it leads to
  // the next alternative, and its end jumps past the rest.
  // (After the insertion the end jump sits at b + 3, so the next alternative starts at
  // b + 6 in the positions before it.)
  if (!k.insert_jump(rx_push_alternative, k.begalt, k.b + 6))
    return false;
  k.end_jumps.push_back(k.b);
  if (!k.emit_jump(rx_jump, 0))
    return false;
  k.begalt = k.b;
  k.laststart = -1;
  k.pending_exact = -1;
  return true;
}

static bool compile_simple (compiler &k, unsigned char op, bool operand)
{
  if (operand)
    k.laststart = static_cast<long>(k.b);
  k.pending_exact = -1;
  return k.emit(op);
}

static bool compile_one (compiler &k, const unsigned char **q)
{
  const unsigned char *at = *q;
  token t = classify(at, k.end, k.syntax);
  const unsigned char *next = at + t.length;
  *q = next;
  switch (t.kind) {
  case tok_end:
    return true;
  case tok_trailing_backslash:
    return k.fail(error_invalid);
  case tok_char:
    return compile_literal(k, t.c, next);
  case tok_dollar:
    return compile_dollar(k, next);
  case tok_caret:
    return compile_caret(k, at, next);
  case tok_star:
  case tok_plus:
  case tok_question: {
    if (k.laststart < 0) {
      if (k.syntax & regexp_context_free_ops)
        return true;   // nothing to repeat: ignored
      return compile_literal(k, t.c, next);
    }
    bool zero_ok = t.kind != tok_plus, many_ok = t.kind != tok_question;
    for (token more = classify(*q, k.end, k.syntax); is_repetition(more.kind); more = classify(*q, k.end, k.syntax)) {
      zero_ok |= more.kind != tok_plus;
      many_ok |= more.kind != tok_question;
      *q += more.length;
    }
    return k.ensure(10) && compile_repetition(k, zero_ok, many_ok);
  }
  case tok_dot:
    return compile_simple(k, rx_any_char, true);
  case tok_bracket:
    return compile_bracket(k, q);
  case tok_open:
    return compile_group_open(k);
  case tok_close:
    return compile_group_close(k);
  case tok_alternation:
    return compile_alternation(k);
  case tok_text_start:
    return compile_simple(k, rx_text_start, false);
  case tok_text_end:
    return compile_simple(k, rx_text_end, false);
  case tok_word_start:
    return compile_simple(k, rx_word_start, false);
  case tok_word_end:
    return compile_simple(k, rx_word_end, false);
  case tok_word_boundary:
    return compile_simple(k, rx_word_boundary, false);
  case tok_not_word_boundary:
    return compile_simple(k, rx_not_word_boundary, false);
  case tok_word_char:
    return compile_simple(k, rx_word_char, true);
  case tok_non_word_char:
    return compile_simple(k, rx_non_word_char, true);
  case tok_back_reference:
    // Only a group already closed can be referred to; otherwise the digit is itself.
    if (!k.closed[t.c])
      return compile_literal(k, static_cast<unsigned char>('0' + t.c), next);
    k.laststart = static_cast<long>(k.b);
    k.pending_exact = -1;
    return k.emit(rx_back_reference) && k.emit(t.c);
  }
  return true;
}

const char *regexp_compile (const char *pattern, int length, regexp_pattern *record)
{
  init_word_table();
  std::string translated(pattern ? pattern : "", pattern && length > 0 ? static_cast<size_t>(length) : 0);
  if (record->translate)
    for (char &c : translated)
      c = static_cast<char>(record->translate[static_cast<unsigned char>(c)]);
  compiler k;
  k.r = record;
  k.syntax = regexp_syntax;
  k.pattern = reinterpret_cast<const unsigned char *>(translated.data());
  k.end = k.pattern + translated.size();
  record->first_chars_valid = 0;
  record->can_be_empty = 0;
  bool ok = k.ensure(10);
  for (const unsigned char *q = k.pattern; ok && q < k.end;)
    ok = k.ensure(10) && compile_one(k, &q);
  if (ok && !k.groups.empty())
    ok = k.fail(error_unmatched_open);
  if (ok)
    ok = k.patch_end_jumps();
  record->used = k.b;
  return ok ? nullptr : k.error;
}

void regexp_free_pattern (regexp_pattern *record)
{
  std::free(record->program);
  record->program = nullptr;
  record->allocated = 0;
  record->used = 0;
  record->first_chars_valid = 0;
}

/* ---- The first-character map ------------------------------------------------------------ */

void regexp_build_fastmap (regexp_pattern *r)
{
  char *map = r->first_chars;
  std::memset(map, 0, 256);
  r->can_be_empty = 0;
  r->first_chars_valid = 1;
  const unsigned char *program = r->program;
  const unsigned long used = r->used;
  const unsigned char *tr = r->translate;
  auto t = [tr](unsigned char c) { return tr ? tr[c] : c; };
  std::vector<unsigned long> pending;
  // Positions already walked: a path that comes back to one ends there, so that a loop
  // whose body can match empty ("\(\|ab\)*") cannot keep the walk going for ever.  The
  // map only gathers what the paths reach, so nothing is lost.
  std::vector<bool> walked(used, false);
  unsigned long p = 0;
  for (;;) {
    bool path_ends = false;
    if (p >= used) {
      r->can_be_empty = 1;
      return;
    }
    if (walked[p]) {
      if (pending.empty())
        return;
      p = pending.back();
      pending.pop_back();
      continue;
    }
    walked[p] = true;
    unsigned char op = program[p++];
    switch (op) {
    case rx_literal_run:
      if (p + 1 < used)
        map[t(program[p + 1])] = 1;
      path_ends = true;
      break;
    case rx_line_start:
    case rx_text_start:
    case rx_text_end:
    case rx_word_start:
    case rx_word_end:
    case rx_word_boundary:
    case rx_not_word_boundary:
      break;
    case rx_line_end:
      map[static_cast<unsigned char>('\n')] = 1;
      if (r->can_be_empty != 1)
        r->can_be_empty = 2;
      path_ends = true;
      break;
    case rx_jump:
    case rx_finalize_jump:
    case rx_loop_jump:
    case rx_push_dummy_alternative: {
      r->can_be_empty = 1;
      int offset = read_offset(program + p);
      unsigned long target = static_cast<unsigned long>(static_cast<long>(p) + 2 + offset);
      p = target;
      // A backward jump onto a loop's failure point: step over it, and drop its target
      // when it is the newest pending one.
      if (offset < 0 && target + 3 <= used && program[target] == rx_push_alternative) {
        unsigned long loop_exit = static_cast<unsigned long>(static_cast<long>(target) + 3 + read_offset(program + target + 1));
        if (!pending.empty() && pending.back() == loop_exit)
          pending.pop_back();
        p = target + 3;
      }
      break;
    }
    case rx_push_alternative:
      pending.push_back(p + 2 + static_cast<unsigned long>(read_offset(program + p)));
      p += 2;
      break;
    case rx_any_char:
      for (int c = 0; c < 256; ++c)
        if (c != '\n')
          map[c] = 1;
      if (r->can_be_empty == 1)
        return;
      path_ends = true;
      break;
    case rx_char_set:
    case rx_char_set_not: {
      unsigned n = program[p];
      for (int c = 0; c < 256; ++c) {
        bool in = static_cast<unsigned>(c) < n * 8 && (program[p + 1 + c / 8] >> (c % 8) & 1);
        if (in != (op == rx_char_set_not))
          map[c] = 1;
      }
      path_ends = true;
      break;
    }
    case rx_group_start:
    case rx_group_end:
      ++p;
      break;
    case rx_back_reference:
      for (int c = 0; c < 256; ++c)
        map[c] = 1;
      r->can_be_empty = 1;
      return;
    case rx_word_char:
    case rx_non_word_char:
      for (int c = 0; c < 256; ++c)
        if (is_word(static_cast<unsigned char>(c)) == (op == rx_word_char))
          map[c] = 1;
      path_ends = true;
      break;
    default:
      break;   // codes never generated are ignored
    }
    if (path_ends) {
      if (pending.empty())
        return;
      p = pending.back();
      pending.pop_back();
    }
  }
}

/* ---- The matcher ------------------------------------------------------------------------ */

namespace {
// The text being matched: text1 followed by text2, seen as one.
struct match_text {
  const unsigned char *text1;
  int length1;
  const unsigned char *text2;
  int length2;
  const unsigned char *translate;

  unsigned char raw (int i) const { return i < length1 ? text1[i] : text2[i - length1]; }
  unsigned char at (int i) const { return translate ? translate[raw(i)] : raw(i); }
};

struct failure_point {
  long pc;           // where to resume in the program; -1 for a point that never succeeds
  int pos;           // the text position to resume at
  size_t trail;      // height of the register trail when the point was pushed
  uint64_t serial;   // how many points were pushed before this one (in this call)
};

// The resumptions of one call that have been tried and found to fail, so that nested
// loops ("\\(a*\\)*b") do not try the same thing an exponential number of times.
//
// A try of a failure point's continuation (where it resumes in the program and in the
// text) has failed completely once the matcher has backed up past it, that is, once a
// failure point pushed before the try's own point has been popped.  When a later point
// resumes at the same place, its continuation is known to fail and is skipped.  What
// can match from a place depends only on the place and on the registers of the groups
// that back references name, so those registers are part of the place; the other
// registers do not change what matches.  Skipping therefore changes neither the result
// nor the registers of the match found, only the time taken.  A point that resumes at a
// place whose first try is still going on is tried as usual.
//
// Keys are (program position, text position) and the named groups' start and end; a
// slot keeps the serial of the first try's point and when the try began (the count of
// points popped).  The table is open-addressed, cleared between calls by a generation
// stamp, and stops taking new keys when it is large (it then only prunes less).
struct resumption_memo {
  struct slot {
    uint64_t key;        // program position << 32 | text position
    uint64_t serial;     // the first try's failure point
    uint64_t time;       // pops when the first try began
    uint32_t registers;  // index of the key's registers in "registers"
    unsigned generation;
  };
  std::vector<slot> slots;
  std::vector<int> registers;   // the registers of every key, "width" each
  size_t width = 0;
  size_t count = 0;
  unsigned generation = 1;

  static constexpr size_t limit = size_t(1) << 18;   // 16 MB of slots at most

  // Empties the table for keys with "register_count" registers each.
  void clear (size_t register_count)
  {
    count = 0;
    width = register_count;
    registers.clear();
    if (++generation == 0) {   // the stamp wrapped: really clear
      for (slot &s : slots)
        s.generation = 0;
      generation = 1;
    }
  }

  size_t hash (uint64_t key, const int *regs) const
  {
    for (size_t i = 0; i < width; ++i)
      key = key * 0x9e3779b97f4a7c15ull + static_cast<uint32_t>(regs[i]);
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<size_t>(key);
  }

  bool same (const slot &s, uint64_t key, const int *regs) const
  {
    return s.key == key
           && (width == 0 || std::memcmp(registers.data() + s.registers, regs, width * sizeof(int)) == 0);
  }

  // The slot of the key; null after adding one (serial, time) for it when it had none,
  // or when the table is full.
  const slot *find_or_add (uint64_t key, const int *regs, uint64_t serial, uint64_t time)
  {
    if (slots.empty() || (count + 1) * 2 > slots.size()) {
      if (count >= limit)
        return find(key, regs);
      grow();
    }
    size_t mask = slots.size() - 1;
    for (size_t i = hash(key, regs) & mask;; i = (i + 1) & mask) {
      slot &s = slots[i];
      if (s.generation != generation) {
        s = { key, serial, time, static_cast<uint32_t>(registers.size()), generation };
        registers.insert(registers.end(), regs, regs + width);
        ++count;
        return nullptr;
      }
      if (same(s, key, regs))
        return &s;
    }
  }

  const slot *find (uint64_t key, const int *regs) const
  {
    size_t mask = slots.size() - 1;
    for (size_t i = hash(key, regs) & mask;; i = (i + 1) & mask) {
      const slot &s = slots[i];
      if (s.generation != generation)
        return nullptr;
      if (same(s, key, regs))
        return &s;
    }
  }

  void grow ()
  {
    std::vector<slot> old = std::move(slots);
    slots.assign(old.empty() ? 1024 : old.size() * 2, slot{ 0, 0, 0, 0, 0 });
    unsigned g = generation;
    generation = 1;
    count = 0;
    size_t mask = slots.size() - 1;
    for (const slot &s : old)
      if (s.generation == g) {
        size_t i = hash(s.key, registers.data() + s.registers) & mask;
        while (slots[i].generation == generation)
          i = (i + 1) & mask;
        slots[i] = s;
        slots[i].generation = generation;
        ++count;
      }
  }
};

// The failure points popped so far, kept only as far as needed to answer "what is the
// smallest serial popped since time T": (time, serial) with serials rising from the
// oldest, since a pop of serial s makes every earlier pop of a larger serial irrelevant.
struct pop_history {
  struct mark {
    uint64_t time;
    uint64_t serial;
  };
  std::vector<mark> marks;

  static constexpr size_t limit = size_t(1) << 20;   // 16 MB at most
  bool overflowed = false;       // marks were lost: answer conservatively

  void clear ()
  {
    marks.clear();
    overflowed = false;
  }

  void popped (uint64_t time, uint64_t serial)
  {
    while (!marks.empty() && marks.back().serial >= serial)
      marks.pop_back();
    if (marks.size() >= limit) {
      overflowed = true;
      return;
    }
    marks.push_back({ time, serial });
  }

  // True when a point with a serial below "serial" was popped after "time".
  bool popped_below_since (uint64_t serial, uint64_t time) const
  {
    if (overflowed)
      return false;
    auto it = std::upper_bound(marks.begin(), marks.end(), time,
                               [](uint64_t t, const mark &m) { return t < m.time; });
    return it != marks.end() && it->serial < serial;
  }
};

// One register write, for undoing it when the match backs up past it.
struct trail_entry {
  int *slot;
  int old_value;
};
}   // namespace

constexpr size_t failure_stack_initial = 80;
constexpr size_t failure_stack_limit = 2000;

// Decides, the first time a loop jump runs, whether the loop may drop its failure points
// (rx_finalize_jump) or must keep them (rx_jump), and rewrites the operation.  "at" is
// the loop jump's position.
static void decide_loop_jump (regexp_pattern *r, unsigned long at)
{
  unsigned char *program = r->program;
  unsigned long used = r->used;
  unsigned long after = at + 3;
  while (after + 1 < used && (program[after] == rx_group_start || program[after] == rx_group_end))
    after += 2;
  bool finalize = false;
  if (after >= used) {
    finalize = true;
  } else {
    int follows = -1;
    if (program[after] == rx_line_end)
      follows = '\n';
    else if (program[after] == rx_literal_run && after + 2 < used)
      follows = program[after + 2];
    // The loop body starts after the failure point the loop jumps back to.
    long back = static_cast<long>(at) + 3 + read_offset(program + at + 1);
    unsigned long body = static_cast<unsigned long>(back) + 3;
    if (follows >= 0 && body + 2 < used) {
      unsigned char op = program[body];
      if (op == rx_literal_run) {
        finalize = program[body + 2] != follows;
      } else if (op == rx_char_set || op == rx_char_set_not) {
        unsigned n = program[body + 1];
        bool in = static_cast<unsigned>(follows) < n * 8 && (program[body + 2 + follows / 8] >> (follows % 8) & 1);
        finalize = (op == rx_char_set) ? !in : in;
      }
    }
  }
  program[at] = finalize ? rx_finalize_jump : rx_jump;
}

// The groups the program's back references name, as a mask of bits 1-9 (walked
// operation by operation, since operands may hold any byte).
static unsigned referenced_groups (const unsigned char *program, unsigned long used)
{
  unsigned groups = 0;
  for (unsigned long p = 0; p < used;) {
    unsigned char op = program[p];
    switch (op) {
    case rx_literal_run:
    case rx_char_set:
    case rx_char_set_not:
      p += 2 + (p + 1 < used ? program[p + 1] : 0);
      break;
    case rx_jump:
    case rx_push_alternative:
    case rx_finalize_jump:
    case rx_loop_jump:
    case rx_push_dummy_alternative:
      p += 3;
      break;
    case rx_group_start:
    case rx_group_end:
      p += 2;
      break;
    case rx_back_reference:
      if (p + 1 < used)
        groups |= 1u << (program[p + 1] % 10);
      p += 2;
      break;
    default:
      p += 1;
      break;
    }
  }
  return groups;
}

// How many failure points a call pops before it starts to remember the failed tries:
// the ordinary search never pays for the table.  Negative: never (tests only).
static long memo_threshold = 256;

long regexp_set_memo_threshold_for_test (long pops)
{
  long previous = memo_threshold;
  memo_threshold = pops;
  return previous;
}

// The memo's state between calls.  A search runs the matcher at one position after
// another on the same program and text: when a call fails, every try it made has failed,
// so the next position's call keeps those entries (a place that failed from one start
// fails from any).
static resumption_memo memo;
static pop_history pops;
static uint64_t pop_clock = 0;     // failure points popped, over all calls
static uint64_t push_clock = 0;    // failure points pushed, over all calls
static bool memo_in_use = false;   // the last call used the memo
static bool memo_carried = false;  // ... and failed, so its entries hold for the next
static unsigned memo_groups = 0;   // the groups whose registers are part of a key

static int match_at (regexp_pattern *r, const char *text1, int length1, const char *text2, int length2,
                     int position, regexp_registers *registers, int stop, bool keep_memo)
{
  init_word_table();
  if (length1 < 0)
    length1 = 0;
  if (length2 < 0)
    length2 = 0;
  int total = length1 + length2;
  int end = stop < 0 ? 0 : stop > total ? total : stop;
  if (position < 0 || position > end)
    return -1;
  match_text s{ reinterpret_cast<const unsigned char *>(text1), length1,
                reinterpret_cast<const unsigned char *>(text2), length2, r->translate };
  unsigned char *program = r->program;
  const long used = static_cast<long>(r->used);

  int group_start[10], group_end[10];
  for (int g = 0; g < 10; ++g)
    group_start[g] = group_end[g] = -1;
  // The buffers live on between calls (a search runs the matcher at every position, and
  // the matcher never re-enters itself); "room" keeps the stack's limit as if it were
  // new each time.
  static std::vector<failure_point> stack;
  static std::vector<trail_entry> trail;
  static std::vector<int> head_position;
  stack.clear();
  trail.clear();
  head_position.clear();
  const uint64_t call_start = pop_clock;
  // 0 not yet decided, 1 in use, -1 not used.
  int memo_state = memo_threshold < 0 ? -1 : keep_memo && memo_carried ? 1 : 0;
  memo_in_use = memo_state == 1;
  if (memo_state == 1)
    pops.clear();
  size_t room = failure_stack_initial;   // the stack's room, doubled when full
  // Group positions written since each failure point, so that backing up to it also
  // forgets what a failed try recorded (a group's last successful iteration wins).
  auto record = [&](int *slot, int value) {
    if (!stack.empty())
      trail.push_back({ slot, *slot });
    *slot = value;
  };
  // head_position: where each loop head (a failure point a loop jumps back to) last ran,
  // so that an iteration that consumed nothing ends the loop instead of repeating it
  // until the failure points run out.  Made on first use; undone on backtracking like
  // the groups.
  auto loop_made_no_progress = [&](long target, int d) {
    return target >= 0 && target < used && program[target] == rx_push_alternative
           && !head_position.empty() && head_position[static_cast<size_t>(target)] == d;
  };

  long pc = 0;
  int d = position;
  for (;;) {
    bool failed = false;
    if (pc >= used) {
      if (registers) {
        registers->start[0] = position;
        registers->end[0] = d;
        for (int g = 1; g < 10; ++g) {
          bool took_part = group_start[g] >= 0 && group_end[g] >= group_start[g];
          registers->start[g] = took_part ? group_start[g] : -1;
          registers->end[g] = took_part ? group_end[g] : -1;
        }
      }
      return d - position;
    }
    unsigned char op = program[pc++];
    switch (op) {
    case rx_literal_run: {
      int n = program[pc++];
      if (pc + n > used || d + n > end) {
        failed = true;
        break;
      }
      for (int i = 0; i < n && !failed; ++i)
        failed = s.at(d + i) != program[pc + i];
      pc += n;
      d += n;
      break;
    }
    case rx_line_start:
      failed = !(d == 0 || s.raw(d - 1) == '\n');
      break;
    case rx_line_end:
      failed = !(d == end || s.raw(d) == '\n');
      break;
    case rx_loop_jump:
      decide_loop_jump(r, static_cast<unsigned long>(pc - 1));
      op = program[pc - 1];
      [[fallthrough]];
    case rx_jump:
    case rx_finalize_jump: {
      if (op == rx_finalize_jump && !stack.empty())
        stack.pop_back();
      int offset = read_offset(program + pc);
      if (offset < 0 && loop_made_no_progress(pc + 2 + offset, d)) {
        pc += 2;   // leave the loop
        break;
      }
      pc += 2 + offset;
      break;
    }
    case rx_push_alternative:
    case rx_push_dummy_alternative: {
      if (stack.size() == room) {
        if (stack.size() > failure_stack_limit)
          return -2;   // out of failure points
        room *= 2;
      }
      long target = pc + 2 + read_offset(program + pc);
      if (op == rx_push_alternative) {
        if (head_position.empty())
          head_position.assign(static_cast<size_t>(used), -1);
        record(&head_position[static_cast<size_t>(pc - 1)], d);
        stack.push_back({ target, d, trail.size(), push_clock++ });
        pc += 2;
      } else {
        stack.push_back({ -1, d, trail.size(), push_clock++ });
        pc = target;
      }
      break;
    }
    case rx_any_char:
      failed = d >= end || s.at(d) == '\n';
      ++d;
      break;
    case rx_char_set:
    case rx_char_set_not: {
      unsigned n = program[pc];
      if (d >= end) {
        failed = true;
        break;
      }
      unsigned char c = s.at(d++);
      bool in = c < n * 8 && (program[pc + 1 + c / 8] >> (c % 8) & 1);
      failed = (op == rx_char_set) ? !in : in;
      pc += 1 + n;
      break;
    }
    case rx_group_start:
      record(&group_start[program[pc++] % 10], d);
      break;
    case rx_group_end:
      record(&group_end[program[pc++] % 10], d);
      break;
    case rx_back_reference: {
      int g = program[pc++] % 10;
      // A group that took no part (or whose ends are from different tries) matches
      // nothing, rather than text outside the subject.
      if (group_start[g] < 0 || group_end[g] < group_start[g]) {
        failed = true;
        break;
      }
      int n = group_end[g] - group_start[g];
      if (d + n > end) {
        failed = true;
        break;
      }
      for (int i = 0; i < n && !failed; ++i)
        failed = s.at(d + i) != s.at(group_start[g] + i);
      d += n;
      break;
    }
    case rx_text_start:
      failed = d != 0;
      break;
    case rx_text_end:
      failed = d != end;
      break;
    case rx_word_char:
      failed = d >= end || !is_word(s.raw(d));
      ++d;
      break;
    case rx_non_word_char:
      failed = d >= end || is_word(s.raw(d));
      ++d;
      break;
    case rx_word_start:
      failed = !(d < end && is_word(s.raw(d)) && (d == 0 || !is_word(s.raw(d - 1))));
      break;
    case rx_word_end:
      failed = !(d > 0 && is_word(s.raw(d - 1)) && (d == end || !is_word(s.raw(d))));
      break;
    case rx_word_boundary:
      failed = !(d == 0 || d == end || is_word(s.raw(d - 1)) != is_word(s.raw(d)));
      break;
    case rx_not_word_boundary:
      failed = d == 0 || d == end || is_word(s.raw(d - 1)) != is_word(s.raw(d));
      break;
    default:
      break;   // codes never generated are ignored
    }
    if (!failed)
      continue;
    // Resume at the newest failure point that can succeed.
    for (;;) {
      if (stack.empty())
        return -1;
      failure_point f = stack.back();
      stack.pop_back();
      for (; trail.size() > f.trail; trail.pop_back())
        *trail.back().slot = trail.back().old_value;
      uint64_t now = ++pop_clock;
      if (memo_state == 0 && now - call_start >= static_cast<uint64_t>(memo_threshold)) {
        memo_state = 1;
        memo_groups = referenced_groups(program, static_cast<unsigned long>(used));
        int count = 0;
        for (int g = 1; g < 10; ++g)
          if (memo_groups & (1u << g))
            ++count;
        memo.clear(2 * static_cast<size_t>(count));
        pops.clear();
        memo_in_use = true;
      }
      if (memo_state == 1) {
        pops.popped(now, f.serial);
        if (f.pc < 0)
          continue;
        uint64_t key = static_cast<uint64_t>(f.pc) << 32 | static_cast<uint32_t>(f.pos);
        int regs[18];
        int n = 0;
        for (int g = 1; g < 10; ++g)
          if (memo_groups & (1u << g)) {
            regs[n++] = group_start[g];
            regs[n++] = group_end[g];
          }
        const resumption_memo::slot *first_try = memo.find_or_add(key, regs, f.serial, now);
        // Tried from here before, and that try has failed: in an earlier call, or in
        // this one and the matcher has since backed up past it.
        if (first_try && (first_try->time <= call_start || pops.popped_below_since(first_try->serial, first_try->time)))
          continue;
      }
      if (f.pc < 0)
        continue;
      pc = f.pc;
      d = f.pos;
      break;
    }
  }
}

int regexp_match_pair (regexp_pattern *r, const char *text1, int length1, const char *text2, int length2,
                       int position, regexp_registers *registers, int stop)
{
  memo_carried = false;
  return match_at(r, text1, length1, text2, length2, position, registers, stop, false);
}

int regexp_match (regexp_pattern *record, const char *text, int length, int position, regexp_registers *registers)
{
  return regexp_match_pair(record, nullptr, 0, text, length, position, registers, length);
}

/* ---- Searching -------------------------------------------------------------------------- */

int regexp_search_pair (regexp_pattern *r, const char *text1, int length1, const char *text2, int length2,
                        int start, int range, regexp_registers *registers, int stop)
{
  if (length1 < 0)
    length1 = 0;
  if (length2 < 0)
    length2 = 0;
  int total = length1 + length2;
  // Clamp the positions to the text.
  if (start < 0 || start > total)
    return -1;
  if (range > 0 && range > total - start)
    range = total - start;
  else if (range < 0 && -range > start)
    range = -start;

  if (r->first_chars && !r->first_chars_valid)
    regexp_build_fastmap(r);
  if (r->used > 0 && r->program[0] == rx_text_start && range > 0) {
    if (start > 0)
      return -1;
    range = 1;
  }
  const char *map = r->first_chars && r->can_be_empty != 1 ? r->first_chars : nullptr;
  const unsigned char *tr = r->translate;
  int step = range >= 0 ? 1 : -1;
  bool first_call = true;
  memo_carried = false;
  for (int tries = (range >= 0 ? range : -range) + 1, pos = start; tries > 0; --tries, pos += step) {
    if (pos > total)
      break;
    if (map) {
      if (pos < total) {
        unsigned char c = static_cast<unsigned char>(pos < length1 ? text1[pos] : text2[pos - length1]);
        if (!map[tr ? tr[c] : c])
          continue;
      } else if (r->can_be_empty == 0) {
        continue;
      }
    }
    // Every call after the first may keep what the failed calls before it learnt.
    int n = match_at(r, text1, length1, text2, length2, pos, registers, stop, !first_call);
    first_call = false;
    memo_carried = memo_in_use && n == -1;
    if (n >= 0)
      return pos;
    if (n == -2)
      return -2;
  }
  return -1;
}

int regexp_search (regexp_pattern *record, const char *text, int length, int start, int range,
                   regexp_registers *registers)
{
  return regexp_search_pair(record, nullptr, 0, text, length, start, range, registers, length);
}

/* ---- The remembered pattern ------------------------------------------------------------- */

static regexp_pattern current_pattern;
static bool current_compiled = false;

const char *regexp_set_current (const char *pattern)
{
  if (!pattern)
    return current_compiled ? nullptr : error_no_previous;
  if (!current_pattern.program) {
    current_pattern.program = static_cast<unsigned char *>(checked_alloc(200));
    current_pattern.allocated = 200;
    current_pattern.first_chars = static_cast<char *>(checked_alloc(256));
  }
  current_pattern.first_chars_valid = 0;
  const char *error = regexp_compile(pattern, static_cast<int>(std::strlen(pattern)), &current_pattern);
  current_compiled = error == nullptr;
  return error;
}

int regexp_match_current (const char *text)
{
  if (!current_compiled)
    return 0;
  int length = static_cast<int>(std::strlen(text));
  return regexp_search(&current_pattern, text, length, 0, length, nullptr) >= 0;
}
