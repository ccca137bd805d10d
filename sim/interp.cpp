// sim/interp.cpp: the SH interpreter: decode table, run loop and the instruction set.
//
// Divisions: the decode and mark tables; the run loop (one instantiation per byte order);
// `shsim_run`, which brackets a run with the signal handlers, the clock and the counters.
//
// The loop keeps PC, the next PC, the masks and the counters in locals and writes them
// back at the end of the run.  Each fetched word costs one decode-table lookup and one
// switch dispatch; a delayed branch dispatches its slot instruction through the same
// switch.  No allocation or indirect call happens on the way except for traps, the
// serial port, the profile and the host's quit poll (every 1001 instructions).
#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>

#include "sim/sh_kinds.h"
#include "sim/sim_internal.h"

// ---------------------------------------------------------------------------------------
// Decode and mark tables

struct sh_kind_row {
  const char *name;
  const char *pattern;
  unsigned char marks;
};

static const sh_kind_row sh_kind_rows[] = {
  {"ILLEGAL", "", 0},
#define SH_KIND_ROW(name, pattern, marks) {#name, pattern, (unsigned char)(marks)},
  SH_KIND_LIST(SH_KIND_ROW)
#undef SH_KIND_ROW
};
static_assert(std::size(sh_kind_rows) == SH_KIND_END);   // ORDER SHKIND

static unsigned char sh_decode_table[65536];   // kind of every instruction word
static unsigned char sh_kind_marks[256];       // counting marks of every kind
static bool sh_tables_built;

// Fills the decode table from the kind list: every word matching a kind's fixed bits gets
// that kind's number.  Patterns do not overlap, so the order of filling does not matter.
static void sh_build_tables () {
  if (sh_tables_built) return;
  for (int kind = 1; kind < SH_KIND_END; kind++) {
    const char *p = sh_kind_rows[kind].pattern;
    unsigned mask = 0, value = 0;
    for (int bit = 0; bit < 16; bit++) {
      mask <<= 1;
      value <<= 1;
      if (p[bit] == '0' || p[bit] == '1') mask |= 1;
      if (p[bit] == '1') value |= 1;
    }
    // Walk the words of this pattern only: the free bits count through all values.
    unsigned free_bits = ~mask & 0xFFFF;
    unsigned sub = 0;
    do {
      sh_decode_table[value | sub] = (unsigned char)kind;
      sub = (sub - free_bits) & free_bits;
    } while (sub != 0);
    sh_kind_marks[kind] = sh_kind_rows[kind].marks;
  }
  sh_tables_built = true;
}

int shsim_decode_kind (unsigned word) {
  sh_build_tables();
  return sh_decode_table[word & 0xFFFF];
}

const char *shsim_kind_name (int kind) {
  if (kind < 0 || kind >= SH_KIND_END) return "?";
  return sh_kind_rows[kind].name;
}

// ---------------------------------------------------------------------------------------
// The run loop

static inline uint32_t sext8 (uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
static inline uint32_t sext16 (uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }
static inline uint32_t sext12 (uint32_t v) {
  return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF);
}

// The live register bank: 1 when SR.MD and SR.RB are both set.
static inline int sh_live_bank (uint32_t sr) {
  return ((sr & SH_SR_MD) && (sr & SH_SR_RB)) ? 1 : 0;
}

// Writes a new SR; when the live bank changes, R0-R7 go to the old bank's save area and
// come from the new bank's.
static inline void sh_set_sr (uint32_t *R, uint32_t value) {
  int old_bank = sh_live_bank(R[SH_REG_SR]);
  int new_bank = sh_live_bank(value);
  if (old_bank != new_bank) {
    uint32_t *old_area = R + SH_REG_BANK0_R0 + 8 * old_bank;
    uint32_t *new_area = R + SH_REG_BANK0_R0 + 8 * new_bank;
    memcpy(old_area, R, 8 * sizeof *R);
    memcpy(R, new_area, 8 * sizeof *R);
  }
  R[SH_REG_SR] = value;
}

// The word holding register "b" of the bank that is not live (the Rn_BANK operands):
// save area 0 when SR.RB is set, save area 1 when it is clear.
static inline uint32_t &sh_other_bank (uint32_t *R, unsigned b) {
  unsigned base = (R[SH_REG_SR] & SH_SR_RB) ? SH_REG_BANK0_R0 : SH_REG_BANK1_R0;
  return R[base + (b & 7)];
}

static inline float sh_f (const uint32_t *R, unsigned i) {
  return std::bit_cast<float>(R[SH_REG_FR0 + i]);
}

// Truncation toward zero; NaN gives 0x80000000, values beyond the int range saturate.
static inline uint32_t sh_ftrc (float f) {
  if (std::isnan(f)) return 0x80000000u;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f <= -2147483648.0f) return 0x80000000u;
  return (uint32_t)(int32_t)f;
}

template <bool Little>
static inline uint32_t sh_load16 (const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap16(v);
  return v;
}

template <bool Little>
static inline uint32_t sh_load32 (const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap32(v);
  return v;
}

template <bool Little>
static inline void sh_store16 (uint8_t *p, uint32_t value) {
  uint16_t v = (uint16_t)value;
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap16(v);
  memcpy(p, &v, 2);
}

template <bool Little>
static inline void sh_store32 (uint8_t *p, uint32_t value) {
  uint32_t v = value;
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

static inline void sh_bus_error () {
  shsim_live_stop_cause.store(SHSIM_SIGBUS, std::memory_order_relaxed);
}

// One run of the interpreter on "m" in byte order "Little".  The stop cause is already
// set for this run (SIGTRAP for a single step, else 0).
template <bool Little>
static void sh_run_loop (shsim_state &m) {
  uint32_t *const R = m.regs;
  uint8_t *const mem = m.memory;
  const uint32_t bmask = m.memory_size - 1;
  const uint32_t wmask = bmask & ~1u;
  const uint32_t lmask = bmask & ~3u;
  const uint32_t freq = m.profile_frequency;
  sim_host_services *const host = m.host;

  uint32_t pc = R[SH_REG_PC];
  uint32_t npc = pc;
  uint32_t target = 0;
  uint32_t instructions = 0, cycles = 0, stalls = 0, misaligned = 0;
  int poll_countdown = 0;
  uint32_t prev_load = R[SH_SIM_PREV_LOAD_REG];
  uint32_t cur_load = R[SH_SIM_CUR_LOAD_REG];

  // Memory access: the address is masked to its size's alignment inside memory; any bit
  // outside the mask is a bus error, but the access is still made at the masked offset.
  auto rd8 = [&](uint32_t a) -> uint32_t {
    if (a & ~bmask) [[unlikely]] sh_bus_error();
    return mem[a & bmask];
  };
  auto rd16 = [&](uint32_t a) -> uint32_t {
    if (a & ~wmask) [[unlikely]] sh_bus_error();
    return sh_load16<Little>(mem + (a & wmask));
  };
  auto rd32 = [&](uint32_t a) -> uint32_t {
    if (a & ~lmask) [[unlikely]] sh_bus_error();
    return sh_load32<Little>(mem + (a & lmask));
  };
  // A byte store above 0x05000000 (signed) goes to the serial port first; "v" is the whole
  // source value, which the port compares with a carriage return.
  auto wr8 = [&](uint32_t a, uint32_t v) {
    if ((int32_t)a > 0x05000000) [[unlikely]] shsim_serial_port_access(a, 1, v);
    if (a & ~bmask) [[unlikely]] sh_bus_error();
    mem[a & bmask] = (uint8_t)v;
  };
  auto wr16 = [&](uint32_t a, uint32_t v) {
    if (a & ~wmask) [[unlikely]] sh_bus_error();
    sh_store16<Little>(mem + (a & wmask), v);
  };
  auto wr32 = [&](uint32_t a, uint32_t v) {
    if (a & ~lmask) [[unlikely]] sh_bus_error();
    sh_store32<Little>(mem + (a & lmask), v);
  };
  auto T = [&]() -> uint32_t { return R[SH_REG_SR] & 1u; };
  auto setT = [&](bool t) { R[SH_REG_SR] = (R[SH_REG_SR] & ~1u) | (t ? 1u : 0u); };
  auto setF = [&](unsigned n, float f) { R[SH_REG_FR0 + n] = std::bit_cast<uint32_t>(f); };

  for (;;) {
    uint32_t insn = rd16(pc);
    bool in_slot = false;
    npc = pc + 2;
    instructions++;

  dispatch:
    {
      const unsigned kind = sh_decode_table[insn];
      const unsigned marks = sh_kind_marks[kind];
      const unsigned n = (insn >> 8) & 15;
      const unsigned mr = (insn >> 4) & 15;
      if (marks) {
        if (marks & ST_N) stalls += (n == prev_load);
        else if (marks & ST_M) stalls += (mr == prev_load);
        if (marks & LD_N) cur_load = n;
        else if (marks & LD_0) cur_load = 0;
        if (marks & MIS) misaligned += (pc >> 1) & 1;
      }
      uint32_t &Rn = R[n];
      uint32_t &Rm = R[mr];
      const uint32_t d4 = insn & 15;
      const uint32_t d8 = insn & 0xFF;

      switch ((sh_kind)kind) {
      case SH_KIND_ILLEGAL:
        shsim_live_stop_cause.store(SHSIM_SIGILL, std::memory_order_relaxed);
        break;

      // ---- 0000
      case SH_KIND_STC_SR: Rn = R[SH_REG_SR]; break;
      case SH_KIND_STC_GBR: Rn = R[SH_REG_GBR]; break;
      case SH_KIND_STC_VBR: Rn = R[SH_REG_VBR]; break;
      case SH_KIND_STC_SSR: Rn = R[SH_REG_SSR]; break;
      case SH_KIND_STC_SPC: Rn = R[SH_REG_SPC]; break;
      case SH_KIND_STC_R0_BANK: case SH_KIND_STC_R1_BANK: case SH_KIND_STC_R2_BANK:
      case SH_KIND_STC_R3_BANK: case SH_KIND_STC_R4_BANK: case SH_KIND_STC_R5_BANK:
      case SH_KIND_STC_R6_BANK: case SH_KIND_STC_R7_BANK:
        Rn = sh_other_bank(R, mr);
        break;
      case SH_KIND_PREF: break;
      case SH_KIND_BRAF: target = pc + 4 + Rn; goto delayed;
      case SH_KIND_BSRF:
        target = pc + 4 + Rn;
        R[SH_REG_PR] = pc + 4;
        goto delayed;
      case SH_KIND_MOVB_S_R0: wr8(R[0] + Rn, Rm); break;
      case SH_KIND_MOVW_S_R0: wr16(R[0] + Rn, Rm); break;
      case SH_KIND_MOVL_S_R0: wr32(R[0] + Rn, Rm); break;
      case SH_KIND_MUL_L: R[SH_REG_MACL] = Rn * Rm; break;
      case SH_KIND_CLRS: R[SH_REG_SR] &= ~SH_SR_S; break;
      case SH_KIND_CLRT: R[SH_REG_SR] &= ~SH_SR_T; break;
      case SH_KIND_SETT: R[SH_REG_SR] |= SH_SR_T; break;
      case SH_KIND_LDTLB: break;   // no TLB: a no-operation
      case SH_KIND_SETS: R[SH_REG_SR] |= SH_SR_S; break;
      case SH_KIND_CLRMAC: R[SH_REG_MACH] = R[SH_REG_MACL] = 0; break;
      case SH_KIND_NOP: break;
      case SH_KIND_DIV0U: R[SH_REG_SR] &= ~(SH_SR_M | SH_SR_Q | SH_SR_T); break;
      case SH_KIND_MOVT: Rn = T(); break;
      case SH_KIND_STS_FPSCR: Rn = R[SH_REG_FPSCR]; break;
      case SH_KIND_STS_MACH: Rn = R[SH_REG_MACH]; break;
      case SH_KIND_STS_MACL: Rn = R[SH_REG_MACL]; break;
      case SH_KIND_STS_FPUL: Rn = R[SH_REG_FPUL]; break;
      case SH_KIND_STS_PR: Rn = R[SH_REG_PR]; break;
      case SH_KIND_SLEEP:
        if (in_slot) goto slot_illegal;
        npc = pc;
        shsim_trap(0xC3, R, mem, lmask, wmask, Little);
        break;
      case SH_KIND_RTS: target = R[SH_REG_PR]; goto delayed;
      case SH_KIND_RTE:
        if (in_slot) goto slot_illegal;
        target = R[SH_REG_SPC];
        sh_set_sr(R, R[SH_REG_SSR]);
        goto delayed;
      case SH_KIND_MOVB_L_R0: Rn = sext8(rd8(R[0] + Rm)); break;
      case SH_KIND_MOVW_L_R0: Rn = sext16(rd16(R[0] + Rm)); break;
      case SH_KIND_MOVL_L_R0: Rn = rd32(R[0] + Rm); break;
      case SH_KIND_MAC_L:
        // Not executed: stops with SIGTRAP past the instruction, operands unchanged.
        shsim_trap(0xFF, R, mem, lmask, wmask, Little);
        break;

      // ---- 0001, 0101
      case SH_KIND_MOVL_S_DISP: wr32(Rn + (d4 << 2), Rm); break;
      case SH_KIND_MOVL_L_DISP: Rn = rd32(Rm + (d4 << 2)); break;

      // ---- 0010
      case SH_KIND_MOVB_S: wr8(Rn, Rm); break;
      case SH_KIND_MOVW_S: wr16(Rn, Rm); break;
      case SH_KIND_MOVL_S: wr32(Rn, Rm); break;
      case SH_KIND_MOVB_S_DEC: { uint32_t v = Rm; wr8(Rn - 1, v); Rn -= 1; break; }
      case SH_KIND_MOVW_S_DEC: { uint32_t v = Rm; wr16(Rn - 2, v); Rn -= 2; break; }
      case SH_KIND_MOVL_S_DEC: { uint32_t v = Rm; wr32(Rn - 4, v); Rn -= 4; break; }
      case SH_KIND_DIV0S: {
        uint32_t q = Rn >> 31, mm = Rm >> 31;
        uint32_t sr = R[SH_REG_SR] & ~(SH_SR_Q | SH_SR_M | SH_SR_T);
        R[SH_REG_SR] = sr | (q << 8) | (mm << 9) | (q ^ mm);
        break;
      }
      case SH_KIND_TST: setT((Rn & Rm) == 0); break;
      case SH_KIND_AND: Rn &= Rm; break;
      case SH_KIND_XOR: Rn ^= Rm; break;
      case SH_KIND_OR: Rn |= Rm; break;
      case SH_KIND_CMP_STR: {
        uint32_t x = Rn ^ Rm;
        setT((x & 0xFF000000u) == 0 || (x & 0x00FF0000u) == 0 || (x & 0x0000FF00u) == 0 ||
             (x & 0x000000FFu) == 0);
        break;
      }
      case SH_KIND_XTRCT: Rn = (Rm << 16) | (Rn >> 16); break;
      case SH_KIND_MULU_W: R[SH_REG_MACL] = (Rn & 0xFFFF) * (Rm & 0xFFFF); break;
      case SH_KIND_MULS_W:
        R[SH_REG_MACL] = (uint32_t)((int32_t)(int16_t)Rn * (int32_t)(int16_t)Rm);
        break;

      // ---- 0011
      case SH_KIND_CMP_EQ: setT(Rn == Rm); break;
      case SH_KIND_CMP_HS: setT(Rn >= Rm); break;
      case SH_KIND_CMP_GE: setT((int32_t)Rn >= (int32_t)Rm); break;
      case SH_KIND_CMP_HI: setT(Rn > Rm); break;
      case SH_KIND_CMP_GT: setT((int32_t)Rn > (int32_t)Rm); break;
      case SH_KIND_DIV1: {
        // One step of the non-restoring division: Q and M choose subtract or add, the
        // carry out of that step and the old top bit give the new Q, T = (Q == M).
        uint32_t sr = R[SH_REG_SR];
        uint32_t old_q = (sr >> 8) & 1, mbit = (sr >> 9) & 1;
        uint32_t top = Rn >> 31;
        uint32_t divisor = Rm;
        uint32_t x = (Rn << 1) | (sr & 1);
        uint32_t carry;
        if (old_q == mbit) {
          uint32_t r = x - divisor;
          carry = r > x;
          x = r;
        } else {
          uint32_t r = x + divisor;
          carry = r < x;
          x = r;
        }
        Rn = x;
        uint32_t q = top ^ carry ^ mbit;
        sr = (sr & ~(SH_SR_Q | SH_SR_T)) | (q << 8) | (q == mbit ? 1u : 0u);
        R[SH_REG_SR] = sr;
        break;
      }
      case SH_KIND_DMULU_L: {
        uint64_t p = (uint64_t)Rn * (uint64_t)Rm;
        R[SH_REG_MACH] = (uint32_t)(p >> 32);
        R[SH_REG_MACL] = (uint32_t)p;
        break;
      }
      case SH_KIND_DMULS_L: {
        int64_t p = (int64_t)(int32_t)Rn * (int64_t)(int32_t)Rm;
        R[SH_REG_MACH] = (uint32_t)((uint64_t)p >> 32);
        R[SH_REG_MACL] = (uint32_t)p;
        break;
      }
      case SH_KIND_SUB: Rn -= Rm; break;
      case SH_KIND_ADD: Rn += Rm; break;
      case SH_KIND_SUBC: {
        uint32_t a = Rn, b = Rm, t = T();
        uint32_t r1 = a - b, r = r1 - t;
        Rn = r;
        setT((a < r1) || (r1 < r));
        break;
      }
      case SH_KIND_ADDC: {
        uint32_t a = Rn, b = Rm, t = T();
        uint32_t r1 = a + b, r = r1 + t;
        Rn = r;
        setT((a > r1) || (r1 > r));
        break;
      }
      case SH_KIND_SUBV: {
        uint32_t a = Rn, b = Rm, r = a - b;
        Rn = r;
        setT((((a ^ b) & (a ^ r)) >> 31) != 0);
        break;
      }
      case SH_KIND_ADDV: {
        uint32_t a = Rn, b = Rm, r = a + b;
        Rn = r;
        setT(((~(a ^ b) & (a ^ r)) >> 31) != 0);
        break;
      }

      // ---- 0100: shifts, rotates, compares
      case SH_KIND_SHAL: case SH_KIND_SHLL: setT(Rn >> 31); Rn <<= 1; break;
      case SH_KIND_DT: Rn -= 1; setT(Rn == 0); break;
      case SH_KIND_CMP_PZ: setT((int32_t)Rn >= 0); break;
      case SH_KIND_CMP_PL: setT((int32_t)Rn > 0); break;
      case SH_KIND_SHAR: setT(Rn & 1); Rn = (uint32_t)((int32_t)Rn >> 1); break;
      case SH_KIND_SHLR: setT(Rn & 1); Rn >>= 1; break;
      case SH_KIND_ROTL: setT(Rn >> 31); Rn = (Rn << 1) | (Rn >> 31); break;
      case SH_KIND_ROTR: setT(Rn & 1); Rn = (Rn >> 1) | (Rn << 31); break;
      case SH_KIND_ROTCL: { uint32_t t = T(); setT(Rn >> 31); Rn = (Rn << 1) | t; break; }
      case SH_KIND_ROTCR: { uint32_t t = T(); setT(Rn & 1); Rn = (Rn >> 1) | (t << 31); break; }
      case SH_KIND_SHLL2: Rn <<= 2; break;
      case SH_KIND_SHLL8: Rn <<= 8; break;
      case SH_KIND_SHLL16: Rn <<= 16; break;
      case SH_KIND_SHLR2: Rn >>= 2; break;
      case SH_KIND_SHLR8: Rn >>= 8; break;
      case SH_KIND_SHLR16: Rn >>= 16; break;
      case SH_KIND_SHAD: {
        int32_t s = (int32_t)Rm;
        if (s >= 0) Rn <<= (s & 31);
        else Rn = (uint32_t)((int32_t)Rn >> ((uint32_t)-s & 31));
        break;
      }
      case SH_KIND_SHLD: {
        int32_t s = (int32_t)Rm;
        if (s >= 0) Rn <<= (s & 31);
        else Rn >>= ((uint32_t)-s & 31);
        break;
      }

      // ---- 0100: system register stores (STS.L, STC.L: pre-decrement, long)
      case SH_KIND_STSL_PR: Rn -= 4; wr32(Rn, R[SH_REG_PR]); break;
      case SH_KIND_STSL_FPSCR: Rn -= 4; wr32(Rn, R[SH_REG_FPSCR]); break;
      case SH_KIND_STSL_MACH: Rn -= 4; wr32(Rn, R[SH_REG_MACH]); break;
      case SH_KIND_STSL_MACL: Rn -= 4; wr32(Rn, R[SH_REG_MACL]); break;
      case SH_KIND_STSL_FPUL: Rn -= 4; wr32(Rn, R[SH_REG_FPUL]); break;
      case SH_KIND_STCL_SPC: Rn -= 4; wr32(Rn, R[SH_REG_SPC]); break;
      case SH_KIND_STCL_VBR: Rn -= 4; wr32(Rn, R[SH_REG_VBR]); break;
      case SH_KIND_STCL_SR: Rn -= 4; wr32(Rn, R[SH_REG_SR]); break;
      case SH_KIND_STCL_SSR: Rn -= 4; wr32(Rn, R[SH_REG_SSR]); break;
      case SH_KIND_STCL_GBR: Rn -= 4; wr32(Rn, R[SH_REG_GBR]); break;
      case SH_KIND_STCL_R0_BANK: case SH_KIND_STCL_R1_BANK: case SH_KIND_STCL_R2_BANK:
      case SH_KIND_STCL_R3_BANK: case SH_KIND_STCL_R4_BANK: case SH_KIND_STCL_R5_BANK:
      case SH_KIND_STCL_R6_BANK: case SH_KIND_STCL_R7_BANK:
        Rn -= 4;
        wr32(Rn, sh_other_bank(R, mr));
        break;

      // ---- 0100: system register loads (LDS.L, LDC.L: post-increment, long)
      case SH_KIND_LDSL_MACH: R[SH_REG_MACH] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDSL_FPSCR: R[SH_REG_FPSCR] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDSL_MACL: R[SH_REG_MACL] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDSL_FPUL: R[SH_REG_FPUL] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDSL_PR: R[SH_REG_PR] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDCL_SPC: R[SH_REG_SPC] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDCL_GBR: R[SH_REG_GBR] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDCL_VBR: R[SH_REG_VBR] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDCL_SSR: R[SH_REG_SSR] = rd32(Rn); Rn += 4; break;
      case SH_KIND_LDCL_SR: {
        // As the manual orders it: SR first, then the increment (in the new bank when
        // the write switched banks and Rm is one of R0-R7).
        uint32_t v = rd32(Rn);
        sh_set_sr(R, v);
        R[n] += 4;
        break;
      }
      case SH_KIND_LDCL_R0_BANK: case SH_KIND_LDCL_R1_BANK: case SH_KIND_LDCL_R2_BANK:
      case SH_KIND_LDCL_R3_BANK: case SH_KIND_LDCL_R4_BANK: case SH_KIND_LDCL_R5_BANK:
      case SH_KIND_LDCL_R6_BANK: case SH_KIND_LDCL_R7_BANK: {
        uint32_t v = rd32(Rn);
        Rn += 4;
        sh_other_bank(R, mr) = v;
        break;
      }

      // ---- 0100: register-to-system-register moves and jumps
      case SH_KIND_LDS_PR: R[SH_REG_PR] = Rn; break;
      case SH_KIND_LDS_FPSCR: R[SH_REG_FPSCR] = Rn; break;
      case SH_KIND_LDS_MACL: R[SH_REG_MACL] = Rn; break;
      case SH_KIND_LDS_FPUL: R[SH_REG_FPUL] = Rn; break;
      case SH_KIND_LDS_MACH: R[SH_REG_MACH] = Rn; break;
      case SH_KIND_LDC_SR: sh_set_sr(R, Rn); break;
      case SH_KIND_LDC_GBR: R[SH_REG_GBR] = Rn; break;
      case SH_KIND_LDC_VBR: R[SH_REG_VBR] = Rn; break;
      case SH_KIND_LDC_SSR: R[SH_REG_SSR] = Rn; break;
      case SH_KIND_LDC_SPC: R[SH_REG_SPC] = Rn; break;
      case SH_KIND_LDC_R0_BANK: case SH_KIND_LDC_R1_BANK: case SH_KIND_LDC_R2_BANK:
      case SH_KIND_LDC_R3_BANK: case SH_KIND_LDC_R4_BANK: case SH_KIND_LDC_R5_BANK:
      case SH_KIND_LDC_R6_BANK: case SH_KIND_LDC_R7_BANK:
        sh_other_bank(R, mr) = Rn;
        break;
      case SH_KIND_JMP: target = Rn; goto delayed;
      case SH_KIND_JSR:
        target = Rn;
        R[SH_REG_PR] = pc + 4;
        if (freq) shsim_profile_arc(R[SH_REG_PR], target);
        goto delayed;
      case SH_KIND_TAS_B: {
        uint32_t a = Rn;
        uint32_t v = rd8(a);
        setT(v == 0);
        wr8(a, v | 0x80);
        break;
      }
      case SH_KIND_MAC_W: {
        int32_t a = (int32_t)(int16_t)rd16(Rm);
        Rm += 2;
        int32_t b = (int32_t)(int16_t)rd16(Rn);
        Rn += 2;
        int32_t product = a * b;   // |a * b| <= 2^30: no overflow
        if (R[SH_REG_SR] & SH_SR_S) {
          int64_t sum = (int64_t)(int32_t)R[SH_REG_MACL] + product;
          if (sum > INT32_MAX || sum < INT32_MIN) {
            R[SH_REG_MACL] = product >= 0 ? 0x7FFFFFFFu : 0x80000000u;
            R[SH_REG_MACH] |= 1;
          } else {
            R[SH_REG_MACL] = (uint32_t)sum;
          }
        } else {
          uint64_t mac = ((uint64_t)R[SH_REG_MACH] << 32) | R[SH_REG_MACL];
          mac += (uint64_t)(int64_t)product;
          uint32_t mach = (uint32_t)(mac >> 32) & 0x3FF;
          if (mach & 0x200) mach |= 0xFFFFFC00u;
          R[SH_REG_MACH] = mach;
          R[SH_REG_MACL] = (uint32_t)mac;
        }
        break;
      }

      // ---- 0110
      case SH_KIND_MOVB_L: Rn = sext8(rd8(Rm)); break;
      case SH_KIND_MOVW_L: Rn = sext16(rd16(Rm)); break;
      case SH_KIND_MOVL_L: Rn = rd32(Rm); break;
      case SH_KIND_MOV: Rn = Rm; break;
      case SH_KIND_MOVB_L_INC: {
        uint32_t v = sext8(rd8(Rm));
        if (n != mr) Rm += 1;
        Rn = v;
        break;
      }
      case SH_KIND_MOVW_L_INC: {
        uint32_t v = sext16(rd16(Rm));
        if (n != mr) Rm += 2;
        Rn = v;
        break;
      }
      case SH_KIND_MOVL_L_INC: {
        uint32_t v = rd32(Rm);
        if (n != mr) Rm += 4;
        Rn = v;
        break;
      }
      case SH_KIND_NOT: Rn = ~Rm; break;
      case SH_KIND_SWAP_B:
        Rn = (Rm & 0xFFFF0000u) | ((Rm & 0xFF) << 8) | ((Rm >> 8) & 0xFF);
        break;
      case SH_KIND_SWAP_W: Rn = (Rm << 16) | (Rm >> 16); break;
      case SH_KIND_NEGC: {
        uint32_t t = T(), r1 = 0 - Rm, r = r1 - t;
        Rn = r;
        setT((0 < r1) || (r1 < r));
        break;
      }
      case SH_KIND_NEG: Rn = 0 - Rm; break;
      case SH_KIND_EXTU_B: Rn = Rm & 0xFF; break;
      case SH_KIND_EXTU_W: Rn = Rm & 0xFFFF; break;
      case SH_KIND_EXTS_B: Rn = sext8(Rm); break;
      case SH_KIND_EXTS_W: Rn = sext16(Rm); break;

      // ---- 0111, 1110
      case SH_KIND_ADD_IMM: Rn += sext8(d8); break;
      case SH_KIND_MOV_IMM: Rn = sext8(d8); break;

      // ---- 1000: conditional branches and short displacements
      case SH_KIND_BT:
        if (in_slot) goto slot_illegal;
        if (T()) { npc = pc + 4 + (sext8(d8) << 1); cycles += 2; }
        break;
      case SH_KIND_BF:
        if (in_slot) goto slot_illegal;
        if (!T()) { npc = pc + 4 + (sext8(d8) << 1); cycles += 2; }
        break;
      case SH_KIND_BT_S:
        if (in_slot) goto slot_illegal;
        if (T()) { target = pc + 4 + (sext8(d8) << 1); cycles += 2; goto delayed; }
        break;
      case SH_KIND_BF_S:
        if (in_slot) goto slot_illegal;
        if (!T()) { target = pc + 4 + (sext8(d8) << 1); cycles += 2; goto delayed; }
        break;
      case SH_KIND_CMP_EQ_IMM: setT(R[0] == sext8(d8)); break;
      case SH_KIND_MOVB_L4: R[0] = sext8(rd8(Rm + d4)); break;
      case SH_KIND_MOVB_S4: wr8(Rm + d4, R[0]); break;
      case SH_KIND_MOVW_L4: R[0] = sext16(rd16(Rm + (d4 << 1))); break;
      case SH_KIND_MOVW_S4: wr16(Rm + (d4 << 1), R[0]); break;

      // ---- 1001, 1010, 1011, 1101
      case SH_KIND_MOVW_L_PC: Rn = sext16(rd16(pc + 4 + (d8 << 1))); break;
      case SH_KIND_MOVL_L_PC: Rn = rd32((pc & ~3u) + 4 + (d8 << 2)); break;
      case SH_KIND_BRA: target = pc + 4 + (sext12(insn & 0xFFF) << 1); goto delayed;
      case SH_KIND_BSR:
        target = pc + 4 + (sext12(insn & 0xFFF) << 1);
        R[SH_REG_PR] = pc + 4;
        goto delayed;

      // ---- 1100: R0 and GBR forms
      case SH_KIND_MOVA: R[0] = (pc & ~3u) + 4 + (d8 << 2); break;
      case SH_KIND_MOVB_S_GBR: wr8(R[SH_REG_GBR] + d8, R[0]); break;
      case SH_KIND_MOVW_S_GBR: wr16(R[SH_REG_GBR] + (d8 << 1), R[0]); break;
      case SH_KIND_MOVL_S_GBR: wr32(R[SH_REG_GBR] + (d8 << 2), R[0]); break;
      case SH_KIND_MOVB_L_GBR: R[0] = sext8(rd8(R[SH_REG_GBR] + d8)); break;
      case SH_KIND_MOVW_L_GBR: R[0] = sext16(rd16(R[SH_REG_GBR] + (d8 << 1))); break;
      case SH_KIND_MOVL_L_GBR: R[0] = rd32(R[SH_REG_GBR] + (d8 << 2)); break;
      case SH_KIND_OR_IMM: R[0] |= d8; break;
      case SH_KIND_AND_IMM: R[0] &= d8; break;
      case SH_KIND_XOR_IMM: R[0] ^= d8; break;
      case SH_KIND_TST_IMM: setT((R[0] & d8) == 0); break;
      case SH_KIND_OR_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) | d8);
        break;
      }
      case SH_KIND_AND_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) & d8);
        break;
      }
      case SH_KIND_XOR_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) ^ d8);
        break;
      }
      case SH_KIND_TST_B: setT((rd8(R[SH_REG_GBR] + R[0]) & d8) == 0); break;
      case SH_KIND_TRAPA:
        if (in_slot) goto slot_illegal;
        if (d8 == 0xC3) {
          npc = pc;   // a breakpoint: PC stays on the trap
          shsim_trap(0xC3, R, mem, lmask, wmask, Little);
        } else if (d8 <= 19 || d8 == 34) {
          shsim_trap((int)d8, R, mem, lmask, wmask, Little);
        } else if (!(R[SH_REG_SR] & SH_SR_BL)) {
          R[SH_REG_SSR] = R[SH_REG_SR];
          R[SH_REG_SPC] = pc + 2;
          sh_set_sr(R, R[SH_REG_SR] | SH_SR_MD | SH_SR_RB | SH_SR_BL);
          npc = R[SH_REG_VBR] + 0x100;
        }
        break;

      // ---- 1111: floating point
      case SH_KIND_FADD: setF(n, sh_f(R, n) + sh_f(R, mr)); break;
      case SH_KIND_FSUB: setF(n, sh_f(R, n) - sh_f(R, mr)); break;
      case SH_KIND_FMUL: setF(n, sh_f(R, n) * sh_f(R, mr)); break;
      case SH_KIND_FDIV: setF(n, sh_f(R, n) / sh_f(R, mr)); break;
      case SH_KIND_FCMP_EQ: setT(sh_f(R, n) == sh_f(R, mr)); break;
      case SH_KIND_FCMP_GT: setT(sh_f(R, n) > sh_f(R, mr)); break;
      case SH_KIND_FMOVS_L_R0: R[SH_REG_FR0 + n] = rd32(R[0] + Rm); break;
      case SH_KIND_FMOVS_S_R0: wr32(R[0] + Rn, R[SH_REG_FR0 + mr]); break;
      case SH_KIND_FMOVS_L: R[SH_REG_FR0 + n] = rd32(Rm); break;
      case SH_KIND_FMOVS_L_INC: R[SH_REG_FR0 + n] = rd32(Rm); Rm += 4; break;
      case SH_KIND_FMOVS_S: wr32(Rn, R[SH_REG_FR0 + mr]); break;
      case SH_KIND_FMOVS_S_DEC: Rn -= 4; wr32(Rn, R[SH_REG_FR0 + mr]); break;
      case SH_KIND_FMOV: R[SH_REG_FR0 + n] = R[SH_REG_FR0 + mr]; break;
      case SH_KIND_FABS: R[SH_REG_FR0 + n] &= 0x7FFFFFFFu; break;
      case SH_KIND_FNEG: R[SH_REG_FR0 + n] ^= 0x80000000u; break;
      case SH_KIND_FLDS: R[SH_REG_FPUL] = R[SH_REG_FR0 + n]; break;
      case SH_KIND_FSTS: R[SH_REG_FR0 + n] = R[SH_REG_FPUL]; break;
      case SH_KIND_FLOAT: setF(n, (float)(int32_t)R[SH_REG_FPUL]); break;
      case SH_KIND_FTST_NAN: setT(std::isnan(sh_f(R, n))); break;
      case SH_KIND_FLDI0: R[SH_REG_FR0 + n] = 0; break;
      case SH_KIND_FLDI1: R[SH_REG_FR0 + n] = 0x3F800000u; break;
      case SH_KIND_FSQRT: setF(n, std::sqrt(sh_f(R, n))); break;
      case SH_KIND_FTRC: R[SH_REG_FPUL] = sh_ftrc(sh_f(R, n)); break;
      case SH_KIND_FMAC: setF(n, std::fma(sh_f(R, 0), sh_f(R, mr), sh_f(R, n))); break;

      case SH_KIND_END:
        break;
      }
    }
    goto bookkeeping;

  delayed:
    // A delayed branch: the next PC is the target; the slot instruction runs now, with PC
    // still the branch's address.  A branch in a slot is an illegal slot instruction, which
    // also keeps a branch in its own slot from looping.
    if (in_slot) goto slot_illegal;
    npc = target;
    insn = rd16(pc + 2);
    in_slot = true;
    goto dispatch;

  slot_illegal:
    shsim_live_stop_cause.store(SHSIM_SIGILL, std::memory_order_relaxed);

  bookkeeping:
    pc = npc;
    if (--poll_countdown < 0) [[unlikely]] {
      poll_countdown = 1000;
      if (host->poll_quit && host->poll_quit(host)) shsim_interrupt(1);
    }
    prev_load = cur_load;
    cur_load = SH_NO_LOAD_REG;
    cycles++;
    if (freq && cycles >= freq) [[unlikely]] {
      R[SH_SIM_CYCLES] += freq;
      cycles -= freq;
      uint32_t slot = pc >> 2;
      if (slot < m.histogram.size() && m.histogram[slot] <= 64999) m.histogram[slot]++;
    }
    if (shsim_live_stop_cause.load(std::memory_order_relaxed) != 0) [[unlikely]] break;
  }

  int cause = shsim_live_stop_cause.load(std::memory_order_relaxed);
  if (cause == SHSIM_SIGILL || cause == SHSIM_SIGBUS) pc -= 2;
  R[SH_SIM_CYCLES] += cycles;
  R[SH_SIM_STALLS] += stalls;
  R[SH_SIM_MISALIGNED] += misaligned;
  R[SH_SIM_INSTRUCTIONS] += instructions;
  R[SH_REG_PC] = pc;
  R[SH_SIM_PREV_LOAD_REG] = prev_load;
  R[SH_SIM_CUR_LOAD_REG] = SH_NO_LOAD_REG;
}

// ---------------------------------------------------------------------------------------
// shsim_run

static void sh_sigint_handler (int) {
  shsim_live_stop_cause.store(SHSIM_SIGINT, std::memory_order_relaxed);
}

void shsim_run (int step) {
  shsim_state &m = shsim_machine();
  time_t start = time(nullptr);
  struct sigaction on_int = {}, on_fpe = {}, old_int, old_fpe;
  on_int.sa_handler = sh_sigint_handler;
  sigemptyset(&on_int.sa_mask);
  on_fpe.sa_handler = SIG_IGN;
  sigemptyset(&on_fpe.sa_mask);
  sigaction(SIGINT, &on_int, &old_int);
  sigaction(SIGFPE, &on_fpe, &old_fpe);

  shsim_prepare();
  sh_build_tables();
  shsim_live_stop_cause.store(step ? SHSIM_SIGTRAP : SHSIM_RUNNING, std::memory_order_relaxed);
  shsim_set_running(true);
  if (m.little_endian) sh_run_loop<true>(m);
  else sh_run_loop<false>(m);
  shsim_set_running(false);
  m.regs[SH_SIM_STOP_CAUSE] = (uint32_t)shsim_live_stop_cause.load(std::memory_order_relaxed);
  m.regs[SH_SIM_REAL_TIME] += (uint32_t)(time(nullptr) - start);

  if (m.profile_file) shsim_profile_write();
  sigaction(SIGFPE, &old_fpe, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
}
