// The one function that libinstaller_unrar.so offers (see rar_library.h).
#include "install/rar_library.h"

extern "C" const RarLibraryFunctions* InstallerRarLibraryFunctions() {
  static const RarLibraryFunctions functions{
      RAROpenArchive, RARCloseArchive,     RARReadHeader,
      RARProcessFile, RARSetChangeVolProc, RARSetProcessDataProc,
  };
  return &functions;
}
