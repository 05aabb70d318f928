#pragma once

// One emulated PC for the whole run, put back after every input to what a new one shows; a
// folder of the run's own holding the input as one file; the harness bodies the picture loaders
// share. fuzz/README.md says what is put back and why that is enough.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "game/game.h"
#include "platform/devices/ems_driver.h"
#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/pc.h"
#include "platform/devices/timer.h"
#include "platform/devices/vga_card.h"
#include "platform/devices/xms_driver.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "video/video.h"

namespace fuzz {

// The DOS directory of the run, under $TMPDIR; it goes, with what is in it, when the run ends.
// A run that crashes ends at once, without it: the next run removes what such runs left.
class InputDirectory {
 public:
  static constexpr std::string_view kPrefix = "maze_fuzz_";

  InputDirectory()
      : path_(std::filesystem::temp_directory_path() /
              (std::string(kPrefix) + std::to_string(::getpid()))) {
    RemoveLeftovers(path_.parent_path());
    std::filesystem::create_directories(path_);
  }
  ~InputDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  InputDirectory(const InputDirectory&) = delete;
  InputDirectory& operator=(const InputDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  static void RemoveLeftovers(const std::filesystem::path& tmp) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(tmp, error), end; !error && it != end;
         it.increment(error)) {
      const std::filesystem::path& path = it->path();
      std::string name = path.filename().string();
      if (!name.starts_with(kPrefix)) continue;
      std::string_view digits = std::string_view(name).substr(kPrefix.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        continue;
      }
      // Only the folders of processes that no longer run.
      if (::kill(std::stoi(std::string(digits)), 0) == 0 || errno != ESRCH) continue;
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }

  std::filesystem::path path_;
};

inline const std::filesystem::path& Directory() {
  static const InputDirectory dir;
  return dir.path();
}

// The input as the file `name` (always the same one in a harness). The file stays open and is
// rewritten in place, cut only when the input is shorter: truncating it to nothing each time
// makes ext4 write it out to the disk, and a truncation costs more than the write.
inline void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  static std::string open_name;
  static int fd = -1;
  static size_t file_size = 0;
  if (name != open_name) {
    if (fd >= 0) ::close(fd);
    fd = ::open((Directory() / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("fuzz: input file");
      std::exit(1);
    }
    open_name = name;
    file_size = 0;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::perror("fuzz: input file");
      std::exit(1);
    }
    done += static_cast<size_t>(n);
  }
  if (size < file_size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    std::perror("fuzz: input file");
    std::exit(1);
  }
  file_size = size;
}

inline platform::MachineConfig Config() {
  platform::MachineConfig config;
  config.dos_dir = Directory();
  config.vram_kb = 256;
  return config;
}

// Everything a program reaches by address: 1 MB plus the 64 KB above it, less the top 16 bytes,
// which no segment and offset reach.
inline constexpr uint32_t kReachableBytes = 0x10FFF0;

// The address space in 64 KB pieces: conventional memory and the ROMs by segment, then the HMA.
template <typename Piece>
void ForEachPiece(Piece piece) {
  for (uint32_t at = 0; at < 0x100000; at += 0x10000) {
    piece(platform::FarPtr{0, static_cast<uint16_t>(at >> 4)}, at, 0x10000u);
  }
  piece(platform::FarPtr{0x0010, 0xFFFF}, 0x100000u, kReachableBytes - 0x100000);
}

inline void ReadAddressSpace(const platform::AddressSpace& memory, uint8_t* out) {
  ForEachPiece([&](platform::FarPtr p, uint32_t at, uint32_t n) { memory.CopyOut(p, out + at, n); });
}

inline bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// A FarPtr that reaches `linear` with an offset that does not wrap for a page: the segment of
// the page below 1 MB, FFFFh in the HMA.
inline platform::FarPtr PageAddress(uint32_t linear) {
  if (linear < 0x100000) return platform::FarPtr{0, static_cast<uint16_t>(linear >> 4)};
  return platform::FarPtr{static_cast<uint16_t>(linear - 0xFFFF0), 0xFFFF};
}

// Bytes as a new machine holds them (the address space, or one of the card's stores), put back a
// page at a time. Most of a new machine is zeros, and those pages are cleared rather than copied,
// and nothing is compared first: with every harness running at once, memory traffic is what
// limits them, and a comparison reads as much as a copy.
class Image {
 public:
  static constexpr size_t kPage = platform::AddressSpace::kPageSize;

  Image() = default;
  Image(const uint8_t* bytes, size_t size) : bytes_(bytes, bytes + size) {
    for (size_t at = 0; at < size; at += kPage) {
      zero_.push_back(AllZero(bytes + at, std::min(kPage, size - at)));
    }
  }
  const uint8_t* data() const { return bytes_.data(); }

  // Calls clear(at, n) or copy(at, n) for every page.
  template <typename Clear, typename Copy>
  void ForEachPage(size_t size, Clear clear, Copy copy) const {
    for (size_t at = 0; at < size; at += kPage) {
      size_t n = std::min(kPage, size - at);
      if (zero_[at / kPage]) {
        clear(at, n);
      } else {
        copy(at, n);
      }
    }
  }

  // Puts the image back into a store of its size.
  void PutBack(uint8_t* live, size_t size) const {
    if (size != bytes_.size()) std::abort();
    ForEachPage(
        size, [&](size_t at, size_t n) { std::memset(live + at, 0, n); },
        [&](size_t at, size_t n) { std::memcpy(live + at, bytes_.data() + at, n); });
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<bool> zero_;
};

// The PC every input runs on. Building one costs milliseconds; putting back what an input changed
// costs a few copies, so one machine serves the whole run.
class ReusedPc {
 public:
  // Every this many inputs, and for the first few, the machine put back is compared with a new
  // one, and any difference ends the run: a part the reset has missed.
  static constexpr uint64_t kCheckEvery = 4096;
  static constexpr uint64_t kCheckFirst = 16;

  static ReusedPc& Get() {
    static ReusedPc pc;
    return pc;
  }

  platform::Machine& machine() { return *pc_; }

  // Runs one input's `body` on the machine, then puts the machine back.
  template <typename Body>
  void Run(Body body) {
    ClockReads before(*pc_);
    body(*pc_);
    if (ClockReads(*pc_) != before) {
      std::fputs(
          "fuzz: the input's code read the clock (port 3DAh or 40h, INT 1Ah) or fired the game "
          "port; the reused machine does not put that back (fuzz/README.md)\n",
          stderr);
      std::abort();
    }
    Reset();
    ++inputs_;
    if (inputs_ <= kCheckFirst || inputs_ % kCheckEvery == 0) CheckAgainstNew();
  }

 private:
  // What shows the clock to a program; a reader that uses it would see a machine that has run
  // for a while, not a new one.
  struct ClockReads {
    explicit ClockReads(const platform::Machine& m)
        : status(m.PortReads(0x3DA)),
          counter(m.PortReads(0x40)),
          game_port(m.PortWrites(0x201)),
          ticks(m.CallsAh(0x1A, 0x00) + m.CallsAh(0x1A, 0x01)) {}
    bool operator==(const ClockReads&) const = default;
    uint64_t status, counter, game_port, ticks;
  };

  ReusedPc() : pc_(Config()) {
    // ClockReads counts the reads that show the clock.
    pc_->AttachProbe();
    platform::VgaCard& card = Card();
    vram_ = Image(card.vram().data(), card.vram().size());
    planar_ = Image(card.planar().data(), card.planar().size());
    text_ = Image(card.text().data(), card.text().size());
    std::vector<uint8_t> memory(kReachableBytes);
    ReadAddressSpace(pc_->memory(), memory.data());
    memory_ = Image(memory.data(), memory.size());
  }

  platform::VgaCard& Card() { return *pc_->Find<platform::VgaCard>(); }

  void Call(uint8_t n, uint16_t ax) {
    platform::Regs r;
    r.ax = ax;
    pc_->Interrupt(n, r, r);
  }

  void Reset() {
    platform::Machine& m = *pc_;
    // The program's records, memory, files, EMS handles, XMS blocks and mouse handler, as when a
    // program ends.
    m.ReleaseProgramResources();
    // The layers' globals. The mouse handler's entry point stays registered on this machine, so
    // it is kept and the next input gets the same address a new machine gives.
    platform::FarPtr mouse_entry = video::VideoState.MouseHandlerEntry;
    video::ResetVideoState();
    video::VideoState.MouseHandlerEntry = mouse_entry;
    game::ResetState();
    // The interrupt vectors first: the calls below must reach the BIOS and drivers, whatever
    // the input pointed them at.
    m.memory().CopyIn(platform::FarPtr{0, 0}, memory_.data(), 0x400);
    // Text mode 3 without clearing (the clear is the slow part: the memory is put back
    // below): the card's mode, palette, mask, window, display start and the VESA mode.
    Call(0x10, 0x0083);
    // DAC indices: reading from 0, then writing from 0, as after power-on.
    m.PortOut(0x3C7, 0);
    m.PortOut(0x3C8, 0);
    // Timer channel 0: low then high byte, nothing latched.
    m.PortOut(0x43, 0x36);
    platform::Timer& timer = *m.Find<platform::Timer>();
    timer.EnableSecondEvent(false);
    timer.SetSecondHandler(nullptr);
    // The mouse driver's reset reads the mode from the BIOS data area: mode 3, as on a new one.
    Call(0x33, 0x0000);
    Call(0x33, 0x0020);
    platform::VgaCard& card = Card();
    vram_.PutBack(card.vram().data(), card.vram().size());
    planar_.PutBack(card.planar().data(), card.planar().size());
    text_.PutBack(card.text().data(), card.text().size());
    // Last, as the calls above pass through the BIOS data area: every byte a program can
    // address, the IVT, BIOS data, drivers, its arrays and the text screen among them. Pages
    // that show nothing, or ROM, are left as they are.
    platform::AddressSpace& memory = m.memory();
    memory_.ForEachPage(
        kReachableBytes,
        [&](size_t at, size_t n) {
          memory.Fill(PageAddress(static_cast<uint32_t>(at)), 0, static_cast<uint32_t>(n));
        },
        [&](size_t at, size_t n) {
          memory.CopyIn(PageAddress(static_cast<uint32_t>(at)), memory_.data() + at,
                        static_cast<uint32_t>(n));
        });
  }

  static auto ModeFields(const platform::CardMode& m) {
    const platform::ColourMasks& c = m.masks;
    return std::make_tuple(m.scanout, m.width, m.height, m.bits_per_pixel, m.bytes_per_line,
                           m.char_height, m.vga_timing_70hz, c.red_size, c.red_pos, c.green_size,
                           c.green_pos, c.blue_size, c.blue_pos, c.reserved_size, c.reserved_pos);
  }

  static auto MouseFields(const platform::MouseDriver::State& s) {
    return std::make_tuple(s.x, s.y, s.buttons, s.min_x, s.max_x, s.min_y, s.max_y,
                           s.cursor_counter, s.event_mask, s.handler, s.sensitivity_x,
                           s.sensitivity_y, s.double_speed_threshold, s.mickeys_x, s.mickeys_y,
                           s.enabled, s.host_seen, s.host_x, s.host_y);
  }

  [[noreturn]] static void Differs(const char* what) {
    std::fprintf(stderr, "fuzz: after the reset, %s differs from a new machine's\n", what);
    std::abort();
  }

  void CheckAgainstNew() {
    platform::Machine& used = *pc_;
    platform::VgaCard& card = Card();
    std::vector<uint8_t> reused(kReachableBytes);
    ReadAddressSpace(used.memory(), reused.data());
    platform::ScopedPc fresh_pc(Config());
    platform::Machine& fresh = *fresh_pc;
    platform::VgaCard& fresh_card = *fresh.Find<platform::VgaCard>();
    std::vector<uint8_t> image(kReachableBytes);
    ReadAddressSpace(fresh.memory(), image.data());
    if (image != reused) Differs("the address space");
    if (ModeFields(card.mode()) != ModeFields(fresh_card.mode())) Differs("the mode");
    if (card.window() != fresh_card.window() || card.start_x() != fresh_card.start_x() ||
        card.start_y() != fresh_card.start_y()) {
      Differs("the window or display start");
    }
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        if (card.DacComponent(i, c) != fresh_card.DacComponent(i, c)) Differs("the DAC");
      }
    }
    if (card.pixel_mask() != fresh_card.pixel_mask()) Differs("the pixel mask");
    if (card.vram() != fresh_card.vram() || card.planar() != fresh_card.planar() ||
        card.text() != fresh_card.text()) {
      Differs("video memory");
    }
    const auto& mouse = used.Find<platform::MouseDriver>()->state();
    const auto& fresh_mouse = fresh.Find<platform::MouseDriver>()->state();
    if (MouseFields(mouse) != MouseFields(fresh_mouse)) Differs("the mouse driver");
    const auto& ems = *used.Find<platform::EmsDriver>();
    const auto& fresh_ems = *fresh.Find<platform::EmsDriver>();
    if (ems.FreePages() != fresh_ems.FreePages() || ems.OpenHandles() != fresh_ems.OpenHandles()) {
      Differs("EMS");
    }
    const auto& xms = *used.Find<platform::XmsDriver>();
    const auto& fresh_xms = *fresh.Find<platform::XmsDriver>();
    if (xms.FreeKb() != fresh_xms.FreeKb() || xms.LargestFreeKb() != fresh_xms.LargestFreeKb() ||
        xms.OpenHandles() != fresh_xms.OpenHandles()) {
      Differs("XMS");
    }
    if (used.arena().BlockCount() != fresh.arena().BlockCount() ||
        used.arena().LargestFreeBytes() != fresh.arena().LargestFreeBytes()) {
      Differs("conventional memory");
    }
    if (used.programs().Depth() != 0) Differs("the program depth");
  }

  platform::ScopedPc pc_;
  Image memory_, vram_, planar_, text_;
  uint64_t inputs_ = 0;
};

// The fatal run-time error report waits for a key.
inline void PushKey(platform::Machine& m) { m.Find<platform::KeyboardBios>()->PushKey(0x1C, '\r'); }

// Writes the input as `name` and runs `load` with a key waiting. The load may end the program
// (with `exit_code`, when one is given), but a block of the program's memory allocated before it
// must keep its bytes.
template <typename Load>
void RunGuarded(const std::string& name, const uint8_t* data, size_t size,
                std::optional<int> exit_code, Load load) {
  static const std::array<uint8_t, 4096> kCanary = [] {
    std::array<uint8_t, 4096> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
  }();
  WriteInput(name, data, size);
  ReusedPc::Get().Run([&](platform::Machine& m) {
    PushKey(m);
    platform::FarPtr canary = *m.Allocate(kCanary.size());
    m.memory().CopyIn(canary, kCanary.data(), kCanary.size());
    try {
      load(m);
    } catch (const platform::ProgramEnd& end) {
      if (exit_code && end.exit_code != *exit_code) std::abort();
    }
    std::array<uint8_t, 4096> after;
    m.memory().CopyOut(canary, after.data(), after.size());
    if (after != kCanary) std::abort();
  });
}

// A VGA loader on the input in BIOS mode 13h.
inline void RunVgaLoader(const std::string& name, const uint8_t* data, size_t size,
                         void (*loader)(const std::string&)) {
  RunGuarded(name, data, size, std::nullopt, [&](platform::Machine& m) {
    platform::Regs r;
    r.ax = 0x0013;
    m.Interrupt(0x10, r, r);
    loader(name);
  });
}

// An SVGA loader on the input on a 320 x 200 screen with colour 0 as the key: a failure ends
// with exit code 1, and the name, which has its extension already, stays as given.
inline void RunSvgaLoader(const std::string& name, const uint8_t* data, size_t size,
                          void (*loader)(std::string&, int16_t, int16_t), int16_t a, int16_t b) {
  RunGuarded(name, data, size, 1, [&](platform::Machine&) {
    svga::SetMode320x200();
    video::SetTransparentColor(0);
    std::string given = name;
    loader(given, a, b);
    if (given != name) std::abort();
  });
}

}  // namespace fuzz
