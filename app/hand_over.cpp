/*
 * Looks for a receiver until one answers, then delivers once; a failed delivery is not retried.
 */
#include "app/hand_over.hpp"

#include <thread>

#include "shell/instance/instance.hpp"

namespace corvane::app {

namespace instance = shell::instance;

bool hand_over(const std::string& endpoint, const std::vector<std::string>& args) {
  for (int look = 1;; ++look) {
    if (auto sender = instance::Sender::connect(endpoint))
      return sender->deliver({instance::working_directory(), args, instance::activation_token()},
                             kHandledWait);
    // Tested before the sleep: 40 looks have 39 pauses of 25 ms, at least 975 ms in all.
    if (look == kReceiverLooks) return false;
    std::this_thread::sleep_for(kLookInterval);
  }
}

} // namespace corvane::app
