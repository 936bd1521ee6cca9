// The candidate registry: everything the user may clean or reveal, kept by opaque id.
//
// Ids have the form "s<gen>-c<seq>": the scan generation (`scanGen`) that minted them and
// the sequence number (`candSeq`) within that scan, decimal without leading zeros. The
// registry itself is the map `candidates` of the service state; the two state operations
// that mint ids are declared with the state:
//
//   std::string State::newID();                    REQUIRES: mu held. Increases candSeq and
//                                                  formats the id; stores nothing.
//   std::string State::registerCand(const Candidate&);  Takes mu itself; mints an id and
//                                                  stores the candidate under it. This
//                                                  is the `Register` callback of discovery.
//
// Thread-safety: the free functions here are pure; the map is guarded by the state lock.
#ifndef NUVRA_CLEAN_REGISTRY_H_
#define NUVRA_CLEAN_REGISTRY_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "discover/candidate.h"

namespace nuvra {

// Ids to candidates (discover/candidate.h); iteration order is ascending byte order of
// the ids.
using CandidateMap = std::map<std::string, Candidate>;

// "s<gen>-c<seq>".
std::string formatID(int64_t gen, int64_t seq);

// The generation read from an id: a literal "s", a decimal integer with optional sign, the
// literal "-c" and a second decimal integer; text after that is not looked at. -1 when the
// text does not have that form (or a number does not fit 64 bits).
int64_t idGen(std::string_view id);

}  // namespace nuvra

#endif  // NUVRA_CLEAN_REGISTRY_H_
