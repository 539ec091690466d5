#include "tarnvik_core/blame.hpp"

namespace tarnvik_core::blame {

void write_json(json::Writer& w, const BlameLine& l) {
    w.begin_object();
    w.field("oid", l.oid);
    w.field("lineNo", l.lineNo);
    w.field("author", l.author);
    w.field("authorTime", l.authorTime);
    w.field("summary", l.summary);
    w.field("content", l.content);
    w.end_object();
}

}  // namespace tarnvik_core::blame
