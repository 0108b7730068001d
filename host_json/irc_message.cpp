/*
 * Appends a parsed IRC message to out as JSON, writing literal fragments and escaped strings
 * directly in the fixed order tags, source, command and params.
 */
#include "host_json/irc_message.hpp"

#include "host_json/writer.hpp"

namespace tamber::host_json {

void serialize_irc_message(const protocol::IrcMessage& message, std::string& out) {
    out.append("{\"tags\":[");
    for (std::size_t i = 0; i < message.tags.size(); ++i) {
        const protocol::Tag& tag = message.tags[i];
        // Only the first tag opens without a comma, so two tags give [{"key":..},{"key":..}], and
        // no tags give [].
        out.append(i == 0 ? "{\"key\":" : ",{\"key\":");
        write_string(out, tag.key);
        out.append(",\"value\":");
        write_optional_string(out, tag.value);
        out.push_back('}');
    }
    out.append("],\"source\":");
    if (const auto& source = message.source) {
        out.append("{\"name\":");
        write_string(out, source->name);
        out.append(",\"user\":");
        write_optional_string(out, source->user);
        out.append(",\"host\":");
        write_optional_string(out, source->host);
        out.push_back('}');
    } else {
        // A message without a source writes "source":null instead of an object.
        write_null(out);
    }
    out.append(",\"command\":");
    write_string(out, message.command);
    out.append(",\"params\":");
    write_string_list(out, message.params);
    out.push_back('}');
}

}  // namespace tamber::host_json
