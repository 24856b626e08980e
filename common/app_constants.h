#pragma once
// Program constants shared by the desktop program, the command-line tool and the PDF report.

namespace tovarin {

inline constexpr const char* APP_TITLE = "Tovarin";
inline constexpr const char* VERSION = "1.1.0";
// Placeholder for the program's author until the release names the real one.
inline constexpr const char* AUTHOR = "Jane Q. Placeholder";

}  // namespace tovarin
