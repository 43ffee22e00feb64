#pragma once

// Program update: checking the update server for a newer build, fetching and verifying its
// installer, and starting it. Everything blocks the calling thread; nothing here shows UI.
//
//   UpdateCheck(settings, folder).zjistinv("setuppawd", "pawdesk.exe", true) -> "A" / "N" / "E"
//   startInstaller(folder + "setuppawd.exe")   after "A", then end the program
//   DownloadURL_NOCache(url, file) -> bool     one HTTP GET into a file
//   GetFileDateTime(file) -> QDateTime         last-write time at two-second resolution
//
// Failures are exceptions derived from std::runtime_error with UTF-8 messages:
// FileSystemError, DownloadError, VersionFileError, ListIndexError.

#include "DownloadError.h"
#include "FileDateTime.h"
#include "FileSystemError.h"
#include "HttpDownload.h"
#include "InstallerStart.h"
#include "InstallerVerifier.h"
#include "ListIndexError.h"
#include "UpdateCheck.h"
#include "UpdateSettings.h"
#include "VersionFile.h"
#include "VersionFileError.h"
