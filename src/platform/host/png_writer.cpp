/*
 * Encodes a screen image of packed RGB bytes as a PNG in memory and puts it at a path through
 * hostfs::ReplaceFile. With MAZE_HAVE_LIBPNG set, WritePng lets libpng do the encoding; otherwise
 * it uses EncodeStoredPng, which builds the chunks by hand without compressing. Both paths depend
 * on the size check made first, since the encoders read the pixels by width and height alone.
 */
#include "platform/host/png_writer.h"

#if MAZE_HAVE_LIBPNG
#include <png.h>
#endif

#include <array>
#include <cstring>

#include "platform/hostfs/host_fs.h"

namespace platform {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);

// Most significant byte first, as PNG's lengths and checks and zlib's Adler-32 need: 320 becomes
// 00 00 01 40.
void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, but the CRC covers type and data, so `start` is taken after
// the length is written.
void Chunk(std::string& out, std::string_view type, std::string_view data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  Put32(out, Crc32(std::string_view(out).substr(start)));
}

// The signs are tested first, so the casts to size_t never see a negative size. A 320 x 200 image
// must hold exactly 192000 bytes.
bool Malformed(const ScreenImage& image) {
  return image.width <= 0 || image.height <= 0 ||
         image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3;
}

#if MAZE_HAVE_LIBPNG
bool EncodeWithLibpng(const ScreenImage& image, std::string& out, std::string* message) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only measures.
  bool ok = png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr);
  if (ok) {
    out.resize(size);
    // A row stride of 0 makes libpng take the rows as tightly packed, which Malformed has checked
    // by the total size.
    ok = png_image_write_to_memory(&png, out.data(), &size, 0, image.rgb.data(), 0, nullptr);
    out.resize(size);
  }
  *message = png.message;
  png_image_free(&png);
  return ok;
}
#endif

}  // namespace

std::string EncodeStoredPng(const ScreenImage& image) {
  if (Malformed(image)) return {};
  // The rows, each after its filter byte (0: none), as deflate's stored blocks of at most 65535
  // bytes, in a zlib stream whose check is the Adler-32 of the rows.
  const size_t row = static_cast<size_t>(image.width) * 3;
  std::string raw;
  raw.reserve((row + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(image.rgb.data()) + y * row, row);
  }
  std::string z = "\x78\x01";
  constexpr size_t kBlock = 65535;
  // For 320 x 200, raw is 961 * 200 = 192200 bytes, giving blocks of 65535, 65535 and 61130, the
  // last one flagged.
  for (size_t at = 0;; at += kBlock) {
    const size_t n = std::min(kBlock, raw.size() - at);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    // Deflate wants the length low byte first, then its complement, unlike the big-endian Put32.
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

  std::string out(kSignature);
  std::string header;
  Put32(header, static_cast<uint32_t>(image.width));
  Put32(header, static_cast<uint32_t>(image.height));
  // The explicit 5 keeps the zero bytes, which would otherwise end the literal.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::filesystem::path& path, const ScreenImage& image, std::string* error,
              bool* refused) {
  if (refused) *refused = false;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (Malformed(image)) return fail("the screen image is empty or malformed");
  std::string png;
#if MAZE_HAVE_LIBPNG
  std::string message;
  if (!EncodeWithLibpng(image, png, &message)) {
    return fail(message.empty() ? std::string("cannot encode the picture") : message);
  }
#else
  png = EncodeStoredPng(image);
#endif
  std::string why;
  switch (hostfs::ReplaceFile(path, png, kSignature, &why)) {
    case hostfs::Replaced::kDone:
      return true;
    // A refusal fails like any other error, but also sets `refused` so the caller can tell them
    // apart.
    case hostfs::Replaced::kRefused:
      if (refused) *refused = true;
      break;
    case hostfs::Replaced::kFailed:
      break;
  }
  return fail(why);
}

}  // namespace platform
