// Reads a DXF file back with ezdxf (Debian's python3-ezdxf), an independent reader: load, audit,
// and list the entities with their decoded texts.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvik::test {

// The script takes the DXF path and the listing path as arguments. If ezdxf's audit finds errors,
// it prints them to stderr and exits with 3. Otherwise it writes layers, then styles, then each
// model-space entity, one per line, so a test can match the tail of the listing.
inline const char* kEzdxfScript = R"PY(
import sys
import ezdxf
from ezdxf.lldxf.encoding import decode_dxf_unicode
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
if auditor.has_errors:
    for e in auditor.errors:
        print(e.message, file=sys.stderr)
    sys.exit(3)
with open(sys.argv[2], "w", encoding="utf-8") as f:
    for layer in doc.layers:
        f.write("LAYER " + decode_dxf_unicode(layer.dxf.name) + "\n")
    for style in doc.styles:
        f.write("STYLE " + style.dxf.name + " " + style.dxf.font + "\n")
    for e in doc.modelspace():
        t = e.dxftype()
        if t == "TEXT":
            f.write("TEXT " + decode_dxf_unicode(e.dxf.text) + "\n")
        elif t == "MTEXT":
            f.write("MTEXT " + e.dxf.layer + " " + e.text + "\n")
        elif t == "POLYLINE":
            f.write("POLYLINE " + str(len(e.vertices)) + "\n")
        else:
            f.write(t + "\n")
)PY";

// A folder of this test process, removed when the process ends.
inline std::filesystem::path ezdxfTempDir() {
  // A function-local static of this type is built on the first call and destroyed at process exit.
  // The process id in the name keeps parallel test processes apart.
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvik_dxf_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      // The error_code overload keeps the destructor from throwing at exit.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

inline bool ezdxfAvailable() {
  // The static caches the result, so the interpreter check runs once per process.
  static const bool ok = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
  return ok;
}

struct EzdxfResult {
  bool ok = false;
  std::string listing;  // one line per layer and entity
  std::string errors;
};

inline EzdxfResult ezdxfRead(const std::filesystem::path& dxf) {
  const auto dir = ezdxfTempDir();
  const auto script = dir / "check.py";
  // The script is written once per temp folder and reused by later calls.
  if (!std::filesystem::exists(script)) std::ofstream(script) << kEzdxfScript;
  // The listing and stderr files sit next to the DXF, not in the temp folder, so each DXF keeps
  // its own pair.
  const auto listing = dxf.string() + ".list", err = dxf.string() + ".err";
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + dxf.string() + "' '" + listing +
                          "' 2>'" + err + "' >/dev/null";
  EzdxfResult r;
  // ok is true only on exit status 0. An audit failure exits with 3, so ok is false but errors
  // still holds the audit messages.
  r.ok = std::system(cmd.c_str()) == 0;
  // A file that cannot be opened reads as an empty string.
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  r.listing = slurp(listing);
  r.errors = slurp(err);
  return r;
}

}  // namespace orvik::test
