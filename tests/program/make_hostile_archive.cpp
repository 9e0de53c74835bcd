// Writes the archives that the whole-program tests install to see that an
// archive reaches nothing of the user's: names with NUL bytes, links leading
// out, folders the user already has, a folder behind the user's own link, a
// read-only folder from Windows.
//
//   make_hostile_archive CASE OUT.rar [OUTSIDE]
//
// OUTSIDE is an absolute folder that the archive aims at (nul-name-*,
// link-absolute). Every case but read-only-folder ends with an intact entry,
// after.txt, which a run that stops at the hostile entry never writes.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rar_fixture/fixture_entries.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace {

using rar_fixture::Entry;
using rar_fixture::File;
using rar_fixture::Folder;
using rar_fixture::Symlink;
using rar_fixture::Format;
using rar_fixture::Options;

constexpr std::int64_t k1990 = 631152000;  // 1990-01-01 00:00:00 UTC

Entry WithMode(Entry e, std::uint32_t mode) {
  e.mode = mode;
  return e;
}

// Forty parts "..<NUL>" climb to the root from any destination; the rest
// names OUTSIDE.
std::string ClimbingWithNul(const std::string& outside) {
  std::string name;
  for (int i = 0; i < 40; ++i) name += std::string("..\0/", 4);
  return name + outside.substr(outside.find_first_not_of('/')) + "/escaped.txt";
}

bool Write(const std::string& out, const std::vector<Entry>& entries, Format format) {
  Options options;
  options.format = format;
  try {
    rar_fixture::WriteArchive(out, entries, options);
  } catch (const rar_fixture::WriteError& e) {
    std::fprintf(stderr, "make_hostile_archive: %s\n", e.what());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_hostile_archive CASE OUT.rar [OUTSIDE]\n");
    return 2;
  }
  const std::string which = argv[1], out = argv[2], outside = argc > 3 ? argv[3] : "/tmp";
  const Entry after = File("after.txt", "written after the hostile entry\n");
  std::vector<Entry> entries;
  Format format = Format::kRar5;
  if (which == "nul-name-rar5" || which == "nul-name-rar4") {
    format = which == "nul-name-rar4" ? Format::kRar4 : Format::kRar5;
    entries = {File("readme.txt", "read me\n"), File(ClimbingWithNul(outside), "escaped\n"), after};
  } else if (which == "link-absolute") {
    entries = {File("docs/manual.txt", "the manual\n"), Symlink("docs/latest", "manual.txt"),
               Symlink("escape", outside), after};
  } else if (which == "link-climbing") {
    format = Format::kRar4;
    entries = {File("docs/manual.txt", "the manual\n"), Symlink("docs/latest", "manual.txt"),
               Symlink("docs/escape", "../../.."), after};
  } else if (which == "existing-folders") {
    format = Format::kRar4;
    Entry documents = WithMode(Folder("Documents"), 0500), music = WithMode(Folder("Music"), 0777);
    documents.mtime = music.mtime = k1990;
    entries = {documents, File("Documents/new.txt", "new\n"), music,
               WithMode(File("tool.sh", "#!/bin/sh\n"), 0777), WithMode(Folder("Shared"), 0777), after};
  } else if (which == "users-link") {
    entries = {Folder("Suite"), Folder("Suite/bin"), File("Suite/bin/tool.txt", "tool\n"),
               File("Suite/readme.txt", "suite\n"), after};
  } else if (which == "read-only-folder") {
    format = Format::kRar4;
    Entry program = Folder("Program");
    program.windows_host = true;
    program.attributes = 0x11;  // folder, read-only
    Entry app = File("Program/app.exe", "MZ program\n");
    app.windows_host = true;
    Entry data = Folder("Program/data");
    data.windows_host = true;
    data.attributes = 0x11;
    Entry level = File("Program/data/level1.dat", "level one\n");
    level.windows_host = true;
    entries = {program, app, data, level};
  } else {
    std::fprintf(stderr, "make_hostile_archive: unknown case %s\n", which.c_str());
    return 2;
  }
  return Write(out, entries, format) ? 0 : 1;
}
