#include "tarnvik_core/tag.hpp"

namespace tarnvik_core::tag {

void write_json(json::Writer& w, const Tag& t) {
    w.begin_object();
    w.field("name", t.name);
    w.field("annotated", t.annotated);
    w.field("target", t.target);
    w.field("date", t.date);
    w.field("tagger", t.tagger);
    w.field("subject", t.subject);
    w.end_object();
}

}  // namespace tarnvik_core::tag
