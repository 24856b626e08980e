#pragma once
// Temporary files that an interrupted program removes on its way out. While one is registered,
// SIGINT, SIGTERM and SIGHUP first delete it, then end the program as the signal would have: a
// killed write leaves no hidden file beside its target. A signal the program ignores stays
// ignored, and one it handles itself is left to its handler. (On Windows registration does
// nothing: a file still open there cannot be deleted from a console event's thread.)

#include <filesystem>

namespace tovarin {

class RegisteredTemporary {
  public:
    // Registers `path`; a path too long for the fixed registry, or a registry already full of
    // concurrent writes, is simply not removed on a signal.
    explicit RegisteredTemporary(const std::filesystem::path& path);
    ~RegisteredTemporary() { release(); }
    RegisteredTemporary(const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

    // Ends the registration: the file was renamed or removed.
    void release();

  private:
    int slot_ = -1;
};

}  // namespace tovarin
