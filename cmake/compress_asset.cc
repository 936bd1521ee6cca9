// Build-time tool: writes the twins of one embedded file, so that nothing is compressed while
// the program serves it.
//
//   compress_asset IN OUT_PREFIX text|binary
//
// writes OUT_PREFIX.etag (the file's content hash, 16 hex digits) and, for text files,
// OUT_PREFIX.gz (gzip, level 9) and OUT_PREFIX.br (brotli, quality 11). A twin that would
// not be smaller than the file, and both twins of a binary file (fonts and images come
// compressed), are written empty: the program then serves the file as it is.
#include <brotli/encode.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

std::string gzip(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : "";
}

std::string brotli(const std::string& in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) return "";
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return "";
  }
  out.resize(size);
  return out;
}

// FNV-1a, 64 bits: a validator, not a defence; the program's own files are not hostile.
std::string contentHash(const std::string& in) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : in) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: compress_asset IN OUT_PREFIX text|binary\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "compress_asset: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string prefix = argv[2];
  const bool text = std::string(argv[3]) == "text";
  std::string gz = text ? gzip(data) : "";
  std::string br = text ? brotli(data) : "";
  if (gz.size() >= data.size()) gz.clear();
  if (br.size() >= data.size()) br.clear();
  if (!writeFile(prefix + ".gz", gz) || !writeFile(prefix + ".br", br) ||
      !writeFile(prefix + ".etag", contentHash(data))) {
    std::fprintf(stderr, "compress_asset: cannot write %s.*\n", argv[2]);
    return 1;
  }
  return 0;
}
