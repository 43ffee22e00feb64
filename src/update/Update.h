#pragma once

// Program update: checking the update server for a newer build, fetching and verifying its
// installer, and starting it. Everything blocks the calling thread; nothing here shows UI.
//
//   UpdateCheck(settings, folder).zjistinv("setuppawd", "pawdesk.exe", true) -> "A" / "N" / "E"
//   startInstaller(folder + "setuppawd.exe")   after "A", then end the program
//   DownloadURL_NOCache(url, file, limits) -> bool   one HTTP GET into a file
//   GetFileDateTime(file) -> QDateTime         last-write time at two-second resolution
//
// Failures are exceptions derived from update::Error with UTF-8 messages:
// update::FileSystemError, DownloadError, VersionFileError, ListIndexError.

#include "update/DownloadError.h"
#include "update/DownloadLimits.h"
#include "update/Error.h"
#include "update/FileDateTime.h"
#include "update/FileSystemError.h"
#include "update/HttpDownload.h"
#include "update/InstallerStart.h"
#include "update/InstallerVerifier.h"
#include "update/ListIndexError.h"
#include "update/UpdateCheck.h"
#include "update/UpdateSettings.h"
#include "update/VersionFile.h"
#include "update/VersionFileError.h"
