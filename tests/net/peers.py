#!/usr/bin/env python3
"""Loopback peers for the network tests under Wine.

Two servers on 127.0.0.1, each on a free port:
  - a framed-message peer (u32 little-endian length, then that many bytes). The client's first
    message names what the peer does on that connection (see FRAME_COMMANDS);
  - an HTTP/1.0 server: files of several sizes from a scratch folder through http.server (and its
    404), files of distinct content for downloads at once, a POST that echoes its body, and canned
    bad responses under /bad/<name>. A connection whose first byte cannot begin a request is served
    as the framed-message peer serves it, so that a framed connection and downloads can share an
    address and port.

Prints "<frame port> <http port>" on one line once both listen, then serves until killed.
  peers.py SCRATCH_DIR
"""
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time

# The sizes of the served files, and their content: byte i of a file is (i * 31 + 7) mod 256.
FILE_SIZES = [0, 1, 4095, 4096, 4097, 100000, 1000003]


def file_bytes(size, seed=0):
    return bytes((i * 31 + 7 + 53 * seed) & 255 for i in range(size))


# Files of distinct sizes and content, "own-<seed>.bin": byte i is (i * 31 + 7 + 53 * seed) mod 256.
OWN_FILES = 8


def own_file_size(seed):
    return 60000 + 7001 * seed


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


# The stream the "split" command sends: frames of assorted sizes, empty ones included.
SPLIT_PAYLOADS = [b"", b"a", b"bc", b"", b"def", b"ghij", bytes(range(40)), b"k"]


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def recv_frame(conn):
    (length,) = struct.unpack("<I", recv_exact(conn, 4))
    return recv_exact(conn, length)


def cmd_split(conn, _arg):
    # The whole stream cut in two at every byte boundary; the client acknowledges each part with a
    # message of its own, so each part arrives alone.
    stream = b"".join(frame(p) for p in SPLIT_PAYLOADS)
    for cut in range(1, len(stream)):
        conn.sendall(stream[:cut])
        recv_frame(conn)
        conn.sendall(stream[cut:])
        recv_frame(conn)


def cmd_echo(conn, _arg):
    # Every message comes back as it arrived, until the client closes the connection.
    while True:
        conn.sendall(frame(recv_frame(conn)))


def cmd_length(conn, arg):
    # A header announcing arg bytes and a few of them; the connection stays open until the client
    # closes it.
    conn.sendall(struct.pack("<I", int(arg)) + b"xyz")
    while conn.recv(4096):
        pass


def cmd_cut(conn, _arg):
    # One whole message, then a message cut short by the end of the connection.
    conn.sendall(frame(b"abc") + struct.pack("<I", 100) + b"0123456789" * 4)


def cmd_stall(conn, arg):
    # The first arg bytes of a message's header, then nothing until the client has sent a message
    # of its own; then the rest. The client acknowledges the whole message before the end.
    stream = frame(b"stalled")
    n = int(arg)
    conn.sendall(stream[:n])
    recv_frame(conn)
    conn.sendall(stream[n:])
    recv_frame(conn)


def cmd_flood(conn, arg):
    # arg messages of one byte each, every one followed by an empty message, in one go.
    n = int(arg)
    conn.sendall(b"".join(frame(bytes([i & 255])) + frame(b"") for i in range(n)))
    recv_frame(conn)


class SplitRelease:
    """The first part of a /split response has been sent (sent), the client lets the rest go (go)."""

    lock = threading.Lock()
    waiting = {}

    @classmethod
    def of(cls, key):
        with cls.lock:
            return cls.waiting.setdefault(key, (threading.Event(), threading.Event()))

    @classmethod
    def done(cls, key):
        with cls.lock:
            cls.waiting.pop(key, None)


def cmd_release(conn, arg):
    # Answers "sent" once the first part of the /split/<arg> response has been sent, then lets the
    # second part go when the client sends a message of its own.
    sent, go = SplitRelease.of(arg)
    if not sent.wait(SPLIT_RELEASE_WAIT):
        return
    conn.sendall(frame(b"sent"))
    try:
        recv_frame(conn)
    finally:
        go.set()


FRAME_COMMANDS = {"split": cmd_split, "release": cmd_release, "echo": cmd_echo, "length": cmd_length, "cut": cmd_cut,
                  "stall": cmd_stall, "flood": cmd_flood}


def serve_frames(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        command, _, arg = recv_frame(conn).decode().partition(" ")
        FRAME_COMMANDS[command](conn, arg)
    except (EOFError, ConnectionError, KeyError, ValueError):
        pass


class FrameHandler(socketserver.BaseRequestHandler):
    def handle(self):
        serve_frames(self.request)


def http_ok(length_line, body):
    return b"HTTP/1.0 200 OK\r\n" + length_line + b"\r\n" + body


# Canned responses, each sent whole before the connection closes. Those in RESET end with a reset;
# "lateclose" closes LATE_CLOSE seconds after the response, long enough for the client to have read
# it all before the end of the connection shows.
LATE_CLOSE = 0.2
BAD_RESPONSES = {
    "truncated": http_ok(b"Content-Length: 1000\r\n", file_bytes(400)),
    "reset": http_ok(b"Content-Length: 1000\r\n", file_bytes(400)),
    "nolength": http_ok(b"", file_bytes(3000)),
    # No length, and a reset where the end would be: the body is cut short, not complete.
    "nolengthreset": http_ok(b"", file_bytes(3000)),
    "negative": http_ok(b"Content-Length: -5\r\n", file_bytes(10)),
    # Values that are not a number: no length at all.
    "dash": http_ok(b"Content-Length: -\r\n", file_bytes(10)),
    "digitsletters": http_ok(b"Content-Length: 12abc\r\n", file_bytes(12)),
    "huge": http_ok(b"Content-Length: 2147483647\r\n", file_bytes(10)),
    # 2^32 + 10: a length that only fits in 32 bits by losing its top.
    "wrapping": http_ok(b"Content-Length: 4294967306\r\n", file_bytes(10)),
    "longer": http_ok(b"Content-Length: 10\r\n", file_bytes(50)),
    "lowercase": http_ok(b"content-length: 10\r\n", file_bytes(25)),
    # The value right after the colon, or after a tab.
    "tightlength": http_ok(b"Content-Length:10\r\n", file_bytes(25)),
    "tablength": http_ok(b"Content-Length:\t10\r\n", file_bytes(25)),
    # No length and no body: complete at the end of the connection.
    "emptybody": http_ok(b"", b""),
    # No length; the end of the connection comes a moment after the last byte (see LATE_CLOSE).
    "lateclose": http_ok(b"", file_bytes(3000)),
    # A second length replaces the first.
    "twolengths": http_ok(b"Content-Length: 5\r\nContent-Length: 10\r\n", file_bytes(10)),
    "longline": b"HTTP/1.0 200 OK\r\nX-Pad: " + b"a" * 300,
    # The connection ends inside a line: the status line, a header, a header after a length.
    "cutstatus": b"HTTP/1.0 20",
    "cutheader": b"HTTP/1.0 200 OK\r\nContent-Len",
    "cutafterlength": b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\nX-Pa",
    # Stop inside the status line, inside a header line or inside the body, and keep the connection
    # open until the client closes it.
    "stallstatus": b"HTTP/1.0 20",
    "stallline": b"HTTP/1.0 200 OK\r\nContent-Len",
    "stallbody": http_ok(b"Content-Length: 1000\r\n", file_bytes(400)),
    "nostatus": b"HTTP/1.0200OK\r\nContent-Length: 3\r\n\r\nabc",
    "wrapstatus": b"HTTP/1.0 4294967496 OK\r\nContent-Length: 3\r\n\r\nabc",
    "servererror": b"HTTP/1.0 500 Internal Server Error\r\n\r\n",
}
RESET = {"reset", "nolengthreset"}
STAY_OPEN = {"stallstatus", "stallline", "stallbody"}

# Responses sent in two parts under /split/<bytes in the first part>/<name>: the second part only
# once the client has released it through the framed peer's "release <cut>/<name>" command, which
# answers as soon as the first part has been sent, so the client can take that part alone before it
# releases the rest, however slow either side runs. A part never released goes after
# SPLIT_RELEASE_WAIT seconds, so that a test that fails early leaves no peer waiting for ever.
# "window" has a header line of 254 bytes before its line feed, the longest that can be read;
# "overwindow" one of 255.
SPLIT_RELEASE_WAIT = 10
SPLIT_RESPONSES = {
    "window": http_ok(b"Content-Length: 10\r\nX-Pad: " + b"a" * 246 + b"\r\n", file_bytes(10)),
    "overwindow": http_ok(b"Content-Length: 10\r\nX-Pad: " + b"a" * 247 + b"\r\n", file_bytes(10)),
}


class HttpHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/split/"):
            _, _, cut, name = self.path.split("/")
            key = cut + "/" + name
            response = SPLIT_RESPONSES[name]
            sent, go = SplitRelease.of(key)
            self.wfile.write(response[:int(cut)])
            self.wfile.flush()
            sent.set()
            go.wait(SPLIT_RELEASE_WAIT)
            SplitRelease.done(key)
            try:
                self.wfile.write(response[int(cut):])
            except ConnectionError:
                pass  # a client that gave up on the first part
            self.close_connection = True
            return
        if self.path.startswith("/bad/"):
            name = self.path[len("/bad/"):]
            self.wfile.write(BAD_RESPONSES[name])
            self.wfile.flush()
            if name == "lateclose":
                time.sleep(LATE_CLOSE)
            if name in STAY_OPEN:
                try:
                    while self.connection.recv(4096):
                        pass
                except ConnectionError:
                    pass
            if name in RESET:
                # Closing with a zero linger time sends a reset instead of an orderly end. The
                # descriptor is closed here and now: the server would otherwise shut the sending
                # side down first, and its orderly end would come before the reset.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                os.close(self.connection.detach())
            self.close_connection = True
            return
        super().do_GET()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class SharedHandler(socketserver.BaseRequestHandler):
    """The HTTP server's port: requests begin with a method in capitals; anything else is taken
    for a framed connection (whose first bytes are a message length)."""

    def handle(self):
        first = self.request.recv(1, socket.MSG_PEEK)
        if first and not first.isupper():
            serve_frames(self.request)
        elif first:
            HttpHandler(self.request, self.client_address, self.server, directory=self.server.scratch)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    scratch = sys.argv[1]
    os.makedirs(scratch, exist_ok=True)
    for size in FILE_SIZES:
        with open(os.path.join(scratch, "size-%d.bin" % size), "wb") as f:
            f.write(file_bytes(size))
    for seed in range(OWN_FILES):
        with open(os.path.join(scratch, "own-%d.bin" % seed), "wb") as f:
            f.write(file_bytes(own_file_size(seed), seed))
    frames = Server(("127.0.0.1", 0), FrameHandler)
    web = Server(("127.0.0.1", 0), SharedHandler)
    web.scratch = scratch
    for server in (frames, web):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(frames.server_address[1], web.server_address[1], flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
