/*
 * Builds two complete ScanSnapshot values from literals, without reading anything from disk. For
 * the demonstration scan, one Timestamp flows into a flat list of nodes linked by parentID,
 * findings are then attached to chosen nodes by id, and the finished list is moved into the
 * snapshot beside the tiles and actions. The findings have to go in after the list exists and
 * before it is moved away. The tables are separate literals that quote each other's ids and
 * figures, and nothing recomputes one from another, so an edit to one node may have to be repeated
 * in the findings, tiles, actions and totals. The same Timestamp gives the same content on each
 * call.
 */
#include "engine/model/scan_snapshot.h"

// The two built-in snapshots: the placeholder shown before any scan, and a fixed demonstration scan
// of a 1 TB system volume. Every access builds a fresh value from one reading of the clock.

#include <utility>

namespace quorvane {

namespace {

// Turns an age in seconds into a point in time, so the sample dates stay equally old whenever the
// snapshot is built. With now at 1,000,000 and an age of 3600 the result is 996,400. The result
// always holds a value; the optional return type only matches the modifiedAt parameter of node(),
// where rows without a date pass std::nullopt instead.
std::optional<Timestamp> at(Timestamp now, double secondsBefore) {
    // A larger argument means an older date, and a negative one would land after now.
    return Timestamp{now.secondsSince1970 - secondsBefore};
}

// Keeps the table rows short by taking only what differs between nodes and filling in the rest.
// The first four parameters are all strings, so swapping two of them still compiles; the order is
// id, parent id, display name, path hint.
ScanNode node(std::string id, std::string parentID, std::string name, std::string pathHint, NodeKind kind,
              FileCategory category, std::int64_t fileCount, std::optional<Timestamp> modifiedAt, NodeSizes sizes,
              CleanupRisk risk) {
    // Designated initializers must follow the declaration order of the members in ScanNode, so
    // reordering the struct means reordering this list. The strings arrive by value and are moved
    // on, which spares a second copy. Each node gets the same volumeID, the free-space entry
    // included. The three findings start as nullopt, and attachFindings later fills them for a few
    // nodes, so nullopt here is the normal final state for the others.
    return ScanNode{
        .id = std::move(id),
        .parentID = std::move(parentID),
        .volumeID = "volume-studio",
        .name = std::move(name),
        .pathHint = std::move(pathHint),
        .kind = kind,
        .category = category,
        .fileCount = fileCount,
        .modifiedAt = modifiedAt,
        .sizes = sizes,
        .risk = risk,
        .duplicate = std::nullopt,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    };
}

// The sample data is laid out as a table, one record a line.
// clang-format off
std::vector<ScanNode> previewNodes(Timestamp now) {
    // Top-level rows name "root" as parent, an id no row carries; other rows come after their
    // parent. The second size of each parent with children equals the sum of its children's second
    // sizes: photos-library has 112 + 38 + 12 + 19 = 181 GB, and photos-originals below it has 46
    // + 38 + 22 + 6 = 112 GB. Keep that when resizing a row. Ids must stay unique because lookups
    // stop at the first match. Path hints are display text: some are shortened with an ellipsis,
    // and downloads-loose repeats its parent's hint, so they cannot serve as keys.
    return {
    node("photos-library", "root", "Photos Library.photoslibrary", "~/Pictures/Photos Library.photoslibrary", NodeKind::package, FileCategory::photos, 148220, at(now, 3600),
         NodeSizes{188000000000, 181000000000, 62000000000, 54000000000}, CleanupRisk::review),
    node("final-cut", "root", "Final Cut Libraries", "~/Movies/Final Cut Libraries", NodeKind::directory, FileCategory::video, 25818, at(now, 7200),
         NodeSizes{146000000000, 142000000000, 0, 51800000000}, CleanupRisk::conditionalLow),
    node("virtual-machines", "root", "Virtual Machines", "~/Virtual Machines", NodeKind::directory, FileCategory::other, 317, at(now, 86400),
         NodeSizes{112000000000, 96000000000, 0, 0}, CleanupRisk::protected_),
    node("iphone-backups", "root", "MobileSync Backups", "~/Library/Application Support/MobileSync", NodeKind::directory, FileCategory::backups, 376440, at(now, 172800),
         NodeSizes{86000000000, 83000000000, 18000000000, 0}, CleanupRisk::review),
    node("xcode", "root", "Xcode", "~/Library/Developer", NodeKind::directory, FileCategory::developer, 391810, at(now, 900),
         NodeSizes{72000000000, 68000000000, 0, 28400000000}, CleanupRisk::nearZero),
    node("downloads", "root", "Downloads", "~/Downloads", NodeKind::directory, FileCategory::archives, 12842, at(now, 600),
         NodeSizes{52000000000, 49000000000, 31000000000, 17600000000}, CleanupRisk::conditionalLow),
    node("client-projects", "root", "Client Projects", "~/Projects/Client", NodeKind::directory, FileCategory::documents, 61004, at(now, 1800),
         NodeSizes{58000000000, 54000000000, 14000000000, 0}, CleanupRisk::protected_),
    node("docker", "root", "Containers & Images", "~/Library/Containers/com.docker.docker", NodeKind::directory, FileCategory::developer, 84112, at(now, 1200),
         NodeSizes{41000000000, 36000000000, 0, 12700000000}, CleanupRisk::conditionalLow),
    node("music", "root", "Music", "~/Music", NodeKind::directory, FileCategory::audio, 18714, at(now, 43200),
         NodeSizes{39000000000, 38000000000, 0, 0}, CleanupRisk::review),
    node("design-exports-a", "root", "Design Exports", "~/Desktop/Design Exports", NodeKind::directory, FileCategory::documents, 18421, at(now, 259200),
         NodeSizes{34800000000, 34100000000, 34800000000, 33900000000}, CleanupRisk::nearZero),
    node("design-exports-b", "root", "Design Exports — Archive", "~/Archive/Design Exports", NodeKind::directory, FileCategory::documents, 18421, at(now, 5184000),
         NodeSizes{34800000000, 34100000000, 34800000000, 33900000000}, CleanupRisk::nearZero),
    node("documents", "root", "Documents", "~/Documents", NodeKind::directory, FileCategory::documents, 73901, at(now, 10800),
         NodeSizes{29000000000, 24000000000, 0, 0}, CleanupRisk::review),
    node("mail", "root", "Mail", "~/Library/Mail", NodeKind::directory, FileCategory::documents, 182371, at(now, 300),
         NodeSizes{21000000000, 18000000000, 0, 0}, CleanupRisk::protected_),
    node("applications", "root", "Applications", "/Applications", NodeKind::directory, FileCategory::applications, 21804, at(now, 604800),
         NodeSizes{18000000000, 17000000000, 0, 0}, CleanupRisk::protected_),
    node("system-data", "root", "System Data", "/System/Volumes/Data/private", NodeKind::directory, FileCategory::system, 203112, at(now, 600),
         NodeSizes{48000000000, 44000000000, 0, 0}, CleanupRisk::protected_),
    node("free-space", "root", "Freier Speicher", "Macintosh HD — available", NodeKind::capacityFree, FileCategory::freeSpace, 0, std::nullopt,
         NodeSizes{238000000000, 238000000000, 0, 0}, CleanupRisk::protected_),
    node("photos-originals", "photos-library", "Originals", "~/Pictures/Photos Library.photoslibrary/originals", NodeKind::directory, FileCategory::photos, 92110, std::nullopt,
         NodeSizes{112000000000, 112000000000, 0, 0}, CleanupRisk::protected_),
    node("photos-resources", "photos-library", "Resources", "~/Pictures/Photos Library.photoslibrary/resources", NodeKind::directory, FileCategory::photos, 42804, std::nullopt,
         NodeSizes{38000000000, 38000000000, 0, 0}, CleanupRisk::review),
    node("photos-database", "photos-library", "Photos.sqlite", "~/Pictures/Photos Library.photoslibrary/database/Photos.sqlite", NodeKind::file, FileCategory::photos, 1, std::nullopt,
         NodeSizes{12000000000, 12000000000, 0, 0}, CleanupRisk::protected_),
    node("photos-shared", "photos-library", "Shared Albums", "~/Pictures/Photos Library.photoslibrary/shared", NodeKind::directory, FileCategory::photos, 13305, std::nullopt,
         NodeSizes{19000000000, 19000000000, 0, 0}, CleanupRisk::review),
    node("photos-2025", "photos-originals", "2025", "…/originals/2025", NodeKind::directory, FileCategory::photos, 31804, std::nullopt,
         NodeSizes{46000000000, 46000000000, 0, 0}, CleanupRisk::protected_),
    node("photos-2024", "photos-originals", "2024", "…/originals/2024", NodeKind::directory, FileCategory::photos, 29882, std::nullopt,
         NodeSizes{38000000000, 38000000000, 0, 0}, CleanupRisk::protected_),
    node("photos-raw", "photos-originals", "RAW Imports", "…/originals/RAW Imports", NodeKind::directory, FileCategory::photos, 12614, std::nullopt,
         NodeSizes{22000000000, 22000000000, 0, 0}, CleanupRisk::review),
    node("photos-largest-file", "photos-originals", "A001_C014_1207.dng", "…/originals/A001_C014_1207.dng", NodeKind::file, FileCategory::photos, 1, std::nullopt,
         NodeSizes{6000000000, 6000000000, 0, 0}, CleanupRisk::protected_),
    node("finalcut-optimized", "final-cut", "Optimized Media", "~/Movies/Final Cut Libraries/Optimized Media", NodeKind::directory, FileCategory::video, 4812, std::nullopt,
         NodeSizes{58000000000, 58000000000, 0, 0}, CleanupRisk::conditionalLow),
    node("finalcut-render", "final-cut", "Render Files", "~/Movies/Final Cut Libraries/Render Files", NodeKind::directory, FileCategory::video, 8904, std::nullopt,
         NodeSizes{41000000000, 41000000000, 0, 0}, CleanupRisk::nearZero),
    node("finalcut-original", "final-cut", "Original Media", "~/Movies/Final Cut Libraries/Original Media", NodeKind::directory, FileCategory::video, 6119, std::nullopt,
         NodeSizes{31000000000, 31000000000, 0, 0}, CleanupRisk::protected_),
    node("finalcut-cache", "final-cut", "Analysis & Cache", "~/Movies/Final Cut Libraries/Cache", NodeKind::directory, FileCategory::video, 5983, std::nullopt,
         NodeSizes{12000000000, 12000000000, 0, 0}, CleanupRisk::nearZero),
    node("finalcut-render-file", "finalcut-render", "Render-9F42.mov", "…/Render Files/Render-9F42.mov", NodeKind::file, FileCategory::video, 1, std::nullopt,
         NodeSizes{13600000000, 13600000000, 0, 0}, CleanupRisk::nearZero),
    node("finalcut-render-segments", "finalcut-render", "Render Segments", "…/Render Files/Segments", NodeKind::directory, FileCategory::video, 5482, std::nullopt,
         NodeSizes{19400000000, 19400000000, 0, 0}, CleanupRisk::nearZero),
    node("finalcut-waveforms", "finalcut-render", "Waveforms", "…/Render Files/Waveforms", NodeKind::directory, FileCategory::audio, 3421, std::nullopt,
         NodeSizes{8000000000, 8000000000, 0, 0}, CleanupRisk::nearZero),
    node("vm-linux", "virtual-machines", "Dev Ubuntu.pvm", "~/Virtual Machines/Dev Ubuntu.pvm", NodeKind::package, FileCategory::other, 126, std::nullopt,
         NodeSizes{54000000000, 54000000000, 0, 0}, CleanupRisk::protected_),
    node("vm-windows", "virtual-machines", "Windows 11.pvm", "~/Virtual Machines/Windows 11.pvm", NodeKind::package, FileCategory::other, 142, std::nullopt,
         NodeSizes{42000000000, 42000000000, 0, 0}, CleanupRisk::protected_),
    node("backup-iphone", "iphone-backups", "Studio iPhone", "…/MobileSync/Backup/00008110", NodeKind::directory, FileCategory::backups, 212008, std::nullopt,
         NodeSizes{48000000000, 48000000000, 0, 0}, CleanupRisk::protected_),
    node("backup-ipad", "iphone-backups", "Family iPad", "…/MobileSync/Backup/00008101", NodeKind::directory, FileCategory::backups, 164432, std::nullopt,
         NodeSizes{35000000000, 35000000000, 0, 0}, CleanupRisk::review),
    node("xcode-derived", "xcode", "DerivedData", "~/Library/Developer/Xcode/DerivedData", NodeKind::directory, FileCategory::developer, 282110, std::nullopt,
         NodeSizes{31000000000, 31000000000, 0, 0}, CleanupRisk::nearZero),
    node("xcode-device", "xcode", "DeviceSupport", "~/Library/Developer/Xcode/iOS DeviceSupport", NodeKind::directory, FileCategory::developer, 54812, std::nullopt,
         NodeSizes{19000000000, 19000000000, 0, 0}, CleanupRisk::conditionalLow),
    node("xcode-archives", "xcode", "Archives", "~/Library/Developer/Xcode/Archives", NodeKind::directory, FileCategory::developer, 812, std::nullopt,
         NodeSizes{12000000000, 12000000000, 0, 0}, CleanupRisk::protected_),
    node("xcode-simulators", "xcode", "Simulator caches", "~/Library/Developer/CoreSimulator/Caches", NodeKind::directory, FileCategory::developer, 54076, std::nullopt,
         NodeSizes{6000000000, 6000000000, 0, 0}, CleanupRisk::nearZero),
    node("xcode-project-a", "xcode-derived", "Ketterly-*", "…/DerivedData/Ketterly-*", NodeKind::directory, FileCategory::developer, 114214, std::nullopt,
         NodeSizes{13000000000, 13000000000, 0, 0}, CleanupRisk::nearZero),
    node("xcode-project-b", "xcode-derived", "Quorvane-*", "…/DerivedData/Quorvane-*", NodeKind::directory, FileCategory::developer, 82881, std::nullopt,
         NodeSizes{9000000000, 9000000000, 0, 0}, CleanupRisk::nearZero),
    node("xcode-module-cache", "xcode-derived", "ModuleCache.noindex", "…/DerivedData/ModuleCache.noindex", NodeKind::directory, FileCategory::developer, 85015, std::nullopt,
         NodeSizes{9000000000, 9000000000, 0, 0}, CleanupRisk::nearZero),
    node("downloads-archives", "downloads", "Archives", "~/Downloads/Archives", NodeKind::directory, FileCategory::archives, 218, std::nullopt,
         NodeSizes{18000000000, 18000000000, 0, 0}, CleanupRisk::conditionalLow),
    node("downloads-installers", "downloads", "Installers", "~/Downloads/Installers", NodeKind::directory, FileCategory::applications, 84, std::nullopt,
         NodeSizes{12000000000, 12000000000, 0, 0}, CleanupRisk::nearZero),
    node("downloads-export", "downloads", "client-export-final.zip", "~/Downloads/client-export-final.zip", NodeKind::file, FileCategory::archives, 1, std::nullopt,
         NodeSizes{8400000000, 8400000000, 8400000000, 0}, CleanupRisk::conditionalLow),
    node("downloads-loose", "downloads", "Loose files", "~/Downloads", NodeKind::directory, FileCategory::other, 12539, std::nullopt,
         NodeSizes{10600000000, 10600000000, 0, 0}, CleanupRisk::review),
    node("projects-active", "client-projects", "Active", "~/Projects/Client/Active", NodeKind::directory, FileCategory::documents, 31441, std::nullopt,
         NodeSizes{29000000000, 29000000000, 0, 0}, CleanupRisk::protected_),
    node("projects-archive", "client-projects", "Archive", "~/Projects/Client/Archive", NodeKind::directory, FileCategory::documents, 28992, std::nullopt,
         NodeSizes{16600000000, 16600000000, 0, 0}, CleanupRisk::review),
    node("projects-export", "client-projects", "client-export-final.zip", "~/Projects/Client/Releases/client-export-final.zip", NodeKind::file, FileCategory::archives, 1, std::nullopt,
         NodeSizes{8400000000, 8400000000, 8400000000, 0}, CleanupRisk::protected_),
    node("docker-images", "docker", "Images", "…/Docker/Data/vms/0/data/images", NodeKind::directory, FileCategory::developer, 4812, std::nullopt,
         NodeSizes{18000000000, 18000000000, 0, 0}, CleanupRisk::conditionalLow),
    node("docker-volumes", "docker", "Volumes", "…/Docker/Data/vms/0/data/volumes", NodeKind::directory, FileCategory::developer, 61028, std::nullopt,
         NodeSizes{11000000000, 11000000000, 0, 0}, CleanupRisk::review),
    node("docker-build-cache", "docker", "Build cache", "…/Docker/Data/build-cache", NodeKind::directory, FileCategory::developer, 18272, std::nullopt,
         NodeSizes{7000000000, 7000000000, 0, 0}, CleanupRisk::nearZero),
    node("music-lossless", "music", "Lossless", "~/Music/Lossless", NodeKind::directory, FileCategory::audio, 4812, std::nullopt,
         NodeSizes{21000000000, 21000000000, 0, 0}, CleanupRisk::review),
    node("music-library", "music", "Music Library.musiclibrary", "~/Music/Music Library.musiclibrary", NodeKind::package, FileCategory::audio, 12904, std::nullopt,
         NodeSizes{11000000000, 11000000000, 0, 0}, CleanupRisk::protected_),
    node("music-projects", "music", "Audio Projects", "~/Music/Audio Projects", NodeKind::directory, FileCategory::audio, 998, std::nullopt,
         NodeSizes{6000000000, 6000000000, 0, 0}, CleanupRisk::protected_),
    node("design-a-2025", "design-exports-a", "2025 Campaign", "~/Desktop/Design Exports/2025 Campaign", NodeKind::directory, FileCategory::documents, 8402, std::nullopt,
         NodeSizes{18100000000, 18100000000, 0, 0}, CleanupRisk::nearZero),
    node("design-a-2024", "design-exports-a", "2024 Campaign", "~/Desktop/Design Exports/2024 Campaign", NodeKind::directory, FileCategory::documents, 6211, std::nullopt,
         NodeSizes{10000000000, 10000000000, 0, 0}, CleanupRisk::nearZero),
    node("design-a-assets", "design-exports-a", "Shared Assets", "~/Desktop/Design Exports/Shared Assets", NodeKind::directory, FileCategory::photos, 3808, std::nullopt,
         NodeSizes{6000000000, 6000000000, 0, 0}, CleanupRisk::nearZero),
    node("design-b-2025", "design-exports-b", "2025 Campaign", "~/Archive/Design Exports/2025 Campaign", NodeKind::directory, FileCategory::documents, 8402, std::nullopt,
         NodeSizes{18100000000, 18100000000, 0, 0}, CleanupRisk::nearZero),
    node("design-b-2024", "design-exports-b", "2024 Campaign", "~/Archive/Design Exports/2024 Campaign", NodeKind::directory, FileCategory::documents, 6211, std::nullopt,
         NodeSizes{10000000000, 10000000000, 0, 0}, CleanupRisk::nearZero),
    node("design-b-assets", "design-exports-b", "Shared Assets", "~/Archive/Design Exports/Shared Assets", NodeKind::directory, FileCategory::photos, 3808, std::nullopt,
         NodeSizes{6000000000, 6000000000, 0, 0}, CleanupRisk::nearZero),
    node("documents-work", "documents", "Work", "~/Documents/Work", NodeKind::directory, FileCategory::documents, 28114, std::nullopt,
         NodeSizes{11000000000, 11000000000, 0, 0}, CleanupRisk::protected_),
    node("documents-personal", "documents", "Personal", "~/Documents/Personal", NodeKind::directory, FileCategory::documents, 19442, std::nullopt,
         NodeSizes{8000000000, 8000000000, 0, 0}, CleanupRisk::review),
    node("documents-pdfs", "documents", "PDF Archive", "~/Documents/PDF Archive", NodeKind::directory, FileCategory::documents, 26345, std::nullopt,
         NodeSizes{5000000000, 5000000000, 0, 0}, CleanupRisk::review),
    node("mail-v10", "mail", "V10", "~/Library/Mail/V10", NodeKind::directory, FileCategory::documents, 152804, std::nullopt,
         NodeSizes{14000000000, 14000000000, 0, 0}, CleanupRisk::protected_),
    node("mail-downloads", "mail", "Mail Downloads", "~/Library/Containers/com.apple.mail/Data/Library/Mail Downloads", NodeKind::directory, FileCategory::documents, 29567, std::nullopt,
         NodeSizes{4000000000, 4000000000, 0, 0}, CleanupRisk::review),
    node("apps-pro", "applications", "Professional Apps", "/Applications/Professional Apps", NodeKind::directory, FileCategory::applications, 8412, std::nullopt,
         NodeSizes{10000000000, 10000000000, 0, 0}, CleanupRisk::protected_),
    node("apps-other", "applications", "Other Applications", "/Applications", NodeKind::directory, FileCategory::applications, 13392, std::nullopt,
         NodeSizes{7000000000, 7000000000, 0, 0}, CleanupRisk::protected_),
    node("system-var", "system-data", "private/var", "/System/Volumes/Data/private/var", NodeKind::directory, FileCategory::system, 121412, std::nullopt,
         NodeSizes{26000000000, 26000000000, 0, 0}, CleanupRisk::protected_),
    node("system-library", "system-data", "Library", "/System/Volumes/Data/Library", NodeKind::directory, FileCategory::system, 81700, std::nullopt,
         NodeSizes{18000000000, 18000000000, 0, 0}, CleanupRisk::protected_),
    };
}
// clang-format on

struct FingerprintRow {
    // Id of the node that receives the fingerprint; it has to match a row of previewNodes exactly.
    // The pointers in this struct refer to string literals, which live for the whole program, so
    // the rows own nothing.
    const char* node;
    // Carries the same text on both nodes of a matching pair.
    const char* structureHash;
    // Also equal within a pair. Changing it on one side only would contradict the
    // exactDirectoryTree match that attachFindings records for the same two nodes.
    const char* exactTreeHash;
};

// One direction of a folder match. A pair therefore needs two rows with node and peer swapped and
// the other fields equal, as nothing derives the reverse row.
struct FolderMatchRow {
    const char* node;
    // Shared by both directions of a pair and different between pairs, so the two rows can be
    // recognised as one match.
    const char* groupID;
    // Id of the node on the other side. It is stored without being looked up, so a wrong id here
    // goes unnoticed when the snapshot is built.
    const char* peer;
    // Equals the first size of the node in previewNodes, since the match covers the whole tree:
    // 34.8 GB for the design exports and 18.1 GB for their 2025 folders.
    std::int64_t sharedBytes;
    // True for the outermost matching folders and false for a pair that lies inside another
    // matched pair. Adding up both levels would count the inner bytes twice: 34.8 + 18.1 = 52.9
    // GB, although the 18.1 GB are already part of the 34.8 GB.
    bool isMaximalRoot;
};

// Finds a node by a linear search and returns it by reference, so the caller can write straight
// into the list. The reference is valid only until the vector grows or is moved, which is why
// callers use it within the same statement. One pass over the list per lookup is cheap enough for
// the few rows in attachFindings.
ScanNode& nodeWithID(std::vector<ScanNode>& nodes, std::string_view id) {
    // The loop variable must be a reference; with a plain auto the function would return a
    // reference to a local copy, and writes would be lost.
    for (auto& n : nodes) {
        // Compares text rather than addresses, so an id given as a string literal matches the
        // std::string stored in the node. With repeated ids the earliest row wins.
        if (n.id == id) {
            return n;
        }
    }
    // Calling front() also requires a non-empty list. After a misspelled id in one of the tables,
    // the finding would land on the first row, photos-library, without any error, so check new ids
    // against previewNodes.
    return nodes.front(); // unreachable: every row below names a node of the list
}

// Writes the findings into the nodes in place, in three passes that each set a different field, so
// their order does not matter. The list neither grows nor shrinks here, which keeps the references
// from nodeWithID valid. A node may appear in several tables: design-exports-a gets all three
// findings, while design-a-2025 gets a fingerprint and a folder match but no duplicate summary.
void attachFindings(std::vector<ScanNode>& nodes) {
    // The byte figure repeats the third size of the node, and the last number is that figure as a
    // percentage of the node's first size. For downloads this is 31 / 52 = 59.6, for
    // photos-library 62 / 188 = 33 after rounding, and for both design exports 34.8 / 34.8 = 100.
    // Resizing one of these nodes means updating both numbers. Nodes in the same group repeat the
    // group id, as the two copies of client-export-final.zip do.
    const std::pair<const char*, DuplicateSummary> duplicates[] = {
        {"photos-library", DuplicateSummary{"dup-photos", 2, 62000000000, 33}},
        {"downloads", DuplicateSummary{"dup-downloads-archive", 4, 31000000000, 59.6}},
        {"design-exports-a", DuplicateSummary{"dup-design-exports", 2, 34800000000, 100}},
        {"design-exports-b", DuplicateSummary{"dup-design-exports", 2, 34800000000, 100}},
        {"downloads-export", DuplicateSummary{"dup-downloads-project-export", 2, 8400000000, 100}},
        {"projects-export", DuplicateSummary{"dup-downloads-project-export", 2, 8400000000, 100}},
    };
    // Binding by const reference avoids copying each pair, including its summary, on every turn of
    // the loop.
    for (const auto& [id, summary] : duplicates) {
        // Assigning to the optional replaces whatever was there, so a second row for the same node
        // would overwrite the first instead of adding to it.
        nodeWithID(nodes, id).duplicate = summary;
    }
    // The rows come in pairs with identical hashes, one pair for the design export folders and one
    // for the 2025 folders inside them. Their 2024 and Shared Assets folders have no row and keep
    // an empty fingerprint, so a reader of the nodes cannot expect one on each child of a
    // fingerprinted folder.
    const FingerprintRow fingerprints[] = {
        {"design-exports-a", "sha256:structure-design-exports", "sha256:exact-design-exports"},
        {"design-exports-b", "sha256:structure-design-exports", "sha256:exact-design-exports"},
        {"design-a-2025", "sha256:structure-design-2025", "sha256:exact-design-2025"},
        {"design-b-2025", "sha256:structure-design-2025", "sha256:exact-design-2025"},
    };
    // Schema, status and coverage are the same for all rows and are set in the loop, so the table
    // holds only what varies. A node with another status or partial coverage would need an extra
    // column.
    for (const auto& row : fingerprints) {
        // The hashes are turned from literal pointers into std::string values here. As in node(),
        // the initializers have to keep the declaration order of the struct.
        nodeWithID(nodes, row.node).directoryFingerprint = DirectoryFingerprint{
            .schema = "directory-merkle-v1",
            .status = FingerprintStatus::verified,
            .structureHash = std::string(row.structureHash),
            .exactTreeHash = std::string(row.exactTreeHash),
            .coveragePercent = 100,
        };
    }
    // Both directions of each pair are listed: design-exports-a names design-exports-b as its peer
    // and the other way round. The nodes are the same four that received equal fingerprints above,
    // so a new exact match belongs in both tables.
    const FolderMatchRow matches[] = {
        {"design-exports-a", "folder-design-exports", "design-exports-b", 34800000000, true},
        {"design-exports-b", "folder-design-exports", "design-exports-a", 34800000000, true},
        {"design-a-2025", "folder-design-2025", "design-b-2025", 18100000000, false},
        {"design-b-2025", "folder-design-2025", "design-a-2025", 18100000000, false},
    };
    // The array length comes from its rows, so adding a pair needs no change to a count or to this
    // loop.
    for (const auto& row : matches) {
        // Both coverage figures are fixed at 100 because these rows describe exact trees, where
        // each side is fully contained in the other. A partial match could not be expressed by
        // adding a row alone; kind and the two percentages would have to move into the table. The
        // peer list gets exactly one entry.
        nodeWithID(nodes, row.node).folderMatch = FolderMatchSummary{
            .groupID = row.groupID,
            .kind = FolderMatchKind::exactDirectoryTree,
            .peerNodeIDs = {row.peer},
            .sharedBytes = row.sharedBytes,
            .sourceCoveredPercent = 100,
            .targetCoveredPercent = 100,
            .isMaximalRoot = row.isMaximalRoot,
        };
    }
}

// Returns the headline figures as finished display values. They are not calculated from the nodes
// or actions, so they have to be kept in step by hand.
std::vector<KPIValue> previewTiles() {
    // The fields are filled by position, and neighbouring strings can be swapped without a compile
    // error. Values are already scaled to their unit, with 1 GB as 1,000,000,000 bytes: 34.8
    // stands for the 34800000000 shared bytes of the one maximal folder pair. The low-risk tile
    // counts the three actions rated nearZero or conditionalLow, and its text adds their expected
    // savings: 33.9 + 28.4 + 17.6 = 79.9 GB. The last tile shows the share covered, despite its
    // id, and has no risk rating.
    return {
        KPIValue{"reclaimable", "Einsparpotenzial", 126.4, "GB", std::string("12,6 % des belegten Speichers"),
                 "arrow.down.to.line.compact", CleanupRisk::nearZero},
        KPIValue{"exact-folders", "Exakte Ordner", 34.8, "GB", std::string("1 maximales Paar"),
                 "folder.badge.questionmark", CleanupRisk::nearZero},
        KPIValue{"duplicate-ratio", "Duplikatanteil", 18.7, "%", std::string("logische Bytes"), "square.on.square",
                 CleanupRisk::conditionalLow},
        KPIValue{"low-risk", "Risikoarme Aktionen", 3, "", std::string("79,9 GB erwartet"), "checkmark.shield",
                 CleanupRisk::nearZero},
        KPIValue{"unreadable", "Abdeckung", 99.97, "%", std::string("17 Elemente übersprungen"), "scope", std::nullopt},
    };
}

// clang-format off
std::vector<NextBestAction> previewActions() {
    // Each action keeps lower bound <= expected <= upper bound, for example 24.6, 28.4 and 31.1 GB
    // for Xcode. Advisory entries start at 0, and their steps leave the cleanup to the user.
    // Targets and verificationKind go together: an action without targets has no verification
    // kind. A target's node id is nullopt when its path has no row in previewNodes, as for the
    // brand-assets.zip copies; otherwise its bytes and file count repeat that node's first size
    // and count. Two entries concern the Final Cut libraries and both expect 51.8 GB, so summing
    // all actions counts that amount twice.
    return {
    NextBestAction{
        .id = "remove-exact-design-export",
        .title = "Exakte Kopie der Design-Exporte entfernen",
        .summary = "Zwei Ordnerbäume mit 18.421 Dateien sind byte-identisch. Die aktive Desktop-Kopie behalten und die ältere Archivkopie in den Papierkorb verschieben.",
        .method = "Papierkorb",
        .risk = CleanupRisk::nearZero,
        .savingsLowerBoundBytes = 33200000000,
        .savingsExpectedBytes = 33900000000,
        .savingsUpperBoundBytes = 34100000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 18421,
        .systemImage = "folder.badge.minus",
        .steps = {
            ActionPlanStep{"verify", "Beide Ordnerbäume erneut prüfen", "Metadaten, Merkle-Fingerprint und abschließende Byte-Prüfung aktualisieren.", true},
            ActionPlanStep{"keeper", "Beizubehaltenden Ordner bestätigen", "~/Desktop/Design Exports behalten; kein geschützter oder synchronisierter Stammordner erkannt.", true},
            ActionPlanStep{"trash", "Ältere Kopie in den Papierkorb", "Den Papierkorb des Volumes verwenden, damit die Aktion umkehrbar bleibt.", false},
            ActionPlanStep{"journal", "Aktionsprotokoll schreiben", "Pfade, Identitäten, erwartete Einsparung und Ergebnis erfassen.", false},
        },
        .targets = {
            ActionTarget{"design-exports-live", std::string("design-exports-a"), "~/Desktop/Design Exports", 34800000000, 18421},
            ActionTarget{"design-exports-archive", std::string("design-exports-b"), "~/Archive/Design Exports", 34800000000, 18421},
        },
        .verificationKind = ActionVerificationKind::exactDirectory,
    },
    NextBestAction{
        .id = "clean-xcode",
        .title = "Abgeleitete Xcode-Daten bereinigen",
        .summary = "DerivedData, Geräteunterstützung und veraltete Archive können neu erstellt werden. App-spezifisch bereinigen und aktive Archive behalten.",
        .method = "App-Bereinigung",
        .risk = CleanupRisk::nearZero,
        .savingsLowerBoundBytes = 24600000000,
        .savingsExpectedBytes = 28400000000,
        .savingsUpperBoundBytes = 31100000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 184112,
        .systemImage = "hammer",
        .steps = {
            ActionPlanStep{"close-xcode", "Xcode-Ruhezustand bestätigen", "Keine Daten entfernen, während Builds oder Simulatoren aktiv sind.", true},
            ActionPlanStep{"classify", "Erzeugte und archivierte Daten trennen", "Organizer-Archive und aktuelle Geräteunterstützung schützen.", false},
            ActionPlanStep{"native-clean", "Begrenzte Bereinigung ausführen", "Nur klassifizierte, wiederherstellbare Ordner entfernen.", false},
            ActionPlanStep{"measure", "Tatsächliche Einsparung messen", "Belegte Bytes nach der Bereinigung neu erfassen.", false},
        },
        .targets = {},
        .verificationKind = std::nullopt,
    },
    NextBestAction{
        .id = "dedupe-downloads",
        .title = "Duplikate in Downloads konsolidieren",
        .summary = "Vier exakte Archivgruppen überschneiden sich mit beibehaltenen Projektquellen. Nach der Quellenauswahl Pfade per APFS-Klon erhalten.",
        .method = "APFS-Klon",
        .risk = CleanupRisk::conditionalLow,
        .savingsLowerBoundBytes = 14800000000,
        .savingsExpectedBytes = 17600000000,
        .savingsUpperBoundBytes = 18100000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 94,
        .systemImage = "square.stack.3d.down.right",
        .steps = {
            ActionPlanStep{"resolve", "Maßgebliche Quellen bestimmen", "Projektkopien gegenüber Downloads bevorzugen.", true},
            ActionPlanStep{"same-volume", "APFS-Fähigkeiten bestätigen", "Alle ausgewählten Dateien müssen auf demselben klonfähigen Volume liegen.", true},
            ActionPlanStep{"replace", "Klonersatz vorbereiten", "Unabhängige Pfade und Metadaten bei gemeinsam genutzten Datenblöcken erhalten.", false},
            ActionPlanStep{"verify-links", "Alle Ergebnisdateien prüfen", "Jeden Ersatz erneut öffnen, hashen und protokollieren.", false},
        },
        .targets = {
            ActionTarget{"download-copy-a", std::nullopt, "~/Downloads/Assets/brand-assets.zip", 5900000000, 1},
            ActionTarget{"download-copy-b", std::nullopt, "~/Projects/Brand/brand-assets.zip", 5900000000, 1},
            ActionTarget{"download-copy-c", std::nullopt, "~/Archive/Brand/brand-assets.zip", 5900000000, 1},
            ActionTarget{"download-copy-d", std::nullopt, "~/Desktop/brand-assets.zip", 5900000000, 1},
        },
        .verificationKind = ActionVerificationKind::exactFile,
    },
    NextBestAction{
        .id = "final-cut-generated",
        .title = "Erzeugte Final-Cut-Medien prüfen",
        .summary = "Render- und Proxy-Medien verursachen den größten Teil des Bibliothekswachstums. Die Bereinigung ist über Final Cut umkehrbar, kann aber eine Neuerzeugung auslösen.",
        .method = "App-Bereinigung",
        .risk = CleanupRisk::review,
        .savingsLowerBoundBytes = 38000000000,
        .savingsExpectedBytes = 51800000000,
        .savingsUpperBoundBytes = 57000000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 9412,
        .systemImage = "film.stack",
        .steps = {
            ActionPlanStep{"libraries", "Inaktive Bibliotheken auswählen", "Aktive Projekte und extern verwaltete Medien ausschließen.", true},
            ActionPlanStep{"generated", "Erzeugte Medien klassifizieren", "Optimierte, Proxy- und Renderdateien trennen.", false},
            ActionPlanStep{"review-plan", "App-interne Prüfung öffnen", "Final Cut bleibt maßgeblich für das Entfernen.", false},
        },
        .targets = {},
        .verificationKind = std::nullopt,
    },
    NextBestAction{
        .id = "advisory-outlier-preview",
        .title = "Auffälliger Ordner: Final Cut Libraries",
        .summary = "Dieser Ordner ist deutlich größer als vergleichbare Projektordner. Das kann auf Render- oder Proxy-Dateien hinweisen, die nicht mehr gebraucht werden.",
        .method = "Ursache prüfen",
        .risk = CleanupRisk::review,
        .savingsLowerBoundBytes = 0,
        .savingsExpectedBytes = 51800000000,
        .savingsUpperBoundBytes = 142000000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 25818,
        .systemImage = "exclamationmark.magnifyingglass",
        .steps = {
            ActionPlanStep{"inspect", "Bibliothek prüfen", "In Final Cut ermitteln, welche Projekte Render- oder Proxy-Dateien erzeugen.", false},
            ActionPlanStep{"decide", "Selbst entscheiden", "Nur über die zuständige App bereinigen; Quorvane führt diesen Hinweis nicht aus.", false},
        },
        .targets = {
            ActionTarget{"advisory-outlier-target", std::string("final-cut"), "~/Movies/Final Cut Libraries", 146000000000, 25818},
        },
        .verificationKind = ActionVerificationKind::advisory,
    },
    NextBestAction{
        .id = "advisory-cold-preview",
        .title = "Kalte Daten prüfen: MobileSync Backups",
        .summary = "Seit über zwei Jahren wurde hier nichts verändert. Der Hinweis bleibt standardmäßig ausgeblendet und kann in den Einstellungen zugeschaltet werden.",
        .method = "Auslagern oder archivieren",
        .risk = CleanupRisk::review,
        .savingsLowerBoundBytes = 0,
        .savingsExpectedBytes = 83000000000,
        .savingsUpperBoundBytes = 83000000000,
        .savingsBasis = SavingsBasis::physicalEstimate,
        .affectedItems = 376440,
        .systemImage = "snowflake",
        .steps = {
            ActionPlanStep{"review", "Inhalt sichten", "Prüfen, ob die Sicherung weiterhin lokal verfügbar sein muss.", false},
            ActionPlanStep{"archive", "Archivziel wählen", "Erst nach eigener Prüfung auf ein geeignetes Archivmedium kopieren.", false},
        },
        .targets = {
            ActionTarget{"advisory-cold-target", std::string("iphone-backups"), "~/Library/Application Support/MobileSync", 86000000000, 376440},
        },
        .verificationKind = ActionVerificationKind::advisory,
    },
    };
}
// clang-format on

} // namespace

// Reads the clock once and forwards to the overload below; callers that need repeatable output can
// pass their own Timestamp there.
ScanSnapshot ScanSnapshot::empty() { return empty(Timestamp::now()); }

// Supplies a complete value rather than a missing one, so code that displays a snapshot can handle
// the state before a scan in the same way as a result.
ScanSnapshot ScanSnapshot::empty(Timestamp now) {
    // The root name is a prompt to pick a folder or volume, not the name of one, and the root path
    // is empty. scannedAt is set to now although nothing was scanned, so it cannot tell this
    // snapshot from a real result; the scan id or the empty node list can. The capacity is 0, so
    // any code that divides by it to get a percentage has to check for that first.
    return ScanSnapshot{
        .scanID = "scan-empty",
        .rootName = "Ordner oder Volume auswählen",
        .rootPath = "",
        .volumeName = "Quorvane",
        .scannedAt = now,
        .totalCapacityBytes = 0,
        .scannedAllocatedBytes = 0,
        .freeImmediateBytes = 0,
        .totalFileCount = 0,
        .totalFolderCount = 0,
        .analysisNotes = std::nullopt,
        .reservedCapacityBytes = std::nullopt,
        .analysisLimits = std::nullopt,
        .nodes = {},
        .kpis = {},
        .actions = {},
    };
}

// Like empty(), takes a single clock reading and passes it on, so the scan time and the node dates
// share one reference point.
ScanSnapshot ScanSnapshot::preview() { return preview(Timestamp::now()); }

// Assembles the demonstration scan from the tables above. The caller receives an independent value
// and may change it without affecting later calls.
ScanSnapshot ScanSnapshot::preview(Timestamp now) {
    // Held in a named, non-const local because attachFindings has to modify the nodes before they
    // enter the snapshot.
    std::vector<ScanNode> nodes = previewNodes(now);
    // Must run before the std::move below; afterwards the content of the local vector is
    // unspecified and the id lookups could no longer rely on it.
    attachFindings(nodes);
    // The scan is dated 120 seconds before now, while the youngest node date is 300 seconds old
    // (mail), so no node appears modified after the scan. A row with an age below 120 would break
    // that. Allocated and free bytes add up to the capacity, 762 + 238 = 1000 GB, and the free
    // figure equals the size of the free-space node, so these change together. The file and folder
    // totals are literals too and do not follow edits to the node table.
    return ScanSnapshot{
        .scanID = "scan-preview-001",
        .rootName = "Macintosh HD",
        .rootPath = "/",
        .volumeName = "Macintosh HD — Data",
        .scannedAt = Timestamp{now.secondsSince1970 - 120},
        .totalCapacityBytes = 1000000000000,
        .scannedAllocatedBytes = 762000000000,
        .freeImmediateBytes = 238000000000,
        .totalFileCount = 1842117,
        .totalFolderCount = 128945,
        .analysisNotes = std::nullopt,
        .reservedCapacityBytes = std::nullopt,
        .analysisLimits = std::nullopt,
        .nodes = std::move(nodes),
        .kpis = previewTiles(),
        .actions = previewActions(),
    };
}

} // namespace quorvane
