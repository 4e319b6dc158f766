// The notification facility: shows desktop notifications and replaces the page's
// standard Notification interface with one that forwards to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/facility.hpp"
#include "shell/runtime.hpp"
#include "shell/window.hpp"

namespace corvane::desktop {

class NotificationFacility : public shell::Facility {
public:
  std::string_view name() const override { return "notification"; }
  Result<Init> initialise(shell::Application& app) override;
  std::vector<shell::PageScript> page_scripts() const override;
  std::vector<shell::PageCommand> page_commands() override;

  // Returns at once; the system shows the notification on its own time.
  Result<void> show(std::uint32_t id, std::string_view title, std::string_view body) const;

private:
  shell::Runtime* runtime_ = nullptr;
};

// The body of `notify_desktop`: nothing while the user looks at the window; cleaned
// texts otherwise. Failures are ignored.
void notify(const shell::Application& app, shell::Window& window, std::string_view title,
            std::string_view body);

} // namespace corvane::desktop
