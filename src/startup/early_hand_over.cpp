/*
 * Decides at the very start whether this process goes on, by offering its arguments to the
 * application's single-instance socket. Two outcomes end the process; the rest return to the
 * caller.
 */
#include "src/startup/early_hand_over.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/desktop/single_instance/single_instance_client.h"
#include "platform/desktop/single_instance/single_instance_socket.h"

namespace vormix {

std::string no_answer_message(const std::filesystem::path& socket) {
  return "another instance is running but does not answer at " + socket.string() + "; not starting a second one";
}

void hand_over_or_go_on(const std::string& identifier, int argc, char** argv) {
  namespace si = platform::single_instance;
  const auto socket = si::socket_path_for(identifier);
  const auto outcome = si::hand_over(socket, std::vector<std::string>(argv, argv + argc));
  // Returning before the banner matters: run prints the same banner right after this call, so a
  // launch that goes on shows it once.
  if (outcome != si::HandOver::kHandedOver && outcome != si::HandOver::kNoAnswer) return;
  std::cout << kOpeningBanner << std::endl;
  if (outcome == si::HandOver::kHandedOver) std::exit(0);
  std::cerr << "error while setting up the application: single-instance: " << no_answer_message(socket) << std::endl;
  std::exit(1);
}

}  // namespace vormix
