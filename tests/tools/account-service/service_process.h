// Starts the account-service binary on a free loopback port with its own
// data folder, and stops it (and removes the folder) when the fixture ends.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace account_service_test {

class ServiceProcess {
 public:
  explicit ServiceProcess(std::vector<std::string> extra_args = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://localhost:" + std::to_string(port_); }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  httplib::Client client() const;
  // What the server printed so far.
  std::string output() const;

 private:
  test_support::TempDir root_;
  std::filesystem::path data_dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

using test_support::TempDir;

using Headers = httplib::Headers;

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
};

// One request; status 0 when no answer came.
Answer request(const ServiceProcess& service, const std::string& method, const std::string& path,
               const std::string& body = "", const Headers& headers = {});
Answer request_json(const ServiceProcess& service, const std::string& method, const std::string& path,
                    const nlohmann::json& body, const std::string& token = "");
Headers bearer(const std::string& token);

// Signs a new user up and in; answers the token and the user object.
struct SignedInUser {
  std::string token;
  nlohmann::json user;
};
SignedInUser sign_up_and_in(const ServiceProcess& service, const std::string& email,
                            const std::string& password = "correct horse");
nlohmann::json bundle_of(const ServiceProcess& service, const std::string& token);

}  // namespace account_service_test
