/*
 * Gathers the desktop shell's fixed settings into one framework context. build_application_context
 * fills in the configuration, package identity, window capability and default icon from functions
 * that take no input, then adds the page files handed over by its caller.
 */
#include "application_context.hpp"

namespace sw {

swfw::Config application_config() {
  swfw::WindowSettings main;
  // This label is a key for other code: window_capability grants its operations to "main" and
  // on_second_instance focuses "main". Renaming it here alone would cut both ties.
  main.label = "main";
  main.url = "index.html";
  main.title = "Splicewright";
  main.width = 1440;
  main.height = 900;
  main.min_width = 1080;
  main.min_height = 680;
  main.create_at_startup = true;
  main.resizable = true;
  main.centered = false;
  main.maximized = false;
  main.fullscreen = false;
  main.visible = true;
  main.focused = true;
  main.decorations = true;
  main.file_drop = true;
  main.zoom_hotkeys = false;

  swfw::Config config;
  config.product_name = "Splicewright";
  config.version = "1.0.0";
  config.identifier = "com.larkspurworks.splicewright";
  config.windows = {main};
  config.dev_url = "http://localhost:5183/";
  config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  config.deep_link_schemes = {"lwkwrenly"};
  return config;
}

swfw::PackageIdentity package_identity() {
  swfw::PackageIdentity id;
  id.name = "Splicewright";
  id.major = 1;
  id.minor = 0;
  id.patch = 0;
  id.authors = "Larkspur Works";
  id.description = "Splicewright — the LWK NLE desktop shell";
  id.crate_name = "splicewright";
  return id;
}

swfw::Context build_application_context(swfw::Assets page_files) {
  swfw::Context context;
  context.config = application_config();
  context.package = package_identity();
  context.capability = window_capability();
  context.default_icon = default_window_icon();
  // Moved, so the context takes over the page files held by the parameter.
  context.assets = std::move(page_files);
  return context;
}

}  // namespace sw
