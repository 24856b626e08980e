#pragma once
// The two colour sets of the main window and the style sheet that carries them.

#include <QString>

namespace tovarin {

struct ThemeColors {
    const char* background;        // main window and every themed widget
    const char* foreground;        // text of every themed widget
    const char* table_background;  // rows of the tables
    const char* table_field;       // area behind the rows
    const char* table_foreground;  // text of the tables
};

inline constexpr ThemeColors LIGHT_THEME{"#f7f9fc", "#121212", "#ffffff", "#ffffff", "#121212"};
inline constexpr ThemeColors DARK_THEME{"#0f172a", "#e5e7eb", "#0b1222", "#0b1222", "#e5e7eb"};

// Text colour of the interpretation line, kept in both themes.
inline constexpr const char* INTERPRETATION_COLOR = "#1b5e20";

// Dynamic property that marks a plain container frame as themed.
inline constexpr const char* THEMED_FRAME_PROPERTY = "tovarinFrame";

// Style sheet for the main window: the window background, and inside the tab bar the frames,
// labels, buttons, check and radio buttons, combo boxes (with their drop-down lists), tabs,
// labelled frames and tables (with their scroll bars). Text areas, line edits, spin boxes, the
// plot's navigation toolbar and everything outside the tab bar (dialogs, help windows, splash)
// keep the toolkit's colours,
// and so do the marks of check and radio buttons (see ThemeBaseStyle).
QString theme_style_sheet(const ThemeColors& c);

}  // namespace tovarin
