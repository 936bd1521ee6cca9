// Putting and taking away keep marks (scan/exclusions.h) on the user's request.
//
// The folder must be one of bases (the home folder and the scan roots) or lie below one;
// it is reached from that base through descriptors, one element at a time, following no
// symbolic link, and the mark is created and removed relative to the folder's descriptor.
// A folder reached any other way (a link on the way, "..", another base) is refused.
//
// Thread-safety: free functions; safe from any thread.
#ifndef NUVRA_SERVER_KEEP_MARKS_H_
#define NUVRA_SERVER_KEEP_MARKS_H_

#include <string>
#include <vector>

#include "base/status.h"

namespace nuvra {

// Puts an empty keep mark into folder (absolute, cleaned); an existing mark of any kind
// is left as it is. Errors: "<folder> lies outside your home folder and the scan roots",
// "<folder> is not a folder reached without following a link", or the OS error with context.
Status PutKeepMark(const std::string& folder, const std::vector<std::string>& bases);

// Removes the keep mark of folder; none there is fine. A mark that is itself a folder is
// not removed: "<folder>/.nuvrakeep is a folder — remove it yourself".
Status RemoveKeepMark(const std::string& folder, const std::vector<std::string>& bases);

}  // namespace nuvra

#endif  // NUVRA_SERVER_KEEP_MARKS_H_
