// make_icon: cuts a square out of a frame the game showed and scales it down to one icon size.
//   make_icon FRAME.png X Y SIDE SIZE OUT.png
// The square of SIDE pixels at (X, Y) becomes SIZE x SIZE. Each icon pixel is the area-weighted
// mean of the frame pixels it covers, taken in linear light so that the single-pixel stars fade
// to a dim sky instead of darkening it or vanishing.

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

bool Read(const char* path, Rgb& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

bool Write(const char* path, const Rgb& in, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(in.width);
  image.height = static_cast<png_uint_32>(in.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, in.pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

double ToLinear(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t FromLinear(double c) {
  double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(s, 0.0), 1.0) * 255));
}

// The overlap of the frame pixel [p, p + 1) with the source span [lo, hi).
double Cover(int p, double lo, double hi) {
  return std::fmax(0.0, std::fmin(p + 1.0, hi) - std::fmax(static_cast<double>(p), lo));
}

Rgb Scale(const Rgb& frame, int x0, int y0, int side, int size) {
  Rgb icon{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 3)};
  const double step = static_cast<double>(side) / size;
  for (int y = 0; y < size; ++y) {
    const double top = y0 + y * step, bottom = top + step;
    for (int x = 0; x < size; ++x) {
      const double left = x0 + x * step, right = left + step;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int fy = static_cast<int>(top); fy < bottom && fy < y0 + side; ++fy) {
        const double wy = Cover(fy, top, bottom);
        for (int fx = static_cast<int>(left); fx < right && fx < x0 + side; ++fx) {
          const double w = wy * Cover(fx, left, right);
          const uint8_t* p = &frame.pixels[(static_cast<size_t>(fy) * frame.width + fx) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += w * ToLinear(p[c]);
          weight += w;
        }
      }
      uint8_t* q = &icon.pixels[(static_cast<size_t>(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) q[c] = FromLinear(sum[c] / weight);
    }
  }
  return icon;
}

bool Whole(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0, side = 0, size = 0;
  if (argc != 7 || !Whole(argv[2], x) || !Whole(argv[3], y) || !Whole(argv[4], side) ||
      !Whole(argv[5], size) || side == 0 || size == 0) {
    std::fprintf(stderr, "usage: make_icon FRAME.png X Y SIDE SIZE OUT.png\n");
    return 2;
  }
  Rgb frame;
  std::string error;
  if (!Read(argv[1], frame, error)) {
    std::fprintf(stderr, "make_icon: cannot read %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (x + side > frame.width || y + side > frame.height) {
    std::fprintf(stderr, "make_icon: the square %d x %d at (%d, %d) does not fit in the %d x %d frame\n",
                 side, side, x, y, frame.width, frame.height);
    return 1;
  }
  if (!Write(argv[6], Scale(frame, x, y, side, size), error)) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[6], error.c_str());
    return 1;
  }
  return 0;
}
