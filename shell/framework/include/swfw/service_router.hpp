#pragma once
// Routes "plugin:<service>|<op>" commands to the framework's services, after
// the capability check for the calling window.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "swfw/app.hpp"
#include "swfw/command.hpp"

namespace swfw {

inline constexpr std::string_view plugin_prefix = "plugin:";

using ServiceOp = std::function<void(Request, Responder)>;

class ServiceRouter {
 public:
  explicit ServiceRouter(const Capability* capability) : capability_(capability) {}

  void add(std::string_view operation, ServiceOp op) { ops_[std::string(operation)] = std::move(op); }
  bool offers(std::string_view operation) const { return ops_.contains(std::string(operation)); }

  static bool is_service_command(std::string_view command) { return command.starts_with(plugin_prefix); }

  // Answers through `respond`: the capability's refusal, the unknown-command
  // refusal for an operation nobody offers, or whatever the operation answers.
  void route(Request req, bool own_page, Responder respond) const;

 private:
  const Capability* capability_;
  std::map<std::string, ServiceOp, std::less<>> ops_;
};

}  // namespace swfw
