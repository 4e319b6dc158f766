#include "policy/opener.hpp"

#include "shell/application.hpp"

namespace corvane::policy {

Result<shell::Facility::Init> OpenerFacility::initialise(shell::Application& app) {
  auto rt = app.runtime();
  if (!rt) return rt.error();
  runtime_ = rt.value();
  return Init::proceed;
}

Result<void> OpenerFacility::open(const url::Url& url) const {
  if (!runtime_) return fail("the opener is not initialised");
  return runtime_->open_with_default_handler(url.href());
}

} // namespace corvane::policy
