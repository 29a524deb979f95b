// Routes secret|protect and secret|unprotect to the SecretService. The key
// lives in the app's local data dir (or the Secret Service under a schema
// named after the identifier).
#include "runtime.hpp"
#include "swfw/operations.hpp"
#include "swfw/secret.hpp"

namespace swfw {

void add_secret_operations(ServiceRouter& router, std::shared_ptr<SecretService> service, SecretRunner run) {
  for (auto [name, op] : {std::pair{ops::secret_protect, "protect"}, std::pair{ops::secret_unprotect, "unprotect"}}) {
    router.add(name, [service, run, op](Request req, Responder respond) {
      auto work = [service, op, args = std::move(req.args), respond] { respond(service->call(op, args)); };
      if (run)
        run(std::move(work));
      else
        work();
    });
  }
}

void register_secret_service(Runtime& rt) {
  SecretKeyOptions options;
  options.key_file = rt.paths().local_data / "secret.key";
  options.schema_name = rt.context().config.identifier + ".SecretKey";
  // Loading the key may wait on the Secret Service over D-Bus: off the main thread.
  add_secret_operations(rt.router(), std::make_shared<SecretService>(std::move(options)),
                        [&rt](std::function<void()> work) { rt.spawn_service(std::move(work)); });
}

}  // namespace swfw
