#!/usr/bin/env python3
"""Relay stdin/stdout to a TCP port, holding every chunk for a fixed time.

usage: delay-relay.py HOST PORT MILLISECONDS

Meant as an ssh ProxyCommand where the kernel cannot delay loopback traffic
itself:

    ssh -o ProxyCommand="python3 delay-relay.py %h %p 50" ...

Each chunk is held MILLISECONDS after it arrived, in each direction, so 50
gives a 100 ms round trip. Chunks are queued with their arrival time and
written once that time plus the delay has passed; the wait is never added up
per chunk, so throughput is not limited (a bulk transfer takes one delay
longer, not one delay per chunk).

The end of input in one direction is passed on after the same delay: the end
of stdin shuts down the socket's sending side, the end of the socket closes
stdout and ends the relay.

With TELVARA_RELAY_COUNTS=FILE in its environment, the relay keeps in FILE
the bytes it has passed on so far, as one line "SENT RECEIVED\n": SENT went
to the server, RECEIVED came from it. The file is replaced whole after every
chunk, so a reader always finds one complete line.
"""

import os
import queue
import socket
import sys
import threading
import time

CHUNK = 256 * 1024


def pump(read, write, finish, delay):
    """Carries chunks from read() to write(), each delay seconds late."""
    held = queue.SimpleQueue()

    def reader():
        while True:
            try:
                data = read()
            except OSError:
                data = b""
            held.put((time.monotonic() + delay, data))
            if not data:
                return

    threading.Thread(target=reader, daemon=True).start()
    while True:
        due, data = held.get()
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if not data:
            finish()
            return
        write(data)


class Counts:
    """Bytes passed on each way, kept in a file for whoever measures them."""

    def __init__(self, path):
        self.path = path
        self.sent = 0
        self.received = 0
        self.lock = threading.Lock()
        self.write()

    def counting(self, write, sent):
        """write(), counted as sent to the server or received from it.
        Counted before it is passed on: whoever got the bytes finds them counted."""

        def write_and_count(data):
            with self.lock:
                if sent:
                    self.sent += len(data)
                else:
                    self.received += len(data)
                self.write()
            write(data)

        return write_and_count

    def write(self):
        temporary = self.path + ".new"
        try:
            with open(temporary, "w") as f:
                f.write(f"{self.sent} {self.received}\n")
            os.replace(temporary, self.path)
        except OSError:
            # Whoever measured has gone; the link itself goes on.
            pass


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: delay-relay.py HOST PORT MILLISECONDS\n")
        return 2
    host, port, millis = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    delay = millis / 1000.0

    sock = socket.create_connection((host, port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def to_ssh(data):
        write_all(1, data)

    to_server = sock.sendall
    if os.environ.get("TELVARA_RELAY_COUNTS"):
        counts = Counts(os.environ["TELVARA_RELAY_COUNTS"])
        to_server = counts.counting(to_server, sent=True)
        to_ssh = counts.counting(to_ssh, sent=False)

    def end_upstream():
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def upstream():
        try:
            pump(lambda: os.read(0, CHUNK), to_server, end_upstream, delay)
        except OSError:
            # The server is gone; the other direction notices it too.
            pass

    threading.Thread(target=upstream, daemon=True).start()
    try:
        pump(lambda: sock.recv(CHUNK), to_ssh, lambda: None, delay)
    except OSError:
        # ssh went away (stdout closed): nothing left to relay to.
        pass
    # The server has finished (or ssh has): whatever ssh still sends has no
    # one to read it. os._exit leaves the blocked reader threads behind.
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
