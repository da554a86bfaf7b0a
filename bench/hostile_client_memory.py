#!/usr/bin/env python3
"""Resident memory of the server under clients that write requests and do not read the replies.

For each load, starts the given si-server (a Release build) headless on a temporary program folder;
one client writes the requests as fast as the server lets it without reading a reply, until
the server holds it back (no byte taken for a few seconds) or everything is written; then it reads
the replies and writes the rest, until every request is answered. The server's resident memory is
sampled throughout. A server that buffers what waits on a connection grows with the load; one that
holds the client back stays flat.

The server-master load: four identified connections each ask for the connection map, leave its first
frame unacknowledged (the map exchange waits up to the master's bound) and pipeline large requests
behind it, writing until the server takes no more; the growth is reported per connection.

    bench/hostile_client_memory.py build-bench/src/app/si-server [--megabytes 48] [--load master]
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
MASTER_PORT = 21768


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


def master_identification() -> bytes:
    """A server's identification to the master: address, the module's password, mode 0, module 5."""
    return (b"(SERVERINVENTORY)" + b"127.0.0.1".ljust(15) + PASSWORD.encode().ljust(15) + b"  " +
            b"5".ljust(20))


def next_frame(client: socket.socket, buffer: bytearray, seconds: float):
    """The body of the next frame, or None when none came within seconds."""
    deadline = time.monotonic() + seconds
    while True:
        if len(buffer) >= 10:
            length = int(buffer[:10].decode(errors="replace").strip() or "0")
            if len(buffer) >= 10 + length:
                body = bytes(buffer[10:10 + length])
                del buffer[:10 + length]
                return body
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([client], [], [], left)[0]:
            return None
        chunk = client.recv(1 << 16)
        if not chunk:
            return None
        buffer += chunk


def run_master_load(pid: int, port: int, version: str, connections: int, requests: int,
                    request_bytes: int) -> dict:
    """Identified connections leave the map exchange unacknowledged and pipeline large requests."""
    clients = []
    for _ in range(connections):
        client = socket.create_connection(("127.0.0.1", port))
        buffer = bytearray()
        client.sendall(request(version, PASSWORD, master_identification()))
        reply = next_frame(client, buffer, 10)
        if reply is None or not reply[20:].startswith(b"@ACCEPTED@"):
            raise RuntimeError(f"the master did not accept the identification: {reply!r}")
        client.sendall(request(version, PASSWORD, b"@@GETCONNECTIONMAP@@"))
        if next_frame(client, buffer, 10) is None:
            raise RuntimeError("the master sent no map")
        client.setblocking(False)
        clients.append(client)
    before = resident_kib(pid)
    body = version.ljust(20).encode() + PASSWORD.ljust(20).encode() + master_identification()
    one = frame(body + b" " * (request_bytes - len(body)))
    data = one * requests
    sent = [0] * connections
    peak = before
    start = time.monotonic()
    last_progress = start
    while min(sent) < len(data) and time.monotonic() - last_progress < 3:
        _, writable, _ = select.select([], [c for c, n in zip(clients, sent) if n < len(data)], [], 0.05)
        for client in writable:
            k = clients.index(client)
            try:
                n = client.send(data[sent[k]:sent[k] + 65536])
                sent[k] += n
                last_progress = time.monotonic()
            except BlockingIOError:
                pass
        peak = max(peak, resident_kib(pid))
    time.sleep(0.5)
    peak = max(peak, resident_kib(pid))
    for client in clients:
        client.close()
    return {"before": before, "peak": peak, "sent": sum(sent), "seconds": time.monotonic() - start}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("server", help="the si-server program (a Release build)")
    parser.add_argument("--megabytes", type=int, default=48)
    # Above the port offsets the tests take, with every port below the ephemeral range.
    parser.add_argument("--port-offset", type=int, default=10995)
    parser.add_argument("--load", choices=["all", "client", "master"], default="all",
                        help="the single-client loads, the server-master load, or both")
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
    if args.load in ("all", "client") and run_client_loads(args, version, loads, total) != 0:
        return 1
    if args.load in ("all", "master") and run_master(args, version) != 0:
        return 1
    return 0


def start_server(args, folder: str):
    server = Server(args.server, folder, args.port_offset)
    if not server.wait_for("start-up completed", 120):
        print("the server did not start:\n" + "\n".join(server.log[-20:]), file=sys.stderr)
        server.stop()
        return None
    return server


def run_master(args, version: str) -> int:
    connections, requests, request_bytes = 4, 34, 1 << 20
    with tempfile.TemporaryDirectory() as folder:
        server = start_server(args, folder)
        if server is None:
            return 1
        try:
            result = run_master_load(server.process.pid, MASTER_PORT + args.port_offset, version, connections,
                                     requests, request_bytes)
        finally:
            server.stop()
    growth = (result["peak"] - result["before"]) / 1024
    print(f"server master: {connections} identified connections, map unacknowledged, {requests} requests "
          f"of {request_bytes >> 20} MiB pipelined on each")
    print(f"{'written MB':>10} {'before MB':>9} {'peak MB':>8} {'growth MB':>9} {'per connection MB':>17} {'s':>6}")
    print(f"{result['sent'] / 1048576:>10.1f} {result['before'] / 1024:>9.1f} {result['peak'] / 1024:>8.1f} "
          f"{growth:>9.1f} {growth / connections:>17.1f} {result['seconds']:>6.1f}")
    return 0


def run_client_loads(args, version: str, loads, total: int):
    print(f"resident memory of si-server, a fresh one for each load of {args.megabytes} MB of requests")
    print(f"{'load':50} {'requests':>9} {'held at MB':>10} {'before MB':>9} {'peak MB':>8} "
          f"{'after MB':>8} {'growth MB':>9} {'s':>6}")
    for name, base, one in loads:
        with tempfile.TemporaryDirectory() as folder:
            server = start_server(args, folder)
            if server is None:
                return 1
            try:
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
