#pragma once
// The reader's message for a JSON text, or "<read>" when it is read: lets a table of cases hold
// the accepted and the refused texts side by side.
#include <string>
#include <string_view>

#include "tarnvik_core/json_reader.hpp"

template <class T>
std::string read_error(std::string_view text) {
    auto r = tarnvik_core::json::from_json<T>(text);
    return r ? std::string("<read>") : r.error();
}
