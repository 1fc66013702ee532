#!/usr/bin/env bash
# Registers Ketrin with the desktop of the current user: a desktop entry that starts the built
# program and the MIME type of test-data files (*.qdr), with Ketrin as their default program.
# Everything goes under $XDG_DATA_HOME (default ~/.local/share); nothing needs root.
# Usage: install_desktop.sh PATH_TO_KETRIN
set -euo pipefail
exe=$(realpath -m "$1")
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data_home/applications" "$data_home/mime/packages"

cat > "$data_home/mime/packages/ketrin-qdr.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-ketrin-qdr">
    <comment>KETRIN test-data file</comment>
    <comment xml:lang="zh_CN">KETRIN 测试数据文件</comment>
    <glob pattern="*.qdr" case-sensitive="true"/>
  </mime-type>
</mime-info>
XML

# Exec quotes the program path (it may hold spaces); %F hands every chosen file over.
escaped=${exe//\\/\\\\}
escaped=${escaped//\"/\\\"}
cat > "$data_home/applications/ketrin.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=KETRIN
Comment=Battery test-data analysis
Exec="$escaped" %F
MimeType=application/x-ketrin-qdr;
Terminal=false
Categories=Science;Education;
DESKTOP

# The caches are refreshed where the desktop's tools are installed; the files above suffice
# for desktops that read them directly.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$data_home/mime" >/dev/null 2>&1 || true
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default ketrin.desktop application/x-ketrin-qdr >/dev/null 2>&1 || true
fi
