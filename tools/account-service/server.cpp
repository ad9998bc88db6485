/*
 * Puts the account service together: it opens the store, starts libsodium, installs handlers and
 * routes, and serves on loopback. Construction comes first, then bind(), which settles the port
 * and origin, then run(), which blocks until stop(). Handlers share the store, the log and the
 * configuration through ctx_.
 */
#include "tools/account-service/server.h"

#include "tools/account-service/cors.h"
#include "tools/account-service/http_util.h"
#include "tools/account-service/routes.h"
#include "tools/account-service/secrets.h"

#include <cstdio>
#include <stdexcept>

namespace account_service {

namespace {

constexpr size_t kMaxBody = 1024 * 1024;

// Runs in the constructor's initializer list, so a failure here ends construction. A folder that
// already exists is no error.
std::unique_ptr<Store> open_store(const ServiceConfig& config) {
  std::error_code ec;
  std::filesystem::create_directories(config.data_dir, ec);
  if (ec) throw std::runtime_error("cannot create " + config.data_dir.string() + ": " + ec.message());
  return std::make_unique<Store>(config.data_dir / "account-service.sqlite");
}

bool is_loopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address == "::ffff:127.0.0.1";
}

}  // namespace

// Members are built in declaration order: open_store reads config before ctx_ takes it over, and
// ctx_ refers to store_ and log_, which have to exist first.
AccountService::AccountService(ServiceConfig config)
    : store_(open_store(config)), ctx_{std::move(config), *store_, log_, {}} {
  if (!init_secrets()) throw std::runtime_error("libsodium could not start");
  // Needs libsodium running, since a new state file calls random_token here; later starts read the
  // same token back.
  ctx_.mock_token = store_->meta("mock_app_token", random_token);
  install_routes();
}

void AccountService::install_routes() {
  server_.set_payload_max_length(kMaxBody);
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "OPTIONS") {
      answer_preflight(req, res, ctx_.config.allowed_origins);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Runs for every request once its answer is ready and before it is sent,
  // so a test that reads the log after an answer always finds its request.
  server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Reading or clearing the log leaves no entry, so a GET straight after a DELETE answers [].
    if (req.path != "/__requests") log_.record(req);
    add_cors_headers(req, res, ctx_.config.allowed_origins);
  });
  server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      // Rethrowing is how the exception's text is reached; it goes to the console, while the
      // client gets a fixed message.
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::printf("account-service: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), what.c_str());
    std::fflush(stdout);
    send_errors(res, 500, {"Something went wrong on the account service"});
  });
  server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::printf("account-service: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    std::fflush(stdout);
  });

  // The request log, for tests on this machine only.
  server_.Get("/__requests", [this](const httplib::Request& req, httplib::Response& res) {
    if (!is_loopback(req.remote_addr)) return send_errors(res, 403, {"Forbidden"});
    res.set_content(log_.entries_json(), "application/json");
  });
  server_.Delete("/__requests", [this](const httplib::Request& req, httplib::Response& res) {
    if (!is_loopback(req.remote_addr)) return send_errors(res, 403, {"Forbidden"});
    log_.clear();
    res.status = 204;
  });

  // The server takes the first matching handler in order of registration, so the ".*" handlers
  // below have to stay last.
  add_api_routes(server_, ctx_);
  add_mock_routes(server_, ctx_);
  add_oauth_routes(server_, ctx_);
  add_release_routes(server_, ctx_);

  auto not_found = [](const httplib::Request&, httplib::Response& res) {
    send_errors(res, 404, {"Not found"});
  };
  server_.Get(".*", not_found);
  server_.Post(".*", not_found);
  server_.Put(".*", not_found);
  server_.Delete(".*", not_found);
}

int AccountService::bind() {
  int port = ctx_.config.port;
  if (port == 0) {
    port = server_.bind_to_any_port("127.0.0.1");
  } else if (!server_.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port > 0) {
    // Port 0 lets the system choose, so the real port is written back for config() and the default
    // origin. After a failure the configuration stays as it was.
    ctx_.config.port = port;
    if (ctx_.config.origin.empty()) ctx_.config.origin = "http://localhost:" + std::to_string(port);
  }
  return port;
}

bool AccountService::run() { return server_.listen_after_bind(); }

void AccountService::stop() { server_.stop(); }

}  // namespace account_service
