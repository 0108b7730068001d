"""Texts that share one hash value, as a hostile server would send them, for scale_bench.py.

Two hashes are targeted, each mirrored here bit for bit: the msgid hash of the message log
(`hash_msgid` in engine/msgid_index.hpp) and the standard library's string hash of GCC on a
64-bit machine, which keyed several indexes before. Neither takes a secret, so both can be
steered:

- the msgid hash: of a 24-byte text, the first and last 8-byte words are chosen freely and
  the middle one is solved for, so that the state after the last word is one fixed value;
  the middle word must be printable, which a meet in the middle over the top two bits of
  its bytes finds cheaply;
- the string hash: a word whose mixed value differs from another's in the top bit only has a
  twin, and two words or their two twins leave the same state behind, so every 16 bytes
  double the number of colliding texts: 2^k texts of 16k bytes, valid UTF-8.

Each generator checks its texts against the mirrored hash before it returns them.
"""

import itertools
import random

MASK = (1 << 64) - 1

# --- the msgid hash --------------------------------------------------------------------------

MSGID_MUL = 0x9FB21C651E98DF25
MSGID_MUL_INV = pow(MSGID_MUL, -1, 1 << 64)


def _unshift29(y):
    return y ^ (y >> 29) ^ (y >> 58)


def hash_msgid(data: bytes) -> int:
    h = 0x9E3779B97F4A7C15 ^ len(data)
    i = 0
    while i + 8 <= len(data):
        h = ((h ^ int.from_bytes(data[i:i + 8], "little")) * MSGID_MUL) & MASK
        h ^= h >> 29
        i += 8
    if i < len(data):
        h = ((h ^ int.from_bytes(data[i:], "little")) * MSGID_MUL) & MASK
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & MASK
    h ^= h >> 33
    h = (h * 0xC4CEB9FE1A85EC53) & MASK
    h ^= h >> 33
    return h


def _msgid_step(h, word):
    h = ((h ^ word) * MSGID_MUL) & MASK
    return h ^ (h >> 29)


ALNUM = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
TOP_BITS = 0xC0C0C0C0C0C0C0C0
# Bits 7 and 6 of every byte equal to 0 and 1: the byte lies in 0x40..0x7f.
PRINTABLE_HIGH = 0x4040404040404040


def _words(rng, count):
    return [int.from_bytes(bytes(rng.choices(ALNUM, k=8)), "little") for _ in range(count)]


def same_msgid_hash(count, seed=1):
    """`count` distinct 24-byte msgids of bytes 0x40..0x7e that share one `hash_msgid` value.
    Only '\\' among those bytes needs escaping in a tag value."""
    rng = random.Random(seed)
    start = 0x9E3779B97F4A7C15 ^ 24
    target = 0x0123456789ABCDEF  # the state after the third word
    before_last = _unshift29(target) * MSGID_MUL_INV & MASK  # h2 ^ w3
    firsts = {}
    for w1 in _words(rng, 48 * 1024):
        a = _msgid_step(start, w1)
        firsts.setdefault(a & TOP_BITS, []).append((w1, a))
    keys = []
    while len(keys) < count:
        w3 = _words(rng, 1)[0]
        b = _unshift29(before_last ^ w3) * MSGID_MUL_INV & MASK  # h1 ^ w2
        for w1, a in firsts.get((b & TOP_BITS) ^ PRINTABLE_HIGH, ()):
            w2 = a ^ b
            middle = w2.to_bytes(8, "little")
            if b"\x7f" in middle:
                continue
            keys.append(w1.to_bytes(8, "little") + middle + w3.to_bytes(8, "little"))
            if len(keys) == count:
                break
    assert len(set(keys)) == count
    assert len({hash_msgid(key) for key in keys}) == 1
    return [key.decode() for key in keys]


def random_msgids(count, seed=2):
    rng = random.Random(seed)
    return [bytes(rng.choices(ALNUM, k=24)).decode() for _ in range(count)]


# --- the standard library's string hash ------------------------------------------------------

STD_MUL = 0xC6A4A7935BD1E995
STD_MUL_INV = pow(STD_MUL, -1, 1 << 64)
STD_SEED = 0xC70F6907
# Flipping these bits of a word's first product flips only the top bit of its mixed value.
TWIN_FLIP = (1 << 63) | (1 << 16)
HIGH_BITS = 0x8080808080808080


def _shift_mix(v):
    return v ^ (v >> 47)


def std_hash(data: bytes) -> int:
    h = STD_SEED ^ ((len(data) * STD_MUL) & MASK)
    aligned = len(data) & ~7
    for i in range(0, aligned, 8):
        mixed = (_shift_mix((int.from_bytes(data[i:i + 8], "little") * STD_MUL) & MASK)
                 * STD_MUL) & MASK
        h = ((h ^ mixed) * STD_MUL) & MASK
    if len(data) & 7:
        h = ((h ^ int.from_bytes(data[aligned:], "little")) * STD_MUL) & MASK
    h = (_shift_mix(h) * STD_MUL) & MASK
    return _shift_mix(h)


def _utf8_word(ascii_bytes, rng):
    """Eight random bytes that are valid UTF-8 on their own: characters of one, two and three
    bytes, the one-byte ones taken from `ascii_bytes`."""
    while True:
        word = b""
        while len(word) < 8:
            pick = rng.random()
            if pick < 0.4:
                word += bytes([rng.choice(ascii_bytes)])
            elif pick < 0.8:
                word += chr(rng.randrange(0x80, 0x800)).encode()
            else:
                code = rng.randrange(0x800, 0x10000)
                if not 0xD800 <= code < 0xE000:
                    word += chr(code).encode()
        if len(word) == 8:
            return word


def _fits(word, ascii_bytes):
    try:
        word.decode()
    except UnicodeDecodeError:
        return False
    return not bytes(c for c in word if c < 0x80).translate(None, ascii_bytes)


def _twin_words(ascii_bytes, count, rng):
    """`count` pairs of 8-byte words, each valid UTF-8 whose one-byte characters are of
    `ascii_bytes`, whose mixed values differ in the top bit alone. The twin of a word differs
    from it by one of two fixed amounts, which no pair of printable ASCII words allows, so the
    words hold longer characters too."""
    twins = []
    while len(twins) < count:
        word = _utf8_word(ascii_bytes, rng)
        product = int.from_bytes(word, "little") * STD_MUL & MASK
        twin = ((product ^ TWIN_FLIP) * STD_MUL_INV & MASK).to_bytes(8, "little")
        if _fits(twin, ascii_bytes):
            twins.append((word, twin))
    return twins


def same_std_hash_length(count, at_least=0):
    """The length in bytes of the texts of `same_std_hash(count, ..., at_least)`."""
    return 16 * max(1, (count - 1).bit_length(), -(-at_least // 16))


def same_std_hash(count, ascii_bytes, at_least=0, seed=3):
    """`count` distinct texts of valid UTF-8 whose one-byte characters are of `ascii_bytes`,
    16 bytes per doubling of their number and at least `at_least` bytes long, that share one
    string hash value. Each 16 bytes are two words or their two twins."""
    rng = random.Random(seed)
    halves = same_std_hash_length(count, at_least) // 16
    twins = _twin_words(ascii_bytes, 2 * halves, rng)
    pieces = [(a[0] + b[0], a[1] + b[1]) for a, b in zip(twins[::2], twins[1::2])]
    texts = [b"".join(piece[bit] for piece, bit in zip(pieces, bits))
             for bits in itertools.islice(itertools.product((0, 1), repeat=halves), count)]
    assert len(set(texts)) == count
    assert len({std_hash(text) for text in texts}) == 1
    return [text.decode() for text in texts]


def random_texts(count, length, ascii_bytes, seed=4):
    """`count` texts of `length` bytes made as `same_std_hash` makes its words, at random."""
    rng = random.Random(seed)
    return [b"".join(_utf8_word(ascii_bytes, rng) for _ in range(length // 8)).decode()
            for _ in range(count)]


# The ASCII bytes of a PRIVMSG text: the printable ones.
TEXT_BYTES = bytes(range(0x20, 0x7F))
# The ASCII bytes of a nick that folding leaves as they are and that a message source may
# hold: printable ones but upper-case letters, "[]\~" (folded as letters are), space, '!'
# and '@'.
NICK_BYTES = bytes(c for c in range(0x21, 0x7F)
                   if not (0x41 <= c <= 0x5A) and chr(c) not in "[]\\~!@")
