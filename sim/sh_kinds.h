// sim/sh_kinds.h: the 220 SH instruction kinds the decoder knows, in decoder order.
//
// Each row: the kind's name, its encoding (16 characters, most significant bit first:
// '0' and '1' are fixed bits, any letter is an operand bit: n = bits 8-11, m = bits 4-7,
// d = displacement, i = immediate, b = bank register number), and its counting marks:
//   ST_N  the stall check compares bits 8-11 with the register loaded just before
//   ST_M  the same with bits 4-7
//   LD_N  the instruction loads register n (bits 8-11) from memory
//   LD_0  the instruction loads R0 from memory
//   MIS   a data-memory access counted as misaligned when the instruction's address has
//         bit 1 set
// The kind numbers are 1-220 in this order; 0 is an illegal word.  The order is the
// decoder's contract (the tables of interp.cpp follow it): ORDER SHKIND.
#pragma once

// Keeps the SH instruction set as one table and generates the kind numbers from it, so a name, an
// encoding and the counting marks cannot drift apart. SH_KIND_LIST produces nothing by itself: it
// calls the macro it is given once per row, and that macro picks the columns it needs and supplies
// any separators. The enum below is one such use, and the block header numbers the run loop's own
// ops from where that enum ends. No two encodings match the same word, so row order settles
// numbering, not matching. Inside the list use only block comments, because a line comment would
// swallow the continued rows after it.
#define SH_KIND_LIST(X)                                              \
  /* 0000 */                                                         \
  X(STC_SR,        "0000nnnn00000010", ST_N)                         \
  X(STC_R6_BANK,   "0000nnnn11100010", ST_N)                         \
  X(STC_R4_BANK,   "0000nnnn11000010", ST_N)                         \
  X(STC_R3_BANK,   "0000nnnn10110010", ST_N)                         \
  X(STC_R2_BANK,   "0000nnnn10100010", ST_N)                         \
  X(STC_R1_BANK,   "0000nnnn10010010", ST_N)                         \
  X(STC_GBR,       "0000nnnn00010010", ST_N)                         \
  X(STC_R0_BANK,   "0000nnnn10000010", ST_N)                         \
  X(STC_SPC,       "0000nnnn01000010", ST_N)                         \
  X(STC_SSR,       "0000nnnn00110010", ST_N)                         \
  X(STC_VBR,       "0000nnnn00100010", ST_N)                         \
  X(STC_R7_BANK,   "0000nnnn11110010", ST_N)                         \
  X(STC_R5_BANK,   "0000nnnn11010010", ST_N)                         \
  X(PREF,          "0000nnnn10000011", ST_N)                         \
  X(BRAF,          "0000nnnn00100011", ST_N)                         \
  X(BSRF,          "0000nnnn00000011", ST_N)                         \
  X(MOVB_S_R0,     "0000nnnnmmmm0100", MIS)                          \
  X(MOVW_S_R0,     "0000nnnnmmmm0101", MIS)                          \
  X(MOVL_S_R0,     "0000nnnnmmmm0110", MIS)                          \
  X(MUL_L,         "0000nnnnmmmm0111", 0)                            \
  X(CLRS,          "0000000001001000", 0)                            \
  X(CLRT,          "0000000000001000", 0)                            \
  X(SETT,          "0000000000011000", 0)                            \
  X(LDTLB,         "0000000000111000", 0)                            \
  X(SETS,          "0000000001011000", 0)                            \
  X(CLRMAC,        "0000000000101000", 0)                            \
  X(NOP,           "0000000000001001", 0)                            \
  X(DIV0U,         "0000000000011001", 0)                            \
  X(MOVT,          "0000nnnn00101001", ST_N)                         \
  X(STS_FPSCR,     "0000nnnn01101010", ST_N)                         \
  X(STS_MACH,      "0000nnnn00001010", ST_N)                         \
  X(STS_MACL,      "0000nnnn00011010", ST_N)                         \
  X(STS_FPUL,      "0000nnnn01011010", ST_N)                         \
  X(STS_PR,        "0000nnnn00101010", ST_N)                         \
  X(SLEEP,         "0000000000011011", 0)                            \
  X(RTS,           "0000000000001011", 0)                            \
  X(RTE,           "0000000000101011", 0)                            \
  X(MOVB_L_R0,     "0000nnnnmmmm1100", LD_N | MIS)                   \
  X(MOVW_L_R0,     "0000nnnnmmmm1101", LD_N | MIS)                   \
  X(MOVL_L_R0,     "0000nnnnmmmm1110", LD_N | MIS)                   \
  X(MAC_L,         "0000nnnnmmmm1111", 0)                            \
  /* 0001 */                                                         \
  X(MOVL_S_DISP,   "0001nnnnmmmmdddd", MIS)                          \
  /* 0010 */                                                         \
  X(MOVB_S,        "0010nnnnmmmm0000", MIS)                          \
  X(MOVW_S,        "0010nnnnmmmm0001", MIS)                          \
  X(MOVL_S,        "0010nnnnmmmm0010", MIS)                          \
  X(MOVB_S_DEC,    "0010nnnnmmmm0100", MIS)                          \
  X(MOVW_S_DEC,    "0010nnnnmmmm0101", MIS)                          \
  X(MOVL_S_DEC,    "0010nnnnmmmm0110", MIS)                          \
  X(DIV0S,         "0010nnnnmmmm0111", 0)                            \
  X(TST,           "0010nnnnmmmm1000", 0)                            \
  X(AND,           "0010nnnnmmmm1001", 0)                            \
  X(XOR,           "0010nnnnmmmm1010", 0)                            \
  X(OR,            "0010nnnnmmmm1011", 0)                            \
  X(CMP_STR,       "0010nnnnmmmm1100", 0)                            \
  X(XTRCT,         "0010nnnnmmmm1101", 0)                            \
  X(MULU_W,        "0010nnnnmmmm1110", 0)                            \
  X(MULS_W,        "0010nnnnmmmm1111", 0)                            \
  /* 0011 */                                                         \
  X(CMP_EQ,        "0011nnnnmmmm0000", 0)                            \
  X(CMP_HS,        "0011nnnnmmmm0010", 0)                            \
  X(CMP_GE,        "0011nnnnmmmm0011", 0)                            \
  X(DIV1,          "0011nnnnmmmm0100", 0)                            \
  X(DMULU_L,       "0011nnnnmmmm0101", 0)                            \
  X(CMP_HI,        "0011nnnnmmmm0110", 0)                            \
  X(CMP_GT,        "0011nnnnmmmm0111", 0)                            \
  X(SUB,           "0011nnnnmmmm1000", 0)                            \
  X(SUBC,          "0011nnnnmmmm1010", 0)                            \
  X(SUBV,          "0011nnnnmmmm1011", 0)                            \
  X(ADD,           "0011nnnnmmmm1100", 0)                            \
  X(DMULS_L,       "0011nnnnmmmm1101", 0)                            \
  X(ADDC,          "0011nnnnmmmm1110", 0)                            \
  X(ADDV,          "0011nnnnmmmm1111", 0)                            \
  /* 0100 */                                                         \
  X(SHAL,          "0100nnnn00100000", ST_N)                         \
  X(DT,            "0100nnnn00010000", ST_N)                         \
  X(SHLL,          "0100nnnn00000000", ST_N)                         \
  X(CMP_PZ,        "0100nnnn00010001", ST_N)                         \
  X(SHAR,          "0100nnnn00100001", ST_N)                         \
  X(SHLR,          "0100nnnn00000001", ST_N)                         \
  X(STSL_PR,       "0100nnnn00100010", ST_N | MIS)                   \
  X(STCL_R7_BANK,  "0100nnnn11110011", ST_N | MIS)                   \
  X(STSL_FPSCR,    "0100nnnn01100010", ST_N | MIS)                   \
  X(STCL_R6_BANK,  "0100nnnn11100011", ST_N | MIS)                   \
  X(STCL_R5_BANK,  "0100nnnn11010011", ST_N | MIS)                   \
  X(STCL_R4_BANK,  "0100nnnn11000011", ST_N | MIS)                   \
  X(STCL_R3_BANK,  "0100nnnn10110011", ST_N | MIS)                   \
  X(STCL_R2_BANK,  "0100nnnn10100011", ST_N | MIS)                   \
  X(STCL_R1_BANK,  "0100nnnn10010011", ST_N | MIS)                   \
  X(STCL_R0_BANK,  "0100nnnn10000011", ST_N | MIS)                   \
  X(STSL_MACH,     "0100nnnn00000010", ST_N | MIS)                   \
  X(STSL_FPUL,     "0100nnnn01010010", ST_N | MIS)                   \
  X(STSL_MACL,     "0100nnnn00010010", ST_N | MIS)                   \
  X(STCL_SPC,      "0100nnnn01000011", ST_N | MIS)                   \
  X(STCL_VBR,      "0100nnnn00100011", ST_N | MIS)                   \
  X(STCL_SR,       "0100nnnn00000011", ST_N | MIS)                   \
  X(STCL_SSR,      "0100nnnn00110011", ST_N | MIS)                   \
  X(STCL_GBR,      "0100nnnn00010011", ST_N | MIS)                   \
  X(ROTL,          "0100nnnn00000100", ST_N)                         \
  X(ROTCL,         "0100nnnn00100100", ST_N)                         \
  X(ROTCR,         "0100nnnn00100101", ST_N)                         \
  X(CMP_PL,        "0100nnnn00010101", ST_N)                         \
  X(ROTR,          "0100nnnn00000101", ST_N)                         \
  X(LDSL_MACH,     "0100mmmm00000110", ST_N | MIS)                   \
  X(LDSL_FPSCR,    "0100mmmm01100110", ST_N | MIS)                   \
  X(LDSL_MACL,     "0100mmmm00010110", ST_N | MIS)                   \
  X(LDSL_FPUL,     "0100mmmm01010110", ST_N | MIS)                   \
  X(LDSL_PR,       "0100mmmm00100110", ST_N | MIS)                   \
  X(LDCL_SPC,      "0100mmmm01000111", ST_N | MIS)                   \
  X(LDCL_R0_BANK,  "0100mmmm10000111", ST_N | MIS)                   \
  X(LDCL_R1_BANK,  "0100mmmm10010111", ST_N | MIS)                   \
  X(LDCL_R2_BANK,  "0100mmmm10100111", ST_N | MIS)                   \
  X(LDCL_R3_BANK,  "0100mmmm10110111", ST_N | MIS)                   \
  X(LDCL_GBR,      "0100mmmm00010111", ST_N | MIS)                   \
  X(LDCL_R4_BANK,  "0100mmmm11000111", ST_N | MIS)                   \
  X(LDCL_SR,       "0100mmmm00000111", ST_N | MIS)                   \
  X(LDCL_R5_BANK,  "0100mmmm11010111", ST_N | MIS)                   \
  X(LDCL_R6_BANK,  "0100mmmm11100111", ST_N | MIS)                   \
  X(LDCL_R7_BANK,  "0100mmmm11110111", ST_N | MIS)                   \
  X(LDCL_VBR,      "0100mmmm00100111", ST_N | MIS)                   \
  X(LDCL_SSR,      "0100mmmm00110111", ST_N | MIS)                   \
  X(SHLL2,         "0100nnnn00001000", ST_N)                         \
  X(SHLL8,         "0100nnnn00011000", ST_N)                         \
  X(SHLL16,        "0100nnnn00101000", ST_N)                         \
  X(SHLR8,         "0100nnnn00011001", ST_N)                         \
  X(SHLR2,         "0100nnnn00001001", ST_N)                         \
  X(SHLR16,        "0100nnnn00101001", ST_N)                         \
  X(LDS_PR,        "0100mmmm00101010", ST_N)                         \
  X(LDS_FPSCR,     "0100mmmm01101010", ST_N)                         \
  X(LDS_MACL,      "0100mmmm00011010", ST_N)                         \
  X(LDS_FPUL,      "0100mmmm01011010", ST_N)                         \
  X(LDS_MACH,      "0100mmmm00001010", ST_N)                         \
  X(JMP,           "0100mmmm00101011", ST_N)                         \
  X(TAS_B,         "0100nnnn00011011", ST_N | MIS)                   \
  X(JSR,           "0100mmmm00001011", ST_N)                         \
  X(SHAD,          "0100nnnnmmmm1100", 0)                            \
  X(SHLD,          "0100nnnnmmmm1101", 0)                            \
  X(LDC_R4_BANK,   "0100mmmm11001110", ST_N)                         \
  X(LDC_R3_BANK,   "0100mmmm10111110", ST_N)                         \
  X(LDC_R2_BANK,   "0100mmmm10101110", ST_N)                         \
  X(LDC_R1_BANK,   "0100mmmm10011110", ST_N)                         \
  X(LDC_R0_BANK,   "0100mmmm10001110", ST_N)                         \
  X(LDC_SR,        "0100mmmm00001110", ST_N)                         \
  X(LDC_R5_BANK,   "0100mmmm11011110", ST_N)                         \
  X(LDC_SPC,       "0100mmmm01001110", ST_N)                         \
  X(LDC_R6_BANK,   "0100mmmm11101110", ST_N)                         \
  X(LDC_R7_BANK,   "0100mmmm11111110", ST_N)                         \
  X(LDC_SSR,       "0100mmmm00111110", ST_N)                         \
  X(LDC_GBR,       "0100mmmm00011110", ST_N)                         \
  X(LDC_VBR,       "0100mmmm00101110", ST_N)                         \
  X(MAC_W,         "0100nnnnmmmm1111", 0)                            \
  /* 0101 */                                                         \
  X(MOVL_L_DISP,   "0101nnnnmmmmdddd", LD_N | MIS)                   \
  /* 0110 */                                                         \
  X(MOVB_L,        "0110nnnnmmmm0000", LD_N | MIS)                   \
  X(MOVW_L,        "0110nnnnmmmm0001", LD_N | MIS)                   \
  X(MOVL_L,        "0110nnnnmmmm0010", LD_N | MIS)                   \
  X(MOV,           "0110nnnnmmmm0011", 0)                            \
  X(MOVB_L_INC,    "0110nnnnmmmm0100", LD_N | MIS)                   \
  X(MOVW_L_INC,    "0110nnnnmmmm0101", LD_N | MIS)                   \
  X(MOVL_L_INC,    "0110nnnnmmmm0110", LD_N | MIS)                   \
  X(NOT,           "0110nnnnmmmm0111", 0)                            \
  X(SWAP_B,        "0110nnnnmmmm1000", 0)                            \
  X(SWAP_W,        "0110nnnnmmmm1001", 0)                            \
  X(NEGC,          "0110nnnnmmmm1010", 0)                            \
  X(NEG,           "0110nnnnmmmm1011", 0)                            \
  X(EXTU_B,        "0110nnnnmmmm1100", 0)                            \
  X(EXTU_W,        "0110nnnnmmmm1101", 0)                            \
  X(EXTS_B,        "0110nnnnmmmm1110", 0)                            \
  X(EXTS_W,        "0110nnnnmmmm1111", 0)                            \
  /* 0111 */                                                         \
  X(ADD_IMM,       "0111nnnniiiiiiii", ST_N)                         \
  /* 1000 */                                                         \
  X(BT_S,          "10001101dddddddd", 0)                            \
  X(CMP_EQ_IMM,    "10001000iiiiiiii", 0)                            \
  X(BF_S,          "10001111dddddddd", 0)                            \
  X(BT,            "10001001dddddddd", 0)                            \
  X(BF,            "10001011dddddddd", 0)                            \
  X(MOVB_L4,       "10000100mmmmdddd", ST_M | LD_0 | MIS)            \
  X(MOVB_S4,       "10000000nnnndddd", ST_M | MIS)                   \
  X(MOVW_L4,       "10000101mmmmdddd", ST_M | LD_0 | MIS)            \
  X(MOVW_S4,       "10000001nnnndddd", ST_M | MIS)                   \
  /* 1001, 1010, 1011 */                                             \
  X(MOVW_L_PC,     "1001nnnndddddddd", ST_N | LD_N | MIS)            \
  X(BRA,           "1010dddddddddddd", 0)                            \
  X(BSR,           "1011dddddddddddd", 0)                            \
  /* 1100 */                                                         \
  X(MOVA,          "11000111dddddddd", 0)                            \
  X(MOVW_L_GBR,    "11000101dddddddd", LD_0 | MIS)                   \
  X(MOVL_S_GBR,    "11000010dddddddd", MIS)                          \
  X(OR_IMM,        "11001011iiiiiiii", 0)                            \
  X(MOVL_L_GBR,    "11000110dddddddd", LD_0 | MIS)                   \
  X(MOVB_S_GBR,    "11000000dddddddd", MIS)                          \
  X(OR_B,          "11001111iiiiiiii", MIS)                          \
  X(MOVB_L_GBR,    "11000100dddddddd", LD_0 | MIS)                   \
  X(TST_IMM,       "11001000iiiiiiii", 0)                            \
  X(TRAPA,         "11000011iiiiiiii", 0)                            \
  X(AND_IMM,       "11001001iiiiiiii", 0)                            \
  X(XOR_B,         "11001110iiiiiiii", MIS)                          \
  X(AND_B,         "11001101iiiiiiii", MIS)                          \
  X(MOVW_S_GBR,    "11000001dddddddd", MIS)                          \
  X(XOR_IMM,       "11001010iiiiiiii", 0)                            \
  X(TST_B,         "11001100iiiiiiii", MIS)                          \
  /* 1101, 1110 */                                                   \
  X(MOVL_L_PC,     "1101nnnndddddddd", ST_N | LD_N | MIS)            \
  X(MOV_IMM,       "1110nnnniiiiiiii", ST_N)                         \
  /* 1111 */                                                         \
  X(FADD,          "1111nnnnmmmm0000", 0)                            \
  X(FSUB,          "1111nnnnmmmm0001", 0)                            \
  X(FMUL,          "1111nnnnmmmm0010", 0)                            \
  X(FDIV,          "1111nnnnmmmm0011", 0)                            \
  X(FCMP_EQ,       "1111nnnnmmmm0100", 0)                            \
  X(FCMP_GT,       "1111nnnnmmmm0101", 0)                            \
  X(FMOVS_L_R0,    "1111nnnnmmmm0110", MIS)                          \
  X(FMOVS_S_R0,    "1111nnnnmmmm0111", MIS)                          \
  X(FMOVS_L,       "1111nnnnmmmm1000", MIS)                          \
  X(FMOVS_L_INC,   "1111nnnnmmmm1001", MIS)                          \
  X(FMOVS_S,       "1111nnnnmmmm1010", MIS)                          \
  X(FMOVS_S_DEC,   "1111nnnnmmmm1011", MIS)                          \
  X(FMOV,          "1111nnnnmmmm1100", 0)                            \
  X(FABS,          "1111nnnn01011101", ST_N)                         \
  X(FLDS,          "1111mmmm00011101", ST_N)                         \
  X(FLOAT,         "1111nnnn00101101", ST_N)                         \
  X(FTST_NAN,      "1111nnnn01111101", ST_N)                         \
  X(FLDI1,         "1111nnnn10011101", ST_N)                         \
  X(FLDI0,         "1111nnnn10001101", ST_N)                         \
  X(FSTS,          "1111nnnn00001101", ST_N)                         \
  X(FNEG,          "1111nnnn01001101", ST_N)                         \
  X(FSQRT,         "1111nnnn01101101", ST_N)                         \
  X(FTRC,          "1111mmmm00111101", ST_N)                         \
  X(FMAC,          "1111nnnnmmmm1110", 0)

// Each mark is a separate bit, so a row combines them with OR: MOVW_L_PC has ST_N | LD_N | MIS = 1
// + 4 + 16 = 21, and MOVB_L4 has ST_M | LD_0 | MIS = 2 + 8 + 16 = 26. A row has at most one stall
// mark and at most one load mark, which suits a block op that records a single loaded register.
// The enum is unscoped so that rows can use the bare names; they therefore also land in the scope
// of every file that includes this header. A new mark must take 32, 64 or 128 to stay within a
// byte.
enum sh_kind_mark : unsigned char {
  // Goes by the position of the field, not by its letter: LDSL_MACH writes its register as "mmmm"
  // but in bits 8-11, so it takes ST_N. Rows whose only register field is there carry this mark,
  // while rows with two register fields, such as ADD, carry no stall mark. It asks for a
  // comparison and does not claim that the register is read: MOV_IMM only writes its register and
  // is still marked. For the word 0xE305, a MOV_IMM, the number compared is (0xE305 >> 8) & 15 =
  // 3.
  ST_N = 1,
  // Needed by the four rows of the 1000 group whose only register field is bits 4-7, whether the
  // pattern spells it "mmmm" (MOVB_L4, MOVW_L4) or "nnnn" (MOVB_S4, MOVW_S4). Their bits 8-11 are
  // part of the fixed opcode, so ST_N would compare a constant: in 0x8432, a MOVB_L4, bits 8-11
  // are always 4, while the register is 3, from bits 4-7.
  ST_M = 2,
  // Names the register that the next instruction's stall check looks for. The word 0x6312 is a
  // MOVL_L with n = 3; if 0x7301, an ADD_IMM with n = 3 and ST_N, comes next, the two numbers
  // match. Only loads into a general register have this mark: loads into a system register
  // (LDSL_MACH) or a floating-point register (FMOVS_L) go without it. Where ST_N stands beside it,
  // as in MOVL_L_PC, the same field is first compared with the earlier load and then becomes the
  // new loaded register.
  LD_N = 4,
  // For loads whose destination is implied by the opcode, so no field of the word can supply the
  // number. In 0xC612, a MOVL_L_GBR, bits 8-11 hold 6, which is opcode, and LD_N would record R6
  // instead of R0. No row has both load marks. MOVB_L4 and MOVW_L4 pair this one with ST_M: 0x8432
  // compares R3 with the earlier load and then leaves R0 as the loaded register.
  LD_0 = 8,
  // Depends on where the instruction stands, not on the data address or the access size, which is
  // why byte moves such as MOVB_L have it too. An instruction at 0x1002 counts, since 0x1002 & 2
  // is 2; the same one at 0x1004 does not, since 0x1004 & 2 is 0. The answer is thus known from
  // the PC alone, before the instruction runs, and a block's op can hold a running count. Every
  // row with LD_N or LD_0 also has this mark.
  MIS = 16,
};

// Kind numbers double as handler indexes, and a block op stores its index in eight bits. The run
// loop's own ops continue from SH_KIND_END, so the two ranges never meet: they begin at 221 and
// the last real one, SH_OP_END_RETURN, is 228. That leaves room for 27 more rows before the
// highest index reaches 255. Inserting or removing a row renumbers all the kinds after it and the
// loop's ops as well, so anything indexed by these numbers has to change in step.
enum sh_kind : unsigned char {
  // Zero is reserved so that a word matching no row has a number of its own, and a zero-filled
  // table entry reads as illegal. The word 0x0000 is such a case, since no row of the 0000 group
  // ends in four zero bits; 0x2003 is another, since the 0010 group has no row ending in 0011.
  SH_KIND_ILLEGAL = 0,
// Keeps only the name column and drops the encoding and the marks; the trailing comma separates
// the enumerators, because the rows have none between them. Pasting the prefix on keeps short
// names such as AND, NOT and NOP from becoming identifiers by themselves, and an argument next to
// ## is not macro-expanded first. Renaming a row renames its enumerator, which breaks code that
// spells it out, such as the switch in sh_kind_delayed.
#define SH_KIND_ENUM(name, pattern, marks) SH_KIND_##name,
  // Expands to SH_KIND_STC_SR, SH_KIND_STC_R6_BANK and so on. No row sets a value, so each is one
  // more than the row before: STC_SR is 1 because it follows the explicit 0, FMAC in the last row
  // is 220, and the end marker after it is 221. The end marker is therefore the number of kinds
  // with the illegal one included, the size a table indexed by kind needs.
  SH_KIND_LIST(SH_KIND_ENUM)
#undef SH_KIND_ENUM
  SH_KIND_END
};
// Stops the build when a row is added or dropped without a deliberate change here: one extra row
// makes the end marker 222. It checks the count only. Swapping two rows, or replacing one with
// another, still compiles although the numbers then mean different instructions, so the tables
// that follow this order must be checked by hand after such an edit.
static_assert(SH_KIND_END == 221, "the decoder knows 220 instruction kinds");
