// Writes the loader benchmarks' pictures into a folder: each picture as an 8-bit GIF87a, BMP and
// PCX file of the same pixels and colours. Made at build time, so no picture is kept in the
// repository.
//
//   make_bench_pictures DIR
//
// The pictures, by how well they compress: flat (one colour), smooth (slow gradients), photo
// (gradients with fine texture and grain, as a scanned photograph has) and noise (every pixel
// random), at 640 x 480; noise at 1024 x 768; a photo at 1600 x 1200.

#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Picture {
  std::string name;  // 8.3: the DOS drive sees the files
  int width;
  int height;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> rgb;  // 256 colours
};

// A fixed generator, so every build makes the same files.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 32);
  }
};

std::vector<uint8_t> RampPalette() {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(i);
    rgb[3 * i + 1] = static_cast<uint8_t>((i * 3) & 255);
    rgb[3 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  return rgb;
}

Picture Make(const std::string& name, int width, int height, int kind) {
  Picture p{name, width, height, std::vector<uint8_t>(size_t(width) * height), RampPalette()};
  Random random{0x9E3779B97F4A7C15ull + static_cast<uint64_t>(kind)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = double(x) / width;
      double v = double(y) / height;
      int value = 0;
      switch (kind) {
        case 0: value = 37; break;
        case 1: value = static_cast<int>(64 * u + 48 * v + 24 * std::sin(6 * v)) + 40; break;
        case 2: {
          double shade = 110 + 60 * std::sin(7 * u + 3 * std::cos(5 * v)) + 40 * std::cos(11 * v);
          shade += 12 * std::sin(90 * u + 40 * v);
          value = static_cast<int>(shade) + static_cast<int>(random.Next() % 9) - 4;
          break;
        }
        default: value = static_cast<int>(random.Next() & 255); break;
      }
      p.pixels[size_t(y) * width + x] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
  }
  return p;
}

bool WriteGif(const Picture& p, const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, false);  // GIF87a
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  bool ok = map && EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(p.width);
  for (int y = 0; ok && y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) line[x] = p.pixels[size_t(y) * p.width + x];
    ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// 8 bits per pixel, bottom row first, rows padded to 4 bytes.
bool WriteBmp(const Picture& p, const std::string& path) {
  const uint32_t row = (static_cast<uint32_t>(p.width) + 3) & ~3u;
  const uint32_t data_at = 54 + 1024;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, data_at + row * p.height);
  Put32(out, 0);
  Put32(out, data_at);
  Put32(out, 40);
  Put32(out, p.width);
  Put32(out, p.height);
  Put16(out, 1);
  Put16(out, 8);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int i = 0; i < 256; ++i) {
    out.push_back(p.rgb[3 * i + 2]);
    out.push_back(p.rgb[3 * i + 1]);
    out.push_back(p.rgb[3 * i]);
    out.push_back(0);
  }
  for (int y = p.height - 1; y >= 0; --y) {
    const uint8_t* from = &p.pixels[size_t(y) * p.width];
    out.insert(out.end(), from, from + p.width);
    out.resize(out.size() + (row - p.width), 0);
  }
  return WriteFile(path, out);
}

// Version 5, one 8-bit plane, runs of up to 63 within a row, the 256 colours after a 12 byte.
bool WritePcx(const Picture& p, const std::string& path) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  auto set16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  set16(8, p.width - 1);
  set16(10, p.height - 1);
  set16(12, 72);
  set16(14, 72);
  out[65] = 1;
  set16(66, p.width);
  set16(68, 1);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = &p.pixels[size_t(y) * p.width];
    for (int x = 0; x < p.width;) {
      int n = 1;
      while (x + n < p.width && n < 63 && row[x + n] == row[x]) ++n;
      if (n > 1 || row[x] >= 192) out.push_back(static_cast<uint8_t>(192 + n));
      out.push_back(row[x]);
      x += n;
    }
  }
  out.push_back(12);
  out.insert(out.end(), p.rgb.begin(), p.rgb.end());
  return WriteFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_pictures DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const Picture pictures[] = {
      Make("FLAT", 640, 480, 0),    Make("SMOOTH", 640, 480, 1), Make("PHOTO", 640, 480, 2),
      Make("NOISE", 640, 480, 3),   Make("NOISEXGA", 1024, 768, 3),
      Make("PHOTOUXG", 1600, 1200, 2),
  };
  for (const Picture& p : pictures) {
    const std::string base = (dir / p.name).string();
    if (!WriteGif(p, base + ".GIF") || !WriteBmp(p, base + ".BMP") || !WritePcx(p, base + ".PCX")) {
      std::fprintf(stderr, "make_bench_pictures: cannot write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}
