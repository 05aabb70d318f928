#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/game.h"
#include "game/trace_internal.h"
#include "platform/machine/machine.h"

namespace game {
namespace {

// The run's trace goes with the game's program: a child it starts traces nothing.
struct Trace : platform::ProgramRecord {
  std::filesystem::path path;
  std::unique_ptr<std::ofstream> file;
  int64_t frame = 0;
};

Trace& TheTrace() { return platform::CurrentMachine().programs().Record<Trace>(); }

// The frame's command as a player would name it.
std::string KeyName(const std::string& key) {
  if (key == kKeyUp) return "up";
  if (key == kKeyDown) return "down";
  if (key == kKeyLeft) return "left";
  if (key == kKeyRight) return "right";
  if (key == kKeyEscape) return "esc";
  if (key == kKeySpace) return "space";
  if (key == "\r") return "enter";
  if (key == "\t") return "tab";
  if (key == "\b") return "backspace";
  // F1 to F10 arrive as a zero and a scan code from 0x3B (';') to 0x44 ('D'): "\0D" gives 0x44 -
  // 0x3B + 1 = 10, so "f10".
  if (key.size() == 2 && key[0] == '\0' && key[1] >= ';' && key[1] <= 'D') {
    return "f" + std::to_string(key[1] - ';' + 1);
  }
  return key;
}

// Bytes outside printable ASCII as \u escapes, so that any key gives a valid JSON line.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because where char is signed a byte such as 0x82 would be negative and %04x would
  // print ffffff82.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The shortest text that reads back as the same value: traces of two runs compare exactly.
template <typename T>
std::string Shortest(T v) {
#if __cpp_lib_to_chars < 201611L
  if constexpr (std::is_floating_point_v<T>) {
    return ShortestByPrintf(v);
  } else
#endif
  {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
  }
}

}  // namespace

template <typename T>
std::string ShortestByPrintf(T v) {
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char text[64];
  for (int digits = 1; digits <= std::numeric_limits<T>::max_digits10; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(v));
    if (static_cast<T>(std::strtod(text, nullptr)) == v) break;
  }
  // text is [-]d[.ddd]e(+|-)XX: the digits, and the exponent of the first.
  std::string_view e(text);
  const bool negative = e.front() == '-';
  if (negative) e.remove_prefix(1);
  const size_t at = e.find('e');
  const std::string mantissa(e.substr(0, at));
  const int exponent = std::atoi(std::string(e.substr(at + 1)).c_str());
  const std::string digits =
      mantissa.substr(0, 1) + (mantissa.size() > 2 ? mantissa.substr(2) : "");
  const int count = static_cast<int>(digits.size());
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%se%c%02d", mantissa.c_str(),
                exponent < 0 ? '-' : '+', std::abs(exponent));
  std::string plain;
  if (exponent < 0) {
    plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= count) {
    // A whole number: all its digits, as exact as the value.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
    plain = whole;
  } else {
    plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<size_t>(exponent + 1));
  }
  const std::string sign = negative ? "-" : "";
  return sign + (std::strlen(scientific) < plain.size() ? std::string(scientific) : plain);
}
template std::string ShortestByPrintf(float);
template std::string ShortestByPrintf(double);

void WriteTraceLine() {
  Trace& trace = TheTrace();
  // Counted even while no file is set.
  ++trace.frame;
  if (!trace.file) return;
  const GameState& s = State();
  *trace.file << "{\"frame\":" << trace.frame << ",\"key\":" << JsonString(KeyName(s.LastKey))
              << ",\"PlayerX\":" << Shortest(s.PlayerX) << ",\"PlayerY\":" << Shortest(s.PlayerY)
              << ",\"Heading\":" << s.Heading << ",\"Level\":" << s.Level
              << ",\"MoveCount\":" << s.MoveCount << ",\"ColumnWidth\":" << s.ColumnWidth
              << ",\"ShadingOn\":" << s.ShadingOn << ",\"ExitX\":" << s.ExitX
              << ",\"ExitY\":" << s.ExitY << ",\"QuitFlag\":" << Shortest(s.QuitFlag)
              << ",\"FpsShown\":" << s.FpsShown << "}\n";
  // Flushing on every line makes a failed write show in the test below on the same frame.
  trace.file->flush();
  if (!*trace.file) {
    // A trace with holes would mislead whoever reads it: the run ends, and says why.
    const int err = errno;
    std::fprintf(stderr, "mazegame: writing the trace file %s failed: %s\n",
                 trace.path.string().c_str(), err ? std::strerror(err) : "write error");
    throw platform::HostEnd{1};
  }
}

void SetTraceFile(const std::filesystem::path& path) {
  Trace& trace = TheTrace();
  trace.path = path;
  trace.file.reset();
  trace.frame = 0;
  if (!path.empty()) {
    trace.file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  }
}

}  // namespace game
