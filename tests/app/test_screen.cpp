// Every window test runs on the screen the test runner gives it (offscreen_screen.json beside
// this file: one 1920x1200 offscreen screen) also when its binary is started by hand with no
// platform, or with the offscreen platform and its own 800x800 screen, so that the windows'
// sizes the tests check are the same however a test is started; a platform chosen otherwise
// is kept. Linked into every window test and set before main makes the application object.

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[maybe_unused]] const bool test_screen_chosen = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strcmp(platform, "offscreen") != 0) return false;
    const std::string value =
        "offscreen:configfile=" TOVARIN_SOURCE_DIR "/tests/app/offscreen_screen.json";
#ifdef _WIN32
    _putenv_s("QT_QPA_PLATFORM", value.c_str());
#else
    setenv("QT_QPA_PLATFORM", value.c_str(), 1);
#endif
    return true;
}();

}  // namespace
