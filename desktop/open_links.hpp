// Where deep links arriving at run time end: route or show the main window.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "url/url.hpp"

namespace corvane::desktop {

// One open-link notification: the first URL that resolves routes the main window;
// when none does (an empty list too) the window is only shown.
void handle_opened_links(const shell::Application& app, const std::vector<url::Url>& urls,
                         const url::Url& production_origin);

// A second launch's arguments, program path first. The URL-scheme facility checks
// them first and delivers a single link as a notification; then the arguments after
// the program path are resolved in order. A single link may thus route the window
// twice: the notification carries its normalised form, this step its raw text.
void handle_second_launch_arguments(shell::Application& app, std::span<const std::string> args,
                                    const url::Url& production_origin);

} // namespace corvane::desktop
