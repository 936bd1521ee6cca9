// nuvra_gentree: writes a deterministic test tree for the walk benchmarks.
//
//   nuvra_gentree wide  DIR   about 200,000 files in about 20,000 folders, three levels deep
//   nuvra_gentree nodey DIR   40 projects, each with a node_modules of about 5,000 files
//                             (scoped packages, nested node_modules, .bin links, a few hard
//                             links), plus a little source next to it
//   nuvra_gentree wide8 DIR   eight wide trees side by side (DIR/w0 .. DIR/w7): about 1.8
//                             million entries
//
// DIR must not exist yet. The same shape always gives the same names, sizes and links (a
// fixed-seed generator). Files get their blocks with posix_fallocate, so allocated sizes are
// real without writing data; elsewhere, or on a file system that cannot preallocate, zeros are
// written.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
};

struct Counts {
  long files = 0, dirs = 0, links = 0, hardlinks = 0;
  long long bytes = 0;
};

Counts counts;

void die(const std::string& what) {
  std::fprintf(stderr, "nuvra_gentree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void mkdirOrDie(const std::string& p) {
  if (mkdir(p.c_str(), 0755) != 0) die("mkdir " + p);
  ++counts.dirs;
}

// Logical sizes shaped like source trees: most files small, a few large.
off_t fileSize(Rng& r) {
  uint64_t x = r.below(1000);
  if (x < 60) return 0;
  if (x < 450) return static_cast<off_t>(100 + r.below(1900));
  if (x < 850) return static_cast<off_t>(2000 + r.below(10000));
  if (x < 995) return static_cast<off_t>(12000 + r.below(60000));
  return static_cast<off_t>(100000 + r.below(1000000));
}

void writeFile(const std::string& p, off_t size) {
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) die("create " + p);
#if defined(__linux__)
  bool allocated = size == 0 || posix_fallocate(fd, 0, size) == 0;
#else
  bool allocated = size == 0;
#endif
  if (!allocated) {
    static const std::vector<char> zeros(1 << 16, 0);
    for (off_t done = 0; done < size;) {
      size_t n = static_cast<size_t>(std::min<off_t>(size - done, static_cast<off_t>(zeros.size())));
      if (write(fd, zeros.data(), n) != static_cast<ssize_t>(n)) die("write " + p);
      done += static_cast<off_t>(n);
    }
  }
  close(fd);
  ++counts.files;
  counts.bytes += size;
}

void files(Rng& r, const std::string& dir, int n, const char* ext) {
  for (int i = 0; i < n; ++i) writeFile(dir + "/f" + std::to_string(i) + ext, fileSize(r));
}

void wide(const std::string& root) {
  Rng r{1};
  mkdirOrDie(root);
  for (int a = 0; a < 20; ++a) {
    std::string da = root + "/d" + std::to_string(a);
    mkdirOrDie(da);
    files(r, da, 3, ".txt");
    for (int b = 0; b < 20; ++b) {
      std::string db = da + "/s" + std::to_string(b);
      mkdirOrDie(db);
      files(r, db, 2, ".dat");
      for (int c = 0; c < 50; ++c) {
        std::string dc = db + "/leaf" + std::to_string(c);
        mkdirOrDie(dc);
        files(r, dc, static_cast<int>(r.below(21)), ".bin");
        if (c == 0) {
          if (symlink("f0.bin", (dc + "/link").c_str()) != 0) die("symlink in " + dc);
          ++counts.links;
        }
        if (c == 1 && b % 4 == 0) {
          std::string target = db + "/leaf0/f0.bin";
          if (link(target.c_str(), (dc + "/hard").c_str()) == 0) ++counts.hardlinks;
        }
      }
    }
  }
}

const char* const kWords[] = {"core",  "util",   "parse", "http",   "json",   "color",  "path",
                              "glob",  "yaml",   "chalk", "debug",  "semver", "lodash", "react",
                              "babel", "eslint", "types", "plugin", "loader", "stream", "buffer",
                              "event", "crypto", "fs",    "cli",    "config", "test",   "mock"};

std::string pkgName(Rng& r, int i) {
  return std::string(kWords[r.below(28)]) + "-" + kWords[r.below(28)] + "-" + std::to_string(i);
}

// One package folder: metadata, an entry point, lib/ and dist/ trees, sometimes deeper.
void package(Rng& r, const std::string& dir, int depth, std::vector<std::string>& bins) {
  mkdirOrDie(dir);
  writeFile(dir + "/package.json", 300 + static_cast<off_t>(r.below(2000)));
  writeFile(dir + "/README.md", fileSize(r));
  writeFile(dir + "/LICENSE", 1100);
  writeFile(dir + "/index.js", fileSize(r));
  int libs = static_cast<int>(r.below(4));
  for (int l = 0; l < libs; ++l) {
    std::string lib = dir + (l == 0 ? "/lib" : "/lib/part" + std::to_string(l));
    mkdirOrDie(lib);
    files(r, lib, 3 + static_cast<int>(r.below(12)), ".js");
  }
  if (r.below(3) == 0) {
    std::string dist = dir + "/dist";
    mkdirOrDie(dist);
    files(r, dist, 2 + static_cast<int>(r.below(6)), ".js");
    std::string esm = dist + "/esm";
    mkdirOrDie(esm);
    files(r, esm, 2 + static_cast<int>(r.below(6)), ".mjs");
  }
  if (r.below(10) == 0) bins.push_back(dir + "/index.js");
  if (depth < 2 && r.below(6) == 0) {
    std::string nested = dir + "/node_modules";
    mkdirOrDie(nested);
    int n = 1 + static_cast<int>(r.below(3));
    for (int i = 0; i < n; ++i) package(r, nested + "/" + pkgName(r, i), depth + 1, bins);
  }
}

void nodey(const std::string& root) {
  Rng r{2};
  mkdirOrDie(root);
  std::string shared;  // a file that later projects hard-link to, as some package managers do
  for (int p = 0; p < 40; ++p) {
    std::string proj = root + "/project" + std::to_string(p);
    mkdirOrDie(proj);
    writeFile(proj + "/package.json", 900);
    mkdirOrDie(proj + "/src");
    files(r, proj + "/src", 20, ".ts");
    std::string nm = proj + "/node_modules";
    mkdirOrDie(nm);
    mkdirOrDie(nm + "/.bin");
    std::vector<std::string> bins;
    for (int i = 0; i < 175; ++i) {
      if (i % 15 == 0) {
        std::string scope = nm + "/@" + kWords[r.below(28)] + std::to_string(i);
        mkdirOrDie(scope);
        package(r, scope + "/" + pkgName(r, i), 0, bins);
      } else {
        package(r, nm + "/" + pkgName(r, i), 0, bins);
      }
    }
    for (size_t b = 0; b < bins.size(); ++b) {
      std::string name = nm + "/.bin/tool" + std::to_string(b);
      if (symlink(bins[b].c_str(), name.c_str()) != 0) die("symlink " + name);
      ++counts.links;
    }
    if (p == 0) {
      shared = nm + "/shared-blob.js";
      writeFile(shared, 40000);
    } else if (link(shared.c_str(), (nm + "/shared-blob.js").c_str()) == 0) {
      ++counts.hardlinks;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 ||
      (std::strcmp(argv[1], "wide") != 0 && std::strcmp(argv[1], "nodey") != 0 && std::strcmp(argv[1], "wide8") != 0)) {
    std::fprintf(stderr, "usage: nuvra_gentree wide|nodey|wide8 DIR\n");
    return 2;
  }
  std::string root = argv[2];
  if (std::strcmp(argv[1], "wide") == 0) {
    wide(root);
  } else if (std::strcmp(argv[1], "wide8") == 0) {
    mkdirOrDie(root);
    for (int i = 0; i < 8; ++i) wide(root + "/w" + std::to_string(i));
  } else {
    nodey(root);
  }
  std::printf("%s: %ld files, %ld folders, %ld symlinks, %ld extra hard links, %lld logical bytes\n", argv[1],
              counts.files, counts.dirs, counts.links, counts.hardlinks, counts.bytes);
  return 0;
}
