#pragma once

// The whole connection model as the host reads it: one compact object with the keys "me",
// "channels", "conversations", "people", "whois", "retention" and "next_seq". Every record is
// written with all its keys in a fixed order, absent values as null; every map as an object
// in ascending byte order of its keys (as stored, so the maps of records are keyed by folded
// names); sets and lists as arrays. Only ever written, never read back.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/model.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {

// Appends the object of the whole model to out, in one pass over its ordered maps. Cannot
// fail; reads the model only.
void serialize_model(const engine::Model& model, std::string& out);

// Appends the member "metadata": an object of the entries in key order.
void serialize_metadata(ObjectWriter& object, const std::map<std::string, std::string>& metadata);
// Appends the member "typing": an array of the folded nicks in ascending order.
void serialize_typing(ObjectWriter& object, const std::set<std::string>& typing);

}  // namespace tamber::host_json
