#pragma once
// The program's identity towards the desktop (task bar grouping, window icon lookup).

namespace tovarin {

// "Tovarin.1.1.0" as the explicit application id on Windows; the desktop file name
// elsewhere. Every failure is ignored. Call before any window exists.
void set_app_identity();

}  // namespace tovarin
