// Scripts every page gets before its own: the IPC/event bridge, and the
// dialog and opener services' additions.
#include "runtime.hpp"

namespace swfw {
namespace {

// Opens an arrow function that init_script closes, so the parts appended later can call invoke
// directly. invoke turns an empty reply into null, hands back text that is not JSON unchanged, and
// rejects with the reply's error string or else the status line. dispatch walks a copy of the
// handlers, so one that removes itself does not disturb the loop.
constexpr const char* bridge = R"JS(
(() => {
  if (window.__SWFW_INTERNALS__) return;
  const listeners = new Map();
  const ipc = "app://localhost/__ipc/";
  const invoke = async (command, args) => {
    const res = await fetch(ipc + encodeURIComponent(command), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args ?? {}),
    });
    const text = await res.text();
    let value = null;
    try { value = text === "" ? null : JSON.parse(text); } catch { value = text; }
    if (!res.ok) throw value && typeof value.error === "string" ? value.error : `${res.status} ${res.statusText}`;
    return value;
  };
  Object.defineProperty(window, "__SWFW_INTERNALS__", {
    value: Object.freeze({
      label: __LABEL__,
      listeners,
      invoke,
      dispatch(message) {
        const handlers = listeners.get(message.event);
        if (!handlers) return;
        for (const handler of [...handlers]) {
          try { handler(message); } catch (e) { console.error(e); }
        }
      },
    }),
  });
)JS";

// Both replacements return promises: a page has to await confirm for its answer, and alert does
// not halt the script.
constexpr const char* dialog_part = R"JS(
  window.alert = (message) =>
    invoke("plugin:dialog|message", { message: String(message ?? ""), kind: "info", buttons: "Ok" }).then(() => undefined);
  window.confirm = (message) => invoke("plugin:dialog|confirm", { message: String(message ?? "") });
)JS";

// Listening on window lets handlers deeper in the page call preventDefault first. A plain click on
// a link without _blank still navigates in place.
constexpr const char* opener_part = R"JS(
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((el) => el instanceof Element && el.localName === "a" && el.href);
    if (!link) return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
  });
)JS";

}  // namespace

std::string init_script(const std::string& label, const Services& services) {
  std::string script = bridge;
  // dump gives a quoted, escaped string literal; 9 is the length of the placeholder.
  script.replace(script.find("__LABEL__"), 9, Json(label).dump());
  if (services.dialog) script += dialog_part;
  if (services.opener) script += opener_part;
  // Closes the function the bridge opened, so it must come last.
  script += "})();\n";
  return script;
}

}  // namespace swfw
