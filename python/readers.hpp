// The host JSON readers and writers as the binding uses them. Each reader reads one whole text
// (only space, TAB, LF and CR may follow the value) with a fresh nesting budget and returns the
// value or the display text of the reader's error ("missing field `nick` at line 1 column 2").
// The writers append to `out` and cannot fail. None of them touches a Python object, so they
// may run without the interpreter lock.
#pragma once

#include "engine/engine.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace tamber::python {

std::expected<engine::Config, std::string> read_config(std::string_view text);
std::expected<engine::Credentials, std::string> read_credentials(std::string_view text);
std::expected<engine::Command, std::string> read_command(std::string_view text);
std::expected<engine::Signal, std::string> read_signal(std::string_view text);

void write_event(const engine::Event& event, std::string& out);
void write_model(const engine::Model& model, std::string& out);

}  // namespace tamber::python
