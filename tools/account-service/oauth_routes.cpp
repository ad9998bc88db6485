// Stands in for the identity provider behind single sign-on. The start page
// offers to sign the demo user in (or to fail); the page after it stores the
// outcome in the two hand-over keys of this origin's local storage, where
// the program's single-sign-on window reads them.
#include "tools/account-service/http_util.h"
#include "tools/account-service/routes.h"
#include "tools/account-service/secrets.h"

#include <deque>
#include <mutex>

namespace account_service {

namespace {

constexpr const char* kDemoEmail = "demo@vormix.test";
constexpr const char* kDemoName = "Demo User";
// Each start page shown adds a state and nothing but a callback takes one out, so this bound keeps
// abandoned sign-ins from piling up. The 257th pending state pushes out the first, whose page is
// then answered as expired.
constexpr size_t kMaxPendingStates = 256;

// One-time values that tie a callback to a start page this server showed.
class PendingStates {
 public:
  // The token is drawn before the lock is taken, so the lock covers the deque alone. New states go
  // to the back and the front is dropped first, which makes the oldest sign-in the one that is
  // lost.
  std::string make() {
    std::string state = random_token();
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    while (states_.size() > kMaxPendingStates) states_.pop_front();
    return state;
  }
  // True at most once for each state: a match is erased under the same lock that found it, so two
  // callbacks with one state cannot both succeed.
  bool consume(const std::string& state) {
    std::lock_guard lock(mutex_);
    for (auto it = states_.begin(); it != states_.end(); ++it) {
      if (*it == state) {
        states_.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  // Guards `states_`, since the server may run its handlers on several threads at once.
  std::mutex mutex_;
  std::deque<std::string> states_;
};

// Both arguments go into the HTML as they are, so callers must pass text that is already fit for
// markup.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>"
         "body{font-family:sans-serif;background:#f3f4f6;display:flex;align-items:center;"
         "justify-content:center;height:100vh;margin:0}"
         "main{background:#fff;padding:32px;border-radius:8px;box-shadow:0 1px 4px #0002;width:360px}"
         "button{display:block;width:100%;padding:10px;margin-top:12px;font-size:15px;"
         "border-radius:4px;border:1px solid #d1d5db;background:#fff;cursor:pointer}"
         "button.primary{background:#111827;color:#fff;border-color:#111827}"
         "</style></head><body><main>" +
         body + "</main></body></html>";
}

// Both buttons submit the same form, so the hidden state travels with either choice and the
// clicked button alone decides `outcome`.
std::string start_page(const std::string& state) {
  return page("Sign in - Vormix account service",
              "<h1>Sign in</h1>"
              "<p>This local account service stands in for the identity provider.</p>"
              "<form method=\"post\" action=\"/oauth/google_oauth2/callback\">"
              "<input type=\"hidden\" name=\"state\" value=\"" + state + "\">"
              "<button class=\"primary\" id=\"sign-in-demo\" name=\"outcome\" value=\"success\">"
              "Continue as " + std::string(kDemoName) + " (" + kDemoEmail + ")</button>"
              "<button id=\"cancel-sign-in\" name=\"outcome\" value=\"failure\">Cancel</button>"
              "</form>");
}

// `token` is URL-safe base64, so it needs no escaping inside the script.
std::string outcome_page(const std::string& token) {
  // An empty token means that sign-in did not happen. On success the token is written before the
  // flag, so a reader that sees 'true' finds the token in place. On failure the flag turns 'false'
  // first, and then a token left by an earlier sign-in is removed.
  std::string script =
      token.empty()
          ? "localStorage.setItem('vormix-oauth-success','false');"
            "localStorage.removeItem('vormix-oauth-access-token');"
          : "localStorage.setItem('vormix-oauth-access-token','" + token + "');"
            "localStorage.setItem('vormix-oauth-success','true');";
  std::string text = token.empty() ? "Sign-in cancelled." : "Signed in as " + std::string(kDemoName) + ".";
  return page("Vormix account service",
              "<h1 id=\"outcome\">" + text + "</h1><p>You can return to Vormix.</p><script>" + script +
                  "</script>");
}

// The first sign-in creates the account and later ones find it by its email. The second lookup
// fetches the stored user, and its result may still be empty, which the caller has to check.
std::optional<User> demo_user(Context& ctx) {
  if (auto user = ctx.store.find_user_by_email(kDemoEmail)) return user;
  // An empty password hash: the demo user can only come in through here.
  create_user_with_demo_records(ctx, kDemoEmail, "", kDemoName);
  return ctx.store.find_user_by_email(kDemoEmail);
}

}  // namespace

void add_oauth_routes(httplib::Server& server, Context& ctx) {
  // Both handlers hold this pointer, so the states live as long as either of them. `ctx` is
  // captured by reference instead and must outlive the server's handlers.
  auto states = std::make_shared<PendingStates>();
  server.Get("/oauth/google_oauth2/init", [states](const httplib::Request&, httplib::Response& res) {
    // A start page kept in a cache would offer a state that may already be spent.
    res.set_header("Cache-Control", "no-store");
    res.set_content(start_page(states->make()), "text/html; charset=utf-8");
  });
  server.Post("/oauth/google_oauth2/callback",
              [&ctx, states](const httplib::Request& req, httplib::Response& res) {
                res.set_header("Cache-Control", "no-store");
                // The state is used up before the outcome is read, so cancelling spends it too,
                // and posting the same form again gets the 400 page.
                if (!states->consume(req.get_param_value("state"))) {
                  res.status = 400;
                  res.set_content(page("Vormix account service",
                                       "<h1>This sign-in has expired.</h1><p>Start again from Vormix.</p>"),
                                  "text/html; charset=utf-8");
                  return;
                }
                // Stays empty for any outcome but "success", and also when there is no demo user;
                // `outcome_page` shows both as a cancelled sign-in.
                std::string token;
                if (req.get_param_value("outcome") == "success") {
                  if (auto user = demo_user(ctx)) token = issue_token(ctx, user->id);
                }
                res.set_content(outcome_page(token), "text/html; charset=utf-8");
              });
}

}  // namespace account_service
