#include "tarnvik_core/bisect.hpp"

namespace tarnvik_core::bisect {

void write_json(json::Writer& w, const BisectState& s) {
    w.begin_object();
    w.field("active", s.active);
    w.field("current", s.current);
    w.field("currentSummary", s.currentSummary);
    w.field("revsLeft", s.revsLeft);
    w.field("stepsLeft", s.stepsLeft);
    w.field("badCommit", s.badCommit);
    w.field("badSummary", s.badSummary);
    w.end_object();
}

}  // namespace tarnvik_core::bisect
