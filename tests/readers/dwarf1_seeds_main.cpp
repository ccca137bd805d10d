// tests/readers/dwarf1_seeds_main.cpp: writes the seed corpora of the DWARF 1 and the
// companion-file fuzz targets from the fixture kit's builders.
//   dwarf1_seeds DWARF1_DIR DBGFILE_DIR
// DWARF1_DIR gets small COFF objects with ".debug"/".line" (the sample units, whole and
// damaged, both byte orders); DBGFILE_DIR gets framed companion pairs as the companion
// target reads them: a byte choosing the byte order (even big, odd little), the ".stb"
// length as 4 big-endian bytes, the ".stb" bytes, then the ".dbg" bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/dwarf1_kit.h"

static bool write_file (const std::string &path, const std::vector<uint8_t> &bytes)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

static fixkit_dbg_record record (int type, uint32_t value = 0, const std::string &name = "",
                                 uint16_t desc = 0, uint32_t line = 0)
{
  fixkit_dbg_record r;
  r.type = type;
  r.value = value;
  r.name = name;
  r.desc = desc;
  r.line = line;
  return r;
}

int main (int argc, char **argv)
{
  if (argc != 3)
    {
      std::fprintf(stderr, "usage: dwarf1_seeds DWARF1_DIR DBGFILE_DIR\n");
      return 2;
    }
  std::string dwarf1_dir = argv[1], dbgfile_dir = argv[2];
  bool ok = true;
  for (fixkit_endian e : { FIXKIT_BIG, FIXKIT_LITTLE })
    {
      const char *order = e == FIXKIT_BIG ? "be" : "le";
      for (int which : { 0, 1 })
        {
          fixkit_dwarf1 b = fixkit_dwarf1_sample(e, which);
          std::vector<uint8_t> debug = b.debug();
          ok &= write_file(dwarf1_dir + "/sample" + std::to_string(which) + "-" + order + ".coff",
                           fixkit_dwarf1_coff(debug, b.line(), e));
        }

      std::vector<fixkit_stb_symbol> symbols = {
        { 0x10, 4, "main" }, { 0x40, 4, "helper" }, { 0x2000, 0, "total" }, { 0x2004, 1, "count" },
        { 0x100, 6, "absolute" },
      };
      fixkit_dbg_record f = record(2, 0x10, "main:F1");
      f.has_skip_words = true;
      f.skip_words = { 1, 2 };
      std::vector<fixkit_dbg_record> records = {
        record(0, 0, "", 4), record(2, 0x10, "/src/prog.c:S"), record(1, 0x10, "", 0, 5),
        record(2, 0, "inc.h:S"), record(2, 0, "node:Tt2=s4a:1,0,32;;"), record(5),
        record(2, 0x2000, "total:V1"), record(2, 0x2004, "count:v1"),
        record(2, 0, "colour:T3=eRED:0,GREEN:1,BLUE:2,;"), record(2, 10, "limit:c=i10"), f,
        record(3, 0x10, "", 1), record(2, 0, "x:1"), record(3, 0x20, "", 2), record(2, 4, "y:1"),
        record(4, 0x18), record(1, 0x24, "", 0, 7), record(4, 0x30), record(4, 0x40),
        record(2, 0x40, "helper:f1"), record(4, 0x60), record(5), record(2, 0x80, "second.c:S"),
        record(2, 0x80, "two:F1"), record(9),
      };
      std::vector<uint8_t> stb = fixkit_write_stb(e, symbols);
      std::vector<uint8_t> dbg = fixkit_write_dbg(e, records);
      fixkit_bytes framed(FIXKIT_BIG);
      framed.u8(e == FIXKIT_BIG ? 0 : 1).u32(static_cast<uint32_t>(stb.size())).raw(stb).raw(dbg);
      ok &= write_file(dbgfile_dir + "/companions-" + order, framed.data);
    }
  return ok ? 0 : 1;
}
