// The SVGA module's picture loaders against decoders that run on the host alone: LoadGif against
// Debian's giflib, LoadBmp and LoadPcx against a plain decoder of this file, each decoding the
// same picture (bench/tools/make_bench_pictures.cpp makes them at build time) into a buffer.
// Before it is timed, each loader's page is checked against the reference's pixels.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "support/figures.h"
#include "svga/svga.h"
#include "video/video.h"

namespace {

// The name has no extension: Load passes it on bare, while Reference adds the one for the format.
// The size must match the file's own, as the reference decoders refuse a file of any other size.
struct Picture {
  const char* name;
  int width;
  int height;
};
// Names and sizes match the list in make_bench_pictures.cpp. A new width also needs a line in
// SetMode, which sets no mode for a width it does not know.
constexpr Picture kPictures[] = {
    {"FLAT", 640, 480},      {"SMOOTH", 640, 480},     {"PHOTO", 640, 480},
    {"NOISE", 640, 480},     {"NOISEXGA", 1024, 768},  {"PHOTOUXG", 1600, 1200},
};

std::string PicturePath(const std::string& file) {
  return std::string(MAZE_BENCH_PICTURE_DIR) + "/" + file;
}

// A file's bytes, read into a buffer that is not filled first.
struct FileBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  uint8_t operator[](size_t at) const { return bytes[at]; }
  const uint8_t* data() const { return bytes.get(); }
};

// A file that is missing or empty comes back with size 0, which the decoders' size checks refuse
// before they index a byte.
FileBytes ReadFile(const std::string& path) {
  FileBytes file;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return file;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (length > 0) {
    file.bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
    file.size = std::fread(file.bytes.get(), 1, static_cast<size_t>(length), f);
  }
  std::fclose(f);
  return file;
}

// The decoded picture: pixels row by row and the DAC values (6 bits) of its colours.
struct Decoded {
  // The caller sizes this to width * height first; the decoders write into it and never grow it.
  std::vector<uint8_t> pixels;
  uint8_t dac[256][3];
};

// Walks the records up to the first image and decodes that one alone. Reaching the terminator
// without an image, or finding another size, gives false.
bool GiflibDecode(const std::string& path, int width, int height, Decoded& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool ok = false;
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      // An extension's sub-blocks have to be read to the end, where giflib hands back a null
      // block, before the next record type can be read.
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    ok = gif->Image.Width == width && gif->Image.Height == height;
    for (int y = 0; ok && y < height; ++y) {
      ok = DGifGetLine(gif, &out.pixels[size_t(y) * width], width) == GIF_OK;
    }
    if (ok && gif->SColorMap) {
      for (int i = 0; i < gif->SColorMap->ColorCount && i < 256; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        // Dividing by 4 brings 8 bits down to the DAC's 6: 255 becomes 63.
        out.dac[i][0] = c.Red / 4;
        out.dac[i][1] = c.Green / 4;
        out.dac[i][2] = c.Blue / 4;
      }
    }
    break;
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// Least significant byte first: 36 04 00 00 (hex) gives 1078. The last byte is widened before its
// shift so that its top bit does not land in an int's sign. The caller makes sure that at + 3 is
// inside the file.
uint32_t U32(const FileBytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// An 8-bit BMP: the colour table, then the rows bottom first, padded to 4 bytes.
bool NativeBmp(const std::string& path, int width, int height, Decoded& out) {
  const FileBytes file = ReadFile(path);
  // 54 bytes of headers and 256 colours of 4 bytes; past this check the header fields and the
  // colour table can be read without further tests.
  if (file.size < 54 + 1024 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t rows_at = U32(file, 10);
  if (int(U32(file, 18)) != width || int(U32(file, 22)) != height) return false;
  // Rounds up to a multiple of 4: 640 stays 640, 641 would become 644.
  const size_t row = (size_t(width) + 3) & ~size_t{3};
  if (rows_at + row * height > file.size) return false;
  for (int i = 0; i < 256; ++i) {
    // The table holds blue, green, red and a spare byte, so 2 - c turns the order round: for
    // colour 1, red (c = 0) is at 54 + 4 + 2 = 60.
    for (int c = 0; c < 3; ++c) out.dac[i][c] = static_cast<uint8_t>(file[54 + 4 * i + 2 - c] / 4);
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = file.data() + rows_at + row * size_t(height - 1 - y);
    std::copy(from, from + width, &out.pixels[size_t(y) * width]);
  }
  return true;
}

// An 8-bit PCX: runs of a colour (a count byte of 192 and more) or single bytes, rows of bytes
// per line, the palette at the end.
bool NativePcx(const std::string& path, int width, int height, Decoded& out) {
  const FileBytes file = ReadFile(path);
  if (file.size < 128 + 769 || file[0] != 10 || file[3] != 8) return false;
  const size_t line = file[66] | file[67] << 8;
  // The pixel data stops before the last 769 bytes, a marker byte and 768 of palette.
  const size_t end = file.size - 769;
  // The 64 spare bytes take a run that passes the line's end: it starts at line - 1 at the latest
  // and is at most 63 long, so it ends by line + 62.
  std::vector<uint8_t> row(line + 64);
  size_t at = 128;
  for (int y = 0; y < height; ++y) {
    size_t c = 0;
    while (c < line && at < end) {
      uint8_t b = file[at++];
      // A byte of 197 means the next byte five times. A single pixel of colour 192 or more
      // therefore needs a run of one: colour 200 is stored as 193, 200.
      if (b >= 192) {
        const size_t n = b - 192u;
        std::fill_n(&row[c], n, file[at++]);
        c += n;
      } else {
        row[c++] = b;
      }
    }
    std::copy(row.begin(), row.begin() + width, &out.pixels[size_t(y) * width]);
  }
  const uint8_t* palette = file.data() + file.size - 768;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out.dac[i][c] = static_cast<uint8_t>(palette[3 * i + c] / 4);
  }
  return true;
}

enum class Format { kGif, kBmp, kPcx };

void SetMode(int width) {
  if (width == 640) svga::SetMode640x480();
  if (width == 1024) svga::SetMode1024x768();
  if (width == 1600) svga::SetMode1600x1200();
}

// Returns no result; Measured judges the load by the pixels on the card.
void Load(Format format, const Picture& p) {
  std::string name = p.name;
  switch (format) {
    case Format::kGif: svga::LoadGif(name, static_cast<int16_t>(p.width), static_cast<int16_t>(p.height)); break;
    case Format::kBmp: svga::LoadBmp(name, 0, 0); break;
    case Format::kPcx: svga::LoadPcx(name, 0, 0); break;
  }
}

const char* Extension(Format format) {
  return format == Format::kGif ? ".GIF" : format == Format::kBmp ? ".BMP" : ".PCX";
}

// Reads the file anew at each call, so Native's time covers opening and reading as well as
// decoding.
bool Reference(Format format, const Picture& p, Decoded& out) {
  const std::string path = PicturePath(std::string(p.name) + Extension(format));
  switch (format) {
    case Format::kGif: return GiflibDecode(path, p.width, p.height, out);
    case Format::kBmp: return NativeBmp(path, p.width, p.height, out);
    case Format::kPcx: return NativePcx(path, p.width, p.height, out);
  }
  return false;
}

// The machine comes first, with the picture folder as its DOS drive, then the mode, then one
// untimed load for the check.
void Measured(benchmark::State& state, Format format, Picture p) {
  platform::MachineConfig config;
  config.dos_dir = MAZE_BENCH_PICTURE_DIR;
  platform::ScopedPc pc(config);
  video::ResetVideoState();
  SetMode(p.width);
  Decoded want;
  want.pixels.resize(size_t(p.width) * p.height);
  if (!Reference(format, p, want)) {
    state.SkipWithError("the reference cannot decode the picture");
    return;
  }
  Load(format, p);
  const platform::VgaCard& card = *pc->Find<platform::VgaCard>();
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Rows are taken as lying p.width bytes apart from the start of video memory.
      if (card.vram()[size_t(y) * p.width + x] != want.pixels[size_t(y) * p.width + x]) {
        state.SkipWithError("the loader's page differs from the reference's pixels");
        return;
      }
    }
  }
  for (auto _ : state) Load(format, p);
  video::ResetVideoState();
}

void Native(benchmark::State& state, Format format, Picture p) {
  Decoded out;
  // Sized once outside the loop, so the allocation is not timed.
  out.pixels.resize(size_t(p.width) * p.height);
  for (auto _ : state) {
    if (!Reference(format, p, out)) state.SkipWithError("the reference cannot decode the picture");
    // Makes the compiler treat the pixels as used, so the decoder's stores are not dropped.
    benchmark::DoNotOptimize(out.pixels.data());
    benchmark::ClobberMemory();
  }
}

// The initialiser runs before main and registers a pair for each format and picture, 3 x 6 = 18;
// the value itself only gives it a reason to run.
const bool kRegistered = [] {
  struct Kind {
    Format format;
    const char* name;
    // The least reference time / measured time: 0.8 lets a loader take up to 1.25 times the
    // reference's time, 1.0 no longer than it.
    double target;
  };
  for (Kind k : {Kind{Format::kGif, "LoadGif", 1.0}, Kind{Format::kBmp, "LoadBmp", 0.8},
                 Kind{Format::kPcx, "LoadPcx", 0.8}}) {
    for (const Picture& p : kPictures) {
      const std::string name = std::string(k.name) + "/" + p.name;
      bench::RegisterPair(
          name, bench::Figure::kSpeedAtLeast, k.target,
          [k, p](benchmark::State& s) { Measured(s, k.format, p); },
          [k, p](benchmark::State& s) { Native(s, k.format, p); });
    }
  }
  return true;
}();

}  // namespace
