// The Linux catalogue: known cache and data places of a Linux home, with the commands of
// the tools that own them, and the hunts and sweeps that complete it.
//
// Places under the XDG base folders are written "$C/" (cache), "$D/" (data) and "$G/"
// (config). Guards are executable names as the process table shows them.
#include "discover/catalog.h"
#include "discover/linux_hunts.h"
#include "discover/tool_hunts.h"

namespace nuvra {
namespace {

constexpr char kWebCache[] = "Web cache — refilled as you browse. Logins, history and bookmarks are untouched";
// Shared by the cache rows of VS Code, VSCodium and Cursor, which list the same six folders under
// their own config folder. User/workspaceStorage is left out of those rows on purpose: it holds
// state that may reset, which this text would deny, so it has a row of its own with kRiskMind and
// a note that says so.
constexpr char kEditorCache[] =
    "Web and code caches, downloaded extension packages and logs — rebuilt as you use it. Settings and "
    "extensions are untouched";
// Shared by the Slack and Discord rows. These list only Cache, Code Cache and GPUCache, so the
// text speaks of neither logs nor extension packages. A row that adds a folder with settings or
// logins in it can no longer use this text.
constexpr char kAppCache[] =
    "Web and code caches of the app — rebuilt as you use it. Settings and logins are untouched";

}  // namespace

// Fields are matched by position: group, places, label, note, risk, guard process, key of the
// owning command, whether only that command may clean the row, lock files, and a command shown to
// the user. Fields left off the end take their defaults, so a row that needs a late field must
// spell out the ones before it, as the Conda row does with "", "", false, "". In places and lock
// files "|" separates alternatives and "*" stands for one folder name. A place without "$" or a
// leading slash is relative to the home. Labels must differ, because the tests look rows up by
// label.
const CatalogRow kLinuxCatalog[] = {
    // AI tools.
    {"ai", "$G/google-chrome/OptGuideOnDeviceModel", "Chrome — on-device AI model",
     "Gemini Nano, downloaded by Chrome on its own — it fetches it again if its AI features are used", kRiskMind,
     "chrome", "", false, "$G/google-chrome/SingletonLock"},
    {"ai", "$C/ms-playwright", "Playwright browsers",
     "Browsers downloaded for automation and agents — `npx playwright install` brings them back", kRiskMind, ""},
    {"ai", ".cache/puppeteer", "Puppeteer browsers",
     "Chrome builds downloaded by Puppeteer — re-downloaded on the next install or run", kRiskMind, ""},
    {"ai", ".ollama/models", "Ollama models", "Downloaded model weights — remove individual ones with `ollama rm`",
     kRiskReview, ""},
    {"ai", ".lmstudio/models", "LM Studio models", "Downloaded model weights — manage them inside LM Studio",
     kRiskReview, ""},
    {"ai", "$C/huggingface", "Hugging Face cache",
     "Downloaded models and datasets — `huggingface-cli delete-cache` picks them apart", kRiskReview, "", "", false, "",
     "huggingface-cli delete-cache"},
    {"ai", ".claude/projects", "Claude Code — conversation history",
     "Every past session, per project. Claude Code trims it on its own schedule (cleanupPeriodDays in its settings)",
     kRiskReview, ""},
    {"ai", ".codex", "Codex — sessions and state", "Session history and settings of the Codex CLI", kRiskReview, ""},

    // Containers and virtual machines.
    {"containers", ".colima", "Colima machines", "Virtual machines and their disks — `colima delete` removes one",
     kRiskReview, ""},
    {"containers", ".lima", "Lima machines", "Virtual machines and their disks — `limactl delete` removes one",
     kRiskReview, ""},
    {"containers", "$D/containers/storage", "Podman storage",
     "Images, containers and volumes of rootless Podman — volumes hold your data; prune with Podman itself",
     kRiskReview, "", "", false, "", "podman system prune --force"},
    {"containers", "$D/docker", "Rootless Docker data",
     "Images, containers and volumes of rootless Docker — volumes hold your data; prune with Docker itself",
     kRiskReview, "", "", false, "", "docker system prune --force"},

    // Package managers and toolchains.
    {"packages", "$C/pip", "pip cache", "pip re-downloads packages on demand", kRiskSafe, "", "pip-purge"},
    {"packages", "$C/uv", "uv cache", "uv re-downloads packages on demand", kRiskSafe, "", "uv-clean"},
    {"packages", ".npm/_cacache", "npm cache", "npm re-downloads packages on demand", kRiskSafe, "", "npm-clean"},
    {"packages", "$C/yarn", "yarn v1 cache", "yarn re-downloads packages on demand", kRiskSafe, "", "yarn-clean"},
    {"packages", ".yarn/cache", "yarn cache", "yarn re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".yarn/berry/cache", "yarn berry cache", "yarn re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".bun/install/cache", "bun cache", "bun re-downloads packages on demand", kRiskSafe, ""},
    {"packages", "$D/pnpm/store", "pnpm store",
     "Packages hard-linked into your projects — `pnpm store prune` removes the ones no project uses", kRiskSafe, "",
     "pnpm-prune", true},
    {"packages", ".pnpm-store", "pnpm store (legacy)", "pnpm re-downloads packages on demand", kRiskSafe, ""},
    {"packages", "$C/go-build", "Go build cache", "Rebuilt by the next go build", kRiskSafe, "", "go-cache"},
    {"packages", "go/pkg/mod", "Go module cache", "Go re-downloads modules on demand", kRiskSafe, "", "go-modcache"},
    {"packages", ".cargo/registry/cache", "Cargo registry cache",
     "Downloaded crate archives — cargo fetches them again", kRiskSafe, ""},
    {"packages", ".cargo/registry/src", "Cargo registry sources",
     "Crate sources unpacked from the archives — cargo unpacks them again", kRiskSafe, ""},
    {"packages", ".cargo/git", "Cargo git checkouts",
     "Git dependencies cargo cloned — cloned again by the next build that needs them", kRiskSafe, ""},
    {"packages", ".rustup/downloads", "rustup downloads", "Leftover toolchain downloads", kRiskSafe, ""},
    {"packages", ".gradle/caches", "Gradle caches", "Gradle re-downloads dependencies on next build", kRiskSafe,
     "java"},
    {"packages", ".gradle/wrapper", "Gradle wrappers", "Re-downloaded on next ./gradlew run", kRiskSafe, "java"},
    {"packages", "$C/ccache|.ccache", "ccache",
     "Compiled objects kept to speed up rebuilds — builds are slower until it fills again", kRiskSafe, "",
     "ccache-clear"},
    {"packages", "$C/electron", "Electron downloads",
     "Electron builds downloaded by projects — fetched again on the next install", kRiskSafe, ""},
    {"packages", "$C/electron-builder", "electron-builder cache",
     "Packaging tools downloaded by electron-builder — fetched again on the next build", kRiskSafe, ""},
    {"packages", "$C/bazel", "Bazel caches",
     "Output trees and downloads of every Bazel workspace — the next build fetches and rebuilds everything", kRiskMind,
     ""},
    {"packages", ".m2/repository", "Maven repository",
     "Shared dependency store — builds re-download what they need, but it is also where locally installed artifacts "
     "live",
     kRiskReview, ""},
    {"packages", "miniconda3/pkgs|anaconda3/pkgs|miniforge3/pkgs|.conda/pkgs", "Conda package cache",
     "Packages conda downloaded and unpacked — environments may still link to them; conda knows which", kRiskReview, "",
     "", false, "", "conda clean --all --yes"},

    // Browsers: caches inside every profile, never the profiles themselves.
    {"browsers", "$C/google-chrome/*/Cache|$G/google-chrome/*/Code Cache|$G/google-chrome/*/GPUCache", "Chrome cache",
     kWebCache, kRiskSafe, "chrome", "", false, "$G/google-chrome/SingletonLock"},
    {"browsers", "$C/chromium/*/Cache|$G/chromium/*/Code Cache|$G/chromium/*/GPUCache", "Chromium cache", kWebCache,
     kRiskSafe, "chromium", "", false, "$G/chromium/SingletonLock"},
    {"browsers",
     "$C/BraveSoftware/Brave-Browser/*/Cache|$G/BraveSoftware/Brave-Browser/*/Code Cache|"
     "$G/BraveSoftware/Brave-Browser/*/GPUCache",
     "Brave cache", kWebCache, kRiskSafe, "brave", "", false, "$G/BraveSoftware/Brave-Browser/SingletonLock"},
    {"browsers", "$C/microsoft-edge/*/Cache|$G/microsoft-edge/*/Code Cache|$G/microsoft-edge/*/GPUCache", "Edge cache",
     kWebCache, kRiskSafe, "msedge", "", false, "$G/microsoft-edge/SingletonLock"},
    {"browsers", "$C/vivaldi/*/Cache|$G/vivaldi/*/Code Cache|$G/vivaldi/*/GPUCache", "Vivaldi cache", kWebCache,
     kRiskSafe, "vivaldi-bin", "", false, "$G/vivaldi/SingletonLock"},
    {"browsers", "$C/mozilla/firefox/*/cache2", "Firefox cache", kWebCache, kRiskSafe, "firefox", "", false,
     ".mozilla/firefox/*/lock|$G/mozilla/firefox/*/lock"},

    // Editors and desktop apps.
    {"apps",
     "$G/Code/Cache|$G/Code/CachedData|$G/Code/CachedExtensionVSIXs|$G/Code/Code Cache|$G/Code/GPUCache|$G/Code/logs",
     "VS Code — caches and logs", kEditorCache, kRiskSafe, "code"},
    {"apps", "$G/Code/User/workspaceStorage", "VS Code workspace storage",
     "Per-workspace state — history/undo may reset", kRiskMind, "code"},
    {"apps",
     "$G/VSCodium/Cache|$G/VSCodium/CachedData|$G/VSCodium/CachedExtensionVSIXs|$G/VSCodium/Code Cache|"
     "$G/VSCodium/GPUCache|$G/VSCodium/logs",
     "VSCodium — caches and logs", kEditorCache, kRiskSafe, "codium"},
    {"apps", "$G/VSCodium/User/workspaceStorage", "VSCodium workspace storage",
     "Per-workspace state — history/undo may reset", kRiskMind, "codium"},
    {"apps",
     "$G/Cursor/Cache|$G/Cursor/CachedData|$G/Cursor/CachedExtensionVSIXs|$G/Cursor/Code Cache|$G/Cursor/GPUCache|"
     "$G/Cursor/logs",
     "Cursor — caches and logs", kEditorCache, kRiskSafe, "cursor"},
    {"apps", "$G/Cursor/User/workspaceStorage", "Cursor workspace storage",
     "Per-workspace state and chat history of each project — may reset", kRiskMind, "cursor"},
    {"apps", "$G/Slack/Cache|$G/Slack/Code Cache|$G/Slack/GPUCache", "Slack — app cache", kAppCache, kRiskSafe,
     "slack"},
    {"apps", "$G/discord/Cache|$G/discord/Code Cache|$G/discord/GPUCache", "Discord — app cache", kAppCache, kRiskSafe,
     "Discord"},
    {"apps", "$C/thumbnails|.thumbnails", "Thumbnails",
     "Previews of pictures and documents — drawn again when a folder is opened", kRiskSafe, ""},

    // Outside the home folder: measured and explained; the commands need root.
    {"system", "/var/cache/apt/archives", "APT package downloads",
     "Packages APT downloaded to install or upgrade — not needed once they are installed", kRiskReview, "", "", false,
     "", "sudo apt-get clean"},
    {"system", "/var/lib/systemd/coredump", "Core dumps",
     "Memory images of programs that crashed, kept for debugging — systemd removes old ones by itself", kRiskReview, "",
     "", false, "", "sudo find /var/lib/systemd/coredump -type f -delete"},
};

namespace {

// The array holds the functions themselves, so an entry must have the HuntFn signature. A hunt
// that weighs folders under "$C" also needs them claimed by a row or by kLinuxClaimedExtra, or the
// loose sweep would offer the same folder a second time. That is why "$C/JetBrains" is listed
// there: no row of the table names it, and it is not on the never-touch list either.
constexpr HuntFn kLinuxHunts[] = {agentVersions, containerPrune, jetbrainsCaches, toolchainVersions, flatpakLeftovers,
                                  flatpakUnused, appLeftovers,   linuxInstallers, journalArchives,   snapRevisions};

// The sweep looks at the cache base folder alone. A large .cache/someapp that no row claims is
// offered as a loose cache, while an equally large .config/bigapp or .local/share/keyrings is not,
// since those hold settings and data. Adding "$D" or "$G" here would bring such folders into the
// sweep. As the place is written with "$C", it follows XDG_CACHE_HOME when that is set.
constexpr const char* kLinuxLooseFolders[] = {"$C"};

// Cache folders that look loose but belong to the desktop, hold data, or are NUVRA's own.
constexpr const char* kLinuxNeverTouch[] = {
    "doc", "evolution", "mesa_shader_cache*", "qtshadercache-*", "kwin", "plasmashell", "ibus", "fontconfig", "nuvra"};

// The IDE caches the JetBrains hunt weighs, the newest of each IDE included.
constexpr const char* kLinuxClaimedExtra[] = {"$C/JetBrains"};

// Each entry is a key, a program and its arguments separated by spaces. The table is both the
// source of the commands for rows that name a key and the list a command is checked against, and
// that check is exact: "/usr/bin/npm cache clean --force" is accepted, the same without --force is
// refused, and so is docker's prune with --all added. Changing an argument here therefore changes
// what may run. Keys need not belong to a row: docker-prune, for one, is named by none, yet its
// command is accepted. Each program needs an entry in kLinuxPrograms.
constexpr OwningCommand kLinuxCommands[] = {
    {"pip-purge", "pip", "cache purge"},
    {"uv-clean", "uv", "cache clean"},
    {"npm-clean", "npm", "cache clean --force"},
    {"yarn-clean", "yarn", "cache clean"},
    {"pnpm-prune", "pnpm", "store prune"},
    {"go-cache", "go", "clean -cache"},
    {"go-modcache", "go", "clean -modcache"},
    {"ccache-clear", "ccache", "-C"},
    {"conda-clean", "conda", "clean --all --yes"},
    {"docker-prune", "docker", "system prune --force"},
    {"podman-prune", "podman", "system prune --force"},
    {"flatpak-unused", "flatpak", "uninstall --unused --noninteractive"},
};

// Each tool's standard per-user folders, beside the system folders.
constexpr OwningProgram kLinuxPrograms[] = {
    {"pip", ".local/bin"},    {"uv", ".local/bin:.cargo/bin"},
    {"npm", ".local/bin"},    {"yarn", ".local/bin"},
    {"pnpm", ".local/bin"},   {"go", "go/bin"},
    {"ccache", ".local/bin"}, {"conda", ".local/bin"},
    {"docker", ""},           {"podman", ""},
    {"flatpak", ""},
};

// The first field is the key that rows carry as their group, and the other two are text for the
// user. A row whose group is not listed here fails the table test, so a key must be renamed in
// both places at once. The texts make promises about the rows: "browsers" says web caches only,
// which holds because its rows name cache folders and no profile, and "system" says the commands
// need root, as its rows show sudo commands.
constexpr GroupInfo kLinuxGroups[] = {
    {"ai", "AI tools", "what assistants, agents and their browsers leave behind"},
    {"containers", "Containers & virtual machines", "Docker and friends — removed with their own tools"},
    {"packages", "Package managers & toolchains", "download caches — everything here is fetched again on demand"},
    {"browsers", "Browsers", "web caches only — never logins, history or bookmarks"},
    {"apps", "App caches & leftovers", "caches apps keep outside the usual place, installers, leftovers"},
    {"system", "System", "outside your home — Nuvra measures and explains, the commands shown need root"},
};

}  // namespace

// Ties the tables together so that one argument carries the whole Linux catalogue to the scan. The
// parts refer to one another by string: a row's tool is a key in commands, the command's program
// must appear in programs, and a row's group is a key in groups. The compiler checks none of these
// links; the table test does. Rows, neverTouch and claimedExtra together decide what the sweep
// over looseFolders leaves alone. Designated initializers must keep the order in which the struct
// declares its members. A const object at namespace scope has internal linkage unless an extern
// declaration comes first, so other sources depend on the header's declaration.
const CatalogSet kLinuxCatalogSet = {
    .rows = kLinuxCatalog,
    .hunts = kLinuxHunts,
    .looseFolders = kLinuxLooseFolders,
    .neverTouch = kLinuxNeverTouch,
    .claimedExtra = kLinuxClaimedExtra,
    .commands = kLinuxCommands,
    .programs = kLinuxPrograms,
    .groups = kLinuxGroups,
};

}  // namespace nuvra
