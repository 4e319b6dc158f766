#!/usr/bin/env python3
"""HTTPS servers on 127.0.0.1 for the updater's Windows client under Wine, which cannot
host one itself: Python's ssl (OpenSSL) beside Wine's Schannel.

Usage: https_peer.py FOLDER [SERVE_DIR]
FOLDER holds the certificates (srv.pem/srv.key from the test authority, other.pem/
other.key for another host name from it, stranger.pem/stranger.key from an authority
no one trusts). The peer writes FOLDER/ports.json ({"main", "other", "stranger"}) once
it listens, and one line of FOLDER/seen.jsonl for each request, before answering it.
With SERVE_DIR, the main server answers GET /PATH with that folder's file PATH;
otherwise it answers the paths of the client's test cases (ROUTES below). Ends on
SIGTERM.
"""
import json
import os
import signal
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]
serve_dir = sys.argv[2] if len(sys.argv) > 2 else None
seen_lock = threading.Lock()
# Taken by sigwait below, never by the serving threads, which inherit this mask.
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})


def stream(handler, length, block, total):
    """Head with a Content-Length (None: none, the end is the connection's), then
    `total` bytes of `block` or until the client goes."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    if length is not None:
        handler.send_header("Content-Length", length)
    handler.end_headers()
    sent = 0
    try:
        while total is None or sent < total:
            piece = block[: (total - sent) if total is not None else len(block)]
            handler.wfile.write(piece)
            sent += len(piece)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
        pass


def answer(handler, status, body=b"", headers=()):
    handler.send_response(status)
    for name, value in headers:
        handler.send_header(name, value)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def redirect(to):
    return lambda h: answer(h, 302, headers=[("Location", to(h))])


def port_of(h):
    return h.server.server_address[1]


ROUTES = {
    "/m": lambda h: answer(h, 200, b'{"a":1}', [("Content-Type", "application/json")]),
    "/a%20b/c": lambda h: answer(h, 200, b"here"),
    "/final": lambda h: answer(h, 200, b"here"),
    "/to-https": redirect(lambda h: f"https://localhost:{port_of(h)}/final"),
    "/to-http": redirect(lambda h: f"http://localhost:{port_of(h)}/final"),
    "/to-credentials": redirect(lambda h: f"https://user:secret@localhost:{port_of(h)}/final"),
    "/loop": redirect(lambda h: "/loop"),
    # A Content-Length in each form the updater reads or refuses.
    **{
        f"/length/{name}": (lambda value: lambda h: stream(h, value, b"x" * 25, 25))(value)
        for name, value in [("25", "25"), ("plus", "+25"), ("words", "12 bytes"),
                            ("hex", "0x19"), ("exponent", "2e1")]
    },
    # Far beyond any cap, by its length; then a length the address space cannot hold.
    "/huge": lambda h: stream(h, str(1 << 40), b"x" * 65536, None),
    "/vast": lambda h: stream(h, str(1 << 49), b"xx", 2),
    # No length: the end is the connection's.
    "/endless": lambda h: stream(h, None, b"x" * 1000, None),
    "/exact": lambda h: stream(h, "50000", b"y" * 50000, 50000),
    "/exact-unsized": lambda h: stream(h, None, b"z" * 1000, 50000),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with seen_lock, open(os.path.join(folder, "seen.jsonl"), "a") as log:
            log.write(json.dumps({
                "server": self.server.name,
                "path": self.path,
                "accept": self.headers.get("Accept", ""),
                "user_agent": self.headers.get("User-Agent", ""),
                "header_names": list(self.headers.keys()),
            }) + "\n")
        # One request a connection: a body without a length ends with it.
        self.close_connection = True
        if serve_dir:
            root = os.path.realpath(serve_dir)
            path = os.path.realpath(os.path.join(root, self.path.lstrip("/")))
            if path.startswith(root + os.sep) and os.path.isfile(path):
                with open(path, "rb") as f:
                    return answer(self, 200, f.read())
            return answer(self, 404)
        route = ROUTES.get(self.path)
        return route(self) if route else answer(self, 404)


def start(name, cert):
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.name = name
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, cert + ".pem"), os.path.join(folder, cert + ".key"))
    # The handshake in the request's thread: a client that breaks it off stops no one else.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


ports = {name: start(name, cert) for name, cert in
         [("main", "srv"), ("other", "other"), ("stranger", "stranger")]}
with open(os.path.join(folder, "ports.json.part"), "w") as f:
    json.dump(ports, f)
os.rename(os.path.join(folder, "ports.json.part"), os.path.join(folder, "ports.json"))
signal.sigwait({signal.SIGTERM, signal.SIGINT})
