#include "tarnvik_core/submodule.hpp"

namespace tarnvik_core::submodule {

void write_json(json::Writer& w, const Submodule& s) {
    w.begin_object();
    w.field("path", s.path);
    w.field("url", s.url);
    w.field("sha", s.sha);
    w.field("status", s.status);
    w.end_object();
}

}  // namespace tarnvik_core::submodule
