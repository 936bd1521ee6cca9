// Content negotiation by Accept-Encoding: which of the codings a reply is available in to
// send.
//
// A reply is always available as it is (identity) and, perhaps, compressed with gzip and
// with brotli. The coding with the highest quality value wins; on a tie brotli goes before
// gzip, and either before identity (smaller). Codings the header does not name take the
// value of "*", or none at all when "*" is absent too. Identity wins only when named (or
// covered by "*") with a higher value; otherwise it is the fallback when nothing else is
// acceptable, and the reply is sent as it is rather than refused, even where the header
// refuses identity. No header, an empty one, or one that cannot be read means identity.
// An item with a malformed quality value or another parameter is ignored.
//
// Thread-safety: pure function.
#ifndef NUVRA_SERVER_ACCEPT_ENCODING_H_
#define NUVRA_SERVER_ACCEPT_ENCODING_H_

#include <string_view>

namespace nuvra {

enum class ContentCoding { kIdentity, kGzip, kBrotli };

// The coding to send, given the request's Accept-Encoding value and which compressed forms
// exist.
ContentCoding ChooseCoding(std::string_view acceptEncoding, bool haveGzip, bool haveBrotli);

// "gzip" or "br"; "" for identity (no Content-Encoding header is sent).
std::string_view CodingName(ContentCoding c);

}  // namespace nuvra

#endif  // NUVRA_SERVER_ACCEPT_ENCODING_H_
