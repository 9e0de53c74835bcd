// The archive library's functions as the program calls them: each forwards to
// the same function of the library file UNRAR_LIBRARY_FILE
// (libinstaller_unrar.so, see rar_library.h), which lies beside the program
// file and is loaded at the first RAROpenArchive. The program thereby starts without libarchive
// and its compressors.
//
// When the library cannot be loaded (missing, or not the right file),
// RAROpenArchive returns a null handle with OpenResult ERAR_EOPEN, as for an
// archive that cannot be opened, and the reason is written to the standard
// error stream; the next open tries again. The other functions are only ever
// given a handle from a successful open, that is from the loaded library.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "install/rar_library.h"

namespace {

// Set once, by the first successful load; never unloaded.
std::atomic<const RarLibraryFunctions*> loaded_library{nullptr};

// The folder of the program file, with a final "/"; empty if unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

const RarLibraryFunctions* LoadUnrarLibrary() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (const RarLibraryFunctions* library = loaded_library.load()) return library;

  const std::string folder = ProgramFolder();
  const std::string path = folder + UNRAR_LIBRARY_FILE;
  void* handle = folder.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = folder.empty() ? "the program's folder is unknown" : dlerror();
    std::fprintf(stderr, "cannot load the archive library %s: %s\n", path.c_str(),
                 reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  using Entry = const RarLibraryFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kRarLibraryEntryName));
  const RarLibraryFunctions* library = entry != nullptr ? entry() : nullptr;
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load the archive library %s: it has no %s\n", path.c_str(),
                 kRarLibraryEntryName);
    dlclose(handle);
    return nullptr;
  }
  loaded_library = library;
  return library;
}

}  // namespace

HANDLE RAROpenArchive(RAROpenArchiveData* ArchiveData) {
  const RarLibraryFunctions* library = LoadUnrarLibrary();
  if (library == nullptr) {
    ArchiveData->OpenResult = ERAR_EOPEN;
    return nullptr;
  }
  return library->open_archive(ArchiveData);
}

int RARCloseArchive(HANDLE hArcData) {
  const RarLibraryFunctions* library = loaded_library.load();
  return library != nullptr ? library->close_archive(hArcData) : ERAR_ECLOSE;
}

int RARReadHeader(HANDLE hArcData, RARHeaderData* HeaderData) {
  const RarLibraryFunctions* library = loaded_library.load();
  return library != nullptr ? library->read_header(hArcData, HeaderData) : ERAR_EREAD;
}

int RARProcessFile(HANDLE hArcData, int Operation, char* DestPath, char* DestName) {
  const RarLibraryFunctions* library = loaded_library.load();
  return library != nullptr ? library->process_file(hArcData, Operation, DestPath, DestName)
                            : ERAR_EREAD;
}

void RARSetChangeVolProc(HANDLE hArcData, CHANGEVOLPROC ChangeVolProc) {
  if (const RarLibraryFunctions* library = loaded_library.load()) {
    library->set_change_vol_proc(hArcData, ChangeVolProc);
  }
}

void RARSetProcessDataProc(HANDLE hArcData, PROCESSDATAPROC ProcessDataProc) {
  if (const RarLibraryFunctions* library = loaded_library.load()) {
    library->set_process_data_proc(hArcData, ProcessDataProc);
  }
}
