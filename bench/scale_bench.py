"""Growth of cost with the size of one burst, or of the state, through the Python binding.

Runs each path at N and at 4N and prints the time of each and their ratio; linear cost gives
about 4x, and a repeat path, which does the same work on both, about 1x. The paths:
  leave    N QUIT, PART or KICK lines emptying an N-member channel (goal: at most 5x)
  chanmode a 005 with N letters in a CHANMODES group, then one MODE of those N letters (at most 5x)
  prefix   a 005 with a PREFIX of N modes, then one NAMES entry carrying all N symbols (at most 5x)
  timers   N typing senders armed, then one poll_timeout and one tick with nothing due (at most 2x)
  status   N MODE +o lines and N NICK lines in an N-member channel (reported, no goal)
  statuses a 005 with a PREFIX of N modes, then one MODE giving one member all N statuses (at most 5x)
  umodes   one MODE of the own nick setting N distinct user-mode letters (at most 5x)
  channels N QUIT, N NICK and N AWAY lines, each of a user in one of N channels the own user
           is in (at most 5x)
  voice    one voice "joined" frame listing N members and N streamers in a stream room (at most
           5x)
  mention  one channel PRIVMSG of N near misses of the own nick, and one of 4N bytes against an
           own nick of N bytes that 001 gave (at most 5x)
  reaction N nicks reacting with one emoji to one message, and N nicks taking it back (at most 5x)
  dedupe   N PRIVMSG lines without msgid carrying one and the same server time: distinct texts
           from one sender, and one text from N distinct senders (at most 5x)
  hostile  keys that share one hash value, beside random keys of the same length: N PRIVMSG
           lines of distinct times and msgids, N nicks reacting to one message, N msgid-less
           PRIVMSG lines of one server time and distinct texts (at most 5x, and at 4N the
           shared-hash keys within 3x of the random ones)
  repeat   lines that a server may repeat for ever without adding state, on N or 4N of the
           state they touch, per line (at most 1.5x): RENAME back and forth, MODE +o/-o of one
           member and a JOIN/PART of another user in an N-member channel; MARKREAD and TOPIC
           of one of N channels; 005 toggles of PREFIX and CHANMODES (N members) and of
           CASEMAPPING (N channels); one user mode taken and given back among N held; one
           status taken and given back of a member holding N; a short PRIVMSG against an
           own nick of N bytes

Each figure is the best of --repeat runs, each on a fresh Client, the two sizes taking turns
after one untimed run at 4N; set-up is not timed. It takes well under a minute at the default
sizes. A repeat path feeds the same lines again and again, since each run of them leaves the
state as it found it, until enough is timed, so that cheap and dear lines alike are timed
over a measurable stretch. Run with the built module on the path, for example:
    PYTHONPATH=build/default/python python3 bench/scale_bench.py
    PYTHONPATH=build/default/python python3 bench/scale_bench.py --only leave --scale 2
"""

import argparse
import functools
import time

from tamber_client import Client

import same_hash_keys

CHUNK = 64 * 1024
CHANNEL = "#big"
NAMES_PER_LINE = 40
# Mode letters and status symbols far from ASCII, so that none is taken for another.
FIRST_LETTER = 0x10000
FIRST_SYMBOL = 0x30000


def chunks_of(lines):
    """The lines in chunks of about CHUNK bytes, each ending at the end of a line: the
    engine drops a long line that is still unfinished at the end of a `handle_bytes` call."""
    chunk = []
    size = 0
    for line in lines:
        data = line.encode() + b"\r\n"
        chunk.append(data)
        size += len(data)
        if size >= CHUNK:
            yield b"".join(chunk)
            chunk, size = [], 0
    if chunk:
        yield b"".join(chunk)


def feed(client, chunks):
    """Hands the chunks to the client, draining events and output after each."""
    for chunk in chunks:
        client.handle_bytes(chunk)
        client.poll_events()
        while client.poll_transmit() is not None:
            pass


def registered(nick="me", retention=None):
    """A client that 001 named `nick`, in CHANNEL."""
    client = Client("me", retention=retention)
    client.handle_connected()
    feed(client, chunks_of([f":srv 001 {nick} :Welcome", f":{nick}!me@host JOIN {CHANNEL}"]))
    return client


def nicks(n):
    return [f"n{i}" for i in range(n)]


def with_members(n):
    client = registered()
    names = nicks(n)
    lines = [f":srv 353 me = {CHANNEL} :" + " ".join(names[i:i + NAMES_PER_LINE])
             for i in range(0, n, NAMES_PER_LINE)]
    feed(client, chunks_of(lines + [f":srv 366 me {CHANNEL} :End of /NAMES list."]))
    return client


def timed(client, lines):
    chunks = list(chunks_of(lines))
    start = time.perf_counter()
    feed(client, chunks)
    return time.perf_counter() - start


def letters(first, n):
    return "".join(chr(first + i) for i in range(n))


# Each path: set-up (not timed) and the timed work, for a size n; returns seconds.

def quit_path(n):
    return timed(with_members(n), [f":{nick}!u@h QUIT :gone" for nick in nicks(n)])


def part_path(n):
    return timed(with_members(n), [f":{nick}!u@h PART {CHANNEL}" for nick in nicks(n)])


def kick_path(n):
    return timed(with_members(n), [f":op!u@h KICK {CHANNEL} {nick} :out" for nick in nicks(n)])


def chanmode_path(n):
    group = letters(FIRST_LETTER, n)
    return timed(registered(), [f":srv 005 me CHANMODES=,,{group},imnpst :are supported",
                                f":srv MODE {CHANNEL} +{group}"])


def prefix_lines(n, held):
    """A 005 giving a PREFIX of n modes, then a NAMES entry of "nick" with the symbols `held`."""
    modes, symbols = letters(FIRST_LETTER, n), letters(FIRST_SYMBOL, n)
    return [f":srv 005 me PREFIX=({modes}){symbols} :are supported",
            f":srv 353 me = {CHANNEL} :{held}nick"]


def prefix_path(n):
    return timed(registered(), prefix_lines(n, letters(FIRST_SYMBOL, n)))


def timers_path(n):
    client = registered()
    client.tick(0, 1_765_000_000_000)
    feed(client, chunks_of(f"@+typing=active :{nick}!u@h TAGMSG {CHANNEL}" for nick in nicks(n)))
    turns = 2000
    start = time.perf_counter()
    for _ in range(turns):
        client.poll_timeout()
        client.tick(1, 1_765_000_000_001)
    return (time.perf_counter() - start) / turns


def op_path(n):
    return timed(with_members(n), [f":srv MODE {CHANNEL} +o {nick}" for nick in nicks(n)])


def nick_path(n):
    return timed(with_members(n), [f":{nick}!u@h NICK x{nick}" for nick in nicks(n)])


def with_statuses(n, held):
    """A client whose PREFIX has n modes, with the member "nick" holding the symbols `held`."""
    client = registered()
    feed(client, chunks_of(prefix_lines(n, held)))
    return client


def statuses_path(n):
    modes = letters(FIRST_LETTER, n)
    # Every other letter first, then the rest, so that most statuses land between others.
    order = modes[1::2] + modes[0::2]
    return timed(with_statuses(n, ""),
                 [f":srv MODE {CHANNEL} +{order} " + " ".join(["nick"] * n)])


def user_modes_line(n):
    return f":me MODE me +{letters(FIRST_LETTER, n)}"


def umodes_path(n):
    return timed(registered(), [user_modes_line(n)])


def in_channels(n):
    client = registered()
    lines = []
    for i in range(n):
        lines += [f":me!me@host JOIN #c{i}", f":u{i}!u@h JOIN #c{i}"]
    feed(client, chunks_of(lines))
    return client


def quit_channels_path(n):
    return timed(in_channels(n), [f":u{i}!u@h QUIT :gone" for i in range(n)])


def nick_channels_path(n):
    return timed(in_channels(n), [f":u{i}!u@h NICK v{i}" for i in range(n)])


def away_channels_path(n):
    return timed(in_channels(n), [f":u{i}!u@h AWAY :out" for i in range(n)])


# A voice frame: one TAGMSG whose client tag carries the frame's JSON.

STREAM_ROOM = "$stage"


def voice_line(frame):
    """The frame must hold no byte that a tag value escapes (space, ';', '\\', CR, LF)."""
    return f"@+flintline/rtc={frame} :srv TAGMSG {STREAM_ROOM}"


def voice_joined_path(n):
    """N members and N streamers, half of the members among the streamers under another case,
    so that each member's role is looked up among N names that must be compared folded."""
    members = ",".join(f'"{nick}"' for nick in nicks(n))
    streamers = ",".join(f'"N{2 * i}"' for i in range(n))
    frame = f'{{"type":"joined","members":[{members}],"streamers":[{streamers}]}}'
    return timed(registered(), [voice_line(frame)])


def near_misses_path(n):
    # Every "m" starts a candidate for the own nick "me" and none goes on to "e"; the text
    # holds no "M", the other byte that folds to the first.
    return timed(registered(), [f":bob!u@h PRIVMSG {CHANNEL} :" + "mx " * n])


def long_nick_path(n):
    # Every position of the text matches all of the nick but its last byte.
    client = registered("a" * (n - 1) + "b")
    return timed(client, [f":bob!u@h PRIVMSG {CHANNEL} :" + "a" * (4 * n)])


REACTED = "m1"
SAME_TIME = "@time=2025-12-06T05:00:00.000Z"


def with_message():
    client = registered()
    feed(client, chunks_of([f"@msgid={REACTED} :op!u@h PRIVMSG {CHANNEL} :react to this"]))
    return client


def reaction_lines(tag, names):
    return [f"@+draft/{tag}=\U0001F44D;+draft/reply={REACTED} :{nick}!u@h TAGMSG {CHANNEL}"
            for nick in names]


def react_path(n):
    return timed(with_message(), reaction_lines("react", nicks(n)))


def unreact_path(n):
    client = with_message()
    feed(client, chunks_of(reaction_lines("react", nicks(n))))
    # Taken back in the order given, so the earliest reaction goes first.
    return timed(client, reaction_lines("unreact", nicks(n)))


def same_time_lines(texts):
    return [f"{SAME_TIME} :op!u@h PRIVMSG {CHANNEL} :{text}" for text in texts]


def same_time_texts_path(n):
    return timed(registered(), same_time_lines(f"line {i}" for i in range(n)))


def same_time_senders_path(n):
    return timed(registered(), [f"{SAME_TIME} :{nick}!u@h PRIVMSG {CHANNEL} :same text"
                                for nick in nicks(n)])


# Keys crafted to share one hash value (see same_hash_keys.py) and random keys of the same
# length. Each list is made once for the count a run asks, outside the timed part.

HOSTILE_RETENTION = 100000  # keeps every message of the msgid paths
# Texts as long at N as at 4N (up to 4N = 16384), so that the two sizes differ in number only.
HOSTILE_TEXT_BYTES = 224


@functools.cache
def msgid_keys(kind, n):
    keys = same_hash_keys.same_msgid_hash(n) if kind == "same" else same_hash_keys.random_msgids(n)
    return [key.replace("\\", "\\\\") for key in keys]  # as a tag value writes a '\\'


@functools.cache
def text_keys(kind, n, ascii_bytes):
    if kind == "same":
        return same_hash_keys.same_std_hash(n, ascii_bytes, HOSTILE_TEXT_BYTES)
    length = same_hash_keys.same_std_hash_length(n, HOSTILE_TEXT_BYTES)
    return same_hash_keys.random_texts(n, length, ascii_bytes)


def server_time(ms):
    """A server time `ms` milliseconds into 2025-12-06T05:00:00Z."""
    return (f"2025-12-06T{5 + ms // 3600000:02d}:{ms // 60000 % 60:02d}:"
            f"{ms // 1000 % 60:02d}.{ms % 1000:03d}Z")


def msgids_path(kind):
    def path(n):
        return timed(registered(retention=HOSTILE_RETENTION),
                     [f"@time={server_time(i)};msgid={key} :op!u@h PRIVMSG {CHANNEL} :hi"
                      for i, key in enumerate(msgid_keys(kind, n))])
    return path


def reactors_path(kind):
    def path(n):
        names = text_keys(kind, n, same_hash_keys.NICK_BYTES)
        return timed(with_message(), reaction_lines("react", names))
    return path


def same_time_keyed_path(kind):
    def path(n):
        return timed(registered(),
                     same_time_lines(text_keys(kind, n, same_hash_keys.TEXT_BYTES)))
    return path


# Lines a server may repeat for ever: each list of them leaves the state as it found it, so
# that one client takes it again and again.

LINES_PER_FEED = 200
LEAST_TIMED = 0.02  # seconds of feeding timed per figure, at the least


def per_line(client, lines):
    """Seconds per line: the lines fed again and again until LEAST_TIMED is reached, so that a
    cheap line is timed over thousands and a dear one over a single feed."""
    elapsed, count = 0.0, 0
    while elapsed < LEAST_TIMED:
        elapsed += timed(client, lines)
        count += len(lines)
    return elapsed / count


def repeated(setup, *lines):
    """A path: the lines in turn, on the client that setup(n) gives, per line."""
    def path(n):
        return per_line(setup(n), list(lines) * (LINES_PER_FEED // len(lines)))
    return path


def with_user_modes(n):
    client = registered()
    feed(client, chunks_of([user_modes_line(n)]))
    return client


def with_all_statuses(n):
    return with_statuses(n, letters(FIRST_SYMBOL, n))


def with_own_nick_of(n):
    """An own nick of n bytes; every message is dropped as the next one comes."""
    return registered("a" * n, retention=1)


OTHER = "#other"
ONE_MODE = chr(FIRST_LETTER)
MARKED = "timestamp=2025-12-06T05:00:00.000Z"

# name, group, function, base size, goal for 4x the size
PATHS = [
    ("QUIT", "leave", quit_path, 4000, 5.0),
    ("PART", "leave", part_path, 4000, 5.0),
    ("KICK", "leave", kick_path, 4000, 5.0),
    ("CHANMODES + MODE", "chanmode", chanmode_path, 4000, 5.0),
    ("PREFIX + NAMES", "prefix", prefix_path, 16000, 5.0),
    ("poll_timeout + tick", "timers", timers_path, 5000, 2.0),
    ("MODE +o", "status", op_path, 16000, None),
    ("NICK", "status", nick_path, 16000, None),
    ("MODE +N statuses", "statuses", statuses_path, 4000, 5.0),
    ("user MODE +N letters", "umodes", umodes_path, 4000, 5.0),
    ("QUIT among channels", "channels", quit_channels_path, 4000, 5.0),
    ("NICK among channels", "channels", nick_channels_path, 4000, 5.0),
    ("AWAY among channels", "channels", away_channels_path, 4000, 5.0),
    ("voice joined", "voice", voice_joined_path, 2000, 5.0),
    ("PRIVMSG near misses", "mention", near_misses_path, 40000, 5.0),
    ("PRIVMSG vs long nick", "mention", long_nick_path, 8000, 5.0),
    ("react", "reaction", react_path, 5000, 5.0),
    ("unreact", "reaction", unreact_path, 5000, 5.0),
    ("one time, texts", "dedupe", same_time_texts_path, 4000, 5.0),
    ("one time, senders", "dedupe", same_time_senders_path, 4000, 5.0),
    ("msgids, one hash", "hostile", msgids_path("same"), 4096, 5.0),
    ("msgids, random", "hostile", msgids_path("random"), 4096, 5.0),
    ("reactors, one hash", "hostile", reactors_path("same"), 4096, 5.0),
    ("reactors, random", "hostile", reactors_path("random"), 4096, 5.0),
    ("one time, one hash", "hostile", same_time_keyed_path("same"), 4096, 5.0),
    ("one time, random", "hostile", same_time_keyed_path("random"), 4096, 5.0),
    ("RENAME back and forth", "repeat",
     repeated(with_members, f":srv RENAME {CHANNEL} {OTHER} :moved",
              f":srv RENAME {OTHER} {CHANNEL} :back"), 2000, 1.5),
    ("MODE +o/-o", "repeat",
     repeated(with_members, f":srv MODE {CHANNEL} +o n0", f":srv MODE {CHANNEL} -o n0"),
     2000, 1.5),
    ("MARKREAD", "repeat", repeated(in_channels, f":srv MARKREAD #c0 {MARKED}"), 2000, 1.5),
    ("TOPIC", "repeat",
     repeated(in_channels, ":op!u@h TOPIC #c0 :one", ":op!u@h TOPIC #c0 :two"), 2000, 1.5),
    ("005 PREFIX", "repeat",
     repeated(with_members, ":srv 005 me PREFIX=(qov)~@+ :are supported",
              ":srv 005 me PREFIX=(ov)@+ :are supported"), 2000, 1.5),
    ("005 CASEMAPPING", "repeat",
     repeated(in_channels, ":srv 005 me CASEMAPPING=ascii :are supported",
              ":srv 005 me CASEMAPPING=rfc1459 :are supported"), 2000, 1.5),
    ("005 CHANMODES", "repeat",
     repeated(with_members, ":srv 005 me CHANMODES=beI,k,l,imnpst :are supported",
              ":srv 005 me CHANMODES=b,k,l,imnpst :are supported"), 2000, 1.5),
    ("JOIN/PART of another", "repeat",
     repeated(with_members, f":x!u@h JOIN {CHANNEL}", f":x!u@h PART {CHANNEL}"), 2000, 1.5),
    ("user MODE -x/+x", "repeat",
     repeated(with_user_modes, f":me MODE me -{ONE_MODE}", f":me MODE me +{ONE_MODE}"),
     2000, 1.5),
    ("status -X/+X", "repeat",
     repeated(with_all_statuses, f":srv MODE {CHANNEL} -{ONE_MODE} nick",
              f":srv MODE {CHANNEL} +{ONE_MODE} nick"), 2000, 1.5),
    ("PRIVMSG vs own nick", "repeat",
     repeated(with_own_nick_of, f":bob!u@h PRIVMSG {CHANNEL} :hi"), 2000, 1.5),
]

# Shared-hash keys against random keys of the same path: the most their times at 4N may differ.
VERSUS = [
    ("msgids, one hash", "msgids, random", 3.0),
    ("reactors, one hash", "reactors, random", 3.0),
    ("one time, one hash", "one time, random", 3.0),
]


def best_of_both(repeat, function, n):
    """The best times at n and at 4n. One run at 4n goes first, untimed, and the two sizes then
    take turns, so that both are timed on a heap in the same state: a fresh process packs the
    first client's records closer together than any later one, which favours whichever size
    runs first."""
    function(4 * n)
    small = large = float("inf")
    for _ in range(repeat):
        small = min(small, function(n))
        large = min(large, function(4 * n))
    return small, large


def seconds(value):
    """The time in ms, or in us below a tenth of a millisecond, as per-line figures are."""
    return f"{value * 1e3:.3f}ms" if value >= 1e-4 else f"{value * 1e6:.3f}us"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every base size")
    parser.add_argument("--repeat", type=int, default=3, help="runs per figure, best kept")
    parser.add_argument("--only", action="append", help="run only this group (repeatable)")
    args = parser.parse_args()

    print(f"{'path':<22}{'N':>8}{'time at N':>14}{'time at 4N':>14}{'growth':>9}  goal")
    failed = False
    results = {}
    for name, group, function, base, goal in PATHS:
        if args.only and group not in args.only:
            continue
        n = max(1, int(base * args.scale))
        small, large = best_of_both(args.repeat, function, n)
        growth = large / small
        results[name] = large
        if goal is None:
            verdict = "(none)"
        else:
            met = growth <= goal
            failed |= not met
            verdict = f"<= {goal:g}x {'met' if met else 'MISSED'}"
        print(f"{name:<22}{n:>8}{seconds(small):>14}{seconds(large):>14}{growth:>8.2f}x  "
              f"{verdict}")
    for crafted, random_keys, most in VERSUS:
        if crafted in results and random_keys in results:
            ratio = results[crafted] / results[random_keys]
            met = ratio <= most
            failed |= not met
            print(f"{crafted} / {random_keys} at 4N: {ratio:.2f}x  <= {most:g}x "
                  f"{'met' if met else 'MISSED'}")
    if failed:
        print("some goals were missed")


if __name__ == "__main__":
    main()
