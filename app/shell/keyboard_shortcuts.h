#pragma once
// Keys of the main window: Ctrl+O opens a CSV file, Ctrl+Shift+O an Excel file, F1 the
// Instructions window, Ctrl+Q closes the window (which ends the program, as closing it does).
// They add no visible text.

namespace tovarin {

class TovarinApp;

void bind_shortcuts(TovarinApp& app);

}  // namespace tovarin
