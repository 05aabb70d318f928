#pragma once

#include <string_view>

namespace platform {

// Console text of the program, through DOS character output (INT 21h, AH = 02h), which reaches
// the screen's teletype and the host's standard output. Character 7 rings the bell.
void PrintText(std::string_view text);
// The text and a line end (CR LF).
void PrintLine(std::string_view text);

}  // namespace platform
