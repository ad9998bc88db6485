/*
 * Spawns the account-service binary with its output going to a log file, polls that log for the
 * port it announces, and signals the process to stop when the fixture is destroyed. The port is
 * known only once that line has been read, so the constructor does not return before it. The free
 * functions reach the service through client(): request makes one HTTP call and flattens its
 * outcome into an Answer, request_json adds a JSON body and a bearer token, and the user and
 * bundle helpers also check the status they expect.
 */
#include "tests/tools/account-service/service_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace account_service_test {

namespace {

// A file that cannot be opened reads as an empty string, which the polling below takes as no port
// yet.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

ServiceProcess::ServiceProcess(std::vector<std::string> extra_args) : root_("account-service-test") {
  data_dir_ = root_.path() / "data";
  const auto log = root_.path() / "output.log";
  std::vector<std::string> args = {ACCOUNT_SERVICE_BINARY, "--port", "0", "--data", data_dir_.string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // These pointers lead into the strings of args, so args must not change until the spawn is done;
  // the closing null marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The log is opened as standard output first and then duplicated to standard error, so both
  // streams share one file. In the other order, errors would go to the test's own output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the account service");

  // The first line names the port; give it up to ten seconds.
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:([0-9]+))");
  // 200 rounds with a 50 ms sleep make the ten seconds.
  for (int i = 0; i < 200 && port_ < 0; ++i) {
    std::smatch m;
    std::string text = read_all(log);
    if (std::regex_search(text, m, listening)) {
      port_ = std::stoi(m[1]);
      break;
    }
    // With WNOHANG this answers 0 while the child runs and its pid once it has exited and been
    // reaped. A reaped pid may be reused, so it is forgotten rather than signalled later.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port_ < 0) {
    std::string text = read_all(log);
    this->~ServiceProcess();
    throw std::runtime_error("the account service did not start: " + text);
  }
}

// Allows 100 rounds of 20 ms, about two seconds, for a stop on SIGTERM; a slower one fails the
// test and is killed. The folder goes after this body, when root_ is destroyed, so the process has
// ended by then.
ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      ADD_FAILURE() << "the account service did not stop on SIGTERM";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
}

httplib::Client ServiceProcess::client() const {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_connection_timeout(5);
  cli.set_read_timeout(10);
  cli.set_url_encode(false);  // send paths and queries exactly as written
  return cli;
}

std::string ServiceProcess::output() const { return read_all(root_.path() / "output.log"); }

// A method outside these five leaves the initial empty result and so reads as status 0, like a
// failed connection. GET and OPTIONS drop the body.
Answer request(const ServiceProcess& service, const std::string& method, const std::string& path,
               const std::string& body, const Headers& headers) {
  auto cli = service.client();
  httplib::Result result{nullptr, httplib::Error::Unknown};
  const char* type = "application/json";
  if (method == "GET") {
    result = cli.Get(path, headers);
  } else if (method == "POST") {
    result = cli.Post(path, headers, body, type);
  } else if (method == "PUT") {
    result = cli.Put(path, headers, body, type);
  } else if (method == "DELETE") {
    result = cli.Delete(path, headers, body, type);
  } else if (method == "OPTIONS") {
    result = cli.Options(path, headers);
  }
  if (!result) return {};
  return {result->status, result->body, result->headers};
}

Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// A null body is sent as empty text, not as the word null, and an empty token sends no
// Authorization header at all.
Answer request_json(const ServiceProcess& service, const std::string& method, const std::string& path,
                    const nlohmann::json& body, const std::string& token) {
  return request(service, method, path, body.is_null() ? "" : body.dump(),
                 token.empty() ? Headers{} : bearer(token));
}

SignedInUser sign_up_and_in(const ServiceProcess& service, const std::string& email,
                            const std::string& password) {
  nlohmann::json credentials = {{"user", {{"email", email}, {"password", password}}}};
  auto up = request_json(service, "POST", "/api/v1/auth/sign_up", credentials);
  // EXPECT is used because ASSERT cannot return from a function with a result; after a failure the
  // helper goes on and returns what it got.
  EXPECT_EQ(up.status, 201) << up.body;
  auto in = request_json(service, "POST", "/api/v1/auth/sign_in", credentials);
  EXPECT_EQ(in.status, 200) << in.body;
  return {in.header("access-token"), in.json()};
}

nlohmann::json bundle_of(const ServiceProcess& service, const std::string& token) {
  auto answer = request(service, "GET", "/api/v1/users/bundle", "", bearer(token));
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.json();
}

}  // namespace account_service_test
