"""Seeds the update repository with a small description, its zipped form and one component archive."""

import os
import zipfile

DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<updateinfo>
  <repositories>
    <repository name="main" url="{base}"/>
  </repositories>
  <packages>
    <package name="devserver-sample" os="linux" version="1.0.0.0">
      <item local="sample.txt" remote="$(main)component.zip" minv="1.0.0.0" maxv="1.0.0.0"/>
    </package>
  </packages>
</updateinfo>
"""


def seed(folder, base_url):
    os.makedirs(folder, mode=0o755, exist_ok=True)
    text = DESCRIPTION.format(base=base_url)
    with open(os.path.join(folder, "updateinfo.xml"), "w", encoding="utf-8") as f:
        f.write(text)
    with zipfile.ZipFile(os.path.join(folder, "updateinfo.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("updateinfo.xml", text)
    with zipfile.ZipFile(os.path.join(folder, "component.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("sample.txt", "sample component\n")
