/*
 * Adapts the host_json parsers and serializers for the binding: each reader turns a
 * host_json::Result into a std::expected whose error is the result's display text, and each writer
 * forwards to its serializer unchanged.
 */
#include "python/readers.hpp"

#include "host_json/command.hpp"
#include "host_json/config.hpp"
#include "host_json/credentials.hpp"
#include "host_json/event.hpp"
#include "host_json/model.hpp"
#include "host_json/signal.hpp"

#include <utility>

namespace tamber::python {

namespace {

// On success the value is moved out of the result; on failure only the displayed text is kept, not
// the structured error.
template <class T>
std::expected<T, std::string> displayed(host_json::Result<T>&& result) {
    if (result) return std::move(*result);
    return std::unexpected(result.error().display());
}

}  // namespace

std::expected<engine::Config, std::string> read_config(std::string_view text) {
    return displayed(host_json::parse_config(text));
}

std::expected<engine::Credentials, std::string> read_credentials(std::string_view text) {
    return displayed(host_json::parse_credentials(text));
}

std::expected<engine::Command, std::string> read_command(std::string_view text) {
    return displayed(host_json::parse_command(text));
}

std::expected<engine::Signal, std::string> read_signal(std::string_view text) {
    // Signals go through deserialize_signal_json rather than a parse_ function, but take the same
    // wrapping.
    return displayed(host_json::deserialize_signal_json(text));
}

void write_event(const engine::Event& event, std::string& out) {
    host_json::serialize_event(event, out);
}

void write_model(const engine::Model& model, std::string& out) {
    host_json::serialize_model(model, out);
}

}  // namespace tamber::python
