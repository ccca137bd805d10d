// ar archives: recognition, the symbol map, long names, members, damaged headers, writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "zib/test_util.h"
#include "zib/zib.h"

namespace {
// Tests the library's handling of ar archives, both reading and writing. Input comes from fixture
// libraries, from byte strings assembled with member_header, or from archives the tests write
// themselves and then read back. Reading goes through open_archive, after which members are walked
// with zib_open_next_member or reached through the symbol map. Failures are told apart by
// zib_last_error, which is shared state and so is read directly after the call that failed.
// Members obtained from an archive are not closed one by one; the tests close the archive.
struct ZibArchive : testing::Test {
  temp_dir dir;
  // Neither a KIVUTARGET inherited from the caller's environment nor an error left by an earlier
  // test may influence a result.
  void SetUp () override { unsetenv("KIVUTARGET"); zib_record_error(zib_ok); }
};

// Gives nullptr both when the file cannot be opened and when it is no archive; in the second case
// the file is closed here, so a caller has something to close just when the result is non-null.
zib_file *open_archive (const std::string &path, const char *format = nullptr)
{
  zib_file *file = zib_open_read(path.c_str(), format);
  if (!file)
    return nullptr;
  if (!zib_identify_format(file, zib_kind_archive)) {
    zib_close_file(file);
    return nullptr;
  }
  return file;
}

// A 60-byte member header.
std::string member_header (const std::string &name, size_t size, const char *magic = "`\n")
{
  // The field widths 16+12+6+6+8+10 and the two magic characters make 60; the extra byte takes
  // snprintf's NUL, which the returned string leaves out.
  char raw[61];
  snprintf(raw, sizeof raw, "%-16s%-12s%-6s%-6s%-8s%-10zu%s", name.c_str(), "0", "0", "0", "644",
           size, magic);
  return std::string(raw, 60);
}
}

// ============================================================================================
// Reading
// ============================================================================================

TEST_F(ZibArchive, AnArchiveOfOnlyItsMagicHasNoMapAndNoMembers)
{
  std::string path = dir.file("empty.a");
  write_text(path, "!<arch>\n");
  zib_file *archive = open_archive(path);
  ASSERT_NE(archive, nullptr);
  EXPECT_STREQ(archive->vector->name, "coff-sh");
  EXPECT_FALSE(archive->has_symbol_map);
  // A null predecessor asks for the first member. Running out is reported as
  // zib_err_archive_exhausted, which keeps a normal end distinct from a damaged archive.
  EXPECT_EQ(zib_open_next_member(archive, nullptr), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_archive_exhausted);
  zib_symbol_map_entry *entry = nullptr;
  // An index of -1 starts a walk over the map, and -1 is also the result when there is no entry;
  // here the error tells that the map itself is absent.
  EXPECT_EQ(zib_archive_next_map_entry(archive, -1, &entry), -1);
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_TRUE(zib_close_file(archive));
  // An object is no archive, and an archive is no object.
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  EXPECT_FALSE(zib_identify_format(file, zib_kind_object));
  zib_close_file(file);
  EXPECT_EQ(open_archive(fixture("loop-be.coff")), nullptr);
}

TEST_F(ZibArchive, TheMapLongNamesAndMembersOfAFixtureLibrary)
{
  for (const char *name : { "libparts-be.a", "libparts-le.a" }) {
    // The map's numbers are the positions of member headers: parts_a.o starts at 212, and 212 + 60
    // for its header + 390 of contents gives 662, where the next member starts. The "-" stands
    // where odd.txt has no object format to show.
    tool_result r = run_zibtool({ "members", fixture(name) });
    ASSERT_EQ(r.status, 0) << r.err;
    bool little = strstr(name, "-le") != nullptr;
    std::string format = little ? "coff-shl" : "coff-sh";
    EXPECT_EQ(r.out, "archive " + format + "\n"
                     "map _alpha 212\nmap _beta 662\nmap _beta_table_with_a_long_name 662\n"
                     "member parts_a.o 390 " + format + "\n"
                     "member beta_member_long_name.o 337 " + format + "\n"
                     "member odd.txt 5 -\n") << name;
  }
  // The map's entries open the members that define them; a member is opened once.
  zib_file *archive = open_archive(fixture("libparts-be.a"));
  ASSERT_NE(archive, nullptr);
  zib_file *alpha = zib_archive_member_at_index(archive, 0);
  // Index 2 counts map entries, not members: the third symbol is defined at 662, which is the
  // second member.
  zib_file *beta = zib_archive_member_at_index(archive, 2);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  EXPECT_STREQ(alpha->filename, "parts_a.o");
  EXPECT_STREQ(beta->filename, "beta_member_long_name.o");
  // Pointer equality is the point here: walking the members must return the handles already opened
  // through the map, not new ones.
  EXPECT_EQ(zib_open_next_member(archive, nullptr), alpha);
  EXPECT_EQ(zib_open_next_member(archive, alpha), beta);
  // A member reads from inside the archive: positions are its own.
  ASSERT_TRUE(zib_identify_format(beta, zib_kind_object));
  // Position 0 of this member is byte 722 of the archive, its header's 662 plus 60.
  EXPECT_EQ(zib_seek_file(beta, 0, 0), 0);
  EXPECT_EQ(zib_file_position(beta), 0u);
  uint8_t magic[2];
  ASSERT_EQ(zib_read_bytes(magic, 1, 2, beta), 2u);
  EXPECT_EQ(zib_fetch_be16(magic), 0x0500u);
  // The odd-sized member is followed by a pad byte; nothing comes after it.
  zib_file *odd = zib_open_next_member(archive, beta);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->member_header->size, 5u);
  EXPECT_EQ(zib_open_next_member(archive, odd), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_archive_exhausted);
  struct stat status;
  // The size and mode come from the member's header, so the mode is the bare 0644 without file
  // type bits.
  ASSERT_EQ(zib_archive_member_stat(odd, &status), 0);
  EXPECT_EQ(status.st_size, 5);
  EXPECT_EQ(status.st_mode, 0644u);
  EXPECT_TRUE(zib_close_file(archive));
}

TEST_F(ZibArchive, AMapWhoseFirstMemberHasAnotherFormatRefusesTheVector)
{
  // A little-endian library named as big-endian: the named vector refuses it.
  zib_file *file = zib_open_read(fixture("libparts-le.a").c_str(), "coff-sh");
  const char **matching = nullptr;
  // On an ambiguous result the call hands back a null-terminated array of format names, which the
  // caller releases with free.
  EXPECT_FALSE(zib_identify_format_candidates(file, zib_kind_archive, &matching));
  EXPECT_EQ(zib_last_error(), zib_err_ambiguous);
  ASSERT_NE(matching, nullptr);
  std::string names;
  for (const char **m = matching; *m; m++)
    names += std::string(*m) + " ";
  // Both little-endian vectors accept the first member, so the error is ambiguity and not a plain
  // failure to recognize the file.
  EXPECT_EQ(names, "coff-shl coff-shl-small ");
  free(matching);
  zib_close_file(file);
  // Without a map the first member is not looked at.
  zib_file *archive = open_archive(fixture("libnomap-be.a"), "coff-shl");
  ASSERT_NE(archive, nullptr);
  EXPECT_STREQ(archive->vector->name, "coff-shl");
  EXPECT_FALSE(archive->has_symbol_map);
  zib_close_file(archive);
}

TEST_F(ZibArchive, ASecondMapMemberIsSkipped)
{
  // The first map is odd-sized (one name of one byte plus its NUL): a pad byte follows.
  std::string map1 = std::string("\0\0\0\x01\0\0\0\x08x\0", 10) + "y";
  std::string map2 = "xyzw";
  // The first map has a count of 1, one offset and "x" with its NUL, which is 10 bytes, and the
  // "y" makes 11. The header gives 11, and the newline after it is the pad byte, which no size
  // includes. If the pad were not skipped, the second header would be read one byte off.
  std::string bytes = "!<arch>\n" + member_header("/", 11) + map1 + "\n" + member_header("/", 4)
                      + map2 + member_header("real.o/", 3) + "abc\n";
  std::string path = dir.file("two-maps.a");
  write_text(path, bytes);
  zib_file *archive = open_archive(path);
  ASSERT_NE(archive, nullptr);
  EXPECT_TRUE(archive->has_symbol_map);
  // The walk has to pass over the second "/" member too, so the first member returned is the real
  // one.
  zib_file *member = zib_open_next_member(archive, nullptr);
  ASSERT_NE(member, nullptr);
  EXPECT_STREQ(member->filename, "real.o");
  EXPECT_TRUE(zib_close_file(archive));
}

// A plain name ends at its first NUL, else at its first '/', else at its first blank: a
// blank before the pad character belongs to the name.
TEST_F(ZibArchive, PlainMemberNamesEndAtANulThenASlashThenABlank)
{
  // The fields are std::string because one holds a NUL. "my file.o/" keeps its blank since the
  // slash ends the name, while "abc def" has neither NUL nor slash and is cut at the blank.
  static const struct { std::string field; const char *name; } cases[] = {
    { "my file.o/", "my file.o" },
    { "a.o/", "a.o" },
    { std::string("x y\0/z", 6), "x y" },
    { "abc def", "abc" },
    { "fifteen_chars.o", "fifteen_chars.o" },
  };
  for (const auto &c : cases) {
    std::string header = member_header("", 2);
    // Overwrites the start of the blank name field with as many characters as it removes, so the
    // header stays 60 bytes and the later fields keep their places.
    header.replace(0, c.field.size(), c.field);
    std::string path = dir.file("names.a");
    write_text(path, "!<arch>\n" + header + "ab");
    zib_file *archive = open_archive(path);
    ASSERT_NE(archive, nullptr) << c.name;
    zib_file *member = zib_open_next_member(archive, nullptr);
    ASSERT_NE(member, nullptr) << c.name;
    EXPECT_STREQ(member->filename, c.name);
    zib_close_file(archive);
  }
}

// Sizes, counts and offsets from the archive are checked before they are used.
TEST_F(ZibArchive, DamagedHeadersAndTablesAreMalformedArchives)
{
  // The size field starts at 16+12+6+6+8 = 48, which is where "12x" goes. The name "/500" points
  // far beyond a long-name table of 6 bytes. A header cut short before its 60 bytes counts as the
  // end of the archive, not as damage.
  static const struct { const char *name; std::string bytes; zib_error_code code; } cases[] = {
    { "bad-magic", "!<arch>\n" + member_header("a.o/", 2, "xx") + "ab", zib_err_bad_archive },
    { "bad-size", "!<arch>\n" + member_header("a.o/", 2).replace(48, 10, "12x       ") + "ab",
      zib_err_bad_archive },
    { "far-long-name", "!<arch>\n" + member_header("//", 6) + "long/\n"
                       + member_header("/500", 2) + "ab", zib_err_bad_archive },
    { "short-header", "!<arch>\na.o/            123", zib_err_archive_exhausted },
  };
  for (const auto &c : cases) {
    std::string path = dir.file(c.name);
    write_text(path, c.bytes);
    zib_file *archive = open_archive(path);
    // The archive itself must still open: the damage lies in a member and comes to light when that
    // member is read.
    ASSERT_NE(archive, nullptr) << c.name;
    EXPECT_EQ(zib_open_next_member(archive, nullptr), nullptr) << c.name;
    EXPECT_EQ(zib_last_error(), c.code) << c.name;
    zib_close_file(archive);
  }
  // Maps that claim more than they hold are refused with the archive.
  static const struct { const char *name; std::string bytes; } maps[] = {
    { "map-count", "!<arch>\n" + member_header("/", 8) + std::string("\0\0\0\x09\0\0\0\x08", 8) },
    { "map-size", "!<arch>\n" + member_header("/", 999999999) + std::string("\0\0\0\0", 4) },
    { "sym64", "!<arch>\n" + member_header("/SYM64/", 4) + std::string("\0\0\0\0", 4) },
  };
  // The map is read while the format is being identified, so a bad one makes the whole file
  // unrecognized. The first claims nine symbols, whose offsets alone need 36 bytes, in 8 bytes of
  // contents; the second announces 999999999 bytes and has 4.
  for (const auto &m : maps) {
    std::string path = dir.file(m.name);
    write_text(path, m.bytes);
    zib_file *file = zib_open_read(path.c_str(), nullptr);
    EXPECT_FALSE(zib_identify_format(file, zib_kind_archive)) << m.name;
    EXPECT_EQ(zib_last_error(), zib_err_unrecognized) << m.name;
    zib_close_file(file);
  }
}

// ============================================================================================
// Writing
// ============================================================================================

TEST_F(ZibArchive, WrittenArchivesHaveMapsLongNamesAndPaddedMembers)
{
  std::string object = fixture("members-be/parts_a.o");
  // The name field holds 16 characters including the closing slash: a name of 15 just fits, and
  // one of 16 has to go to the long-name table.
  std::string fifteen = dir.file("fifteen_chars.o"), sixteen = dir.file("sixteen_chars.oo");
  std::string odd = dir.file("odd"), beta = dir.file("b.o");
  // Two members get the same object, so its symbols appear twice and the map must keep both
  // definitions.
  write_file(fifteen, read_file(object));
  write_file(sixteen, read_file(object));
  write_file(beta, read_file(fixture("members-be/beta_member_long_name.o")));
  write_text(odd, "12345");
  std::string path = dir.file("out.a");
  tool_result r = run_zibtool({ "archive", path, "coff-sh", "--map", fifteen, odd, sixteen, beta });
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = read_text(path);
  ASSERT_EQ(bytes.substr(0, 8), "!<arch>\n");
  // The map: "/" with a size one larger than its odd contents, and a NUL pad.
  EXPECT_EQ(bytes.substr(8, 16), "/               ");
  // The map's header begins after the 8-byte magic, its size field lies 48 bytes further on, and
  // its contents start at 8 + 60 = 68.
  long map_size = strtol(bytes.substr(8 + 48, 10).c_str(), nullptr, 10);
  uint32_t count = zib_fetch_be32(reinterpret_cast<const uint8_t *>(bytes.data()) + 68);
  size_t names = 0;
  for (size_t at = 68 + 4 + 4 * count; names < count; at++)
    names += bytes[at] == 0;
  // Measures the map without its pad: the count, four bytes for each offset, then the names up to
  // the last NUL. The six symbols give 4 + 24 + 65 = 93 bytes, so the header must say 94 and the
  // pad is at 68 + 93 = 161.
  size_t contents = 4 + 4 * count;
  for (size_t at = 68 + contents, seen = 0; seen < count; at++, contents++)
    seen += bytes[at] == 0;
  ASSERT_EQ(contents % 2, 1u) << "the fixture's names are meant to make the map odd";
  EXPECT_EQ(size_t(map_size), contents + 1);
  EXPECT_EQ(bytes[68 + contents], 0);
  // The long-name table follows, then the members with their names.
  size_t table = 68 + size_t(map_size);
  EXPECT_EQ(bytes.substr(table, 16), "//              ");
  EXPECT_EQ(bytes.substr(table + 60, 18), "sixteen_chars.oo/\n");
  // The one table entry is 16 characters plus "/\n", 18 bytes in all. That is even, so no pad byte
  // comes before the first member.
  size_t first = table + 60 + 18;
  EXPECT_EQ(bytes.substr(first, 16), "fifteen_chars.o/");
  long first_size = strtol(bytes.substr(first + 48, 10).c_str(), nullptr, 10);
  // Rounds an odd size up to the next even one, as 5 becomes 6, and leaves an even size alone,
  // because members start at even offsets.
  size_t second = first + 60 + size_t((first_size + 1) & ~1L);
  EXPECT_EQ(bytes.substr(second, 16), "odd/            ");
  EXPECT_EQ(bytes.substr(second + 60, 6), "12345\n");   // padded to an even offset
  // The header's 60 bytes, five of contents and one pad byte.
  size_t third = second + 66;
  // "/0" refers to offset 0 of the long-name table, where sixteen_chars.oo is stored.
  EXPECT_EQ(bytes.substr(third, 16), "/0              ");
  EXPECT_EQ(bytes.substr(third + 58, 2), "`\n");

  // Read back: the map's offsets open the members that define its symbols.
  zib_file *archive = open_archive(path);
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> defined;
  zib_symbol_map_entry *entry = nullptr;
  // The walk starts from -1, passes each returned index back in, and stops at the first negative
  // result.
  for (long i = zib_archive_next_map_entry(archive, -1, &entry); i >= 0;
       i = zib_archive_next_map_entry(archive, i, &entry)) {
    zib_file *member = zib_archive_member_at_index(archive, uint32_t(i));
    ASSERT_NE(member, nullptr) << entry->name;
    defined.push_back(std::string(entry->name) + "@" + member->filename);
  }
  // Entries follow the order of the members. "odd" is no object and adds no symbol, though it does
  // appear in the member list below.
  EXPECT_EQ(defined, (std::vector<std::string> {
    "_alpha@fifteen_chars.o", "_shared@fifteen_chars.o", "_alpha@sixteen_chars.oo",
    "_shared@sixteen_chars.oo", "_beta@b.o", "_beta_table_with_a_long_name@b.o" }));
  zib_file *m = nullptr;
  std::vector<std::string> members;
  while ((m = zib_open_next_member(archive, m)) != nullptr)
    members.push_back(m->filename);
  EXPECT_EQ(members, (std::vector<std::string> { "fifteen_chars.o", "odd", "sixteen_chars.oo",
                                                 "b.o" }));
  EXPECT_TRUE(zib_close_file(archive));
}

TEST_F(ZibArchive, WritingArchivesNeedsTheArchiveSlotsOfTheFormat)
{
  std::string member = dir.file("m");
  write_text(member, "x");
  // The failure must reach the user as exit status 1 with the output file's name in front of the
  // error.
  tool_result r = run_zibtool({ "archive", dir.file("s.a"), "srec", member });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.file("s.a") + ": Invalid operation\n");
  r = run_zibtool({ "archive", dir.file("b.a"), "binary", member });
  EXPECT_EQ(r.status, 1);
  // A member opened for writing cannot be archived.
  zib_file *archive = zib_open_write(dir.file("w.a").c_str(), "coff-sh");
  ASSERT_TRUE(zib_declare_format_kind(archive, zib_kind_archive));
  zib_file *writing = zib_open_write(dir.file("w.o").c_str(), "coff-sh");
  zib_archive_set_members(archive, writing);
  // The archive is written when it is closed, so this is where the unsuitable member is noticed.
  // The failed close leaves the handle with the caller, who then drops it with
  // zib_close_without_writing.
  EXPECT_FALSE(zib_close_file(archive));
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  zib_close_without_writing(archive);
  zib_close_without_writing(writing);
}

// ============================================================================================
// Variants no vector uses
// ============================================================================================

TEST_F(ZibArchive, TheSortedEntriesMapIsWrittenAndReadBack)
{
  std::string a = dir.file("a.o"), b = dir.file("b.o"), path = dir.file("bsd.a");
  write_file(a, read_file(fixture("members-be/parts_a.o")));
  write_file(b, read_file(fixture("members-be/beta_member_long_name.o")));
  // A private copy of the vector gets the other map writer, so the shared one stays unchanged. The
  // copy has to outlive the archive that points to it, which is closed further down in this same
  // scope.
  zib_format_vector bsd = zib_coff_sh_vector;
  bsd.emit_symbol_map = zib_archive_emit_bsd_map;
  bsd.refresh_armap_time = zib_archive_refresh_bsd_map_time;
  zib_file *archive = zib_open_write(path.c_str(), "coff-sh");
  ASSERT_TRUE(zib_declare_format_kind(archive, zib_kind_archive));
  // The file is opened under a registered format name first, and the changed vector is put in its
  // place before anything is written.
  archive->vector = &bsd;
  zib_file *first = zib_open_read(a.c_str(), "coff-sh");
  zib_file *second = zib_open_read(b.c_str(), "coff-sh");
  // Members to be written form a chain through next_member, and the archive is given just its
  // head.
  first->next_member = second;
  zib_archive_set_members(archive, first);
  // The map is requested explicitly, as "--map" does for the tool.
  archive->has_symbol_map = true;
  // Closing writes the archive, so both members are kept open until this is done; they still
  // belong to the test and are closed after it.
  ASSERT_TRUE(zib_close_file(archive));
  zib_close_file(first);
  zib_close_file(second);
  std::string bytes = read_text(path);
  EXPECT_EQ(bytes.substr(8, 16), "__.SYMDEF       ");
  // Offset 28 skips the name (16) and the date (12); the two six-character fields after them are
  // the owner and group ids.
  EXPECT_EQ(bytes.substr(8 + 28, 12), "666   42    ");
  // Reopened without the special vector: the ordinary reader must recognize this kind of map by
  // itself.
  archive = open_archive(path);
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> defined;
  zib_symbol_map_entry *entry = nullptr;
  for (long i = zib_archive_next_map_entry(archive, -1, &entry); i >= 0;
       i = zib_archive_next_map_entry(archive, i, &entry))
    defined.push_back(std::string(entry->name) + "@"
                      + zib_archive_member_at_index(archive, uint32_t(i))->filename);
  EXPECT_EQ(defined, (std::vector<std::string> { "_alpha@a.o", "_shared@a.o", "_beta@b.o",
                                                 "_beta_table_with_a_long_name@b.o" }));
  EXPECT_TRUE(zib_close_file(archive));
}

TEST_F(ZibArchive, TheShortCountMapAndTheNameCutterThatKeepsDotO)
{
  // count 2 (16 bits), string size 6, "ab\0cd\0", entries (offset 0, 100), (3, 200).
  std::string contents = std::string("\0\x02\0\0\0\x06", 6) + std::string("ab\0cd\0", 6)
                         + std::string("\0\0\0\0\0\0\0\x64\0\0\0\x03\0\0\0\xc8", 16);
  std::string path = dir.file("short.a");
  write_text(path, "!<arch>\n" + member_header("/", contents.size()) + contents);
  zib_file *file = zib_open_read(path.c_str(), "coff-sh");
  // The kind is set by hand because ordinary recognition takes the first four bytes as the count:
  // 00 02 00 00 would mean 131072 symbols.
  file->format_kind = zib_kind_archive;
  ASSERT_TRUE(zib_archive_prepare(file));
  // The map reader expects to start at the member header, directly after the 8-byte magic.
  ASSERT_EQ(zib_seek_file(file, 8, 0), 0);
  ASSERT_TRUE(zib_archive_read_armap_short_count(file));
  zib_symbol_map_entry *entry = nullptr;
  ASSERT_EQ(zib_archive_next_map_entry(file, -1, &entry), 0);
  EXPECT_STREQ(entry->name, "ab");
  // The positions are checked as plain numbers. The file is 8 + 60 + 28 = 96 bytes long, so no
  // member could be opened at 100 or 200.
  EXPECT_EQ(entry->member_position, 100u);
  ASSERT_EQ(zib_archive_next_map_entry(file, 0, &entry), 1);
  EXPECT_STREQ(entry->name, "cd");
  EXPECT_EQ(entry->member_position, 200u);
  EXPECT_EQ(zib_archive_next_map_entry(file, 1, &entry), -1);
  // The directory is dropped and 15 characters remain for the name. A long name ending in ".o"
  // gives up characters before the suffix, 13 + 2, while one without it is simply cut after 15.
  static const struct { const char *path, *field; } cuts[] = {
    { "dir/a_very_long_member.o", "a_very_long_m.o/" },
    { "short.o", "short.o/        " },
    { "a_very_long_member_x", "a_very_long_mem/" },
  };
  for (const auto &c : cuts) {
    // Sixteen characters are compared by explicit length; the zeroed seventeenth is spare.
    char field[17] = {};
    zib_archive_cut_member_name_keep_o(file, c.path, field);
    EXPECT_EQ(std::string(field, 16), c.field) << c.path;
  }
  zib_close_without_writing(file);
}
