// The regular-expression engine: case tables of (pattern, syntax, text, position,
// registers), compile errors, the failure-point limit, pair searches, the first-character
// map and the remembered pattern.
#include <gtest/gtest.h>
#include <functional>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/regexp.h"

namespace {
struct compiled {
  regexp_pattern record{};
  char map[256];
  const char *error = nullptr;

  compiled (const std::string &pattern, int syntax, bool with_map = true)
  {
    int previous = regexp_set_syntax(syntax);
    if (with_map)
      record.first_chars = map;
    error = regexp_compile(pattern.data(), static_cast<int>(pattern.size()), &record);
    regexp_set_syntax(previous);
  }
  ~compiled () { regexp_free_pattern(&record); }
};
}   // namespace

struct search_case {
  const char *pattern;
  int syntax;
  std::string text;
  int position;        // of the first match, -1 for none
  int end;             // end of the whole match
  int group1_start;    // registers of group 1 (-1 when it took no part or is absent)
  int group1_end;
};

static const int S0 = 0, S20 = regexp_escaped_plus_question | regexp_newline_alternates;

static const search_case search_cases[] = {
  // Syntax 20 (the source searches): bare + is literal, \+ repeats, newline alternates.
  { "a+",             S20, "xaa+",        2, 4, -1, -1 },
  { "a\\+",           S20, "xaaab",       1, 4, -1, -1 },
  { "a?",             S20, "ba?",         1, 3, -1, -1 },
  { "ab\\?c",         S20, "xac",         1, 3, -1, -1 },
  { "foo\nbar",       S20, "xxbar",       2, 5, -1, -1 },
  { "foo\nbar",       S20, "foobar",      0, 3, -1, -1 },
  // Syntax 0: backslash groups, bare + and ? operators.
  { "\\(ab\\)*c",     S0, "c",            0, 1, -1, -1 },
  { "\\(ab\\)*c",     S0, "abc",          0, 3, 0, 2 },
  { "\\(ab\\)*c",     S0, "xababc",       1, 6, 3, 5 },   // last iteration wins
  { "\\(ab\\)\\1",    S0, "xxabab",       2, 6, 2, 4 },
  { "\\(a*\\)b\\1",   S0, "aabaa",        0, 5, 0, 2 },
  { "\\(ab\\)\\1",    S0, "abac",         -1, 0, 0, 0 },
  { "\\1\\(a\\)",     S0, "1a",           0, 2, 1, 2 },   // not yet opened: the digit
  { "\\(a\\1\\)",     S0, "a1",           0, 2, 0, 2 },   // still open: the digit
  { "a+",             S0, "baaa",         1, 4, -1, -1 },
  { "ba?c",           S0, "bc",           0, 2, -1, -1 },
  { "ab*",            S0, "abbbc",        0, 4, -1, -1 },
  { "ab+?",           S0, "a",            0, 1, -1, -1 },  // + then ? may be skipped
  { "a**",            S0, "aaa",          0, 3, -1, -1 },
  { "a\\|b\\|c",      S0, "xxc",          2, 3, -1, -1 },
  { "\\(a\\|bc\\)d",  S0, "bcd",          0, 3, 0, 2 },
  { "x\\(a\\|b\\)*y", S0, "xababy",       0, 6, 4, 5 },
  { "\\(a\\)\\|b",    S0, "b",            0, 1, -1, -1 },  // group took no part
  { "a.c",            S0, "a\nc abc",     4, 7, -1, -1 },
  // Anchors: $ and ^ by position.
  { "x$y",            S0, "x$y",          0, 3, -1, -1 },
  { "x$",             S0, "ax\nb",        1, 2, -1, -1 },
  { "x$",             S0, "xa",           -1, 0, 0, 0 },
  { "a^b",            S0, "a^b",          0, 3, -1, -1 },
  { "^b",             S0, "a\nb",         2, 3, -1, -1 },
  { "^b",             S0, "ab",           -1, 0, 0, 0 },
  { "a\n^b",          S0, "a\nb",         0, 3, -1, -1 },   // ^ right after a newline
  { "\\(^a\\)",       S0, "ba\na",        3, 4, 3, 4 },
  { "a$\\|b",         S0, "b",            0, 1, -1, -1 },
  { "*a",             S0, "x*a",          1, 3, -1, -1 },   // nothing to repeat: literal
  { "a$b",            regexp_context_free_ops, "a$b", -1, 0, 0, 0 },
  { "*a",             regexp_context_free_ops, "xa", 1, 2, -1, -1 },
  { "a$",             regexp_tight_anchors, "ba", 1, 2, -1, -1 },
  { "a$b",            regexp_tight_anchors, "a$b", 0, 3, -1, -1 },
  { "b^",             regexp_tight_anchors, "b^", 0, 2, -1, -1 },
  { "a\\|b$",         regexp_tight_anchors, "a", 0, 1, -1, -1 },      // the $ closes both
  { "a\\|b$",         regexp_tight_anchors, "ax", -1, 0, 0, 0 },
  { "a\\|b$*c",       regexp_tight_anchors | regexp_context_free_ops, "bc", -1, 0, 0, 0 },
  { "a\\|b$*",        regexp_tight_anchors | regexp_context_free_ops, "xa\n", 1, 2, -1, -1 },
  { "\\`ab",          S0, "abab",         0, 2, -1, -1 },
  { "\\`b",           S0, "ab",           -1, 0, 0, 0 },
  { "ab\\'",          S0, "abab",         2, 4, -1, -1 },
  // Bracket expressions.
  { "[^a]",           S0, "a\n",          1, 2, -1, -1 },
  { "[a-]",           S0, "x-",           1, 2, -1, -1 },
  { "[a-]",           S0, "xa",           1, 2, -1, -1 },
  { "[]]",            S0, "x]",           1, 2, -1, -1 },
  { "[^]]",           S0, "]]x",          2, 3, -1, -1 },
  { "[z-a]",          S0, "z-a",          -1, 0, 0, 0 },
  { "[\\]",           S0, "\\",           0, 1, -1, -1 },
  { "[0-9]+",         S0, "ab123c",       2, 5, -1, -1 },
  { "[\xe0-\xff]",    S0, "a\xf0",        1, 2, -1, -1 },
  { "[^a-z]*x",       S0, "AB\nx",        0, 4, -1, -1 },
  // Words: letters and digits only.
  { "\\bfoo\\b",      S0, "foo bar",      0, 3, -1, -1 },
  { "\\bfoo\\b",      S0, "a foo b",      2, 5, -1, -1 },
  { "\\bfoo\\b",      S0, "foobar",       -1, 0, 0, 0 },
  { "o\\b_",          S0, "foo_bar",      2, 4, -1, -1 },
  { "\\<bar",         S0, "foo_bar",      4, 7, -1, -1 },
  { "foo\\>",         S0, "foo_bar",      0, 3, -1, -1 },
  { "o\\Bo",          S0, "foo",          1, 3, -1, -1 },
  { "\\w+",           S0, "__ab1_",       2, 5, -1, -1 },
  { "\\W\\w",         S0, "ab_c",         2, 4, -1, -1 },
  // Bare groups and bar (bits 1 and 2).
  { "(a|b)+c",        regexp_bare_groups | regexp_bare_alternation, "xabac", 1, 5, 3, 4 },
  { "(a|b)+c",        regexp_bare_groups | regexp_bare_alternation, "xc", -1, 0, 0, 0 },
  { "\\(a\\)",        regexp_bare_groups, "(a)",   0, 3, -1, -1 },
  { "a\\|b",          regexp_bare_alternation, "a|b", 0, 3, -1, -1 },
  // Loops that can and cannot drop their failure points.
  { "a*ab",           S0, "aaab",         0, 4, -1, -1 },
  { "[ab]*b",         S0, "abab",         0, 4, -1, -1 },
  { "[ab]*c",         S0, "ababc",        0, 5, -1, -1 },
  { "x*$",            S0, "xx\n",         0, 2, -1, -1 },
  { "a*",             S0, "bbb",          0, 0, -1, -1 },
  { "\\(\\)",         S0, "z",            0, 0, 0, 0 },
  // A loop whose body can match empty still finds the match (no endless empty iterations).
  { "\\(\\|ab\\)*c",    S0, "xabac",        4, 5, 4, 4 },
  { "\\(\\|ab\\)*c",    S0, "xababc",       1, 6, 5, 5 },
  { "\\(a*\\)*b",       S0, "aab",          0, 3, 2, 2 },
  { "\\(a*\\)+$",       S0, "aa",           0, 2, 2, 2 },
};

TEST(Regexp, SearchCaseTable)
{
  for (const search_case &c : search_cases) {
    for (bool with_map : { true, false }) {
      compiled p(c.pattern, c.syntax, with_map);
      ASSERT_EQ(p.error, nullptr) << c.pattern;
      regexp_registers regs;
      std::memset(&regs, 0x55, sizeof regs);
      int at = regexp_search(&p.record, c.text.data(), static_cast<int>(c.text.size()), 0,
                             static_cast<int>(c.text.size()), &regs);
      EXPECT_EQ(at, c.position) << "pattern \"" << c.pattern << "\" syntax " << c.syntax << " text \"" << c.text
                                << "\" map " << with_map;
      if (at < 0 || at != c.position)
        continue;
      EXPECT_EQ(regs.start[0], c.position) << c.pattern;
      EXPECT_EQ(regs.end[0], c.end) << c.pattern;
      EXPECT_EQ(regs.start[1], c.group1_start) << c.pattern;
      EXPECT_EQ(regs.end[1], c.group1_end) << c.pattern;
      for (int g = 2; g < 10; ++g)
        EXPECT_EQ(regs.start[g], -1) << c.pattern;
    }
  }
}

TEST(Regexp, CompileErrors)
{
  struct { const char *pattern; int syntax; const char *error; } cases[] = {
    { "\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)", S0, "Nesting too deep" },
    { "\\(ab",        S0, "Unmatched \\(" },
    { "ab\\)",        S0, "Unmatched \\)" },
    { "(ab",          regexp_bare_groups, "Unmatched \\(" },
    { "ab\\",         S0, "Invalid regular expression" },
    { "[ab",          S0, "Premature end of regular expression" },
    { "[",            S0, "Premature end of regular expression" },
    { "[]",           S0, "Premature end of regular expression" },
    { "[a-",          S0, "Premature end of regular expression" },
  };
  for (auto &c : cases) {
    compiled p(c.pattern, c.syntax);
    ASSERT_NE(p.error, nullptr) << c.pattern;
    EXPECT_STREQ(p.error, c.error) << c.pattern;
  }
  // Ten nested groups are fine, and groups past the ninth group without registers.
  std::string ten;
  for (int i = 0; i < 10; ++i)
    ten += "\\(";
  ten += "a";
  for (int i = 0; i < 10; ++i)
    ten += "\\)";
  compiled p(ten, S0);
  EXPECT_EQ(p.error, nullptr);
  regexp_registers regs;
  EXPECT_EQ(regexp_search(&p.record, "xa", 2, 0, 2, &regs), 1);
  EXPECT_EQ(regs.start[9], 1);
  EXPECT_EQ(regs.end[9], 2);
}

TEST(Regexp, AProgramTooBigForTheBufferOrTheJumpsIsRefused)
{
  // Long enough that the buffer would pass 65536 bytes.
  std::string huge(70000, 'a');
  compiled big(huge, S0);
  EXPECT_STREQ(big.error, "Regular expression too big");
  // Small enough for the buffer, but a loop around it needs a jump of more than 32767.
  std::string group = "\\(" + std::string(40000, 'b') + "\\)*c";
  compiled far(group, S0);
  EXPECT_STREQ(far.error, "Regular expression too big");
  std::string alternatives = std::string(40000, 'b') + "\\|c";
  compiled far_alt(alternatives, S0);
  EXPECT_STREQ(far_alt.error, "Regular expression too big");
  // Just under the jump limit still works.
  std::string near = "\\(" + std::string(30000, 'b') + "\\)*c";
  compiled ok(near, S0);
  EXPECT_EQ(ok.error, nullptr);
  std::string text = std::string(60000, 'b') + "c";
  EXPECT_EQ(regexp_search(&ok.record, text.data(), static_cast<int>(text.size()), 0, 0, nullptr), 0);
}

TEST(Regexp, RunningOutOfFailurePointsReportsMinusTwo)
{
  // "\(a\|b\)*" keeps a failure point per iteration: a long run of them overflows.
  compiled p("\\(a\\|b\\)*c", S0);
  std::string text(5000, 'a');
  EXPECT_EQ(regexp_match(&p.record, text.data(), static_cast<int>(text.size()), 0, nullptr), -2);
  EXPECT_EQ(regexp_search(&p.record, text.data(), static_cast<int>(text.size()), 0, 10, nullptr), -2);
  std::string short_text = std::string(500, 'a') + "c";
  EXPECT_EQ(regexp_match(&p.record, short_text.data(), static_cast<int>(short_text.size()), 0, nullptr), 501);
  // A loop that can drop its failure points runs any length.
  compiled q("a*c", S0);
  std::string long_text = std::string(100000, 'a') + "c";
  EXPECT_EQ(regexp_match(&q.record, long_text.data(), static_cast<int>(long_text.size()), 0, nullptr), 100001);
}

// Nested loops over a long text: plain backtracking would try an exponential number of
// ways to share the a's between the loops; places already known to fail are skipped,
// so these end at once, with the same answers.
TEST(Regexp, NestedLoopsOverALongTextDoNotTakeExponentialTime)
{
  struct { const char *pattern; std::string text; int position; int end; int group1_start; int group1_end; } cases[] = {
    { "\\(a*\\)*b",       std::string(300, 'a'),       -1, 0, 0, 0 },
    { "\\(a*\\)*b",       std::string(300, 'a') + "b", 0, 301, 300, 300 },
    { "\\(a\\|aa\\)*c",   std::string(300, 'a'),       -1, 0, 0, 0 },
    { "\\(a\\|aa\\)*c",   std::string(299, 'a') + "c", 0, 300, 298, 299 },
    { "\\(\\(a*\\)*\\)*x", std::string(200, 'a'),      -1, 0, 0, 0 },
    { "x\\(a*a*\\)*$",    "x" + std::string(300, 'a') + "b", -1, 0, 0, 0 },
    // A back reference makes the named group's registers part of the place.
    { "\\(a*\\)*\\1b",    std::string(40, 'a'),        -1, 0, 0, 0 },
    { "\\(a*\\)*\\1b",    std::string(40, 'a') + "b",  0, 41, 40, 40 },
  };
  for (const auto &c : cases) {
    compiled p(c.pattern, S0);
    ASSERT_EQ(p.error, nullptr) << c.pattern;
    regexp_registers regs;
    int n = static_cast<int>(c.text.size());
    auto began = std::chrono::steady_clock::now();
    int at = regexp_search(&p.record, c.text.data(), n, 0, n, &regs);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(at, c.position) << c.pattern;
    EXPECT_LT(seconds, 60.0) << c.pattern;   // exponential would be beyond any wait
    if (at >= 0) {
      EXPECT_EQ(regs.end[0], c.end) << c.pattern;
      EXPECT_EQ(regs.start[1], c.group1_start) << c.pattern;
      EXPECT_EQ(regs.end[1], c.group1_end) << c.pattern;
    }
    // A single match at 0 ends at once too.
    EXPECT_EQ(regexp_match(&p.record, c.text.data(), n, 0, nullptr), c.position == 0 ? c.end : -1) << c.pattern;
  }
}

// Skipping places known to fail must never change an answer: random patterns over a
// small alphabet (groups, alternatives, every repetition, anchors, word boundaries,
// newlines, back references), searched forward and backward and matched at a position, with the skipping
// from the first failure point and without it, must give the same position and the same
// ten registers.  Sizes are kept small so that the plain matcher ends quickly.
TEST(Regexp, SkippingFailedPlacesGivesTheSameAnswersAsPlainBacktracking)
{
  std::mt19937 random(20261221);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::function<std::string (int)> generate = [&](int depth) {
    std::string out;
    for (int i = 0, n = 1 + pick(3); i < n; ++i) {
      switch (pick(depth > 0 ? 12 : 8)) {
      case 0: case 1: out += "ab"[pick(2)]; break;
      case 2: out += "."; break;
      case 3: out += "[ab]"; break;
      case 4: out += pick(2) ? "^" : "$"; break;
      case 5: out += pick(2) ? "\\b" : "\\B"; break;
      case 6: out += "\n"; break;
      case 7: out += pick(2) ? "" : pick(2) ? "\\1" : "\\2"; break;   // back references
      default: {
        std::string inside = generate(depth - 1);
        if (pick(2))
          inside += "\\|" + generate(depth - 1);
        out += "\\(" + inside + "\\)";
      }
      }
      static const char *const repeats[] = { "", "", "*", "+", "?", "**" };
      out += repeats[pick(6)];
    }
    return out;
  };
  struct restore_threshold {
    long previous = regexp_set_memo_threshold_for_test(0);
    ~restore_threshold () { regexp_set_memo_threshold_for_test(previous); }
  } restore;
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string pattern = generate(2);
    int syntax = pick(4) == 0 ? regexp_newline_alternates : S0;
    // Back references keep the plain matcher exponential in the text: shorter texts.
    bool refers = pattern.find("\\1") != std::string::npos || pattern.find("\\2") != std::string::npos;
    std::string text;
    for (int i = 0, n = pick(refers ? 6 : 9); i < n; ++i)
      text += "aab\n"[pick(4)];
    int n = static_cast<int>(text.size());
    compiled pruned(pattern, syntax), plain(pattern, syntax);
    if (pruned.error)
      continue;
    for (int way = 0; way < 3; ++way) {
      int start = way == 0 ? 0 : way == 1 ? n : pick(n + 1);
      regexp_registers a, b;
      std::memset(&a, 0x55, sizeof a);
      std::memset(&b, 0x55, sizeof b);
      auto run = [&](compiled &p, regexp_registers *regs) {
        return way == 2 ? regexp_match(&p.record, text.data(), n, start, regs)
                        : regexp_search(&p.record, text.data(), n, start, way == 0 ? n : -n, regs);
      };
      regexp_set_memo_threshold_for_test(0);
      int x = run(pruned, &a);
      regexp_set_memo_threshold_for_test(-1);
      int y = run(plain, &b);
      if (y == -2)
        continue;
      ++compared;
      ASSERT_EQ(x, y) << "pattern \"" << pattern << "\" text \"" << text << "\" way " << way;
      if (x >= 0) {
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "pattern \"" << pattern << "\" text \"" << text << "\"";
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

TEST(Regexp, MatchAtAPositionAndTheRangeOfASearch)
{
  compiled p("b+", S0);
  const char *text = "abbcb";
  EXPECT_EQ(regexp_match(&p.record, text, 5, 1, nullptr), 2);
  EXPECT_EQ(regexp_match(&p.record, text, 5, 0, nullptr), -1);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 3, 1, nullptr), 4);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 3, 0, nullptr), -1);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 4, -4, nullptr), 4);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 3, -3, nullptr), 2);   // backward
  // Start and range are clamped to the text.
  EXPECT_EQ(regexp_search(&p.record, text, 5, 0, 1000, nullptr), 1);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 3, -1000, nullptr), 2);
  EXPECT_EQ(regexp_search(&p.record, text, 5, 99, 1, nullptr), -1);
  EXPECT_EQ(regexp_search(&p.record, text, 5, -1, 5, nullptr), -1);
  EXPECT_EQ(regexp_match(&p.record, text, 5, 6, nullptr), -1);
  EXPECT_EQ(regexp_match(&p.record, text, 5, -2, nullptr), -1);
  // A program anchored at the text start tries only the start.
  compiled a("\\`b", S0);
  EXPECT_EQ(regexp_search(&a.record, "bb", 2, 1, 1, nullptr), -1);
  EXPECT_EQ(regexp_search(&a.record, "bb", 2, 0, 2, nullptr), 0);
}

TEST(Regexp, PairSearchesSeeTwoTextsAsOneAndStopWhereTold)
{
  compiled p("cd\\(e*\\)", S0);
  regexp_registers regs;
  EXPECT_EQ(regexp_search_pair(&p.record, "abc", 3, "deef", 4, 0, 7, &regs, 7), 2);
  EXPECT_EQ(regs.end[0], 6);
  EXPECT_EQ(regs.start[1], 4);
  // Matching only within the first 5 characters cuts the group short.
  EXPECT_EQ(regexp_search_pair(&p.record, "abc", 3, "deef", 4, 0, 7, &regs, 5), 2);
  EXPECT_EQ(regs.end[0], 5);
  EXPECT_EQ(regexp_match_pair(&p.record, "abc", 3, "deef", 4, 2, &regs, 3), -1);
  compiled w("c\\bd", S0);
  EXPECT_EQ(regexp_search_pair(&w.record, "abc", 3, "d", 1, 0, 4, nullptr, 4), -1);   // no boundary inside "cd"
  compiled e("c$", S0);
  EXPECT_EQ(regexp_search_pair(&e.record, "abc", 3, "", 0, 0, 3, nullptr, 3), 2);
}

TEST(Regexp, TheFirstCharacterMap)
{
  struct { const char *pattern; const char *starts; int can_be_empty; } cases[] = {
    { "abc",          "a",    0 },
    { "a\\|b\\|c",    "abc",  0 },
    { "x*y",          "xy",   0 },
    { "[0-3]z",       "0123", 0 },
    { "\\(q\\|r\\)s", "qr",   0 },
    { "x$",           "x",    0 },
    { "$",            "\n",   2 },
    { "\\w",          "azAZ09", 0 },
    { "x*",           "x",    1 },
    { "\\(a\\)\\1",   "a",    0 },
  };
  for (auto &c : cases) {
    compiled p(c.pattern, S0);
    regexp_build_fastmap(&p.record);
    EXPECT_EQ(p.record.first_chars_valid, 1);
    EXPECT_EQ(p.record.can_be_empty, c.can_be_empty) << c.pattern;
    if (c.can_be_empty == 1)
      continue;
    for (const char *s = c.starts; *s; ++s)
      EXPECT_EQ(p.map[static_cast<unsigned char>(*s)], 1) << c.pattern << " " << *s;
    EXPECT_EQ(p.map[static_cast<unsigned char>('!')], 0) << c.pattern;
  }
  // A loop whose body can match empty ends the walk instead of repeating it for ever.
  struct { const char *pattern; int found; } looping[] = {
    { "\\(\\|ab\\)*c", 4 }, { "\\(\\|ab\\)+c", 4 }, { "\\(\\(\\)*\\)*x", 0 } };
  for (auto &l : looping) {
    compiled p(l.pattern, S0);
    regexp_build_fastmap(&p.record);
    EXPECT_EQ(p.record.can_be_empty, 1) << l.pattern;
    EXPECT_EQ(regexp_search(&p.record, "xabac", 5, 0, 5, nullptr), l.found) << l.pattern;
  }
  compiled n("[^a]", S0);
  regexp_build_fastmap(&n.record);
  EXPECT_EQ(n.map[static_cast<unsigned char>('a')], 0);
  EXPECT_EQ(n.map[static_cast<unsigned char>('\n')], 1);
  EXPECT_EQ(n.map[0xff], 1);
}

TEST(Regexp, ATranslateTableAppliesToPatternAndText)
{
  unsigned char fold[256];
  for (int c = 0; c < 256; ++c)
    fold[c] = static_cast<unsigned char>(std::tolower(c));
  regexp_pattern record{};
  char map[256];
  record.first_chars = map;
  record.translate = fold;
  regexp_set_syntax(0);
  ASSERT_EQ(regexp_compile("HeLLo [A-C]", 11, &record), nullptr);
  EXPECT_EQ(regexp_search(&record, "say hello B", 11, 0, 11, nullptr), 4);
  regexp_free_pattern(&record);
}

TEST(Regexp, TheRememberedPattern)
{
  // Before any pattern was compiled.
  EXPECT_STREQ(regexp_set_current(nullptr), "No previous regular expression");
  EXPECT_EQ(regexp_match_current("anything"), 0);
  int previous = regexp_set_syntax(S20);
  EXPECT_EQ(regexp_set_current("ma+in"), nullptr);   // bare + is literal in syntax 20
  EXPECT_EQ(regexp_match_current("int ma+in (void)"), 1);
  EXPECT_EQ(regexp_match_current("int main (void)"), 0);
  EXPECT_EQ(regexp_set_current(nullptr), nullptr);
  EXPECT_EQ(regexp_match_current("ma+in"), 1);
  EXPECT_EQ(regexp_set_current("^sym_\\(one\\|two\\)$"), nullptr);
  EXPECT_EQ(regexp_match_current("sym_two"), 1);
  EXPECT_EQ(regexp_match_current("sym_three"), 0);
  EXPECT_STREQ(regexp_set_current("\\(bad"), "Unmatched \\(");
  EXPECT_EQ(regexp_match_current("bad"), 0);         // a failed compilation is never used
  regexp_set_syntax(previous);
  EXPECT_EQ(regexp_set_syntax(previous), previous);
}
