#include "tests/rar/rar_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rar/decoder.h"

namespace rar_test {

void RarTest::SetUp() {
  char tmpl[] = "/tmp/rar_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  std::filesystem::create_directory(root_ + "/arc");
  std::filesystem::create_directory(root_ + "/out");
  previous_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/out");
  Recorded() = Calls{};
}

void RarTest::TearDown() {
  std::filesystem::current_path(previous_cwd_);
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string RarTest::Make(const std::string& name, const std::vector<rar_fixture::Entry>& entries,
                          const rar_fixture::Options& options) {
  rar_fixture::WriteArchive(root_ + "/arc/" + name, entries, options);
  std::string first = rar_fixture::VolumeFileName("../arc/" + name, 0, options);
  return first;
}

Calls& Recorded() {
  static Calls calls;
  return calls;
}

int VolumeProc(char* name, int mode) {
  Calls& calls = Recorded();
  calls.volumes.emplace_back(name, mode);
  if (calls.answer) return calls.answer(name, mode);
  return mode == RAR_VOL_NOTIFY ? 1 : 0;
}

int DataProc(unsigned char*, int size) {
  Recorded().blocks.push_back(size);
  if (Recorded().on_block) Recorded().on_block();
  return 1;
}

HANDLE OpenForExtract(const std::string& name) {
  RAROpenArchiveData open{};
  open.ArcName = const_cast<char*>(name.c_str());
  open.OpenMode = RAR_OM_EXTRACT;
  return RAROpenArchive(&open);
}

RunResult RunArchive(const std::string& name, int operation, unsigned comment_size) {
  RunResult run;
  std::vector<char> comment(comment_size + 1, '\0');
  RAROpenArchiveData open{};
  open.ArcName = const_cast<char*>(name.c_str());
  open.OpenMode = RAR_OM_EXTRACT;
  open.CmtBuf = comment.data();
  open.CmtBufSize = comment_size;
  HANDLE h = RAROpenArchive(&open);
  run.open_result = open.OpenResult;
  run.comment_state = open.CmtState;
  if (open.CmtState == 1 || open.CmtState == ERAR_SMALL_BUF) run.comment = comment.data();
  if (open.OpenResult != 0) {
    EXPECT_EQ(h, nullptr);
    return run;
  }
  RARSetChangeVolProc(h, VolumeProc);
  RARSetProcessDataProc(h, DataProc);
  RARHeaderData header{};
  header.CmtBuf = nullptr;
  while ((run.last_header = RARReadHeader(h, &header)) == 0) {
    Step step;
    step.name = header.FileName;
    step.size = header.UnpSize;
    step.full_size = std::uint64_t{header.UnpSizeHigh} << 32 | header.UnpSize;
    std::size_t before = Recorded().blocks.size();
    step.process = RARProcessFile(h, operation, nullptr, nullptr);
    for (std::size_t i = before; i < Recorded().blocks.size(); ++i) step.data += Recorded().blocks[i];
    run.steps.push_back(step);
  }
  RARCloseArchive(h);
  return run;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

bool HasDecoder(unsigned version) {
  installer::rar::DecodeStatus status;
  return installer::rar::MakeDecoder(version, 1 << 20, status) != nullptr;
}

std::string MissingDecoder(unsigned version) {
  return "no decoder for RAR compression version " + std::to_string(version) + " yet";
}

}  // namespace rar_test
