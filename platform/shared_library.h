#pragma once
// A C library opened when its functions are first needed rather than at start, so that a run
// that never reads or writes a workbook or a report never maps it (nor what it pulls in).

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tovarin {

// A library, or one of its functions, that cannot be loaded; what() says which and why.
class LibraryError : public std::runtime_error {
  public:
    explicit LibraryError(const std::string& text, int system_error = 0)
        : std::runtime_error(text), system_error_(system_error) {}
    // The errno when the library could not be opened for want of descriptors or memory, so
    // that the failure reads like any other of that kind; else 0.
    int system_error() const { return system_error_; }

  private:
    int system_error_;
};

// Looks up functions in the library `soname` (the name the build linked against). The library
// stays loaded for the rest of the process: the addresses handed out must stay valid.
class SharedLibrary {
  public:
    // Throws LibraryError when the library cannot be opened.
    explicit SharedLibrary(const char* soname);

    // Sets `function` to the address of `name`; throws LibraryError when it is missing.
    template <typename Pointer>
    void bind(Pointer& function, const char* name) const {
        function = reinterpret_cast<Pointer>(address(name));
    }

  private:
    void* address(const char* name) const;
    std::string soname_;
    void* handle_;
};

// A table of functions made by `load` the first time it is asked for, by whichever thread
// asks first. A load that failed is tried again the next time: descriptors or memory may have
// been short only for the moment.
template <typename Calls>
class LazyCalls {
  public:
    explicit LazyCalls(Calls (*load)()) : load_(load) {}

    // Throws LibraryError while the table cannot be loaded.
    const Calls& get() {
        if (!loaded_.load(std::memory_order_acquire)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!loaded_.load(std::memory_order_relaxed)) {
                calls_ = load_();
                loaded_.store(true, std::memory_order_release);
            }
        }
        return calls_;
    }

  private:
    Calls (*load_)();
    std::mutex mutex_;
    std::atomic<bool> loaded_{false};
    Calls calls_{};
};

}  // namespace tovarin
