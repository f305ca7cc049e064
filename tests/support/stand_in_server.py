#!/usr/bin/python3
"""Stand-in for the maker's web service, for tests only.

Listens on 127.0.0.1 (a free port chosen by the system), prints "PORT <n>" on its first line of
output, records every request and answers from a script that the test sets through control paths:

  POST /__stand_in/script    {"path": "/x", "answers": [answer, ...]}   answers for one path, used in
                             order; the last one repeats. An answer is an object with
                             "status" (200), "body" (""), "headers" ({}), "stall" (seconds to wait
                             before answering; while stalled nothing is sent), "drop" (close without
                             answering).
  GET  /__stand_in/requests  every recorded request: method, path, headers ([[name, value]]), body
  POST /__stand_in/shutdown  stops the server

Unscripted paths answer 404. Control requests are not recorded. The server ends by itself when
its parent process goes away or after --lifetime seconds.
"""

import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL = "/__stand_in/"


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.scripts = {}
        self.stopping = threading.Event()

    def next_answer(self, path):
        with self.lock:
            answers = self.scripts.get(path)
            if not answers:
                return {"status": 404}
            return answers.pop(0) if len(answers) > 1 else answers[0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, body=b"", headers=None, content_type="application/json"):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if not headers or "Content-Type" not in headers:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def handle_control(self, body):
        name = self.path[len(CONTROL):]
        if name == "script":
            script = json.loads(body or b"{}")
            with self.state.lock:
                self.state.scripts[script["path"]] = list(script["answers"])
            self.send(200, b"{}")
        elif name == "requests":
            with self.state.lock:
                text = json.dumps(self.state.requests)
            self.send(200, text.encode("utf-8"))
        elif name == "shutdown":
            self.send(200, b"{}")
            self.state.stopping.set()
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        else:
            self.send(404)

    def handle_any(self):
        body = self.read_body()
        if self.path.startswith(CONTROL):
            return self.handle_control(body)

        with self.state.lock:
            self.state.requests.append({
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
            })

        answer = self.state.next_answer(self.path)
        stall_end = time.monotonic() + float(answer.get("stall", 0))
        while time.monotonic() < stall_end and not self.state.stopping.is_set():
            time.sleep(0.02)

        if answer.get("drop") or self.state.stopping.is_set():
            self.close_connection = True
            return

        try:
            self.send(int(answer.get("status", 200)), answer.get("body", "").encode("utf-8"), answer.get("headers"))
        except OSError:
            pass  # the client went away (cancelled or timed out)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", help="PEM file with key and certificate: serve https")
    parser.add_argument("--lifetime", type=float, default=600.0)
    options = parser.parse_args()

    Handler.state = State()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True

    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    parent = os.getppid()
    started = time.monotonic()

    def watchdog():
        while not Handler.state.stopping.is_set():
            if os.getppid() != parent or time.monotonic() - started > options.lifetime:
                Handler.state.stopping.set()
                server.shutdown()
                return
            time.sleep(0.2)

    threading.Thread(target=watchdog, daemon=True).start()

    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.05)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
