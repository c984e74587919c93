"""The classroom wire's line cipher for tests that write or read lines
themselves: byte i (from 1) of a line of n, XOR (key byte + n + key length
+ i) mod 256, carried as upper-case hexadecimal with CR LF."""

INITIAL_KEY = "TorvikNB"


def scramble(codes, key):
    n, length = len(codes), len(key)
    return bytes(c ^ ((ord(key[(i - 1) % length]) & 0xFF) + n + length + i) % 256 for i, c in enumerate(codes, 1))


def encrypt(text, key):
    """One line on the wire: scrambled, upper-case hexadecimal, CR LF."""
    return scramble(text.encode("latin-1"), key).hex().upper().encode() + b"\r\n"


def decrypt(line, key):
    return scramble(bytes.fromhex(line.rstrip(b"\r\n").decode("ascii")), key).decode("latin-1")
