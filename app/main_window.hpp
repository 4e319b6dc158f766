// The one application window: label `main`, the service's pages in a web view.
#pragma once

#include <memory>

#include "app/startup.hpp"
#include "shell/application.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace corvane::app {

Result<std::shared_ptr<shell::Window>> build_main_window(shell::Application& app,
                                                         const url::Url& start_url,
                                                         const url::Url& production_origin,
                                                         QuitFlag quit);

} // namespace corvane::app
