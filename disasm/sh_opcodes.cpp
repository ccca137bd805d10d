// disasm/sh_opcodes.cpp: the SH opcode table, in its fixed order.
//
// Each line is one instruction form: mnemonic, operand kinds in the order printed, and the
// kinds of the four 4-bit fields from the most significant; the comment gives the written
// form and the 16-bit pattern (n, m: register fields; nnmm: two 2-bit vector-register
// numbers; xbbb: bank register with an unchecked top bit; d: displacement; i: immediate).
//
// How the written operands map onto operand kinds:
//   #imm -> OP_IMM; Rn/Rm -> OP_REG_N/M; R0 -> OP_R0; label -> OP_BRANCH_12 (bra, bsr) or
//   OP_BRANCH_8 (bt, bf and the delayed forms); @Rn/@Rm -> OP_IND_N/M; @Rn+/@Rm+ ->
//   OP_INC_N/M; @-Rn -> OP_DEC_N; @(R0,Rn)/@(R0,Rm) -> OP_R0_IND_N/M; @(R0,GBR) ->
//   OP_R0_GBR; @(disp,Rn)/@(disp,Rm) -> OP_DISP_REG_N/M; @(disp,GBR) -> OP_DISP_GBR;
//   @(disp,PC) -> OP_DISP_PC; SR GBR VBR SSR SPC SGR DBR MACH MACL PR -> their own kinds;
//   Rb_BANK -> OP_REG_BANK; FRn/FRm -> OP_FR_N/M (OP_FR_N_EITHER for the one operand of
//   fabs, fneg, fsqrt, fldi0 and fldi1, which prints the same); DRn/DRm -> OP_DR_N/M;
//   XDn/DRn, XDm/DRm -> OP_XD_DR_N/M; FVn/FVm -> OP_FV_N/M; XMTRX, FR0 -> their kinds;
//   FPUL, FPSCR -> OP_FPUL_SRC/OP_FPSCR_SRC as a source, OP_..._DST as a destination.
// And the fields: the register letters give NIB_REG_N, NIB_REG_M, NIB_REG_NM, NIB_REG_B;
//   12 d bits NIB_BRANCH_12; 8 d bits NIB_BRANCH_8 for branches, NIB_PCREL_8_BY2/BY4 for
//   @(disp,PC) of mov.w and of mov.l/mova, NIB_DISP_8_BY2/BY4 for @(disp,GBR) of
//   mov.w/mov.l; 8 i bits NIB_IMM_8 (the byte GBR displacements of mov.b are written i:
//   they scale by 1); 4 d bits NIB_DISP_4_BY1/BY2/BY4 by the operand size of the mnemonic.
// Fields after a value kind are never looked at; they are written NIB_0.
#include "disasm/disasm.h"

#include <iterator>

constexpr sh_opcode_entry sh_opcode_table[] = {
  { "add",     { OP_IMM, OP_REG_N }, { NIB_7, NIB_REG_N, NIB_IMM_8, NIB_0 } },  // add #imm,Rn 0111nnnniiiiiiii
  { "add",     { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_C } },  // add Rm,Rn 0011nnnnmmmm1100
  { "addc",    { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_E } },  // addc Rm,Rn 0011nnnnmmmm1110
  { "addv",    { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_F } },  // addv Rm,Rn 0011nnnnmmmm1111
  { "and",     { OP_IMM, OP_R0 }, { NIB_C, NIB_9, NIB_IMM_8, NIB_0 } },  // and #imm,R0 11001001iiiiiiii
  { "and",     { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_9 } },  // and Rm,Rn 0010nnnnmmmm1001
  { "and.b",   { OP_IMM, OP_R0_GBR }, { NIB_C, NIB_D, NIB_IMM_8, NIB_0 } },  // and.b #imm,@(R0,GBR) 11001101iiiiiiii
  { "bra",     { OP_BRANCH_12 }, { NIB_A, NIB_BRANCH_12, NIB_0, NIB_0 } },  // bra label 1010dddddddddddd
  { "bsr",     { OP_BRANCH_12 }, { NIB_B, NIB_BRANCH_12, NIB_0, NIB_0 } },  // bsr label 1011dddddddddddd
  { "bt",      { OP_BRANCH_8 }, { NIB_8, NIB_9, NIB_BRANCH_8, NIB_0 } },  // bt label 10001001dddddddd
  { "bf",      { OP_BRANCH_8 }, { NIB_8, NIB_B, NIB_BRANCH_8, NIB_0 } },  // bf label 10001011dddddddd
  { "bt.s",    { OP_BRANCH_8 }, { NIB_8, NIB_D, NIB_BRANCH_8, NIB_0 } },  // bt.s label 10001101dddddddd
  { "bt/s",    { OP_BRANCH_8 }, { NIB_8, NIB_D, NIB_BRANCH_8, NIB_0 } },  // bt/s label 10001101dddddddd
  { "bf.s",    { OP_BRANCH_8 }, { NIB_8, NIB_F, NIB_BRANCH_8, NIB_0 } },  // bf.s label 10001111dddddddd
  { "bf/s",    { OP_BRANCH_8 }, { NIB_8, NIB_F, NIB_BRANCH_8, NIB_0 } },  // bf/s label 10001111dddddddd
  { "clrmac",  { OP_NONE }, { NIB_0, NIB_0, NIB_2, NIB_8 } },  // clrmac 0000000000101000
  { "clrs",    { OP_NONE }, { NIB_0, NIB_0, NIB_4, NIB_8 } },  // clrs 0000000001001000
  { "clrt",    { OP_NONE }, { NIB_0, NIB_0, NIB_0, NIB_8 } },  // clrt 0000000000001000
  { "cmp/eq",  { OP_IMM, OP_R0 }, { NIB_8, NIB_8, NIB_IMM_8, NIB_0 } },  // cmp/eq #imm,R0 10001000iiiiiiii
  { "cmp/eq",  { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_0 } },  // cmp/eq Rm,Rn 0011nnnnmmmm0000
  { "cmp/ge",  { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_3 } },  // cmp/ge Rm,Rn 0011nnnnmmmm0011
  { "cmp/gt",  { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_7 } },  // cmp/gt Rm,Rn 0011nnnnmmmm0111
  { "cmp/hi",  { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_6 } },  // cmp/hi Rm,Rn 0011nnnnmmmm0110
  { "cmp/hs",  { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_2 } },  // cmp/hs Rm,Rn 0011nnnnmmmm0010
  { "cmp/pl",  { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_5 } },  // cmp/pl Rn 0100nnnn00010101
  { "cmp/pz",  { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_1 } },  // cmp/pz Rn 0100nnnn00010001
  { "cmp/str", { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_C } },  // cmp/str Rm,Rn 0010nnnnmmmm1100
  { "div0s",   { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_7 } },  // div0s Rm,Rn 0010nnnnmmmm0111
  { "div0u",   { OP_NONE }, { NIB_0, NIB_0, NIB_1, NIB_9 } },  // div0u 0000000000011001
  { "div1",    { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_4 } },  // div1 Rm,Rn 0011nnnnmmmm0100
  { "exts.b",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_E } },  // exts.b Rm,Rn 0110nnnnmmmm1110
  { "exts.w",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_F } },  // exts.w Rm,Rn 0110nnnnmmmm1111
  { "extu.b",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_C } },  // extu.b Rm,Rn 0110nnnnmmmm1100
  { "extu.w",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_D } },  // extu.w Rm,Rn 0110nnnnmmmm1101
  { "jmp",     { OP_IND_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_B } },  // jmp @Rn 0100nnnn00101011
  { "jsr",     { OP_IND_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_B } },  // jsr @Rn 0100nnnn00001011
  { "ldc",     { OP_REG_N, OP_SR }, { NIB_4, NIB_REG_N, NIB_0, NIB_E } },  // ldc Rn,SR 0100nnnn00001110
  { "ldc",     { OP_REG_N, OP_GBR }, { NIB_4, NIB_REG_N, NIB_1, NIB_E } },  // ldc Rn,GBR 0100nnnn00011110
  { "ldc",     { OP_REG_N, OP_VBR }, { NIB_4, NIB_REG_N, NIB_2, NIB_E } },  // ldc Rn,VBR 0100nnnn00101110
  { "ldc",     { OP_REG_N, OP_SSR }, { NIB_4, NIB_REG_N, NIB_3, NIB_E } },  // ldc Rn,SSR 0100nnnn00111110
  { "ldc",     { OP_REG_N, OP_SPC }, { NIB_4, NIB_REG_N, NIB_4, NIB_E } },  // ldc Rn,SPC 0100nnnn01001110
  { "ldc",     { OP_REG_N, OP_DBR }, { NIB_4, NIB_REG_N, NIB_7, NIB_E } },  // ldc Rn,DBR 0100nnnn01111110
  { "ldc",     { OP_REG_N, OP_REG_BANK }, { NIB_4, NIB_REG_N, NIB_REG_B, NIB_E } },  // ldc Rn,Rb_BANK 0100nnnnxbbb1110
  { "ldc.l",   { OP_INC_N, OP_SR }, { NIB_4, NIB_REG_N, NIB_0, NIB_7 } },  // ldc.l @Rn+,SR 0100nnnn00000111
  { "ldc.l",   { OP_INC_N, OP_GBR }, { NIB_4, NIB_REG_N, NIB_1, NIB_7 } },  // ldc.l @Rn+,GBR 0100nnnn00010111
  { "ldc.l",   { OP_INC_N, OP_VBR }, { NIB_4, NIB_REG_N, NIB_2, NIB_7 } },  // ldc.l @Rn+,VBR 0100nnnn00100111
  { "ldc.l",   { OP_INC_N, OP_SSR }, { NIB_4, NIB_REG_N, NIB_3, NIB_7 } },  // ldc.l @Rn+,SSR 0100nnnn00110111
  { "ldc.l",   { OP_INC_N, OP_SPC }, { NIB_4, NIB_REG_N, NIB_4, NIB_7 } },  // ldc.l @Rn+,SPC 0100nnnn01000111
  { "ldc.l",   { OP_INC_N, OP_DBR }, { NIB_4, NIB_REG_N, NIB_7, NIB_7 } },  // ldc.l @Rn+,DBR 0100nnnn01110111
  { "ldc.l",   { OP_INC_N, OP_REG_BANK }, { NIB_4, NIB_REG_N, NIB_REG_B, NIB_7 } },  // ldc.l @Rn+,Rb_BANK 0100nnnnxbbb0111
  { "lds",     { OP_REG_N, OP_MACH }, { NIB_4, NIB_REG_N, NIB_0, NIB_A } },  // lds Rn,MACH 0100nnnn00001010
  { "lds",     { OP_REG_N, OP_MACL }, { NIB_4, NIB_REG_N, NIB_1, NIB_A } },  // lds Rn,MACL 0100nnnn00011010
  { "lds",     { OP_REG_N, OP_PR }, { NIB_4, NIB_REG_N, NIB_2, NIB_A } },  // lds Rn,PR 0100nnnn00101010
  { "lds",     { OP_REG_M, OP_FPUL_DST }, { NIB_4, NIB_REG_M, NIB_5, NIB_A } },  // lds Rm,FPUL 0100mmmm01011010
  { "lds",     { OP_REG_M, OP_FPSCR_DST }, { NIB_4, NIB_REG_M, NIB_6, NIB_A } },  // lds Rm,FPSCR 0100mmmm01101010
  { "lds.l",   { OP_INC_N, OP_MACH }, { NIB_4, NIB_REG_N, NIB_0, NIB_6 } },  // lds.l @Rn+,MACH 0100nnnn00000110
  { "lds.l",   { OP_INC_N, OP_MACL }, { NIB_4, NIB_REG_N, NIB_1, NIB_6 } },  // lds.l @Rn+,MACL 0100nnnn00010110
  { "lds.l",   { OP_INC_N, OP_PR }, { NIB_4, NIB_REG_N, NIB_2, NIB_6 } },  // lds.l @Rn+,PR 0100nnnn00100110
  { "lds.l",   { OP_INC_M, OP_FPUL_DST }, { NIB_4, NIB_REG_M, NIB_5, NIB_6 } },  // lds.l @Rm+,FPUL 0100mmmm01010110
  { "lds.l",   { OP_INC_M, OP_FPSCR_DST }, { NIB_4, NIB_REG_M, NIB_6, NIB_6 } },  // lds.l @Rm+,FPSCR 0100mmmm01100110
  { "ldtlb",   { OP_NONE }, { NIB_0, NIB_0, NIB_3, NIB_8 } },  // ldtlb 0000000000111000
  { "mac.w",   { OP_INC_M, OP_INC_N }, { NIB_4, NIB_REG_N, NIB_REG_M, NIB_F } },  // mac.w @Rm+,@Rn+ 0100nnnnmmmm1111
  { "mov",     { OP_IMM, OP_REG_N }, { NIB_E, NIB_REG_N, NIB_IMM_8, NIB_0 } },  // mov #imm,Rn 1110nnnniiiiiiii
  { "mov",     { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_3 } },  // mov Rm,Rn 0110nnnnmmmm0011
  { "mov.b",   { OP_REG_M, OP_R0_IND_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_4 } },  // mov.b Rm,@(R0,Rn) 0000nnnnmmmm0100
  { "mov.b",   { OP_REG_M, OP_DEC_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_4 } },  // mov.b Rm,@-Rn 0010nnnnmmmm0100
  { "mov.b",   { OP_REG_M, OP_IND_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_0 } },  // mov.b Rm,@Rn 0010nnnnmmmm0000
  { "mov.b",   { OP_DISP_REG_M, OP_R0 }, { NIB_8, NIB_4, NIB_REG_M, NIB_DISP_4_BY1 } },  // mov.b @(disp,Rm),R0 10000100mmmmdddd
  { "mov.b",   { OP_DISP_GBR, OP_R0 }, { NIB_C, NIB_4, NIB_IMM_8, NIB_0 } },  // mov.b @(disp,GBR),R0 11000100iiiiiiii
  { "mov.b",   { OP_R0_IND_M, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_C } },  // mov.b @(R0,Rm),Rn 0000nnnnmmmm1100
  { "mov.b",   { OP_INC_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_4 } },  // mov.b @Rm+,Rn 0110nnnnmmmm0100
  { "mov.b",   { OP_IND_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_0 } },  // mov.b @Rm,Rn 0110nnnnmmmm0000
  { "mov.b",   { OP_R0, OP_DISP_REG_M }, { NIB_8, NIB_0, NIB_REG_M, NIB_DISP_4_BY1 } },  // mov.b R0,@(disp,Rm) 10000000mmmmdddd
  { "mov.b",   { OP_R0, OP_DISP_GBR }, { NIB_C, NIB_0, NIB_IMM_8, NIB_0 } },  // mov.b R0,@(disp,GBR) 11000000iiiiiiii
  { "mov.l",   { OP_REG_M, OP_DISP_REG_N }, { NIB_1, NIB_REG_N, NIB_REG_M, NIB_DISP_4_BY4 } },  // mov.l Rm,@(disp,Rn) 0001nnnnmmmmdddd
  { "mov.l",   { OP_REG_M, OP_R0_IND_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_6 } },  // mov.l Rm,@(R0,Rn) 0000nnnnmmmm0110
  { "mov.l",   { OP_REG_M, OP_DEC_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_6 } },  // mov.l Rm,@-Rn 0010nnnnmmmm0110
  { "mov.l",   { OP_REG_M, OP_IND_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_2 } },  // mov.l Rm,@Rn 0010nnnnmmmm0010
  { "mov.l",   { OP_DISP_REG_M, OP_REG_N }, { NIB_5, NIB_REG_N, NIB_REG_M, NIB_DISP_4_BY4 } },  // mov.l @(disp,Rm),Rn 0101nnnnmmmmdddd
  { "mov.l",   { OP_DISP_GBR, OP_R0 }, { NIB_C, NIB_6, NIB_DISP_8_BY4, NIB_0 } },  // mov.l @(disp,GBR),R0 11000110dddddddd
  { "mov.l",   { OP_DISP_PC, OP_REG_N }, { NIB_D, NIB_REG_N, NIB_PCREL_8_BY4, NIB_0 } },  // mov.l @(disp,PC),Rn 1101nnnndddddddd
  { "mov.l",   { OP_R0_IND_M, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_E } },  // mov.l @(R0,Rm),Rn 0000nnnnmmmm1110
  { "mov.l",   { OP_INC_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_6 } },  // mov.l @Rm+,Rn 0110nnnnmmmm0110
  { "mov.l",   { OP_IND_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_2 } },  // mov.l @Rm,Rn 0110nnnnmmmm0010
  { "mov.l",   { OP_R0, OP_DISP_GBR }, { NIB_C, NIB_2, NIB_DISP_8_BY4, NIB_0 } },  // mov.l R0,@(disp,GBR) 11000010dddddddd
  { "mov.w",   { OP_REG_M, OP_R0_IND_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_5 } },  // mov.w Rm,@(R0,Rn) 0000nnnnmmmm0101
  { "mov.w",   { OP_REG_M, OP_DEC_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_5 } },  // mov.w Rm,@-Rn 0010nnnnmmmm0101
  { "mov.w",   { OP_REG_M, OP_IND_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_1 } },  // mov.w Rm,@Rn 0010nnnnmmmm0001
  { "mov.w",   { OP_DISP_REG_M, OP_R0 }, { NIB_8, NIB_5, NIB_REG_M, NIB_DISP_4_BY2 } },  // mov.w @(disp,Rm),R0 10000101mmmmdddd
  { "mov.w",   { OP_DISP_GBR, OP_R0 }, { NIB_C, NIB_5, NIB_DISP_8_BY2, NIB_0 } },  // mov.w @(disp,GBR),R0 11000101dddddddd
  { "mov.w",   { OP_DISP_PC, OP_REG_N }, { NIB_9, NIB_REG_N, NIB_PCREL_8_BY2, NIB_0 } },  // mov.w @(disp,PC),Rn 1001nnnndddddddd
  { "mov.w",   { OP_R0_IND_M, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_D } },  // mov.w @(R0,Rm),Rn 0000nnnnmmmm1101
  { "mov.w",   { OP_INC_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_5 } },  // mov.w @Rm+,Rn 0110nnnnmmmm0101
  { "mov.w",   { OP_IND_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_1 } },  // mov.w @Rm,Rn 0110nnnnmmmm0001
  { "mov.w",   { OP_R0, OP_DISP_REG_M }, { NIB_8, NIB_1, NIB_REG_M, NIB_DISP_4_BY2 } },  // mov.w R0,@(disp,Rm) 10000001mmmmdddd
  { "mov.w",   { OP_R0, OP_DISP_GBR }, { NIB_C, NIB_1, NIB_DISP_8_BY2, NIB_0 } },  // mov.w R0,@(disp,GBR) 11000001dddddddd
  { "mova",    { OP_DISP_PC, OP_R0 }, { NIB_C, NIB_7, NIB_PCREL_8_BY4, NIB_0 } },  // mova @(disp,PC),R0 11000111dddddddd
  { "movca.l", { OP_R0, OP_IND_N }, { NIB_0, NIB_REG_N, NIB_C, NIB_3 } },  // movca.l R0,@Rn 0000nnnn11000011
  { "movt",    { OP_REG_N }, { NIB_0, NIB_REG_N, NIB_2, NIB_9 } },  // movt Rn 0000nnnn00101001
  { "muls",    { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_F } },  // muls Rm,Rn 0010nnnnmmmm1111
  { "mul.l",   { OP_REG_M, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_7 } },  // mul.l Rm,Rn 0000nnnnmmmm0111
  { "mulu",    { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_E } },  // mulu Rm,Rn 0010nnnnmmmm1110
  { "neg",     { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_B } },  // neg Rm,Rn 0110nnnnmmmm1011
  { "negc",    { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_A } },  // negc Rm,Rn 0110nnnnmmmm1010
  { "nop",     { OP_NONE }, { NIB_0, NIB_0, NIB_0, NIB_9 } },  // nop 0000000000001001
  { "not",     { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_7 } },  // not Rm,Rn 0110nnnnmmmm0111
  { "ocbi",    { OP_IND_N }, { NIB_0, NIB_REG_N, NIB_9, NIB_3 } },  // ocbi @Rn 0000nnnn10010011
  { "ocbp",    { OP_IND_N }, { NIB_0, NIB_REG_N, NIB_A, NIB_3 } },  // ocbp @Rn 0000nnnn10100011
  { "ocbwb",   { OP_IND_N }, { NIB_0, NIB_REG_N, NIB_B, NIB_3 } },  // ocbwb @Rn 0000nnnn10110011
  { "or",      { OP_IMM, OP_R0 }, { NIB_C, NIB_B, NIB_IMM_8, NIB_0 } },  // or #imm,R0 11001011iiiiiiii
  { "or",      { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_B } },  // or Rm,Rn 0010nnnnmmmm1011
  { "or.b",    { OP_IMM, OP_R0_GBR }, { NIB_C, NIB_F, NIB_IMM_8, NIB_0 } },  // or.b #imm,@(R0,GBR) 11001111iiiiiiii
  { "pref",    { OP_IND_N }, { NIB_0, NIB_REG_N, NIB_8, NIB_3 } },  // pref @Rn 0000nnnn10000011
  { "rotcl",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_4 } },  // rotcl Rn 0100nnnn00100100
  { "rotcr",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_5 } },  // rotcr Rn 0100nnnn00100101
  { "rotl",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_4 } },  // rotl Rn 0100nnnn00000100
  { "rotr",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_5 } },  // rotr Rn 0100nnnn00000101
  { "rte",     { OP_NONE }, { NIB_0, NIB_0, NIB_2, NIB_B } },  // rte 0000000000101011
  { "rts",     { OP_NONE }, { NIB_0, NIB_0, NIB_0, NIB_B } },  // rts 0000000000001011
  { "sets",    { OP_NONE }, { NIB_0, NIB_0, NIB_5, NIB_8 } },  // sets 0000000001011000
  { "sett",    { OP_NONE }, { NIB_0, NIB_0, NIB_1, NIB_8 } },  // sett 0000000000011000
  { "shad",    { OP_REG_M, OP_REG_N }, { NIB_4, NIB_REG_N, NIB_REG_M, NIB_C } },  // shad Rm,Rn 0100nnnnmmmm1100
  { "shld",    { OP_REG_M, OP_REG_N }, { NIB_4, NIB_REG_N, NIB_REG_M, NIB_D } },  // shld Rm,Rn 0100nnnnmmmm1101
  { "shal",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_0 } },  // shal Rn 0100nnnn00100000
  { "shar",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_1 } },  // shar Rn 0100nnnn00100001
  { "shll",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_0 } },  // shll Rn 0100nnnn00000000
  { "shll16",  { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_8 } },  // shll16 Rn 0100nnnn00101000
  { "shll2",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_8 } },  // shll2 Rn 0100nnnn00001000
  { "shll8",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_8 } },  // shll8 Rn 0100nnnn00011000
  { "shlr",    { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_1 } },  // shlr Rn 0100nnnn00000001
  { "shlr16",  { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_9 } },  // shlr16 Rn 0100nnnn00101001
  { "shlr2",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_9 } },  // shlr2 Rn 0100nnnn00001001
  { "shlr8",   { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_9 } },  // shlr8 Rn 0100nnnn00011001
  { "sleep",   { OP_NONE }, { NIB_0, NIB_0, NIB_1, NIB_B } },  // sleep 0000000000011011
  { "stc",     { OP_SR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_0, NIB_2 } },  // stc SR,Rn 0000nnnn00000010
  { "stc",     { OP_GBR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_1, NIB_2 } },  // stc GBR,Rn 0000nnnn00010010
  { "stc",     { OP_VBR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_2, NIB_2 } },  // stc VBR,Rn 0000nnnn00100010
  { "stc",     { OP_SSR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_3, NIB_2 } },  // stc SSR,Rn 0000nnnn00110010
  { "stc",     { OP_SPC, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_4, NIB_2 } },  // stc SPC,Rn 0000nnnn01000010
  { "stc",     { OP_SGR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_6, NIB_2 } },  // stc SGR,Rn 0000nnnn01100010
  { "stc",     { OP_DBR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_7, NIB_2 } },  // stc DBR,Rn 0000nnnn01110010
  { "stc",     { OP_REG_BANK, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_B, NIB_2 } },  // stc Rb_BANK,Rn 0000nnnnxbbb0010
  { "stc.l",   { OP_SR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_3 } },  // stc.l SR,@-Rn 0100nnnn00000011
  { "stc.l",   { OP_GBR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_3 } },  // stc.l GBR,@-Rn 0100nnnn00010011
  { "stc.l",   { OP_VBR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_3 } },  // stc.l VBR,@-Rn 0100nnnn00100011
  { "stc.l",   { OP_SSR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_3, NIB_3 } },  // stc.l SSR,@-Rn 0100nnnn00110011
  { "stc.l",   { OP_SPC, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_4, NIB_3 } },  // stc.l SPC,@-Rn 0100nnnn01000011
  { "stc.l",   { OP_SGR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_6, NIB_3 } },  // stc.l SGR,@-Rn 0100nnnn01100011
  { "stc.l",   { OP_DBR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_7, NIB_3 } },  // stc.l DBR,@-Rn 0100nnnn01110011
  { "stc.l",   { OP_REG_BANK, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_REG_B, NIB_3 } },  // stc.l Rb_BANK,@-Rn 0100nnnnxbbb0011
  { "sts",     { OP_MACH, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_0, NIB_A } },  // sts MACH,Rn 0000nnnn00001010
  { "sts",     { OP_MACL, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_1, NIB_A } },  // sts MACL,Rn 0000nnnn00011010
  { "sts",     { OP_PR, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_2, NIB_A } },  // sts PR,Rn 0000nnnn00101010
  { "sts",     { OP_FPUL_SRC, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_5, NIB_A } },  // sts FPUL,Rn 0000nnnn01011010
  { "sts",     { OP_FPSCR_SRC, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_6, NIB_A } },  // sts FPSCR,Rn 0000nnnn01101010
  { "sts.l",   { OP_MACH, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_0, NIB_2 } },  // sts.l MACH,@-Rn 0100nnnn00000010
  { "sts.l",   { OP_MACL, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_2 } },  // sts.l MACL,@-Rn 0100nnnn00010010
  { "sts.l",   { OP_PR, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_2, NIB_2 } },  // sts.l PR,@-Rn 0100nnnn00100010
  { "sts.l",   { OP_FPUL_SRC, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_5, NIB_2 } },  // sts.l FPUL,@-Rn 0100nnnn01010010
  { "sts.l",   { OP_FPSCR_SRC, OP_DEC_N }, { NIB_4, NIB_REG_N, NIB_6, NIB_2 } },  // sts.l FPSCR,@-Rn 0100nnnn01100010
  { "sub",     { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_8 } },  // sub Rm,Rn 0011nnnnmmmm1000
  { "subc",    { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_A } },  // subc Rm,Rn 0011nnnnmmmm1010
  { "subv",    { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_B } },  // subv Rm,Rn 0011nnnnmmmm1011
  { "swap.b",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_8 } },  // swap.b Rm,Rn 0110nnnnmmmm1000
  { "swap.w",  { OP_REG_M, OP_REG_N }, { NIB_6, NIB_REG_N, NIB_REG_M, NIB_9 } },  // swap.w Rm,Rn 0110nnnnmmmm1001
  { "tas.b",   { OP_IND_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_B } },  // tas.b @Rn 0100nnnn00011011
  { "trapa",   { OP_IMM }, { NIB_C, NIB_3, NIB_IMM_8, NIB_0 } },  // trapa #imm 11000011iiiiiiii
  { "tst",     { OP_IMM, OP_R0 }, { NIB_C, NIB_8, NIB_IMM_8, NIB_0 } },  // tst #imm,R0 11001000iiiiiiii
  { "tst",     { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_8 } },  // tst Rm,Rn 0010nnnnmmmm1000
  { "tst.b",   { OP_IMM, OP_R0_GBR }, { NIB_C, NIB_C, NIB_IMM_8, NIB_0 } },  // tst.b #imm,@(R0,GBR) 11001100iiiiiiii
  { "xor",     { OP_IMM, OP_R0 }, { NIB_C, NIB_A, NIB_IMM_8, NIB_0 } },  // xor #imm,R0 11001010iiiiiiii
  { "xor",     { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_A } },  // xor Rm,Rn 0010nnnnmmmm1010
  { "xor.b",   { OP_IMM, OP_R0_GBR }, { NIB_C, NIB_E, NIB_IMM_8, NIB_0 } },  // xor.b #imm,@(R0,GBR) 11001110iiiiiiii
  { "xtrct",   { OP_REG_M, OP_REG_N }, { NIB_2, NIB_REG_N, NIB_REG_M, NIB_D } },  // xtrct Rm,Rn 0010nnnnmmmm1101
  { "mul.l",   { OP_REG_M, OP_REG_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_7 } },  // mul.l Rm,Rn 0000nnnnmmmm0111
  { "dt",      { OP_REG_N }, { NIB_4, NIB_REG_N, NIB_1, NIB_0 } },  // dt Rn 0100nnnn00010000
  { "dmuls.l", { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_D } },  // dmuls.l Rm,Rn 0011nnnnmmmm1101
  { "dmulu.l", { OP_REG_M, OP_REG_N }, { NIB_3, NIB_REG_N, NIB_REG_M, NIB_5 } },  // dmulu.l Rm,Rn 0011nnnnmmmm0101
  { "mac.l",   { OP_INC_M, OP_INC_N }, { NIB_0, NIB_REG_N, NIB_REG_M, NIB_F } },  // mac.l @Rm+,@Rn+ 0000nnnnmmmm1111
  { "braf",    { OP_REG_N }, { NIB_0, NIB_REG_N, NIB_2, NIB_3 } },  // braf Rn 0000nnnn00100011
  { "bsrf",    { OP_REG_N }, { NIB_0, NIB_REG_N, NIB_0, NIB_3 } },  // bsrf Rn 0000nnnn00000011
  { "fabs",    { OP_FR_N_EITHER }, { NIB_F, NIB_REG_N, NIB_5, NIB_D } },  // fabs FRn 1111nnnn01011101
  { "fadd",    { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_0 } },  // fadd FRm,FRn 1111nnnnmmmm0000
  { "fadd",    { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_0 } },  // fadd DRm,DRn 1111nnnnmmmm0000
  { "fcmp/eq", { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_4 } },  // fcmp/eq FRm,FRn 1111nnnnmmmm0100
  { "fcmp/eq", { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_4 } },  // fcmp/eq DRm,DRn 1111nnnnmmmm0100
  { "fcmp/gt", { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_5 } },  // fcmp/gt FRm,FRn 1111nnnnmmmm0101
  { "fcmp/gt", { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_5 } },  // fcmp/gt DRm,DRn 1111nnnnmmmm0101
  { "fcnvds",  { OP_DR_N, OP_FPUL_DST }, { NIB_F, NIB_REG_N, NIB_B, NIB_D } },  // fcnvds DRn,FPUL 1111nnnn10111101
  { "fcnvsd",  { OP_FPUL_SRC, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_A, NIB_D } },  // fcnvsd FPUL,DRn 1111nnnn10101101
  { "fdiv",    { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_3 } },  // fdiv FRm,FRn 1111nnnnmmmm0011
  { "fdiv",    { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_3 } },  // fdiv DRm,DRn 1111nnnnmmmm0011
  { "fipr",    { OP_FV_M, OP_FV_N }, { NIB_F, NIB_REG_NM, NIB_E, NIB_D } },  // fipr FVm,FVn 1111nnmm11101101
  { "fldi0",   { OP_FR_N_EITHER }, { NIB_F, NIB_REG_N, NIB_8, NIB_D } },  // fldi0 FRn 1111nnnn10001101
  { "fldi1",   { OP_FR_N_EITHER }, { NIB_F, NIB_REG_N, NIB_9, NIB_D } },  // fldi1 FRn 1111nnnn10011101
  { "flds",    { OP_FR_N, OP_FPUL_DST }, { NIB_F, NIB_REG_N, NIB_1, NIB_D } },  // flds FRn,FPUL 1111nnnn00011101
  { "float",   { OP_FPUL_SRC, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_2, NIB_D } },  // float FPUL,FRn 1111nnnn00101101
  { "fmac",    { OP_FR0, OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_E } },  // fmac FR0,FRm,FRn 1111nnnnmmmm1110
  { "fmov",    { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_C } },  // fmov FRm,FRn 1111nnnnmmmm1100
  { "fmov",    { OP_XD_DR_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_C } },  // fmov XDm/DRm,XDn/DRn 1111nnnnmmmm1100
  { "fmov",    { OP_IND_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_8 } },  // fmov @Rm,FRn 1111nnnnmmmm1000
  { "fmov",    { OP_IND_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_8 } },  // fmov @Rm,XDn/DRn 1111nnnnmmmm1000
  { "fmov",    { OP_FR_M, OP_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_A } },  // fmov FRm,@Rn 1111nnnnmmmm1010
  { "fmov",    { OP_XD_DR_M, OP_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_A } },  // fmov XDm/DRm,@Rn 1111nnnnmmmm1010
  { "fmov",    { OP_INC_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_9 } },  // fmov @Rm+,FRn 1111nnnnmmmm1001
  { "fmov",    { OP_INC_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_9 } },  // fmov @Rm+,XDn/DRn 1111nnnnmmmm1001
  { "fmov",    { OP_FR_M, OP_DEC_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_B } },  // fmov FRm,@-Rn 1111nnnnmmmm1011
  { "fmov",    { OP_XD_DR_M, OP_DEC_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_B } },  // fmov XDm/DRm,@-Rn 1111nnnnmmmm1011
  { "fmov",    { OP_R0_IND_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_6 } },  // fmov @(R0,Rm),FRn 1111nnnnmmmm0110
  { "fmov",    { OP_R0_IND_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_6 } },  // fmov @(R0,Rm),XDn/DRn 1111nnnnmmmm0110
  { "fmov",    { OP_FR_M, OP_R0_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_7 } },  // fmov FRm,@(R0,Rn) 1111nnnnmmmm0111
  { "fmov",    { OP_XD_DR_M, OP_R0_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_7 } },  // fmov XDm/DRm,@(R0,Rn) 1111nnnnmmmm0111
  { "fmov.d",  { OP_IND_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_8 } },  // fmov.d @Rm,XDn/DRn 1111nnnnmmmm1000
  { "fmov.d",  { OP_XD_DR_M, OP_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_A } },  // fmov.d XDm/DRm,@Rn 1111nnnnmmmm1010
  { "fmov.d",  { OP_INC_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_9 } },  // fmov.d @Rm+,XDn/DRn 1111nnnnmmmm1001
  { "fmov.d",  { OP_XD_DR_M, OP_DEC_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_B } },  // fmov.d XDm/DRm,@-Rn 1111nnnnmmmm1011
  { "fmov.d",  { OP_R0_IND_M, OP_XD_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_6 } },  // fmov.d @(R0,Rm),XDn/DRn 1111nnnnmmmm0110
  { "fmov.d",  { OP_XD_DR_M, OP_R0_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_7 } },  // fmov.d XDm/DRm,@(R0,Rn) 1111nnnnmmmm0111
  { "fmov.s",  { OP_IND_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_8 } },  // fmov.s @Rm,FRn 1111nnnnmmmm1000
  { "fmov.s",  { OP_FR_M, OP_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_A } },  // fmov.s FRm,@Rn 1111nnnnmmmm1010
  { "fmov.s",  { OP_INC_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_9 } },  // fmov.s @Rm+,FRn 1111nnnnmmmm1001
  { "fmov.s",  { OP_FR_M, OP_DEC_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_B } },  // fmov.s FRm,@-Rn 1111nnnnmmmm1011
  { "fmov.s",  { OP_R0_IND_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_6 } },  // fmov.s @(R0,Rm),FRn 1111nnnnmmmm0110
  { "fmov.s",  { OP_FR_M, OP_R0_IND_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_7 } },  // fmov.s FRm,@(R0,Rn) 1111nnnnmmmm0111
  { "fmul",    { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_2 } },  // fmul FRm,FRn 1111nnnnmmmm0010
  { "fmul",    { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_2 } },  // fmul DRm,DRn 1111nnnnmmmm0010
  { "fneg",    { OP_FR_N_EITHER }, { NIB_F, NIB_REG_N, NIB_4, NIB_D } },  // fneg FRn 1111nnnn01001101
  { "frchg",   { OP_NONE }, { NIB_F, NIB_B, NIB_F, NIB_D } },  // frchg 1111101111111101
  { "fschg",   { OP_NONE }, { NIB_F, NIB_3, NIB_F, NIB_D } },  // fschg 1111001111111101
  { "fsqrt",   { OP_FR_N_EITHER }, { NIB_F, NIB_REG_N, NIB_6, NIB_D } },  // fsqrt FRn 1111nnnn01101101
  { "fsts",    { OP_FPUL_SRC, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_0, NIB_D } },  // fsts FPUL,FRn 1111nnnn00001101
  { "fsub",    { OP_FR_M, OP_FR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_1 } },  // fsub FRm,FRn 1111nnnnmmmm0001
  { "fsub",    { OP_DR_M, OP_DR_N }, { NIB_F, NIB_REG_N, NIB_REG_M, NIB_1 } },  // fsub DRm,DRn 1111nnnnmmmm0001
  { "ftrc",    { OP_FR_N, OP_FPUL_DST }, { NIB_F, NIB_REG_N, NIB_3, NIB_D } },  // ftrc FRn,FPUL 1111nnnn00111101
  { "ftrv",    { OP_XMTRX, OP_FV_N }, { NIB_F, NIB_REG_NM, NIB_F, NIB_D } },  // ftrv XMTRX,FVn 1111nnmm11111101
  { nullptr, { OP_NONE }, { NIB_0 } },
};

static_assert(std::size(sh_opcode_table) == SH_OPCODE_COUNT + 1);

// Every kind in the table must be one the printer knows: a field kind of at most 31 and
// no operand kind 35, 36 or above 47.  The printer treats anything else as an internal
// error; this makes sure it never meets one.
static constexpr bool sh_table_kinds_are_known () {
  for (size_t i = 0; i < SH_OPCODE_COUNT; i++) {
    for (auto nibble : sh_opcode_table[i].nibbles)
      if (nibble > NIB_DISP_8_BY4)
        return false;
    for (auto operand : sh_opcode_table[i].operands)
      if (operand == 35 || operand == 36 || operand > OP_FPSCR_DST)
        return false;
    if (sh_opcode_table[i].operands[3] != OP_NONE)
      return false;
  }
  return true;
}
static_assert(sh_table_kinds_are_known ());

// The printer writes a mnemonic into a fixed room of SH_MNEMONIC_MAX characters, and
// hands its text to the stream as a format, which must hold no '%'.
static constexpr bool sh_table_mnemonics_fit () {
  for (size_t i = 0; i < SH_OPCODE_COUNT; i++) {
    size_t length = 0;
    for (; sh_opcode_table[i].mnemonic[length] != '\0'; length++)
      if (sh_opcode_table[i].mnemonic[length] == '%')
        return false;
    if (length > SH_MNEMONIC_MAX)
      return false;
  }
  return true;
}
static_assert(sh_table_mnemonics_fit ());
