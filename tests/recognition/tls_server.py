#!/usr/bin/env python3
"""A TLS server with a throwaway self-signed certificate, for the client's trust test.

  tls_server.py start DIR   make a key and certificate in DIR, serve on 127.0.0.1 (port in DIR/port)
  tls_server.py stop DIR    stop the server started for DIR
"""
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

LIFETIME_SECONDS = 900  # never outlives a forgotten run for long


def serve(directory, listener):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem"))
    listener.settimeout(1.0)
    deadline = time.monotonic() + LIFETIME_SECONDS

    def answer(connection):
        try:
            with context.wrap_socket(connection, server_side=True) as tls:
                tls.settimeout(10)
                tls.recv(65536)
                body = b"{}"
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n" + body)
        except (OSError, ssl.SSLError):
            pass  # the client refusing the certificate ends here

    while time.monotonic() < deadline:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=answer, args=(connection,), daemon=True).start()


def start(directory):
    os.makedirs(directory, exist_ok=True)
    for name in ("port", "pid"):
        try:
            os.remove(os.path.join(directory, name))
        except FileNotFoundError:
            pass
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
         "-keyout", os.path.join(directory, "key.pem"), "-out", os.path.join(directory, "cert.pem")],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]

    if os.fork() > 0:
        # The parent returns once the child is serving; ctest waits for it.
        listener.close()
        for _ in range(100):
            if os.path.exists(os.path.join(directory, "port")):
                return 0
            time.sleep(0.05)
        return 1
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    with open(os.path.join(directory, "pid"), "w") as out:
        out.write(str(os.getpid()))
    with open(os.path.join(directory, "port.tmp"), "w") as out:
        out.write(str(port))
    os.replace(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    serve(directory, listener)
    os._exit(0)


def stop(directory):
    try:
        with open(os.path.join(directory, "pid")) as source:
            pid = int(source.read())
        os.kill(pid, signal.SIGTERM)
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    sys.exit(start(sys.argv[2]) if sys.argv[1] == "start" else stop(sys.argv[2]))
