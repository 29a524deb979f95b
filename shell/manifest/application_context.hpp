#pragma once
// The application's fixed configuration, assembled into the context the
// framework is built from.
#include "swfw/app.hpp"

namespace sw {

// Builds every value afresh from fixed data; it has no failure of its own.
swfw::Context build_application_context(swfw::Assets page_files);

// The parts, for tests and for the context above.
swfw::Config application_config();
swfw::PackageIdentity package_identity();
swfw::Capability window_capability();
swfw::Icon default_window_icon();

}  // namespace sw
