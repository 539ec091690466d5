#include "tarnvik_core/reflog.hpp"

namespace tarnvik_core::reflog {

void write_json(json::Writer& w, const ReflogEntry& e) {
    w.begin_object();
    w.field("oid", e.oid);
    w.field("selector", e.selector);
    w.field("message", e.message);
    w.field("time", e.time);
    w.field("kind", e.kind);
    w.end_object();
}

}  // namespace tarnvik_core::reflog
