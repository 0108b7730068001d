// The entry points of the class `Client`, one function per entry of its method table. Each
// runs in the frame of client.hpp and follows the interpreter's calling convention for its
// table entry: `self` is the object (the class for `from_config`).
#pragma once

#include <Python.h>

namespace tamber::python {

// Construction (construct.cpp).
PyObject* from_config(PyObject* cls, PyObject* args, PyObject* kwargs);

// Engine-driving methods (driving.cpp).
PyObject* handle_connected(PyObject* self, PyObject* unused);
PyObject* handle_disconnected(PyObject* self, PyObject* unused);
PyObject* tick(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* poll_timeout(PyObject* self, PyObject* unused);
PyObject* command(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* handle_bytes(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* poll_transmit(PyObject* self, PyObject* unused);
PyObject* poll_events(PyObject* self, PyObject* unused);
PyObject* model(PyObject* self, PyObject* unused);

// Typed command methods (commands.cpp), in the index order of the engine's `Command`.
PyObject* join(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* part(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* send_message(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* send_notice(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* send_action(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_nick(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_topic(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_away(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_typing(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* add_reaction(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* remove_reaction(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* redact_message(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* mark_read(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* fetch_history(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* set_metadata(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* subscribe_metadata(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* whois(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* rename_channel(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* create_invite_link(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* list_invite_links(PyObject* self, PyObject* unused);
PyObject* delete_invite_link(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* redeem_invite_code(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* generate_token(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* watch_nicks(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* unwatch_nicks(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* send_voice_signal(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* quit(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* send_raw_line(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace tamber::python
