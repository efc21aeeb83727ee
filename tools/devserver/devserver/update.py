"""Seeds the update repository with a small description, its zipped form and one component archive.

With a Debian package given (DEVSERVER_PACKAGE), the description also names it as the remote
host's setup (role remoteHostSetup), with its SHA-256 and length, and the repository serves a copy;
its version is the one its control file gives (read by dpkg-deb)."""

import hashlib
import os
import shutil
import subprocess
import zipfile
from xml.sax.saxutils import quoteattr

DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<updateinfo>
  <repositories>
    <repository name="main" url="{base}"/>
  </repositories>
  <packages>
    <package name="devserver-sample" os="linux" version="1.0.0.0">
      <item local="sample.txt" remote="$(main)component.zip" minv="1.0.0.0" maxv="1.0.0.0"/>
    </package>{more}
  </packages>
</updateinfo>
"""

SETUP = """
    <package name="tavolux" os="osLinux" role="remoteHostSetup" version={version} startParams="">
      <item local={local} remote={remote} sha256="{sha256}" length="{length}"/>
    </package>"""


def package_version(path):
    return subprocess.run(["dpkg-deb", "--field", path, "Version"], check=True, capture_output=True,
                          text=True).stdout.strip()


def setup_entry(folder, package):
    """Copies the package into the repository; its entry of the description."""
    name = os.path.basename(package)
    copy = os.path.join(folder, name)
    shutil.copyfile(package, copy)
    with open(copy, "rb") as f:
        data = f.read()
    return SETUP.format(version=quoteattr(package_version(copy)),
                        local=quoteattr("$(localrepository)tavolux/$(version)/" + name),
                        remote=quoteattr("$(main)/" + name), sha256=hashlib.sha256(data).hexdigest(),
                        length=len(data))


def seed(folder, base_url, package=None):
    os.makedirs(folder, mode=0o755, exist_ok=True)
    text = DESCRIPTION.format(base=base_url, more=setup_entry(folder, package) if package else "")
    with open(os.path.join(folder, "updateinfo.xml"), "w", encoding="utf-8") as f:
        f.write(text)
    with zipfile.ZipFile(os.path.join(folder, "updateinfo.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("updateinfo.xml", text)
    with zipfile.ZipFile(os.path.join(folder, "component.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("sample.txt", "sample component\n")
