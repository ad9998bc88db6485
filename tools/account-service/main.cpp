// Local stand-in of the account service, the demo action endpoints and the
// update server. Binds 127.0.0.1 only; stops on SIGINT or SIGTERM.
#include "tools/account-service/options.h"
#include "tools/account-service/server.h"

#include <csignal>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  using namespace account_service;
  const platform::Result<Options> parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) {
    std::fprintf(stderr, "account-service: %s\n%s", parsed.message().c_str(), usage());
    return 2;
  }
  const Options& options = parsed.value();
  if (options.help) {
    std::fputs(usage(), stdout);
    return 0;
  }

  // Signals are taken by one thread with sigwait, so block them everywhere first.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    AccountService service(options.config);
    int port = service.bind();
    if (port <= 0) {
      std::fprintf(stderr, "account-service: cannot listen on 127.0.0.1:%d\n", options.config.port);
      return 1;
    }
    std::thread([&service, stop_signals] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      service.stop();
    }).detach();
    std::printf("account-service: listening on http://127.0.0.1:%d (origin %s)\n", port,
                service.config().origin.c_str());
    std::fflush(stdout);
    return service.run() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "account-service: %s\n", e.what());
    return 1;
  }
}
