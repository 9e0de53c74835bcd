// Compressed archives from the fixture writer, read back by libarchive 3.6
// byte for byte (libarchive also checks each entry's CRC32). Cases libarchive
// cannot read are left out: RAR 2.9 solid archives past their first entry
// (it refuses every entry marked solid).
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/rar_fixture/fixture_content.h"
#include "tools/rar_fixture/fixture_entries.h"
#include "tools/rar_fixture/rar_fixture_writer.h"

namespace rar_fixture {
namespace {

using installer::testing::TempFolder;

struct Content {
  std::string name;
  std::vector<Entry> entries;
};

std::vector<Content> Contents() {
  std::vector<Content> all;
  all.push_back({"text", {File("doc/readme.txt", TextContent(300000, 1))}});
  all.push_back({"binary", {File("bin/setup.exe", BinaryContent(400000, 2))}});
  all.push_back({"noise", {File("noise.bin", NoiseContent(70000, 3))}});
  all.push_back({"empty_and_one_byte", {File("empty", ""), File("one", "x"), File("two", "yz")}});
  all.push_back({"long_runs",
                 {File("zeros", std::string(1 << 20, '\0')),
                  File("pattern", [] {
                    std::string s;
                    while (s.size() < 200000) s += "abcabcabd";
                    return s;
                  }()),
                  File("run_then_text", std::string(5000, 'q') + TextContent(20000, 4))}});
  std::vector<Entry> many;
  for (int i = 0; i < 400; ++i)
    many.push_back(File("many/f" + std::to_string(i), TextContent(1 + (i * 37) % 900, 100 + i)));
  all.push_back({"many_entries", many});
  all.push_back({"mixed",
                 {File("a.txt", TextContent(150000, 5)), File("b.bin", BinaryContent(150000, 6)),
                  File("c", "c"),
                  File("d.bin", NoiseContent(20000, 7)), File("e.txt", TextContent(150000, 5))}});
  return all;
}

struct Layout {
  std::string name;
  Format format;
  std::uint64_t volume_size;  // 0: one file
  bool solid;
  int method;
  std::uint64_t dictionary;
};

struct Case {
  Content content;
  Layout layout;
};

std::vector<Case> Cases() {
  const Layout layouts[] = {
      {"rar5", Format::kRar5, 0, false, 3, 4 << 20},
      {"rar5_solid", Format::kRar5, 0, true, 3, 4 << 20},
      {"rar5_volumes", Format::kRar5, 65536, false, 3, 4 << 20},
      {"rar5_solid_volumes", Format::kRar5, 40000, true, 1, 4 << 20},
      {"rar5_fastest_small_dictionary", Format::kRar5, 0, false, 1, 128 << 10},
      {"rar5_best", Format::kRar5, 0, false, 5, 1 << 20},
      {"rar29", Format::kRar4, 0, false, 3, 4 << 20},
      {"rar29_volumes", Format::kRar4, 65536, false, 3, 4 << 20},
      {"rar29_fastest_small_dictionary", Format::kRar4, 0, false, 1, 64 << 10},
      {"rar29_best", Format::kRar4, 0, false, 5, 4 << 20},
  };
  std::vector<Case> cases;
  for (const Content& content : Contents())
    for (const Layout& layout : layouts) cases.push_back({content, layout});
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.content.name << " in " << c.layout.name; }

struct Read {
  std::vector<std::string> names;
  std::vector<std::string> data;
  std::string error;  // empty: all read
};

Read ReadWithLibarchive(const std::vector<std::string>& volumes) {
  Read read;
  archive* a = archive_read_new();
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  std::vector<const char*> names;
  for (const std::string& v : volumes) names.push_back(v.c_str());
  names.push_back(nullptr);
  if (archive_read_open_filenames(a, names.data(), 16384) != ARCHIVE_OK) {
    read.error = archive_error_string(a);
    archive_read_free(a);
    return read;
  }
  archive_entry* entry = nullptr;
  int r;
  while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    read.names.push_back(archive_entry_pathname(entry));
    std::string data;
    char buffer[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) {
      read.error = read.names.back() + ": " + archive_error_string(a);
      break;
    }
    read.data.push_back(std::move(data));
  }
  if (read.error.empty() && r != ARCHIVE_EOF) read.error = archive_error_string(a);
  archive_read_free(a);
  return read;
}

std::uint64_t TotalSize(const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const std::string& f : files) total += std::filesystem::file_size(f);
  return total;
}

class CompressedArchive : public ::testing::TestWithParam<Case> {};

TEST_P(CompressedArchive, LibarchiveReadsEveryEntryByteForByte) {
  const Case& c = GetParam();
  TempFolder folder;
  Options options;
  options.format = c.layout.format;
  options.compression = Compression::kLz;
  options.volume_size = c.layout.volume_size;
  options.solid = c.layout.solid;
  options.method = c.layout.method;
  options.dictionary_size = c.layout.dictionary;
  std::vector<std::string> volumes = WriteArchive(folder / "test.rar", c.content.entries, options);
  std::uint64_t unpacked = 0;
  for (const Entry& e : c.content.entries) unpacked += e.data.size();
  if (c.layout.volume_size > 0 && TotalSize(volumes) > c.layout.volume_size) {
    EXPECT_GT(volumes.size(), 1u) << "the packed data should have been split";
  }

  Read read = ReadWithLibarchive(volumes);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.data.size(), c.content.entries.size());
  for (std::size_t i = 0; i < read.data.size(); ++i) {
    EXPECT_EQ(read.names[i], c.content.entries[i].name);
    EXPECT_TRUE(read.data[i] == c.content.entries[i].data)
        << c.content.entries[i].name << ": " << read.data[i].size() << " bytes read, "
        << c.content.entries[i].data.size() << " written";
  }
  // Text and runs really are compressed.
  if (c.content.name == "text" || c.content.name == "long_runs") {
    EXPECT_LT(TotalSize(volumes), unpacked / 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, CompressedArchive, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return info.param.content.name + "_" + info.param.layout.name;
});

// A solid RAR 2.9 archive: libarchive reads its first entry (it refuses the
// entries marked solid after it), which must be written as in any archive.
TEST(CompressedArchive, SolidRar29FirstEntryReads) {
  TempFolder folder;
  Options options;
  options.format = Format::kRar4;
  options.compression = Compression::kLz;
  options.solid = true;
  std::vector<Entry> entries{File("first.txt", TextContent(100000, 9)),
                             File("second.txt", TextContent(100000, 10))};
  Read read = ReadWithLibarchive(WriteArchive(folder / "solid.rar", entries, options));
  ASSERT_GE(read.data.size(), 1u);
  EXPECT_TRUE(read.data[0] == entries[0].data);
  EXPECT_NE(read.error.find("solid"), std::string::npos) << read.error;
}

TEST(CompressedArchive, DictionaryOutsideTheFormatIsRefused) {
  TempFolder folder;
  struct Refused {
    Format format;
    std::uint64_t dictionary;
  };
  for (Refused r : {Refused{Format::kRar4, 8 << 20}, Refused{Format::kRar4, 32 << 10},
                    Refused{Format::kRar5, 64 << 10}, Refused{Format::kRar5, 3 << 20}}) {
    Options options;
    options.format = r.format;
    options.compression = Compression::kLz;
    options.dictionary_size = r.dictionary;
    EXPECT_THROW(WriteArchive(folder / "x.rar", {File("a", "abc")}, options), WriteError) << r.dictionary;
  }
}

}  // namespace
}  // namespace rar_fixture

namespace rar_fixture {
namespace {

std::string Bytes(const std::vector<std::string>& volumes, const EntryLayout& layout) {
  std::string out;
  for (const PackedPart& part : layout.parts) {
    std::ifstream in(volumes.at(part.volume), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(part.offset));
    std::string piece(part.size, '\0');
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    EXPECT_EQ(static_cast<std::uint64_t>(in.gcount()), part.size);
    out += piece;
  }
  return out;
}

std::uint32_t Crc32(const std::string& data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                          static_cast<uInt>(data.size())));
}

// The layout says where each entry's packed data lies: stored data is the
// file's bytes; compressed data starts as its format does.
TEST(Layout, NamesEachEntrysPackedDataAcrossVolumes) {
  TempFolder folder;
  std::vector<Entry> entries{File("a.txt", TextContent(200000, 11)), File("b.bin", BinaryContent(90000, 12)), File("c", "")};
  for (Format format : {Format::kRar4, Format::kRar5})
    for (Compression compression : {Compression::kStore, Compression::kLz}) {
      Options options;
      options.format = format;
      options.compression = compression;
      options.volume_size = 30000;
      std::vector<EntryLayout> layout;
      std::vector<std::string> volumes = WriteArchive(folder / "l.rar", entries, options, &layout);
      ASSERT_EQ(layout.size(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryLayout& l = layout[i];
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.name, entries[i].name);
        EXPECT_EQ(l.unpacked_size, entries[i].data.size());
        EXPECT_EQ(l.crc, Crc32(entries[i].data));
        for (std::size_t k = 1; k < l.parts.size(); ++k) EXPECT_EQ(l.parts[k].volume, l.parts[k - 1].volume + 1);
        std::string packed = Bytes(volumes, l);
        bool compressed = compression == Compression::kLz && !entries[i].data.empty();
        EXPECT_EQ(l.version, compressed ? (format == Format::kRar5 ? 50u : 29u) : 0u);
        if (!compressed) {
          EXPECT_TRUE(packed == entries[i].data);
        } else if (format == Format::kRar5) {
          // A block header with tables, its check byte right.
          ASSERT_GE(packed.size(), 3u);
          unsigned flags = static_cast<unsigned char>(packed[0]);
          EXPECT_TRUE(flags & 0x80);
          unsigned size_bytes = (flags >> 3 & 7) + 1;
          unsigned check = 0x5a ^ flags;
          for (unsigned b = 0; b < size_bytes; ++b) check ^= static_cast<unsigned char>(packed[2 + b]);
          EXPECT_EQ(check, static_cast<unsigned char>(packed[1]));
          EXPECT_GT(l.parts.size(), entries[i].data.size() > 100000 ? 1u : 0u);
        } else {
          // LZ tables first: neither PPMd nor kept from before.
          ASSERT_GE(packed.size(), 1u);
          EXPECT_EQ(static_cast<unsigned char>(packed[0]) & 0xc0, 0u);
        }
      }
    }
}

}  // namespace
}  // namespace rar_fixture
