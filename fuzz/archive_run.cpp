#include "fuzz/archive_run.h"

#include <vector>

#include "rar/rar_unit.h"

namespace fuzz {

namespace {

// The answer of the run in progress (the callback gets no context).
const VolumeRequestAnswer* current_answer = nullptr;

int OnVolume(char* name, int mode) {
  if (mode == RAR_VOL_NOTIFY) return 1;
  return current_answer != nullptr && *current_answer && (*current_answer)(name) ? 1 : 0;
}
int OnData(unsigned char*, int) { return 1; }

// More headers than this means the binding is going round in circles.
constexpr int kMaxHeaders = 100000;

}  // namespace

int RunArchive(const std::string& first_volume, const VolumeRequestAnswer& answer) {
  std::vector<char> comment(4096);
  std::string name = first_volume;
  RAROpenArchiveData open{};
  open.ArcName = name.data();
  open.OpenMode = RAR_OM_EXTRACT;
  open.CmtBuf = comment.data();
  open.CmtBufSize = static_cast<unsigned>(comment.size());
  HANDLE archive = RAROpenArchive(&open);
  if (archive == nullptr) return static_cast<int>(open.OpenResult);
  current_answer = &answer;
  RARSetChangeVolProc(archive, OnVolume);
  RARSetProcessDataProc(archive, OnData);
  RARHeaderData header{};
  int result = 0;
  for (int headers = 0; (result = RARReadHeader(archive, &header)) == ERAR_SUCCESS; ++headers) {
    if (headers == kMaxHeaders) __builtin_trap();
    RARProcessFile(archive, RAR_EXTRACT, nullptr, nullptr);
  }
  RARCloseArchive(archive);
  current_answer = nullptr;
  return result;
}

}  // namespace fuzz
