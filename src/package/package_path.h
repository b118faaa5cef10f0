#pragma once

#include <string>
#include <string_view>

namespace korvo {

// Finds a file named in a package index on this file system.
//
// Packages are made on Windows: a name in the index may use "\" as separator
// and may differ in upper and lower case from the file on disk, and Windows
// ignores blanks and dots at the end of a name. `folder` is
// PackageIndex::PackageFolder (the index's folder including its trailing
// separator, or empty for the working folder); `name` is the value as written
// in the index, relative to that folder.
//
// Each component of `name` (split at "\" and "/") is looked up in turn: the
// exact name when it exists; otherwise an entry of that folder equal to it
// ignoring case (ASCII and the accented letters of the Western code page, so
// "SÜD.BIN" finds "süd.bin"; several matches: the first in byte order);
// otherwise the same two steps with trailing blanks and dots removed. Once a
// component is not found, it and the rest are kept as written.
//
// Returns `folder` (with a "/" added when it lacks a trailing separator)
// followed by the components joined with "/". The result
// names an existing entry only when every component was found, so callers
// simply open it and report a missing file as they would otherwise.
//
// Used for the firmware files when a package is loaded and for the data files
// when they are uploaded.
std::string resolvePackagePath(const std::string& folder, const std::string& name);

// A file named in a package index, found with resolvePackagePath.
struct PackageFile {
    std::string path;   // where it was looked for; shown when it is not used
    bool inside = true; // false: the name leads outside the package folder
};

// Finds a file named in a package index and tells whether it stays inside the
// package folder. An absolute name (a leading "\" or "/", a drive letter) is
// outside; so is a name whose existing file, once "..", "." and symbolic
// links are followed, lies outside the folder. A file that is outside counts
// as missing: nothing of it may be read for the handheld.
PackageFile packageFile(const std::string& folder, const std::string& name);

// True when two UTF-8 names are equal ignoring upper and lower case of ASCII
// letters and of the letters of Latin-1 and Latin Extended-A.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace korvo
