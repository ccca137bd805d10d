// tests/symtab/overlay_test.cpp: overlay sections of the overlays fixture (.ov1 and .ov2
// share the run address 0x8000, .ov3 runs right after them): the modes, the mapping
// commands, the translations, and the auto mode reading the program's table from a
// scripted target.
#include <array>
#include <cstring>
#include <deque>

#include "infrun/fake_target.h"
#include "symtab/symtab_test_util.h"
#include "zib/zib.h"

namespace {

class OverlayTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    reset_targets();
    static const std::string path = std::string(VORN_FIXTURE_DIR) + "/overlays-be.coff";
    zib_file *file = zib_open_read(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
    o = objfile_create(file, 0);
    ASSERT_NE(o, nullptr);
  }
  void TearDown () override
  {
    run("overlay off");
    run("set verbose off");
    read_overlay_state_hook = overlay_state_from_table;
    overlay_state_stale = 0;
    reset_targets();
    SymtabTest::TearDown();
  }

  objfile_section *section (const char *name)
  {
    for (objfile_section *s = o->sections; s < o->sections_end; s++)
      if (std::strcmp(s->section->name, name) == 0)
        return s;
    ADD_FAILURE() << "no section " << name;
    return nullptr;
  }

  // Gives the objfile the two table symbols at the addresses of the scripted memory.
  void add_table_symbols (uint64_t count_address, uint64_t table_address)
  {
    msymbol_collection_begin();
    // COFF names carry the leading underscore, which the install takes off.
    msymbol_record("__novlys", count_address, MSYM_DATA, o);
    msymbol_record("__ovly_table", table_address, MSYM_DATA, o);
    msymbol_collection_install(o);
  }

  // Scripts a table of "entries" (vma, size, lma, mapped) at 0x100 with its count at 0xfc.
  void script_table (const std::vector<std::array<uint32_t, 4>> &entries)
  {
    fake.poke_long(0xfc, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++)
      for (int w = 0; w < 4; w++)
        fake.poke_long(0x100 + 16 * i + 4 * w, entries[i][w]);
  }

  objfile *o = nullptr;
};

TEST_F(OverlayTest, WithOverlayDebuggingOffNothingIsOverlaidAndTheCommandsRefuse)
{
  zib_section *ov1 = section(".ov1")->section;
  EXPECT_FALSE(section_overlaid(ov1));
  EXPECT_EQ(overlay_run_to_load_address(0x8004, ov1), 0x8004u);
  EXPECT_EQ(overlay_section_at_pc(0x8004), nullptr);
  EXPECT_EQ(run("overlay list-overlays").out, "No sections are mapped.\n");
  EXPECT_EQ(run("overlay map-overlay .ov1").err,
            "Overlay debugging not enabled.  Use the 'OVERLAY ON' command.\n");
  EXPECT_EQ(run("overlay unmap-overlay .ov1").err,
            "Overlay debugging not enabled.  Use the 'OVERLAY ON' command.\n");
  EXPECT_NE(run("overlay").out.find("\"overlay\" must be followed by the name of an overlay command.\n"),
            std::string::npos);
}

TEST_F(OverlayTest, MappingASectionUnmapsTheOverlappingOneAndLeavesTheAdjacentOne)
{
  run("set verbose on");
  EXPECT_EQ(run("overlay manual").out, "Overlay debugging enabled.");
  run("set verbose off");
  EXPECT_EQ(run("overlay map-overlay").err, "Argument required: name of an overlay section\n");
  EXPECT_EQ(run("overlay map-overlay .nosuch").err, "No overlay section called .nosuch\n");
  // .text runs where it is stored: never overlaid, so it cannot be mapped.
  EXPECT_EQ(run("overlay map-overlay .text").err, "No overlay section called .text\n");

  run("overlay map-overlay .ov2");
  run("overlay map-overlay .ov3");
  run("set verbose on");
  EXPECT_EQ(run("ov map-overlay .ov1").out, "Note: section .ov2 unmapped by overlap\n");
  run("set verbose off");
  EXPECT_EQ(section(".ov1")->overlay_mapped, 1);
  EXPECT_EQ(section(".ov2")->overlay_mapped, 0);
  EXPECT_EQ(section(".ov3")->overlay_mapped, 1);   // starts where .ov1 ends
  EXPECT_EQ(run("overlay list-overlays").out,
            "Section .ov1, loaded at 00009000 - 00009020, mapped at 00008000 - 00008020\n"
            "Section .ov3, loaded at 00009200 - 00009210, mapped at 00008020 - 00008030\n");

  EXPECT_EQ(run("overlay unmap-overlay .ov2").err, "Section .ov2 is not mapped\n");
  EXPECT_EQ(run("overlay unmap-overlay .nosuch").err, "No overlay section called .nosuch\n");
  EXPECT_EQ(run("overlay unmap-overlay .ov1").err, "");
  EXPECT_EQ(section(".ov1")->overlay_mapped, 0);
}

TEST_F(OverlayTest, TranslationsUseTheHalfOpenRangesAndTheMappedSection)
{
  run("overlay manual");
  zib_section *ov1 = section(".ov1")->section;
  zib_section *text = section(".text")->section;
  EXPECT_TRUE(section_overlaid(ov1));
  EXPECT_FALSE(section_overlaid(text));
  EXPECT_EQ(overlay_run_to_load_address(0x801f, ov1), 0x901fu);
  EXPECT_EQ(overlay_run_to_load_address(0x8020, ov1), 0x8020u);
  EXPECT_EQ(overlay_load_to_run_address(0x9004, ov1), 0x8004u);
  EXPECT_EQ(overlay_load_to_run_address(0x8004, ov1), 0x8004u);
  EXPECT_EQ(overlay_run_to_load_address(0x1000, text), 0x1000u);

  // Unmapped: a symbol of .ov1 is found where it is stored.
  EXPECT_EQ(overlay_symbol_address(0x8004, ov1), 0x9004u);
  // Nothing mapped: the last section seen whose run range holds the pc.
  EXPECT_EQ(overlay_section_at_pc(0x8004), section(".ov2")->section);
  EXPECT_EQ(mapped_overlay_section_at_pc(0x8004), nullptr);
  EXPECT_EQ(overlay_section_at_pc(0x9104), section(".ov2")->section);   // its load range

  run("overlay map-overlay .ov1");
  EXPECT_EQ(overlay_symbol_address(0x8004, ov1), 0x8004u);
  EXPECT_EQ(overlay_section_at_pc(0x8004), ov1);
  EXPECT_EQ(mapped_overlay_section_at_pc(0x8004), ov1);
  EXPECT_TRUE(overlay_section_mapped(ov1));
}

TEST_F(OverlayTest, TheAutoModeReadsTheTableOnceAndThenOnlyTheEntryAsked)
{
  push_fake_target();
  add_table_symbols(0xfc, 0x100);
  script_table({ { 0x8000, 0x20, 0x9000, 0 }, { 0x8000, 0x20, 0x9100, 1 },
                 { 0x8020, 0x10, 0x9200, 1 } });
  run("overlay auto");
  overlay_state_stale = 1;
  EXPECT_EQ(run("overlay list-overlays").out,
            "Section .ov2, loaded at 00009100 - 00009120, mapped at 00008000 - 00008020\n"
            "Section .ov3, loaded at 00009200 - 00009210, mapped at 00008020 - 00008030\n");

  // A settled section reads nothing: a changed table is not seen until the program ran.
  fake.poke_long(0x100 + 12, 1);
  fake.poke_long(0x110 + 12, 0);
  EXPECT_FALSE(overlay_section_mapped(section(".ov1")->section));
  EXPECT_TRUE(overlay_section_mapped(section(".ov2")->section));

  // After the program ran, each section re-reads only its own entry when first asked.
  overlay_state_stale = 1;
  fake.memory.erase(0x120);   // .ov3's entry can no longer be read...
  EXPECT_TRUE(overlay_section_mapped(section(".ov1")->section));
  EXPECT_EQ(section(".ov3")->overlay_mapped, -1);   // ...nor was it asked about yet
  EXPECT_FALSE(overlay_section_mapped(section(".ov2")->section));
}

TEST_F(OverlayTest, AMissingOrImpossibleTableWarnsAndLeavesTheSectionsUnknown)
{
  push_fake_target();
  run("overlay auto");
  overlay_state_stale = 1;
  interpreter_output out = capture([&] {
    EXPECT_FALSE(overlay_section_mapped(section(".ov1")->section));
  });
  EXPECT_EQ(out.err, "warning: Failed to read the target overlay mapping table.\n");
  EXPECT_EQ(section(".ov2")->overlay_mapped, -1);

  // A count no table can have is a failed read, not an allocation of count x 16 bytes.
  add_table_symbols(0xfc, 0x100);
  for (uint32_t count : { 0x7fffffffu, 0xffffffffu, 4097u })
    {
      fake.poke_long(0xfc, count);
      section(".ov1")->overlay_mapped = -1;
      out = capture([&] { overlay_section_mapped(section(".ov1")->section); });
      EXPECT_EQ(out.err, "warning: Failed to read the target overlay mapping table.\n") << count;
    }
}

TEST_F(OverlayTest, LoadTargetWithoutAHookRefuses)
{
  read_overlay_state_hook = nullptr;
  EXPECT_EQ(run("overlay load-target").err,
            "This target does not know how to read its overlay state.\n");
}

}  // namespace
