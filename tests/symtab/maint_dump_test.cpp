// tests/symtab/maint_dump_test.cpp: the maintenance dumps of described objfiles (the
// symtab kit), their argument errors, "maintenance translate-address", "time", "space"
// and the prefixes alone.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/cli.h"
#include "symtab/symtab_test_util.h"
#include "zib/zib.h"

namespace {

using MaintDumpTest = SymtabTest;

// Runs maintenance commands as a user would type them and compares their output, error text or the
// file they write. Programs are described as text or recorded symbol by symbol, and dumps that go
// to a file are read back whole from a path made by write_file. Where a dump prints addresses that
// change between runs, they are masked before comparing; where figures change, only the headings
// are checked.
std::string read_whole (const std::string &path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Heap addresses differ from run to run.
std::string without_pointers (const std::string &text)
{
  // Masks every lower-case hexadecimal number, including the fixed addresses of the described
  // program, so a check on masked text says nothing about their values.
  return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "0x?");
}

// Gives one symbol of each kind the dump prints in its own way: a local, a register, a static and
// a constant. The inner block at 0x1008 to 0x1010 lies inside main, so the dump has a nested block
// to indent.
const char *const described_program =
  "objfile prog\n"
  "file prog.c /src 0x1000\n"
  "function main 0x1000 0x1020\n"
  "local count local 4\n"
  "block 0x1008 0x1010\n"
  "local inner register 3\n"
  "end\n"
  "end\n"
  "global total static 0x2000\n"
  "static limit const 10\n"
  "line 3 0x1000\n"
  "line 4 0x1008\n"
  "endfile 0x1020\n";

TEST_F(MaintDumpTest, TheSymtabDumpGivesLinesBlocksAndEverySymbolByClass)
{
  build(described_program);
  std::string path = write_file("symbols.txt", "");
  EXPECT_EQ(run("maintenance print symbols " + path).err, "");
  std::string dump = without_pointers(read_whole(path));
  EXPECT_NE(dump.find("\nSymtab for file prog.c\nCompilation directory is /src\n"
                      "Read from object file prog (0x?)\nLanguage: c\n"),
            std::string::npos) << dump;
  EXPECT_NE(dump.find("\nLine table:\n\n line 3 at "), std::string::npos);
  // Block 0 holds the globals, here main and total, hence 2 symbols; "limit" is static and is not
  // counted.
  EXPECT_NE(dump.find("\nBlockvector:\n\nblock #000, object at 0x?, 2 syms in "),
            std::string::npos) << dump;
  EXPECT_NE(dump.find(", function main\n"), std::string::npos);
  EXPECT_NE(dump.find("static at "), std::string::npos);
  EXPECT_NE(dump.find("\n   int limit; const 10 (0x?)\n"), std::string::npos);
  EXPECT_NE(dump.find("\n     int count; local at offset 0x?\n"), std::string::npos);
  // The lexical block sits under the function's, its symbol indented one step further.
  EXPECT_NE(dump.find("\n      block #003, object at 0x? under 0x?, 1 syms in 0x?..0x?\n"
                      "       int inner; register 3\n"),
            std::string::npos) << dump;

  // A second word selects by file name; one that matches nothing writes nothing.
  std::string none = write_file("none.txt", "x");
  // The file starts out holding "x", so finding it empty shows that the command truncates its
  // output file even when no symtab is selected.
  run("maintenance print symbols " + none + " other.c");
  EXPECT_EQ(read_whole(none), "");
}

TEST_F(MaintDumpTest, TheFileDumpsNeedAnOutputFileThatCanBeWritten)
{
  // The first three rows leave out the output file; the last names one in a directory that does
  // not exist, so the system's own error text follows the path.
  struct { const char *command; const char *error; } cases[] = {
    { "maintenance print symbols", "Arguments missing: an output file name and an optional symbol file name\n" },
    { "maintenance print psymbols", "print-psymbols takes an output file name and optional symbol file name\n" },
    { "maintenance print msymbols", "print-msymbols takes an output file name and optional symbol file name\n" },
    { "maintenance print msymbols /nonexistent/dir/out", "/nonexistent/dir/out: No such file or directory.\n" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.command).err, c.error) << c.command;
}

TEST_F(MaintDumpTest, TheMinimalSymbolDumpSelectsByObjfileName)
{
  objfile *o = build("objfile prog\n");
  // Beginning a collection has to come before recording, and the symbols become part of the
  // objfile only when the collection is installed.
  msymbol_collection_begin();
  msymbol_record("main", 0x1000, MSYM_TEXT, o);
  msymbol_record("total", 0x2000, MSYM_DATA, o);
  msymbol_collection_install(o);
  build("objfile other\n");

  std::string path = write_file("msymbols.txt", "");
  run("maintenance print msymbols " + path + " prog");
  std::string dump = read_whole(path);
  EXPECT_EQ(dump.find("other"), std::string::npos) << dump;
  // Searching backwards from position 0 can match only there, so this checks how the dump starts.
  EXPECT_EQ(dump.rfind("\nObject file prog:\n\n[ 0] T ", 0), 0u) << dump;
  EXPECT_NE(dump.find(" main\n[ 1] D "), std::string::npos);
  // The tail is ten characters: a blank, the five letters of "total" and four newlines.
  EXPECT_EQ(dump.substr(dump.size() - 10), " total\n\n\n\n");

  run("maintenance print msymbols " + path + " nosuch");
  // Two newlines are written even when no objfile is selected. The path is the same as before, so
  // an exact match also shows that the earlier dump was replaced.
  EXPECT_EQ(read_whole(path), "\n\n");
  run("maintenance print msymbols " + path + " other");
  // "other" was built without minimal symbols, so it gets its heading and a note instead of a
  // list.
  EXPECT_EQ(read_whole(path), "\nObject file other:\n\nNo minimal symbols found.\n\n\n");
}

TEST_F(MaintDumpTest, TranslateAddressNamesTheNearestMinimalSymbol)
{
  // A fixture program's sections (.text from 0x1000) with one minimal symbol at main.
  static const std::string path = std::string(VORN_FIXTURE_DIR) + "/hello-be.coff";
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
  objfile *o = objfile_create(file, 0);
  msymbol_collection_begin();
  // Recorded with the leading underscore of the object format, which is dropped: the commands
  // below print "main". The first section is .text.
  msymbol_record_full("_main", 0x1000, MSYM_TEXT, 0, 0, o->sections[0].section, o);
  msymbol_collection_install(o);
  // 0x1004 less the symbol's 0x1000 gives the offset 4.
  EXPECT_EQ(run("maintenance translate-address 0x1004").out, "main+4\n");
  EXPECT_EQ(run("maintenance translate-address .text 0x1004").out, "main+4\n");
  // The address is the same, but main belongs to .text, so limiting the search to .data finds
  // nothing. The address is padded to eight digits.
  EXPECT_EQ(run("maintenance translate-address .data 0x1004").out,
            "no symbol at .data:0x00001004\n");
  EXPECT_EQ(run("maintenance translate-address 0x10").out, "no symbol at 0x00000010\n");
  EXPECT_EQ(run("maintenance translate-address").err,
            "requires argument (address or section + address)\n");
  // A single word that names a section is not taken as an address, so the address is still
  // missing.
  EXPECT_EQ(run("maintenance translate-address .text").err,
            "Need to specify <section-name> and <address>\n");
  EXPECT_EQ(run("maintenance translate-address .nosuch 0x1004").err, "Unknown section .nosuch.\n");
}

TEST_F(MaintDumpTest, TimeAndSpaceTakeANumberAndThePrefixesListTheirCommands)
{
  // This text arrives as ordinary output, not as an error, which is why out is compared and not
  // err.
  EXPECT_EQ(run("maintenance time").out, "\"maintenance time\" takes a numeric argument.\n");
  EXPECT_EQ(run("maintenance space").out, "\"maintenance space\" takes a numeric argument.\n");
  run("maintenance time 1");
  EXPECT_EQ(report_command_time, 1);
  // Besides checking the value, this leaves the global switch off for whatever runs next.
  run("maintenance time 0");
  EXPECT_EQ(report_command_time, 0);
  std::string info = run("maintenance info").out;
  // The notice has to come first, before the list of subcommands searched below.
  EXPECT_EQ(info.rfind("\"maintenance info\" must be followed by the name of an info command.\n", 0), 0u);
  EXPECT_NE(info.find("maintenance info sections -- List the ZIB sections of the exec and core files"),
            std::string::npos) << info;
  std::string print = run("maintenance print").out;
  EXPECT_NE(print.find("maintenance print statistics -- Print statistics about internal vorn state"),
            std::string::npos) << print;
  EXPECT_EQ(run("show watchdog").out, "Watchdog timer is 0.\n");
}

TEST_F(MaintDumpTest, ObjfilesAndStatisticsListEveryObjfile)
{
  build(described_program);
  std::string objfiles = without_pointers(run("maintenance print objfiles").out);
  // The described program has no minimal symbols, hence the count of 0, and its one file is the
  // only symtab listed.
  EXPECT_EQ(objfiles, "\nObject file prog:  Objfile at 0x?, zib at 0x?, 0 minsyms\n\n"
                      "Symtabs:\nprog.c at 0x?, \n\n");
  std::string statistics = run("maintenance print statistics").out;
  // The memory figures can vary, so only the fixed wording is compared.
  EXPECT_EQ(statistics.rfind("Statistics for 'prog':\n", 0), 0u) << statistics;
  EXPECT_NE(statistics.find("  Total memory used for symbol arena: "), std::string::npos);
  EXPECT_NE(statistics.find("Byte cache statistics for 'prog':\n"), std::string::npos);
}

}  // namespace
