// The long-option parser: long-only mode with the debugger's option table, short options,
// permutation, "--", and the error messages.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/getopt.h"

// Runs whole argument vectors through the option parser and checks the codes, matched table rows,
// messages and final element order. Each test goes through run, which picks the entry point,
// collects results until the parser reports the end and then records what it left behind. The
// parser keeps its position, current argument and message switch in globals, and the table stores
// into the flag variables declared here. Tests therefore share state: run restarts the position,
// and a test that checks flags sets them first.
static int readnow, mapped, quiet, nx, batch, help, version, windows = 1;

// The debugger's table, row for row.
static const long_option debugger_options[] = {
  { "readnow",    0, &readnow, 1 },   { "r", 0, &readnow, 1 },
  { "mapped",     0, &mapped, 1 },    { "m", 0, &mapped, 1 },
  { "quiet",      0, &quiet, 1 },     { "silent", 0, &quiet, 1 },   { "q", 0, &quiet, 1 },
  { "nx",         0, &nx, 1 },        { "n", 0, &nx, 1 },
  { "batch",      0, &batch, 1 },
  { "epoch",      0, nullptr, 'E' },
  { "fullname",   0, nullptr, 'f' },  { "f", 0, nullptr, 'f' },
  { "annotate",   1, nullptr, 12 },
  { "help",       0, &help, 1 },
  { "se",         1, nullptr, 10 },
  { "symbols",    1, nullptr, 's' },  { "s", 1, nullptr, 's' },
  { "exec",       1, nullptr, 'e' },  { "e", 1, nullptr, 'e' },
  { "core",       1, nullptr, 'c' },  { "c", 1, nullptr, 'c' },
  { "command",    1, nullptr, 'x' },
  { "version",    0, &version, 1 },
  { "x",          1, nullptr, 'x' },
  { "directory",  1, nullptr, 'd' },
  { "cd",         1, nullptr, 11 },
  { "tty",        1, nullptr, 't' },
  { "baud",       1, nullptr, 'b' },  { "b", 1, nullptr, 'b' },
  { "nw",         0, &windows, 0 },   { "nowindows", 0, &windows, 0 },
  { "w",          0, &windows, 1 },   { "windows", 0, &windows, 1 },
  { "statistics", 0, nullptr, 13 },
  { nullptr,      0, nullptr, 0 },
};

// Lets the tests name a row instead of counting its position, so rows can be added or moved
// freely. An unknown name gives -1, which is also what run records when no row was matched.
static int row_of (const char *name)
{
  for (int i = 0; debugger_options[i].option_name; ++i)
    if (std::string(debugger_options[i].option_name) == name)
      return i;
  return -1;
}

// One parsed result: the code, the row (for long options), the argument.
struct parsed {
  // For a row with a flag variable this is 0, as the row's value goes into the variable; for other
  // rows it is the row's value itself.
  int code;
  // Stays -1 for short options and for errors that match no row.
  int row;
  // Empty both when there was no argument and when the argument was an empty string.
  std::string argument;
  bool operator== (const parsed &) const = default;
};

struct run_result {
  std::vector<parsed> results;
  // The elements in the order the parser left them, which differs from the input when non-options
  // were moved back.
  std::vector<std::string> vector_after;
  // Where the remaining, unparsed elements start in vector_after.
  int index_after;
  std::string messages;
};

// Selects the parser's entry point. With long_dashes a long name needs two dashes (or -W), with
// long_only one dash is enough, and short_only never looks at the table.
enum parse_mode { short_only, long_dashes, long_only };

// The arguments are taken by value because the parser needs writable char pointers; these point
// into this copy, which lives until the results have been copied out.
static run_result run (std::vector<std::string> args, const char *option_string, parse_mode mode,
                       const long_option *table = debugger_options)
{
  std::vector<char *> v;
  for (std::string &a : args)
    v.push_back(a.data());
  // Ends the vector with a null pointer as main's argv does; count leaves it out.
  v.push_back(nullptr);
  int count = static_cast<int>(args.size());
  run_result r;
  // Zero tells the parser to start afresh. Without it, a run would carry on from the position
  // where the previous one stopped.
  option_index = 0;
  testing::internal::CaptureStderr();
  // A parser that never returned -1 would hang the test; after 50 calls the loop gives up and the
  // comparisons fail instead.
  for (int guard = 0; guard < 50; ++guard) {
    // Reset for each call, so that a row number from an earlier long option is not reported for a
    // later short one.
    int row = -1;
    int code = mode == short_only ? parse_options(count, v.data(), option_string)
             : mode == long_dashes ? parse_long_options(count, v.data(), option_string, table, &row)
             : parse_long_only_options(count, v.data(), option_string, table, &row);
    if (code == -1)
      break;
    // The argument is a null pointer when there is none, and a std::string must not be built from
    // that.
    r.results.push_back({ code, row, option_argument ? option_argument : "" });
  }
  r.messages = testing::internal::GetCapturedStderr();
  // Read only after the last call, because moving the non-options is not complete until the parser
  // has reached the end.
  for (int i = 0; i < count; ++i)
    r.vector_after.emplace_back(v[i]);
  r.index_after = option_index;
  return r;
}

TEST(LongOnlyOptions, UniquePrefixesAndExactOneLetterRows)
{
  // An exact name wins over longer ones: "-s" is the row "s" although "silent", "symbols" and
  // others also start with it. Otherwise a prefix must be unique, as "-d" is for "directory",
  // which has no one-letter row. Matching stops at '=', so "--annotate=2" is the exact name
  // "annotate".
  struct { const char *element; const char *row; } cases[] = {
    { "-q", "q" }, { "--q", "q" }, { "-qu", "quiet" }, { "-s", "s" }, { "-sy", "symbols" },
    { "-st", "statistics" }, { "-si", "silent" }, { "-e", "e" }, { "-ex", "exec" },
    { "-exe", "exec" }, { "--nx", "nx" }, { "-nowin", "nowindows" }, { "-w", "w" },
    { "-dir", "directory" }, { "-d", "directory" }, { "--annotate=2", "annotate" },
  };
  for (auto &c : cases) {
    // The extra "arg" serves the options that require an argument; for the others it is just a
    // non-option.
    run_result r = run({ "vorn", c.element, "arg" }, "", long_only);
    ASSERT_GE(r.results.size(), 1u) << c.element;
    EXPECT_EQ(r.results[0].row, row_of(c.row)) << c.element;
    EXPECT_EQ(r.messages, "") << c.element;
  }
}

TEST(LongOnlyOptions, FlagsArgumentsAndValues)
{
  // The flags keep whatever earlier runs stored. windows starts at 1 so that the 0 stored by --nw
  // can be seen.
  quiet = 0;
  windows = 1;
  run_result r = run({ "vorn", "-q", "--nw", "-symbols", "prog", "--annotate=2", "--cd", "/tmp", "-x", "cmds" },
                     "", long_only);
  EXPECT_EQ(quiet, 1);
  EXPECT_EQ(windows, 0);
  // Arguments come from behind the '=' or from the next element, which is why "prog" belongs to
  // -symbols and is not a non-option here.
  std::vector<parsed> expected = {
    { 0, row_of("q"), "" }, { 0, row_of("nw"), "" }, { 's', row_of("symbols"), "prog" },
    { 12, row_of("annotate"), "2" }, { 11, row_of("cd"), "/tmp" }, { 'x', row_of("x"), "cmds" },
  };
  EXPECT_EQ(r.results, expected);
}

TEST(LongOnlyOptions, ErrorMessagesAndTheirResults)
{
  // "--co" is ambiguous because "core" and "command" lead to different values, while "--no" fits
  // "nowindows" alone and "-n" is an exact row. Messages repeat the dashes as typed. An unknown
  // option is quoted with its "=3", but one that refuses its argument is quoted without it.
  struct { std::vector<std::string> args; int code; const char *message; } cases[] = {
    { { "vorn", "--bogus" },        '?', "vorn: unrecognized option `--bogus'\n" },
    { { "vorn", "-bogus" },         '?', "vorn: unrecognized option `-bogus'\n" },
    { { "vorn", "--bogus=3" },      '?', "vorn: unrecognized option `--bogus=3'\n" },
    { { "vorn", "--co" },           '?', "vorn: option `--co' is ambiguous\n" },
    { { "vorn", "-n" },             0,   "" },
    { { "vorn", "--no" },           0,   "" },                        // nowindows only
    { { "vorn", "--batch=1" },      '?', "vorn: option `--batch' doesn't allow an argument\n" },
    { { "vorn", "-batch=1" },       '?', "vorn: option `-batch' doesn't allow an argument\n" },
    { { "vorn", "--exec" },         '?', "vorn: option `--exec' requires an argument\n" },
    { { "vorn", "-tty" },           '?', "vorn: option `-tty' requires an argument\n" },
  };
  for (auto &c : cases) {
    run_result r = run(c.args, "", long_only);
    ASSERT_FALSE(r.results.empty()) << c.args[1];
    EXPECT_EQ(r.results[0].code, c.code) << c.args[1];
    EXPECT_EQ(r.messages, c.message) << c.args[1];
  }
  // With messages off nothing is printed; a ':' option string reports a missing argument.
  option_error_messages = 0;
  run_result quiet_run = run({ "vorn", "--bogus" }, "", long_only);
  // The switch is global, so it must be turned on again before the other tests, which compare
  // message texts.
  option_error_messages = 1;
  EXPECT_EQ(quiet_run.messages, "");
  // A leading ':' in the option string changes the code for a missing argument from '?' to ':', so
  // a caller can tell it from an unknown option.
  run_result colon = run({ "vorn", "--exec" }, ":", long_only);
  EXPECT_EQ(colon.results[0].code, ':');
  // For a long option this holds the value of the matched row, here that of "exec".
  EXPECT_EQ(option_unknown_char, 'e');
}

TEST(LongOnlyOptions, NonOptionsArePermutedBehindTheOptionsAndDoubleDashEndsThem)
{
  run_result r = run({ "vorn", "prog", "-q", "core", "--cd", "d", "--", "-x", "more" }, "", long_only);
  ASSERT_EQ(r.results.size(), 2u);
  // "d" moves along with --cd as its argument. "prog" and "core" keep their order but end up
  // behind the "--", and "-x" after it is left as plain text. Index 5 is therefore "prog", the
  // first element left for the caller.
  EXPECT_EQ(r.vector_after, (std::vector<std::string>{ "vorn", "-q", "--cd", "d", "--", "prog", "core", "-x", "more" }));
  EXPECT_EQ(r.index_after, 5);
}

TEST(ShortOptions, PermuteModeReordersTheVector)
{
  // Permutation is off when this variable is set, so the result must not depend on the environment
  // the tests are started in.
  unsetenv("POSIXLY_CORRECT");
  run_result r = run({ "prog", "a", "-x", "b" }, "x", short_only);
  EXPECT_EQ(r.results, (std::vector<parsed>{ { 'x', -1, "" } }));
  EXPECT_EQ(r.vector_after, (std::vector<std::string>{ "prog", "-x", "a", "b" }));
  EXPECT_EQ(r.index_after, 2);
}

TEST(ShortOptions, PosixlyCorrectStopsAtTheFirstNonOption)
{
  setenv("POSIXLY_CORRECT", "1", 1);
  run_result r = run({ "prog", "a", "-x", "b" }, "x", short_only);
  // The variable also changes the wording: "illegal option" here, "invalid option" without it.
  run_result bad = run({ "prog", "-z" }, "x", short_only);
  // Cleared before the checks, since the long-only tests expect permutation and do not clear it
  // themselves.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_TRUE(r.results.empty());
  EXPECT_EQ(r.index_after, 1);
  EXPECT_EQ(r.vector_after, (std::vector<std::string>{ "prog", "a", "-x", "b" }));
  EXPECT_EQ(bad.messages, "prog: illegal option -- z\n");
}

TEST(ShortOptions, ClustersArgumentsOrderingsAndErrors)
{
  unsetenv("POSIXLY_CORRECT");
  // A cluster, an argument from the rest of the cluster and from the next element, an
  // optional argument only from the cluster.
  run_result r = run({ "p", "-abfoo", "-b", "bar", "-c", "-cval", "x" }, "ab:c::", short_only);
  // In "ab:c::" a takes no argument, b requires one and c may have one. So "-abfoo" is a and then
  // b with "foo", and the lone "-c" does not take the following "-cval" as its argument.
  EXPECT_EQ(r.results, (std::vector<parsed>{ { 'a', -1, "" }, { 'b', -1, "foo" }, { 'b', -1, "bar" },
                                             { 'c', -1, "" }, { 'c', -1, "val" } }));
  EXPECT_EQ(r.vector_after.back(), "x");

  run_result bad = run({ "p", "-z", "-:", "-b" }, "ab:", short_only);
  // Parsing goes on after an error, so all three are reported. A ':' in the option string is only
  // a marker, which makes "-:" an unknown option.
  EXPECT_EQ(bad.results, (std::vector<parsed>{ { '?', -1, "" }, { '?', -1, "" }, { '?', -1, "" } }));
  EXPECT_EQ(bad.messages, "p: invalid option -- z\np: invalid option -- :\np: option requires an argument -- b\n");
  run_result colon = run({ "p", "-b" }, ":b:", short_only);
  EXPECT_EQ(colon.results[0].code, ':');

  // Return-in-order: non-options come back as code 1, in place.
  run_result in_order = run({ "p", "one", "-a", "two" }, "-a", short_only);
  // The text of the non-option is delivered as the argument, and parsing then continues with the
  // element after it.
  EXPECT_EQ(in_order.results, (std::vector<parsed>{ { 1, -1, "one" }, { 'a', -1, "" }, { 1, -1, "two" } }));
  // Require-order by '+': stops at the first non-option.
  run_result plus = run({ "p", "-a", "one", "-a" }, "+a", short_only);
  EXPECT_EQ(plus.results.size(), 1u);
  EXPECT_EQ(plus.index_after, 2);
  // "-" alone is a non-option; "--" ends the options.
  run_result dash = run({ "p", "-", "--", "-a" }, "a", short_only);
  EXPECT_TRUE(dash.results.empty());
  // The "--" is moved in front of the "-" skipped before it, so index 2 covers both remaining
  // elements.
  EXPECT_EQ(dash.vector_after, (std::vector<std::string>{ "p", "--", "-", "-a" }));
  EXPECT_EQ(dash.index_after, 2);
}

TEST(LongOptions, LongNamesOnlyAfterDoubleDashAndTheWOption)
{
  // The second column decides about the argument: 0 for none, 1 for required, 2 for optional.
  static const long_option table[] = {
    { "verbose", 0, nullptr, 'v' },
    { "output",  1, nullptr, 'o' },
    { "level",   2, nullptr, 'l' },
    { nullptr,   0, nullptr, 0 },
  };
  // "W;" in the option string makes -W introduce a long name, so "-W out=g" acts as --output=g and
  // "-Wlev" as --level. In "-vo" the o is an error because single letters are looked up in the
  // option string, not in the table. The bare "--level" leaves the next element alone, as an
  // optional argument must follow a '='.
  run_result r = run({ "p", "--verb", "-vo", "--output", "f", "--level", "--level=3", "-W", "out=g", "-Wlev" },
                     "vW;", long_dashes, table);
  EXPECT_EQ(r.results, (std::vector<parsed>{ { 'v', 0, "" }, { 'v', -1, "" }, { '?', -1, "" },
                                             { 'o', 1, "f" }, { 'l', 2, "" }, { 'l', 2, "3" },
                                             { 'o', 1, "g" }, { 'l', 2, "" } }));
  EXPECT_EQ(r.messages, "p: invalid option -- o\n");
  run_result w = run({ "p", "-Wnothing", "-Wverbose=1" }, "W;", long_dashes, table);
  // A name after -W that fits no row is handed back as a plain 'W' without a message, while a row
  // that refuses its argument is an error.
  EXPECT_EQ(w.results[0].code, 'W');
  EXPECT_EQ(w.results[1].code, '?');
  EXPECT_EQ(w.messages, "p: option `-W verbose' doesn't allow an argument\n");
}
