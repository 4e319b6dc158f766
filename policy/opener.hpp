// The opening facility: hands URLs to the system's default handler and puts the
// link-click hand-off into every page.
#pragma once

#include <string>

#include "shell/facility.hpp"
#include "shell/runtime.hpp"
#include "url/url.hpp"

namespace corvane::policy {

class OpenerFacility : public shell::Facility {
public:
  // The hand-off takes over clicks only in pages of `production_origin`.
  explicit OpenerFacility(const url::Url& production_origin);

  std::string_view name() const override { return "opener"; }
  Result<shell::Facility::Init> initialise(shell::Application& app) override;
  std::vector<shell::PageScript> page_scripts() const override;
  std::vector<shell::PageCommand> page_commands() override;
  // Returns when the system has taken the request.
  Result<void> open(const url::Url& url) const;

private:
  std::string hand_off_;
  shell::Runtime* runtime_ = nullptr;
};

} // namespace corvane::policy
