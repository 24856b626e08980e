#include "platform.h"
#include "system.h"

namespace launcher {

namespace {

class NativeSystem : public System {
  public:
    bool is_admin() override { return launcher::is_admin(); }
    bool elev(const QString& target) override { return launcher::elev(target); }
    StartResult start(const QString& target, const QString& working_dir) override {
        return start_program(target, working_dir);
    }
};

}  // namespace

std::unique_ptr<System> make_native_system() { return std::make_unique<NativeSystem>(); }

}  // namespace launcher
