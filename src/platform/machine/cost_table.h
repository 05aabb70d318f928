#pragma once

#include <cstdint>


namespace platform {

// What the operations the machine sees cost in emulated time, in picoseconds. The machine charges
// them to its clock: headless, time advances by exactly these costs; in the window, real time is
// held to the same pace. The programs' own arithmetic is charged where their loops spend it, as
// the period PC's processor would have taken (the `float_*` figures and `clock`).
struct CostTable {
  // Which figures of the period PC these are: its pace, numbered as the figures were revised
  // (kPace is today's). A recording names the pace it was made at and replays at it.
  uint32_t pace = 0;
  // A software interrupt as the programs make it: the register record copied in, INT, the
  // handler's entry and dispatch, IRET, the record copied out.
  uint64_t interrupt = 0;
  // A far call into a driver's entry point (XMS) or the program's event handler, and its return.
  uint64_t far_call = 0;
  // IN or OUT on the ISA bus (timer, keyboard controller, game port, anything unanswered).
  uint64_t isa_port = 0;
  // IN or OUT to the video card's registers on the local bus.
  uint64_t card_port = 0;
  // Per byte through the address space: RAM (conventional memory, the BIOS data area, the EMS
  // page frame, shadowed ROM, the high area) and the video card's memory (A000h..BFFFh).
  uint64_t ram_read = 0;
  uint64_t ram_write = 0;
  uint64_t video_read = 0;
  uint64_t video_write = 0;

  // The functions' own work, charged on top of the call by the device that serves it.
  uint64_t bios_call = 0;        // a short BIOS function (keyboard, timer, equipment, cursor)
  uint64_t video_mode_set = 0;   // a mode set's register programming and DAC load (INT 10h 00h, 4F02h)
  uint64_t teletype_char = 0;    // one character through the BIOS's text output
  uint64_t vesa_info = 0;        // 4F00h, 4F01h: the information blocks built and copied out
  uint64_t vesa_window = 0;      // 4F05h: one bank switch
  uint64_t vesa_other = 0;       // 4F03h, 4F06h, 4F07h
  uint64_t mouse_call = 0;       // an INT 33h function
  uint64_t mouse_reset = 0;      // INT 33h 0000h: the driver resets the mouse hardware
  uint64_t ems_map = 0;          // INT 67h 44h: one page mapped, the memory manager's page tables
  uint64_t ems_call = 0;         // any other INT 67h function
  uint64_t ems_allocate = 0;     // 43h, 45h: pages taken or given back
  uint64_t xms_call = 0;         // an XMS function, on top of the far call
  uint64_t dos_call = 0;         // a DOS function without disk work (vectors, version, console status)
  uint64_t dos_open = 0;         // 3Dh: a directory search through the disk cache
  uint64_t dos_create = 0;       // 3Ch: a directory entry made
  uint64_t dos_close = 0;        // 3Eh: the directory entry brought up to date
  uint64_t dos_transfer = 0;     // 3Fh, 40h: a read or write call, before its bytes
  uint64_t dos_byte = 0;         // each byte read or written through the disk cache
  uint64_t dos_seek = 0;         // 42h
  uint64_t dos_console_char = 0; // one character of console output
  uint64_t dos_exec = 0;         // 4B00h: a program loaded and started

  // The language runtime's services.
  uint64_t rnd = 0;              // RND
  uint64_t randomize = 0;        // RANDOMIZE with a seed
  uint64_t number_text = 0;      // a number written as text (STR$, PRINT of a number)
  uint64_t number_reading = 0;   // a number read from text (VAL, INPUT)

  // The processor's own work in the programs' loops (platform/runtime/work.h): the floating-point
  // instructions by kind, and everything else in clocks.
  uint64_t float_add = 0;          // FADD, FSUB, with its operand from memory
  uint64_t float_multiply = 0;     // FMUL
  uint64_t float_divide = 0;       // FDIV
  uint64_t float_square_root = 0;  // FSQRT
  uint64_t float_sine = 0;         // FSIN or FCOS
  uint64_t float_arctangent = 0;   // FPATAN
  uint64_t float_compare = 0;      // FCOM and the status word into the flags, for a branch
  uint64_t float_round = 0;        // a real to an integer: FRNDINT, FISTP, the range check
  uint64_t clock = 0;              // one processor clock of integer work, loads and stores

  // Emulated time an empty keyboard poll lets pass besides its own cost, so that a program
  // polling for input does not stall the clock when operations cost nothing.
  uint64_t idle_poll = 0;
};

inline constexpr uint64_t kPsPerUs = 1'000'000;
inline constexpr uint64_t kPsPerNs = 1'000;

// The PC the game was made for: a 486DX at 33 MHz (30 ns a clock) with its 8 KB cache, a VESA
// local-bus card at 33 MHz, the ISA bus at 8.33 MHz, DOS with its memory manager providing EMS and
// XMS, and a disk cache. The figures are typical of such a machine; docs/SPEED.md gives each one's
// reasoning.
//
// Pace 1: the first figures, which charged the operations the machine sees and nothing of the
// programs' own arithmetic. Every recording made before recordings named their pace replays at it.
inline constexpr CostTable kPeriodPcPace1{
    .pace = 1,
    .interrupt = 15 * kPsPerUs,
    .far_call = 3 * kPsPerUs,
    .isa_port = 1 * kPsPerUs,
    .card_port = 350 * kPsPerNs,
    .ram_read = 30 * kPsPerNs,
    .ram_write = 30 * kPsPerNs,
    .video_read = 100 * kPsPerNs,
    .video_write = 40 * kPsPerNs,
    .bios_call = 1 * kPsPerUs,
    .video_mode_set = 10'000 * kPsPerUs,
    .teletype_char = 30 * kPsPerUs,
    .vesa_info = 100 * kPsPerUs,
    .vesa_window = 3 * kPsPerUs,
    .vesa_other = 5 * kPsPerUs,
    .mouse_call = 5 * kPsPerUs,
    .mouse_reset = 20'000 * kPsPerUs,
    .ems_map = 20 * kPsPerUs,
    .ems_call = 5 * kPsPerUs,
    .ems_allocate = 200 * kPsPerUs,
    .xms_call = 0,  // in the table from the start, but nothing charged it at this pace
    .dos_call = 10 * kPsPerUs,
    .dos_open = 2'000 * kPsPerUs,
    .dos_create = 5'000 * kPsPerUs,
    .dos_close = 1'000 * kPsPerUs,
    .dos_transfer = 200 * kPsPerUs,
    .dos_byte = 100 * kPsPerNs,
    .dos_seek = 50 * kPsPerUs,
    .dos_console_char = 50 * kPsPerUs,
    .dos_exec = 150'000 * kPsPerUs,
    .rnd = 12 * kPsPerUs,
    .randomize = 20 * kPsPerUs,
    .number_text = 40 * kPsPerUs,
    .number_reading = 30 * kPsPerUs,
    .idle_poll = 0,
};

// Pace 2, today's: the programs' arithmetic at the 486DX's clock counts, and every IN and OUT at
// the processor's own time for it under the memory manager (virtual-8086 mode) before its bus
// cycle.
constexpr CostTable PeriodPcPace2() {
  CostTable t = kPeriodPcPace1;
  t.pace = 2;
  t.xms_call = 10 * kPsPerUs;
  t.isa_port = 1'840 * kPsPerNs;
  t.card_port = 1'190 * kPsPerNs;
  t.float_add = 300 * kPsPerNs;
  t.float_multiply = 480 * kPsPerNs;
  t.float_divide = 2'190 * kPsPerNs;
  t.float_square_root = 2'550 * kPsPerNs;
  t.float_sine = 8'700 * kPsPerNs;
  t.float_arctangent = 8'700 * kPsPerNs;
  t.float_compare = 300 * kPsPerNs;
  t.float_round = 1'590 * kPsPerNs;
  t.clock = 30 * kPsPerNs;
  return t;
}
inline constexpr CostTable kPeriodPc = PeriodPcPace2();
inline constexpr uint32_t kPace = kPeriodPc.pace;

// The period PC's figures at a pace; nullptr for one this build does not know.
constexpr const CostTable* PeriodPcAtPace(uint32_t pace) {
  return pace == 1 ? &kPeriodPcPace1 : pace == kPace ? &kPeriodPc : nullptr;
}

// As fast as the host goes: nothing costs time, and an empty keyboard poll lets a tenth of a
// millisecond pass (ten thousand polls a second), so that waiting for a key does not spin.
inline constexpr CostTable kHostSpeed{.pace = kPace, .idle_poll = 100 * kPsPerUs};

}  // namespace platform
