#pragma once

// Program update: checking the update server for a newer build, fetching and verifying its
// installer, and starting it. Everything blocks the calling thread; nothing here shows UI.
//
// Everything is in the namespace update.
//
//   UpdateCheck(settings, folder).zjistinv("setuppawd", "pawdesk.exe", true) -> "A" / "N" / "E"
//                                              and the reason as one line on standard error
//   UpdateCheck(settings, folder).check(...) -> UpdateOutcome   its kind, letter and reason
//   check.setInstallerProgress(function)      bytes of the installer so far; may cancel its download ("Z")
//   startInstaller(outcome.installer())       after "A": the verified private copy; then end the program
//   DownloadURL_NOCache(url, file, limits) -> bool   one HTTP GET into a file
//   fetchUrl(url, file, limits) -> FetchResult        the same, with the status and the failure
//   InstallerVerifier(key).examine(file, name, stamp) -> Verdict   why an installer is refused
//   GetFileDateTime(file) -> QDateTime         last-write time at two-second resolution
//
// Failures are exceptions derived from update::Error with UTF-8 messages:
// update::FileSystemError, DownloadError, DownloadCancelled, VersionFileError, ListIndexError.

#include "update/DownloadCancelled.h"
#include "update/DownloadError.h"
#include "update/DownloadLimits.h"
#include "update/DownloadProgress.h"
#include "update/Error.h"
#include "update/FetchResult.h"
#include "update/FileDateTime.h"
#include "update/FileSystemError.h"
#include "update/HttpDownload.h"
#include "update/InstallerStart.h"
#include "update/InstallerVerifier.h"
#include "update/ListIndexError.h"
#include "update/UpdateCheck.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateSettings.h"
#include "update/VersionFile.h"
#include "update/VersionFileError.h"
