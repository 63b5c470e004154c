#!/usr/bin/python3
"""Real mail servers on 127.0.0.1 for the mail check tests.

Usage: mail_servers.py WORKDIR

Makes a test CA, a certificate for "localhost" signed by it and a self-signed
one; starts Dovecot (POP3 and IMAP, plain and TLS) and aiosmtpd (SMTP with
AUTH, plain and TLS) with the user "tester", three messages in its INBOX, a
second user "gruesse" whose password is not ASCII (UTF-8, as SASL has it), and
three misbehaving peers: one that never speaks, one that presents the
self-signed certificate, one that hangs up in the middle of the dialogue.
Prints one JSON line with the ports and the CA file, then runs until its
standard input closes.
"""
import json
import logging
import os
import pwd
import grp
import socket
import ssl
import subprocess
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER = "tester"
PASSWORD = "Wh1te-Rabbit"
UTF8_USER = "gruesse"
UTF8_PASSWORD = "Grüße-Wald"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(work):
    ca_key, ca = f"{work}/ca.key", f"{work}/ca.pem"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
        "-days", "2", "-subj", "/CN=Telvara Test CA")
    key, csr, cert = f"{work}/server.key", f"{work}/server.csr", f"{work}/server.pem"
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    with open(f"{work}/san.ext", "w") as f:
        f.write("subjectAltName=DNS:localhost\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-extfile", f"{work}/san.ext")
    self_key, self_cert = f"{work}/self.key", f"{work}/self.pem"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self_key, "-out", self_cert,
        "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost")
    for path in (key, self_key):
        os.chmod(path, 0o644)  # read by Dovecot's own user when started as root
    return ca, (cert, key), (self_cert, self_key)


def start_dovecot(work, ports, certificate):
    root = os.getuid() == 0
    # Dovecot refuses to run its login processes as root: as root it uses its own accounts.
    internal = "dovecot" if root else pwd.getpwuid(os.getuid()).pw_name
    login = "dovenull" if root else internal
    group = grp.getgrgid(pwd.getpwnam(internal).pw_gid).gr_name
    uid, gid = pwd.getpwnam(internal).pw_uid, pwd.getpwnam(internal).pw_gid
    maildir = f"{work}/mail/{USER}/Maildir"
    for sub in ("new", "cur", "tmp"):
        os.makedirs(f"{maildir}/{sub}", exist_ok=True)
        os.makedirs(f"{work}/mail/{UTF8_USER}/Maildir/{sub}", exist_ok=True)
    for i in range(1, 4):
        with open(f"{maildir}/new/100{i}.M{i}.test", "w") as f:
            f.write(f"From: logger{i}@example.com\r\nSubject: report {i}\r\n\r\nreport {i}\r\n")
    for dirpath, dirnames, filenames in os.walk(f"{work}/mail"):
        for name in [dirpath] + [os.path.join(dirpath, n) for n in filenames]:
            os.chown(name, uid, gid)
    os.chmod(work, 0o755)
    with open(f"{work}/passwd", "w", encoding="utf-8") as f:
        f.write(f"{USER}:{{PLAIN}}{PASSWORD}::::::\n")
        f.write(f"{UTF8_USER}:{{PLAIN}}{UTF8_PASSWORD}::::::\n")
    os.chmod(f"{work}/passwd", 0o644)
    cert, key = certificate
    conf = f"""
base_dir = {work}/run
state_dir = {work}/run
log_path = {work}/dovecot.log
protocols = pop3 imap
listen = 127.0.0.1
default_internal_user = {internal}
default_internal_group = {group}
default_login_user = {login}
first_valid_uid = 1
ssl = yes
ssl_cert = <{cert}
ssl_key = <{key}
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {work}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={work}/mail/%u
}}
mail_location = maildir:~/Maildir
service pop3-login {{
  chroot =
  inet_listener pop3 {{
    port = {ports['pop3']}
  }}
  inet_listener pop3s {{
    port = {ports['pop3s']}
    ssl = yes
  }}
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    port = {ports['imap']}
  }}
  inet_listener imaps {{
    port = {ports['imaps']}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
  # no growing delay after repeated failed logins from one address
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
"""
    with open(f"{work}/dovecot.conf", "w") as f:
        f.write(conf)
    run("dovecot", "-c", f"{work}/dovecot.conf")
    return f"{work}/run/master.pid"


class Authenticator:
    def __call__(self, server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == USER.encode() and data.password == PASSWORD.encode()
        return AuthResult(success=ok, handled=False)


class Sink:
    async def handle_DATA(self, server, session, envelope):
        return "250 OK"


def serve(listener, talk):
    def loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=talk, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


def listen(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    return s


def silent(conn):
    # Accepts and never answers; the peer gives up.
    conn.recv(1)
    conn.close()


def hang_up_after_first_command(conn):
    with conn:
        conn.sendall(b"+OK POP3 ready\r\n")
        conn.recv(4096)


def self_signed(context):
    def talk(conn):
        try:
            with context.wrap_socket(conn, server_side=True) as tls:
                tls.sendall(b"+OK POP3 ready\r\n")
                tls.recv(4096)
        except (ssl.SSLError, OSError):
            pass
    return talk


def main():
    warnings.filterwarnings("ignore")  # aiosmtpd's deprecation notes
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    work = os.path.abspath(sys.argv[1])
    ca, signed, selfsigned = make_certificates(work)
    # The peers served here listen from the start; the servers' ports are
    # found free and may be taken by then, which the caller meets by trying again.
    peers = {name: listen(0) for name in ("silent", "selfsigned", "hangup")}
    ports = {name: free_port() for name in ("pop3", "pop3s", "imap", "imaps", "smtp", "smtps", "refused")}
    ports.update({name: peer.getsockname()[1] for name, peer in peers.items()})
    pid_file = start_dovecot(work, ports, signed)
    started = []
    try:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(*signed)
        smtp_options = dict(authenticator=Authenticator(), auth_require_tls=False, ident="Telvara test SMTP")
        for port, context in ((ports["smtp"], None), (ports["smtps"], tls)):
            controller = Controller(Sink(), hostname="127.0.0.1", port=port, ssl_context=context, **smtp_options)
            controller.start()
            started.append(controller)

        own = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        own.load_cert_chain(*selfsigned)
        serve(peers["silent"], silent)
        serve(peers["hangup"], hang_up_after_first_command)
        serve(peers["selfsigned"], self_signed(own))

        print(json.dumps(dict(ports, ca=ca, user=USER, password=PASSWORD, utf8user=UTF8_USER,
                              utf8password=UTF8_PASSWORD)), flush=True)
        sys.stdin.read()
    finally:
        for controller in started:
            controller.stop()
        try:
            with open(pid_file) as f:
                os.kill(int(f.read()), 15)
        except (OSError, ValueError):
            pass


if __name__ == "__main__":
    main()
