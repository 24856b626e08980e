#pragma once
// The launcher's view of the operating system, behind an interface so tests can stand in.

#include <QString>
#include <memory>

#include "platform.h"

namespace launcher {

class System {
  public:
    virtual ~System() = default;
    virtual bool is_admin() = 0;
    virtual bool elev(const QString& target) = 0;
    virtual StartResult start(const QString& target, const QString& working_dir) = 0;
};

// The real platform layer.
std::unique_ptr<System> make_native_system();

}  // namespace launcher
