// The GTK backend's options for one build's configuration: for the client and for the
// tests that run it.
#pragma once

#include "assets/assets.hpp"
#include "bridge/errors.hpp"
#include "corvane/config.hpp"
#include "shell/gtk/options.hpp"

namespace corvane::app {

inline shell::gtk::Options backend_options(const config::BuildConfig& config) {
  return {
      .app_id = config.app_id,
      .product_name = config.product_name,
      .trusted_test_certificate = config.trusted_test_certificate,
      .offline_page = assets::offline_page(),
      .bridge_origin = config.prod_origin,
      .bridge_refusal = bridge::kCallerNotAllowedText,
      .download_limit = config.download_limit,
  };
}

} // namespace corvane::app
