"""The update repository with a Debian package given: the description names it as the remote
host's setup with its version, SHA-256 and length, and the repository serves its bytes."""

import hashlib
import io
import os
import subprocess
import tempfile
import unittest
import urllib.request
import xml.etree.ElementTree as ElementTree
import zipfile

from tests.instance import Instance


def build_package(folder, file_name, version):
    root = os.path.join(folder, "root")
    os.makedirs(os.path.join(root, "DEBIAN"))
    os.makedirs(os.path.join(root, "usr", "share", "doc", "hx-update-test"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write("Package: hx-update-test\nVersion: %s\nArchitecture: all\n"
                "Maintainer: Tests <tests@example.org>\nDescription: a package of the tests\n" % version)
    with open(os.path.join(root, "usr", "share", "doc", "hx-update-test", "notes"), "w") as f:
        f.write("notes\n")
    path = os.path.join(folder, file_name)
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, path], check=True, capture_output=True)
    return path


class PackageRepositoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="devserver-package-")
        # A name with characters the description must escape.
        cls.package = build_package(cls.tmp.name, "hx&update\"test_2.5.0.7_all.deb", "2.5.0.7")
        cls.server = Instance(DEVSERVER_PACKAGE=cls.package)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tmp.cleanup()

    def fetch(self, name):
        with urllib.request.urlopen(self.server["UPDATE_URL"] + urllib.request.quote(name), timeout=10) as r:
            return r.read()

    def test_the_description_names_the_package_as_the_remote_hosts_setup(self):
        description = ElementTree.fromstring(self.fetch("updateinfo.xml"))
        setups = [p for p in description.iter("package") if p.get("role") == "remoteHostSetup"]
        self.assertEqual(len(setups), 1)
        setup = setups[0]
        self.assertEqual((setup.get("os"), setup.get("version"), setup.get("startParams")), ("osLinux", "2.5.0.7", ""))
        items = list(setup.iter("item"))
        self.assertEqual(len(items), 1)
        name = os.path.basename(self.package)
        with open(self.package, "rb") as f:
            data = f.read()
        self.assertEqual(items[0].get("remote"), "$(main)/" + name)
        self.assertEqual(items[0].get("local"), "$(localrepository)tavolux/$(version)/" + name)
        self.assertEqual(items[0].get("sha256"), hashlib.sha256(data).hexdigest())
        self.assertEqual(items[0].get("length"), str(len(data)))
        self.assertEqual(self.fetch(name), data)
        # The zipped description says the same.
        with zipfile.ZipFile(io.BytesIO(self.fetch("updateinfo.zip"))) as z:
            self.assertEqual(z.read(z.namelist()[0]), self.fetch("updateinfo.xml"))

    def test_without_a_package_no_setup_is_named(self):
        server = Instance()
        self.addCleanup(server.stop)
        with urllib.request.urlopen(server["UPDATE_URL"] + "updateinfo.xml", timeout=10) as r:
            description = ElementTree.fromstring(r.read())
        self.assertEqual([p.get("name") for p in description.iter("package")], ["devserver-sample"])


if __name__ == "__main__":
    unittest.main()
