// readers/ecoff.h: ECOFF symbolic debugging information ("mdebug" tables) as the object
// formats hand it to the readers: the swapped-in records, the tables of one file
// (`mdebug_info`), the swap operations a format supplies (`mdebug_swap_ops`), the swap
// operations over the toolkit's own table layout, and the reader's two entries.
//
// The second public header of readers/ (with readers/readers.h): the test formats and the
// programs that register them point a format's back-end word at `mdebug_kit_swap_ops`.
//
// Outside input: the tables come from the file being debugged.  The table reader checks
// every count and offset of the header against the section before it fills an
// `mdebug_info`, and the readers check every index taken from the records (strings,
// symbols, auxiliary entries, files, lines) against those counts before using it.
#pragma once

#include <cstddef>
#include <cstdint>

struct objfile;
struct section_offset_table;
struct zib_file;
struct zib_section;

// ---- Swapped-in records (ECOFF field names) ------------------------------------------------

// The symbolic header: the counts of each table (the offsets are the table reader's).
struct ecoff_hdrr {
  int32_t magic;
  int32_t ilineMax;             // line entries (informational)
  int32_t cbLine;               // bytes of compressed line numbers
  int32_t ipdMax;               // procedure descriptors
  int32_t isymMax;              // local symbols
  int32_t iauxMax;              // auxiliary entries
  int32_t issMax;               // bytes of local strings
  int32_t issExtMax;            // bytes of external strings
  int32_t ifdMax;               // file descriptors
  int32_t crfd;                 // relative-file entries
  int32_t iextMax;              // external symbols
};

// A file descriptor.
struct ecoff_fdr {
  uint64_t adr;                 // lowest text address of the file
  int32_t rss;                  // file name in the local strings: -1 stripped, 0 none
  int32_t issBase;              // first byte of the file's local strings
  int32_t cbSs;
  int32_t isymBase;             // first local symbol of the file
  int32_t csym;
  int32_t ilineBase;
  int32_t cline;                // line entries of the file
  int32_t ioptBase;
  int32_t copt;
  uint16_t ipdFirst;            // first procedure descriptor
  uint16_t cpd;
  int32_t iauxBase;             // first auxiliary entry
  int32_t caux;
  int32_t rfdBase;              // first relative-file entry
  int32_t crfd;
  unsigned lang : 5;            // 10: C++ (version 2)
  unsigned fMerge : 1;
  unsigned fReadin : 1;
  unsigned fBigendian : 1;      // auxiliary entries are big-endian
  unsigned glevel : 2;
  int64_t cbLineOffset;         // the file's line bytes in the line area
  int64_t cbLine;
};

// A local symbol (also the body of an external one).
struct ecoff_symr {
  int32_t iss;                  // name offset
  int64_t value;
  unsigned st : 6;
  unsigned sc : 5;
  unsigned reserved : 1;
  unsigned index : 20;          // 0xfffff is indexNil
};

// An external symbol.
struct ecoff_extr {
  uint32_t flags;               // jump-table, cobol-main and weak bits
  int32_t ifd;                  // file index, -1 for none
  ecoff_symr asym;              // iss indexes the external strings
};

// A procedure descriptor: the fourteen words the readers copy whole.
struct ecoff_pdr {
  uint64_t adr;
  int32_t isym;
  int32_t iline;                // -1 none
  int32_t regmask;
  int32_t regoffset;
  int32_t iopt;
  int32_t fregmask;
  int32_t fregoffset;
  int32_t frameoffset;
  int16_t framereg;
  int16_t pcreg;
  int32_t lnLow;
  int32_t lnHigh;
  int64_t cbLineOffset;         // the procedure's line bytes from the file's
  int32_t localoff;
};

// A type-information record (one auxiliary entry).
struct ecoff_tir {
  unsigned fBitfield : 1;
  unsigned continued : 1;
  unsigned bt : 6;
  unsigned tq0 : 4, tq1 : 4, tq2 : 4, tq3 : 4, tq4 : 4, tq5 : 4;
};

// A relative index (one auxiliary entry): rfd 4095 means the file index is the next entry.
struct ecoff_rndxr {
  unsigned rfd : 12;
  unsigned index : 20;
};

constexpr unsigned ECOFF_INDEX_NIL = 0xfffff;
constexpr unsigned ECOFF_RFD_ESCAPE = 4095;
constexpr int ECOFF_LANG_CPLUS_V2 = 10;

// ---- The tables of one file ---------------------------------------------------------------

// Filled by the format's table reader; the pointers address bytes that live as long as the
// object file (its pool).  A string is taken only when its NUL lies inside its area.
struct mdebug_info {
  ecoff_hdrr symbolic_header;
  const uint8_t *line;          // cbLine bytes
  const uint8_t *external_pdr;  // ipdMax records
  const uint8_t *external_sym;  // isymMax records
  const uint8_t *external_aux;  // iauxMax 4-byte entries
  const char *ss;               // issMax bytes
  const char *ssext;            // issExtMax bytes
  const uint8_t *external_fdr;  // ifdMax records
  const uint8_t *external_rfd;  // crfd records
  const uint8_t *external_ext;  // iextMax records
  ecoff_fdr *fdr;               // swapped-in file descriptors, null until the reader fills it
};

// ---- The swap operations (one record per table layout) ------------------------------------

struct mdebug_swap_ops {
  size_t external_pdr_size;
  size_t external_sym_size;
  size_t external_fdr_size;
  size_t external_rfd_size;
  size_t external_ext_size;
  void (*swap_fdr_in) (zib_file *file, const void *external, ecoff_fdr *internal);
  void (*swap_sym_in) (zib_file *file, const void *external, ecoff_symr *internal);
  void (*swap_ext_in) (zib_file *file, const void *external, ecoff_extr *internal);
  void (*swap_pdr_in) (zib_file *file, const void *external, ecoff_pdr *internal);
  void (*swap_rfd_in) (zib_file *file, const void *external, int32_t *internal);
  void (*swap_tir_in) (int big_endian, const void *external, ecoff_tir *internal);
  void (*swap_rndx_in) (int big_endian, const void *external, ecoff_rndxr *internal);
  // Reads the tables of "section" (null: the file's ".mdebug" section) into "info".  False
  // with the library's error set (zib_err_wrong_format, zib_err_bad_value for a count or
  // offset outside the section, or the read's own error) when they cannot be read.
  bool (*read_debug_info) (zib_file *file, zib_section *section, mdebug_info *info);
};

// The swap operations over the toolkit's table layout, in the file's header byte order
// (see readers/mdebug_tables.cpp for the layout).
extern const mdebug_swap_ops mdebug_kit_swap_ops;

// The size of the kit's header and records, for the table builder's checks.
constexpr size_t MDEBUG_KIT_HEADER_SIZE = 96;
constexpr uint16_t MDEBUG_KIT_MAGIC = 0x7009;
// Reads the kit layout from bytes already in memory ("size" bytes in the byte order
// "big_endian"); the area pointers of "info" point into "bytes".  False (nothing filled)
// for a bad magic or a count or offset outside the bytes.
bool mdebug_kit_parse (const uint8_t *bytes, size_t size, int big_endian, mdebug_info *info);

// ---- The reader's entries ------------------------------------------------------------------

// The ELF entry: the tables of ".mdebug" "section" into partial symtabs.  Error "Error
// reading ECOFF debugging information: %s" when the tables cannot be read.
void mdebug_read_section (objfile *objfile, const mdebug_swap_ops *swap, zib_section *section,
                          section_offset_table *offsets);
// Partial symtabs (and minimal symbols) from tables already read.
void mdebug_make_psymtabs (objfile *objfile, const mdebug_swap_ops *swap, mdebug_info *info,
                           section_offset_table *offsets);
