#include "app/startup.hpp"
#include "assets/assets.hpp"
#include "shell/gtk/loader.hpp"

int main(int argc, char** argv) {
  using corvane::config::kBuild;
  std::vector<std::string> args(argv, argv + argc);
  auto factory = corvane::shell::gtk::runtime_factory({
      .app_id = kBuild.app_id,
      .product_name = kBuild.product_name,
      .trusted_test_certificate = kBuild.trusted_test_certificate,
      .offline_page = corvane::assets::offline_page(),
  });
  return corvane::app::run_client(kBuild, std::move(args), std::move(factory));
}
