#include "update/facility.hpp"

#include "url/url.hpp"

namespace corvane::update {

void UpdaterFacility::start(shell::Application& app) {
  if (started_.exchange(true)) return;
  if (!url::Url::parse(settings_.endpoint)) return;
  // Failures end the task silently: the client runs on and the next start tries again.
  app.spawn([app, settings = settings_, task = task_]() mutable { (void)task(app, settings); });
}

} // namespace corvane::update
