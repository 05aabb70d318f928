/*
 * Holds the register values that go into an interrupt or far call and come back from it. The
 * 16-bit fields are the only storage: the byte and flag accessors work on them through shifts and
 * masks, so a write to AH shows at once in ax, and a fresh record is zero throughout.
 */
#pragma once

#include <cstdint>

namespace platform {

// The register record of a software-interrupt or far call. The general registers have 8-bit views.
struct Regs {
  // Callers name these fields in designated initialisers, which need this order and an aggregate:
  // no constructor and no private data.
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;

  static constexpr uint16_t kCarry = 0x0001;
  static constexpr uint16_t kZero = 0x0040;

  uint8_t al() const { return Low(ax); }
  uint8_t ah() const { return High(ax); }
  uint8_t bl() const { return Low(bx); }
  uint8_t bh() const { return High(bx); }
  uint8_t cl() const { return Low(cx); }
  uint8_t ch() const { return High(cx); }
  uint8_t dl() const { return Low(dx); }
  uint8_t dh() const { return High(dx); }
  void set_al(uint8_t v) { SetLow(ax, v); }
  void set_ah(uint8_t v) { SetHigh(ax, v); }
  void set_bl(uint8_t v) { SetLow(bx, v); }
  void set_bh(uint8_t v) { SetHigh(bx, v); }
  void set_cl(uint8_t v) { SetLow(cx, v); }
  void set_ch(uint8_t v) { SetHigh(cx, v); }
  void set_dl(uint8_t v) { SetLow(dx, v); }
  void set_dh(uint8_t v) { SetHigh(dx, v); }

  bool carry() const { return flags & kCarry; }
  void set_carry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
  bool zero() const { return flags & kZero; }
  void set_zero(bool on) { flags = on ? (flags | kZero) : (flags & ~kZero); }

 private:
  static uint8_t Low(uint16_t r) { return static_cast<uint8_t>(r); }
  static uint8_t High(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
  static void SetLow(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
  // Setting 0xAB in 0x1234 keeps the low 0x34 and gives 0xAB34.
  static void SetHigh(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
};

}  // namespace platform
