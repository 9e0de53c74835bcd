// The archive library file (libinstaller_unrar.so) and the program's side
// that loads it (rar_library_shim.cpp) share this: the library offers one C
// function, which returns its table of the archive functions of rar_unit.h.
#pragma once

#include "install/rar_unit.h"

struct RarLibraryFunctions {
  decltype(&::RAROpenArchive) open_archive;
  decltype(&::RARCloseArchive) close_archive;
  decltype(&::RARReadHeader) read_header;
  decltype(&::RARProcessFile) process_file;
  decltype(&::RARSetChangeVolProc) set_change_vol_proc;
  decltype(&::RARSetProcessDataProc) set_process_data_proc;
};

// The name of the function that returns the table.
inline constexpr char kRarLibraryEntryName[] = "InstallerRarLibraryFunctions";
extern "C" const RarLibraryFunctions* InstallerRarLibraryFunctions();
