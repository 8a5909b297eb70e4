#!/usr/bin/env python3
"""An independent FTP server for tests: pyftpdlib (Debian python3-pyftpdlib).

Usage: pyftpd.py --root DIR
Serves DIR to the user "test" with the password "secret" on 127.0.0.1 at a
free port and prints "ready <port>" once it listens. Its FEAT lists UTF8 and
names are UTF-8 on the wire and on disk (RFC 2640); it refuses "OPTS UTF8 ON".
"""
import argparse
import logging
import os
import sys

try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    # Another python3 stands first on PATH: use the system's, which has the package.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system):
        os.execv(system, [system, "-u"] + sys.argv)
    raise


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("test", "secret", os.path.abspath(args.root), perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print("ready %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
