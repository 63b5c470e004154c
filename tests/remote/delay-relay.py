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

    def end_upstream():
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def upstream():
        try:
            pump(lambda: os.read(0, CHUNK), sock.sendall, end_upstream, delay)
        except OSError:
            # The server is gone; the other direction notices it too.
            pass

    threading.Thread(target=upstream, daemon=True).start()
    try:
        pump(lambda: sock.recv(CHUNK), lambda d: write_all(1, d), lambda: None, delay)
    except OSError:
        # ssh went away (stdout closed): nothing left to relay to.
        pass
    # The server has finished (or ssh has): whatever ssh still sends has no
    # one to read it. os._exit leaves the blocked reader threads behind.
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
