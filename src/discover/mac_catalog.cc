/*
 * Describes the places that can be cleaned on macOS as constant tables, with no logic of its own.
 * Fixed folders carry a note and a risk, hunt functions add finds of their own, and two broad
 * cache folders are named separately; kMacCatalogSet ties these to the group table as one object.
 * Risk follows what would be lost: kRiskSafe rows hold what a tool rebuilds or downloads again,
 * while kRiskReview rows belong to macOS or another tool, or may hold the user's own data. An edit
 * here changes what is offered for cleaning and how strongly the user is warned.
 */
#include "discover/app_hunts.h"
#include "discover/applications_hunt.h"
#include "discover/catalog.h"
#include "discover/tool_hunts.h"
#include "discover/xcode_hunts.h"

namespace nuvra {

// The columns are group key, folder, title, note, risk and guarding program. A folder without a
// leading slash lies under the home folder, so Library/Developer/CoreSimulator/Caches and
// /Library/Developer/CoreSimulator/Caches are different places, and dropping the slash would turn
// the second into the first. Each absolute row is kRiskReview. The guard must be the exact
// executable name, as in lowercase firefox, because ProcessRunning matches whole names; an empty
// name never counts as running. kCatalogSize must change with the rows: too many do not compile,
// while too few silently leave empty rows at the end.
const CatalogRow kCatalog[kCatalogSize] = {
    {"xcode", "Library/Developer/Xcode/DerivedData", "Xcode DerivedData",
     "Build products and indexes — rebuilt on the next build", kRiskSafe, ""},
    {"xcode", "Library/Developer/Xcode/Archives", "Xcode Archives",
     "Archived app builds — keep the ones you may still need to re-distribute or symbolicate", kRiskMind, ""},
    {"xcode", "Library/Developer/CoreSimulator/Caches", "Simulator caches", "Rebuilt automatically", kRiskSafe, ""},
    {"xcode", "Library/Developer/XCTestDevices", "Test device clones",
     "Simulator clones made by parallel test runs — re-created by the next run", kRiskSafe, ""},
    {"xcode", "Library/Caches/com.apple.dt.Xcode", "Xcode cache", "Rebuilt automatically", kRiskSafe, "Xcode"},
    {"xcode", "/Library/Developer/CoreSimulator/Caches", "Simulator system caches",
     "Shared caches of the installed runtimes — macOS owns these; they shrink when a runtime is removed", kRiskReview,
     ""},
    {"xcode", "/Library/Developer/CoreSimulator/Cryptex", "Simulator runtime support files",
     "Belongs to the installed runtimes — managed by macOS", kRiskReview, ""},
    {"ai", "Library/Application Support/Claude/vm_bundles", "Claude desktop — sandbox VM image",
     "The Linux VM Claude runs code in — downloaded again the next time a session needs it", kRiskMind, "Claude"},
    {"ai", ".claude/projects", "Claude Code — conversation history",
     "Every past session, per project. Claude Code trims it on its own schedule (cleanupPeriodDays in its settings)",
     kRiskReview, ""},
    {"ai", "Library/Application Support/Google/Chrome/OptGuideOnDeviceModel", "Chrome — on-device AI model",
     "Gemini Nano, downloaded by Chrome on its own — it fetches it again if its AI features are used", kRiskMind,
     "Google Chrome"},
    {"ai", "Library/Caches/ms-playwright", "Playwright browsers",
     "Browsers downloaded for automation and agents — `npx playwright install` brings them back", kRiskMind, ""},
    {"ai", ".cache/puppeteer", "Puppeteer browsers",
     "Chrome builds downloaded by Puppeteer — re-downloaded on the next install or run", kRiskMind, ""},
    {"ai", ".ollama/models", "Ollama models", "Downloaded model weights — remove individual ones with `ollama rm`",
     kRiskReview, ""},
    {"ai", ".lmstudio/models", "LM Studio models", "Downloaded model weights — manage them inside LM Studio",
     kRiskReview, ""},
    {"ai", ".cache/huggingface", "Hugging Face cache",
     "Downloaded models and datasets — `huggingface-cli delete-cache` picks them apart", kRiskReview, ""},
    {"ai", ".codex", "Codex — sessions and state", "Session history and settings of the Codex CLI", kRiskReview, ""},
    {"containers", ".orbstack", "OrbStack data",
     "Containers, images and machines — reclaim with `orb prune` or in the OrbStack app", kRiskReview, ""},
    {"containers", "Library/Group Containers/HUAQ24HBR6.dev.orbstack", "OrbStack disk",
     "The OrbStack data disk — managed by OrbStack", kRiskReview, ""},
    {"containers", ".colima", "Colima machines", "Virtual machines and their disks — `colima delete` removes one",
     kRiskReview, ""},
    {"containers", ".lima", "Lima machines", "Virtual machines and their disks — `limactl delete` removes one",
     kRiskReview, ""},
    {"packages", ".npm/_cacache", "npm cache", "npm re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".yarn/cache", "yarn cache", "yarn re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".yarn/berry/cache", "yarn berry cache", "yarn re-downloads packages on demand", kRiskSafe, ""},
    {"packages", "Library/Caches/Yarn", "yarn v1 cache", "yarn re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".bun/install/cache", "bun cache", "bun re-downloads packages on demand", kRiskSafe, ""},
    {"packages", "Library/pnpm/store", "pnpm store", "pnpm re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".pnpm-store", "pnpm store (legacy)", "pnpm re-downloads packages on demand", kRiskSafe, ""},
    {"packages", "Library/Caches/pnpm", "pnpm metadata cache", "Rebuilt on the next install", kRiskSafe, ""},
    {"packages", ".gradle/caches", "Gradle caches", "Gradle re-downloads dependencies on next build", kRiskSafe, ""},
    {"packages", ".gradle/wrapper", "Gradle wrappers", "Re-downloaded on next ./gradlew run", kRiskSafe, ""},
    {"packages", ".cocoapods/repos", "CocoaPods repos", "Re-cloned on next pod install", kRiskSafe, ""},
    {"packages", "Library/Caches/CocoaPods", "CocoaPods cache", "Re-downloaded on next pod install", kRiskSafe, ""},
    {"packages", "Library/Caches/Homebrew", "Homebrew downloads",
     "Installers Homebrew already unpacked — re-downloaded only if a package is reinstalled", kRiskSafe, ""},
    {"packages", "Library/Caches/go-build", "Go build cache", "Rebuilt by the next go build", kRiskSafe, ""},
    {"packages", "go/pkg/mod", "Go module cache", "Go re-downloads modules on demand", kRiskSafe, ""},
    {"packages", "Library/Caches/pip", "pip cache", "pip re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".cache/uv", "uv cache", "uv re-downloads packages on demand", kRiskSafe, ""},
    {"packages", ".cargo/registry/cache", "Cargo registry cache",
     "Downloaded crate archives — cargo fetches them again", kRiskSafe, ""},
    {"packages", ".rustup/downloads", "rustup downloads", "Leftover toolchain downloads", kRiskSafe, ""},
    {"packages", ".m2/repository", "Maven repository",
     "Shared dependency store — builds re-download what they need, but it is also where locally installed artifacts "
     "live",
     kRiskReview, ""},
    {"browsers", "Library/Caches/Google/Chrome", "Chrome cache",
     "Web cache — refilled as you browse. Logins, history and bookmarks are untouched", kRiskSafe, "Google Chrome"},
    {"browsers", "Library/Caches/com.apple.Safari", "Safari cache", "Web cache — refilled as you browse", kRiskSafe,
     "Safari"},
    {"browsers", "Library/Caches/Firefox", "Firefox cache", "Web cache — refilled as you browse", kRiskSafe, "firefox"},
    {"browsers", "Library/Caches/Microsoft Edge", "Edge cache", "Web cache — refilled as you browse", kRiskSafe,
     "Microsoft Edge"},
    {"browsers", "Library/Caches/BraveSoftware", "Brave cache", "Web cache — refilled as you browse", kRiskSafe,
     "Brave Browser"},
    {"browsers", "Library/Caches/company.thebrowser.Browser", "Arc cache", "Web cache — refilled as you browse",
     kRiskSafe, "Arc"},
    {"apps", "Library/Application Support/Code/User/workspaceStorage", "VS Code workspace storage",
     "Per-workspace state — history/undo may reset", kRiskMind, "Code"},
    {"apps", "Library/Application Support/Cursor/User/workspaceStorage", "Cursor workspace storage",
     "Per-workspace state and chat history of each project — may reset", kRiskMind, "Cursor"},
    {"apps", "Library/Application Support/MobileSync/Backup", "iPhone & iPad backups",
     "Local device backups — delete individual ones in Finder → your device → Manage Backups", kRiskReview, ""},
    {"system", "/private/var/folders", "System temp & per-user caches",
     "Scratch space of running apps — macOS clears most of it on restart", kRiskReview, ""},
    {"system", "/private/var/db/diagnostics", "System diagnostics logs",
     "The unified log store — macOS rotates it by itself", kRiskReview, ""},
    {"system", "/Library/Caches", "System-wide caches", "Shared caches owned by macOS and installed apps", kRiskReview,
     ""},
    {"system", "/Library/Logs", "System-wide logs", "Logs owned by macOS and installed apps", kRiskReview, ""},
    {"system", "/Library/Updates", "Pending software updates", "Downloaded by Software Update — removed once installed",
     kRiskReview, ""},
};

namespace {

// A new hunt needs the signature of HuntFn and a declaration in an included header; after that its
// name in this list is enough, because the array takes its length from the entries, unlike
// kCatalog. No row of kCatalog uses the group key "applications", so items for that group of
// kGroupTable cannot come from a fixed folder. Taking a hunt out can therefore leave a group
// without items even though its heading stays in the table.
constexpr HuntFn kMacHunts[] = {deviceSupport, simulators,    agentVersions, docker,     brew,        chromeProfiles,
                                electronApps,  sandboxCaches, userLogs,      installers, systemFacts, applications};

// Both are relative to the home folder; the system-wide /Library/Caches is a row of its own in
// kCatalog. The catalogue also has rows inside these two, for example Library/Caches/pip and
// .cache/uv, so a folder found beneath them may already be covered by a more exact row with its
// own note and risk. Listing it a second time would count its size twice.
constexpr const char* kMacLooseFolders[] = {"Library/Caches", ".cache"};

// Places inside the home folder that other rows cover, besides the catalogue's own.
constexpr const char* kMacClaimedExtra[] = {"Library/Containers/com.docker.docker", "Library/Developer",
                                            "Applications"};

}  // namespace

// Designated initialisers must follow the order in which the fields are declared, so moving a line
// can stop the build. With the empty commands and programs, findCommand returns nullptr for any
// key, ownerPlaces offers only system folders and ownedCommand accepts no argument vector. A row
// that names a tool's command would need an entry in commands, and one in programs if the tool may
// live under the home folder. claimedExtra names whole parents where the catalogue has only parts:
// Library/Developer is claimed, while kCatalog lists single folders in it such as
// Library/Developer/Xcode/Archives.
const CatalogSet kMacCatalogSet = {
    .rows = kCatalog,
    .hunts = kMacHunts,
    .looseFolders = kMacLooseFolders,
    .neverTouch = {},
    .claimedExtra = kMacClaimedExtra,
    .commands = {},
    .programs = {},
    .groups = kGroupTable,
};

}  // namespace nuvra
