#!/usr/bin/env python3
"""Resident memory of the server under a client that writes requests and does not read the replies.

For each load, starts the given si-server (a Release build) headless on a temporary program folder;
one client writes the requests as fast as the server lets it without reading a reply, until
the server holds it back (no byte taken for a few seconds) or everything is written; then it reads
the replies and writes the rest, until every request is answered. The server's resident memory is
sampled throughout. A server that buffers what waits on a connection grows with the load; one that
holds the client back stays flat.

    bench/hostile_client_memory.py build-bench/src/app/si-server [--megabytes 48]
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "bench-pw"
SITE = "BEN"
STATION = "BENCH"
REPORT_PORT = 21761
TRANSACTION_PORT = 21766


def frame(body: bytes) -> bytes:
    return (" " + str(len(body))).ljust(10).encode() + body


def request(version: str, password: str, command: bytes) -> bytes:
    return frame(version.ljust(20).encode() + password.ljust(20).encode() + command)


def resident_kib(pid: int) -> int:
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Server:
    def __init__(self, program: str, folder: str, offset: int):
        self.log = []
        self.process = subprocess.Popen(
            [program, "--headless", "--program-folder", folder, "--site-code", SITE, "--station", STATION,
             "--port-offset", str(offset), "--install-server", PASSWORD, "--default-calendar"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.process.stdout:
            self.log.append(line.rstrip())

    def wait_for(self, text: str, seconds: float) -> bool:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            if any(text in line for line in self.log):
                return True
            time.sleep(0.05)
        return any(text in line for line in self.log)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def count_frames(buffer: bytearray) -> int:
    """Takes the whole frames off the front of buffer; how many."""
    n = 0
    while len(buffer) >= 10:
        length = int(buffer[:10].decode(errors="replace").strip() or "0")
        if len(buffer) < 10 + length:
            break
        del buffer[:10 + length]
        n += 1
    return n


def run_load(pid: int, port: int, data: bytes, requests: int) -> dict:
    client = socket.create_connection(("127.0.0.1", port))
    client.setblocking(False)
    sent = 0
    replies = 0
    unread = bytearray()
    reading = False
    held_at = None
    last_progress = time.monotonic()
    peak = resident_kib(pid)
    start = time.monotonic()
    while replies < requests:
        now = time.monotonic()
        if now - last_progress > 60:
            break  # nothing moves at all: give up
        if not reading and now - last_progress > 3:
            reading = True  # the server holds the client back: read from now on
            held_at = sent
        want_write = [client] if sent < len(data) else []
        want_read = [client] if reading else []
        readable, writable, _ = select.select(want_read, want_write, [], 0.05)
        if writable:
            try:
                n = client.send(data[sent:sent + 65536])
                sent += n
                last_progress = time.monotonic()
            except BlockingIOError:
                pass
        if readable:
            chunk = client.recv(1 << 20)
            if not chunk:
                break
            unread += chunk
            replies += count_frames(unread)
            last_progress = time.monotonic()
        if sent == len(data) and not reading:
            reading = True
        peak = max(peak, resident_kib(pid))
    client.close()
    return {"sent": sent, "held_at": held_at, "replies": replies, "peak": peak,
            "seconds": time.monotonic() - start}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("server", help="the si-server program (a Release build)")
    parser.add_argument("--megabytes", type=int, default=48)
    # Above the port offsets the tests take, with every port below the ephemeral range.
    parser.add_argument("--port-offset", type=int, default=10995)
    args = parser.parse_args()

    version = SITE + subprocess.run([args.server, "--version"], capture_output=True, text=True).stdout.strip()
    total = args.megabytes * 1024 * 1024
    file_date = b" " * 32 + b"@@TestDateFile@@"
    loads = [
        ("refused (wrong password), report socket", REPORT_PORT,
         request(version, "wrong", b"@@GetARAgingParameter@@")),
        ("accepted (summary file date), transaction socket", TRANSACTION_PORT,
         request(version, PASSWORD, file_date)),
    ]
    print(f"resident memory of si-server, a fresh one for each load of {args.megabytes} MB of requests")
    print(f"{'load':50} {'requests':>9} {'held at MB':>10} {'before MB':>9} {'peak MB':>8} "
          f"{'after MB':>8} {'growth MB':>9} {'s':>6}")
    for name, base, one in loads:
        with tempfile.TemporaryDirectory() as folder:
            server = Server(args.server, folder, args.port_offset)
            try:
                if not server.wait_for("start-up completed", 120):
                    print("the server did not start:\n" + "\n".join(server.log[-20:]), file=sys.stderr)
                    return 1
                pid = server.process.pid
                count = total // len(one)
                before = resident_kib(pid)
                result = run_load(pid, base + args.port_offset, one * count, count)
                time.sleep(0.5)
                after = resident_kib(pid)
            finally:
                server.stop()
        held = "-" if result["held_at"] is None else f"{result['held_at'] / 1048576:.1f}"
        print(f"{name:50} {count:>9} {held:>10} {before / 1024:>9.1f} {result['peak'] / 1024:>8.1f} "
              f"{after / 1024:>8.1f} {(result['peak'] - before) / 1024:>9.1f} {result['seconds']:>6.1f}")
        if result["replies"] != count:
            print(f"  only {result['replies']} of {count} replies", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
