#pragma once
// The Windows calls whose results the file system maps, held where tests can put others in their
// place: Wine never ends ReplaceFileW half-way, shows no reparse points, names every final path but
// long ones, fails few calls the way Windows documents, so only calls that answer as Windows does show what
// the mapping makes of it; and only calls that hold what they were given show the flags and path forms
// that Wine takes whatever they are.

#include <windows.h>

struct TFileCalls {
  decltype(&CreateFileW) CreateFile;
  decltype(&GetFileAttributesW) GetFileAttributes;
  decltype(&DeviceIoControl) DeviceIoControl;
  decltype(&GetFinalPathNameByHandleW) GetFinalPathNameByHandle;
  decltype(&ReplaceFileW) ReplaceFile;
  decltype(&MoveFileExW) MoveFileEx;
  decltype(&DeleteFileW) DeleteFile;
  decltype(&WriteFile) WriteFile;
  decltype(&FlushFileBuffers) FlushFileBuffers;
  decltype(&SetEndOfFile) SetEndOfFile;
};

extern TFileCalls FileCalls;
