#!/usr/bin/python3
"""An FTP server over explicit TLS on 127.0.0.1, for the FTP folder storage tests.

Run with Debian's interpreter; needs python3-pyftpdlib and python3-openssl.

    ftpsserver.py --workdir DIR --user U --password P [--plain] [--untrusted]
                  [--deny-write RELPATH ...]

It makes a test certificate authority and a server certificate signed by it in
DIR/certs (as the service stand-in does), serves the folder DIR/home to the one
user, and requires TLS on the control and the data connections. It then prints
one JSON line:

    {"ready": true, "port": P, "ca": ".../ca.pem", "home": ".../home", "log": ".../ftp.log"}

--plain        serve without TLS at all
--untrusted    offer a self-signed certificate that nothing trusts
--deny-write   the user may not write this path (relative to the home folder;
               a file that need not exist yet); repeatable

Every accepted connection and every command received (PASS shown as "PASS ***")
is appended to the log file, one line each: "connect" or "cmd <COMMAND> <arg>".
"""

import argparse
import json
import logging
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler  # noqa: E402
from pyftpdlib.log import config_logging  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

from servicestandin import make_certificates  # noqa: E402

LOG_PATH = None


def log_line(text):
    with open(LOG_PATH, "a", encoding="utf-8") as log:
        log.write(text + "\n")


class LoggingMixin:
    def on_connect(self):
        log_line("connect")
        super().on_connect()

    def pre_process_command(self, line, cmd, arg):
        shown = "***" if cmd == "PASS" else (arg or "")
        log_line("cmd %s %s" % (cmd, shown))
        super().pre_process_command(line, cmd, arg)


class DataHandler(TLS_DTPHandler):
    # libcurl starts the data connection's handshake before it sends the
    # transfer command. The stock handler closes a data channel that becomes
    # readable before a transfer, which drops that handshake; it must stay
    # readable while the handshake runs.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        return super().readable()


class TlsHandler(LoggingMixin, TLS_FTPHandler):
    dtp_handler = DataHandler
    tls_control_required = True
    tls_data_required = True


class PlainHandler(LoggingMixin, FTPHandler):
    pass


def main():
    global LOG_PATH
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--untrusted", action="store_true")
    parser.add_argument("--deny-write", action="append", default=[])
    args = parser.parse_args()

    home = os.path.realpath(os.path.join(args.workdir, "home"))
    os.makedirs(home, exist_ok=True)
    LOG_PATH = os.path.join(args.workdir, "ftp.log")
    open(LOG_PATH, "w").close()
    certs = make_certificates(os.path.join(args.workdir, "certs"))

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, home, perm="elradfmwMT")
    for relative in args.deny_write:
        # Permissions are overridden per existing folder; the override stays
        # keyed on the path when the folder made for it is removed again, so a
        # file of that name may then not be written.
        path = os.path.join(home, relative)
        made = not os.path.exists(path)
        os.makedirs(path, exist_ok=True)
        authorizer.override_perm(args.user, path, "elr")
        if made:
            os.rmdir(path)

    if args.plain:
        handler = PlainHandler
    else:
        handler = TlsHandler
        key = "untrusted" if args.untrusted else "server"
        handler.certfile = certs[key + "_cert"]
        handler.keyfile = certs[key + "_key"]
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.masquerade_address = None

    # Only the server's warnings and errors reach the test's output; the
    # commands go to the log file above.
    config_logging(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    print(json.dumps({"ready": True, "port": port, "ca": certs["ca"], "home": home,
                      "log": LOG_PATH}), flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
