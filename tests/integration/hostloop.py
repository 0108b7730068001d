"""A small host loop for the integration tests: real sockets, `selectors`, the engine's clock.

A `Session` is one `Client` with its TCP connection; a `Loop` drives several sessions at once,
the way a host program would: write every chunk of `poll_transmit`, feed what the socket read
to `handle_bytes`, `tick` with a monotonic and a wall clock, and collect `poll_events`.
Every wait is bounded by a timeout.
"""

import selectors
import socket
import time


class Session:
    def __init__(self, client, port, name=None):
        self.client = client
        self.port = port
        self.name = name or "session"
        self.events = []
        self.sent = []
        self.sock = None
        self.start = time.monotonic()
        # Added to the monotonic clock, so a test can move the engine's time forward.
        self.skew_ms = 0
        self.connect()

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.sock.setblocking(False)
        self.client.handle_connected()

    def connected(self):
        return self.sock is not None

    def monotonic_ms(self):
        return int((time.monotonic() - self.start) * 1000) + self.skew_ms

    def flush(self):
        while self.sock is not None:
            chunk = self.client.poll_transmit()
            if chunk is None:
                return
            self.sent.append(chunk)
            self.sock.setblocking(True)
            try:
                self.sock.sendall(chunk)
            except OSError:
                self.lost()
            finally:
                if self.sock is not None:
                    self.sock.setblocking(False)

    def readable(self):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if data:
            self.client.handle_bytes(data)
        else:
            self.lost()

    def lost(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
            self.client.handle_disconnected()

    def tick(self):
        self.client.tick(self.monotonic_ms(), int(time.time() * 1000))
        self.events.extend(self.client.poll_events())

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    # Reading the collected events.
    def of_type(self, kind):
        return [e for e in self.events if e.get("type") == kind]

    def changes(self, kind=None):
        out = []
        for e in self.events:
            if e.get("type") == "model_changed":
                change = e["change"]
                if kind is None or change.get("type") == kind:
                    out.append(change)
        return out


class Loop:
    def __init__(self, *sessions):
        self.sessions = list(sessions)

    def add(self, session):
        self.sessions.append(session)
        return session

    def step(self, max_wait=0.05):
        for s in self.sessions:
            s.flush()
        with selectors.DefaultSelector() as sel:
            for s in self.sessions:
                if s.sock is not None:
                    sel.register(s.sock, selectors.EVENT_READ, s)
            wait = max_wait
            for s in self.sessions:
                deadline = s.client.poll_timeout()
                if deadline is not None:
                    wait = min(wait, max(0.0, (deadline - s.monotonic_ms()) / 1000.0))
            if sel.get_map():
                for key, _ in sel.select(wait):
                    key.data.readable()
            else:
                time.sleep(wait)
        for s in self.sessions:
            s.tick()
            s.flush()

    def run_until(self, predicate, timeout=10.0, what="condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.step()
            result = predicate()
            if result:
                return result
        raise AssertionError(f"timed out after {timeout} s waiting for {what}")

    def run_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.step()

    def close(self):
        for s in self.sessions:
            s.close()
