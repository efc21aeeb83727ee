"""A test CA and a server certificate for the HTTPS services, made with the openssl command line.
P-256 keys: made in milliseconds, where RSA keys took most of every start."""

import os
import ssl
import subprocess

_P256 = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)


def make_ca_and_cert(folder, addresses):
    """Writes ca.pem, ca.key, server.pem and server.key into folder; returns the server context."""
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    _run(["openssl", "req", "-x509"] + _P256 + ["-keyout", ca_key, "-out", ca_pem,
          "-days", "30", "-subj", "/CN=devserver test CA",
          "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    _run(["openssl", "req"] + _P256 + ["-keyout", key, "-out", csr,
          "-subj", "/CN=" + addresses[0]])
    names = ",".join(["DNS:localhost"] + ["IP:" + a for a in addresses])
    with open(ext, "w") as f:
        f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n" % names)
    _run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
          "-out", pem, "-days", "30", "-extfile", ext])
    for path in (ca_key, key):
        os.chmod(path, 0o600)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    return context
