/*
 * Runs the update task at most once per facility and keeps its requests back until the first page
 * has loaded: whichever of the pool task and the page-load call takes the mutex second sets them
 * going.
 */
#include "update/facility.hpp"

#include "url/url.hpp"

namespace corvane::update {

void UpdaterFacility::start(shell::Application& app) {
  // Set before the endpoint is parsed, so one that does not parse uses up the only start too.
  if (started_.exchange(true)) return;
  if (!url::Url::parse(settings_.endpoint)) return;
  // Failures end the task silently: the client runs on and the next start tries again.
  app.spawn([app, settings = settings_, task = task_, first_page = first_page_]() mutable {
    std::function<void()> requests = [app, settings, task]() mutable { (void)task(app, settings); };
    std::unique_lock lock(first_page->mutex);
    if (!first_page->loaded) {
      first_page->waiting = std::move(requests);
      return;
    }
    lock.unlock();
    requests();
  });
}

void UpdaterFacility::first_page_loaded(shell::Application& app) {
  std::function<void()> waiting;
  {
    std::lock_guard lock(first_page_->mutex);
    if (first_page_->loaded) return;
    first_page_->loaded = true;
    waiting = std::move(first_page_->waiting);
  }
  if (waiting) app.spawn(std::move(waiting));
}

} // namespace corvane::update
