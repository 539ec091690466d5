#include "tarnvik_core/lfs.hpp"

namespace tarnvik_core::lfs {

void write_json(json::Writer& w, const LfsFile& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("oid", f.oid);
    w.field("downloaded", f.downloaded);
    w.end_object();
}

void write_json(json::Writer& w, const LfsStatus& s) {
    w.begin_object();
    w.field("installed", s.installed);
    w.field("patterns", s.patterns);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::lfs
