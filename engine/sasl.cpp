#include "engine/sasl.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

std::optional<SaslFailure> sasl_failure_from_numeric(std::string_view command) {
    if (command == "904") return SaslFailure::rejected;
    if (command == "905") return SaslFailure::too_long;
    if (command == "906") return SaslFailure::aborted;
    if (command == "907") return SaslFailure::already_authenticated;
    return std::nullopt;
}

void Engine::handle_authenticate(const std::vector<std::string>&) {
    // Must: run one step of the SASL exchange (PLAIN, EXTERNAL, SCRAM-SHA-256) by `sasl_state`.
}

void Engine::send_authenticate(std::string_view) {
    // Must: queue the payload as base64 AUTHENTICATE lines of 400 bytes ("+" for empty or an exact
    // multiple).
}

void Engine::fail_sasl(SaslFailure) {
    // Must: unless Finished, finish SASL, queue sasl_failed and call finish_cap_negotiation.
}

void Engine::handle_sasl_success() {
    // Must: unless Finished, finish SASL and call finish_cap_negotiation.
}

}  // namespace tamber::engine
