// A unit installed at start-up. Facilities are initialised in the order in which
// they were installed; each may add page scripts and page commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "url/url.hpp"

namespace corvane::shell {

class Application;
class Window;

// One call from page script, as the backend delivers it. The caller's URL and
// window label come from the engine, never from the page.
struct CommandCall {
  std::string_view command;
  std::string_view args_json; // a JSON object
  const url::Url& caller;
  std::string_view window_label;
};

// A JSON value on success, an error text for the page otherwise.
using CommandResult = Result<std::string>;
using CommandHandler = std::function<CommandResult(const CommandCall&)>;
// Whether a caller may call anything at all, asked before its calls are read: a
// page without a grant costs the event loop nothing. The error answers every call.
using CallerCheck =
    std::function<Result<void>(const url::Url& caller, std::string_view window_label)>;

struct PageCommand {
  std::string name;
  std::function<CommandResult(Application&, const CommandCall&)> run;
};

struct PageScript {
  std::string source; // runs at document start in every frame of the window's pages
};

class Facility {
public:
  virtual ~Facility() = default;

  virtual std::string_view name() const = 0;

  enum class Init { proceed, end_process };
  // Runs while the application is built. end_process ends the process with status 0
  // before any later facility is initialised.
  virtual Result<Init> initialise(Application&) { return Init::proceed; }
  virtual void window_created(Application&, Window&) {}
  virtual void exit(Application&) {}
  virtual std::vector<PageScript> page_scripts() const { return {}; }
  virtual std::vector<PageCommand> page_commands() { return {}; }
};

} // namespace corvane::shell
