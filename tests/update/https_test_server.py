#!/usr/bin/env python3
"""An HTTPS server for the update check's tests: serves the files of ROOT by path.

  PATH              the file ROOT/PATH (without the query), status 200
  PATH.status       when present: its text is the status to answer with instead
  PATH.location     when present: a 302 redirect to its text
  /slow/...         an endless answer, a few bytes a second (for aborts)
Prints its port on the first line of standard output once it listens. Runs until killed.
"""
import http.server
import os
import ssl
import sys
import time

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + " " + self.headers.get("User-Agent", "") + "\n")
        if path.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x" * 16)
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                return
        local = os.path.join(root, path.lstrip("/"))
        if os.path.exists(local + ".location"):
            self.send_response(302)
            self.send_header("Location", open(local + ".location").read().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(local):
            self.send_error(404)
            return
        status = 200
        if os.path.exists(local + ".status"):
            status = int(open(local + ".status").read().strip())
        body = open(local, "rb").read()
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
