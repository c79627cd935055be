// Checks that no package includes another package's private header.
//
//   check_includes <graph file>
//
// The graph file (written by quorvane_write_include_graph) has one block per library or executable:
//   target <name> <package folder>
//   includes <dir>;<dir>...
//   sources <file>;<file>...
// Relative paths are taken from the graph file's folder. Each package folder holds a public-headers.txt:
// the headers other packages may include, one path per line from the package folder ("#" starts a
// comment; a path ending in "/" admits every header under that folder). The check follows each source's
// includes as the compiler finds them (the including file's folder for quoted names, then the include
// folders in order), through the package's own headers, and fails on an include that reaches another
// package's header its list does not admit, or on a listed path that names nothing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One block of the graph file. Its paths are stored in canonical form, and includeDirs keeps the
// order of the file, which is the search order.
struct Target {
    std::string name;
    fs::path package;
    std::vector<fs::path> includeDirs;
    std::vector<fs::path> sources;
};

// listed tells a package with no list file from one whose list is empty; both admit nothing, but
// CheckAdmitted words the message differently.
struct Package {
    std::vector<std::string> publicPaths;  // relative, '/'-separated
    bool listed = false;
};

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ';')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

fs::path Absolute(const fs::path& base, const std::string& path)
{
    // Canonical form matters because ownership is later decided by comparing paths as text; the
    // weak variant also accepts a path that does not exist.
    return fs::weakly_canonical(fs::path(path).is_absolute() ? fs::path(path) : base / path);
}

// A target line opens a block, and the lines after it add to the last target. An includes or
// sources line before any target, or an unknown key, fails the whole read; blank lines are
// skipped.
bool ReadGraph(const fs::path& file, std::vector<Target>& targets)
{
    std::ifstream in(file);
    if (!in) {
        std::printf("includes: no include graph at '%s'\n", file.c_str());
        return false;
    }
    const fs::path base = file.parent_path();
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream words(line);
        std::string key;
        words >> key;
        std::string rest;
        // Takes the rest of the line whole, so listed paths may contain spaces.
        std::getline(words >> std::ws, rest);
        if (key == "target") {
            Target target;
            std::stringstream parts(rest);
            std::string folder;
            parts >> target.name >> folder;
            target.package = Absolute(base, folder);
            targets.push_back(target);
        } else if (key == "includes" && !targets.empty()) {
            for (const std::string& dir : SplitList(rest)) targets.back().includeDirs.push_back(Absolute(base, dir));
        } else if (key == "sources" && !targets.empty()) {
            for (const std::string& src : SplitList(rest)) {
                // Relative sources start from the target's package folder, unlike include folders,
                // which start from the graph file's.
                fs::path path = fs::path(src).is_absolute() ? fs::path(src) : targets.back().package / src;
                targets.back().sources.push_back(fs::weakly_canonical(path));
            }
        } else if (!key.empty()) {
            std::printf("includes: malformed line in %s: '%s'\n", file.c_str(), line.c_str());
            return false;
        }
    }
    return true;
}

Package ReadPublicList(const fs::path& folder)
{
    Package package;
    std::ifstream in(folder / "public-headers.txt");
    if (!in) return package;
    package.listed = true;
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and the whole line is kept. "api/ # all" becomes "api/"
        // once the spaces are gone.
        line = line.substr(0, line.find('#'));
        line.erase(std::remove_if(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); }), line.end());
        if (!line.empty()) package.publicPaths.push_back(line);
    }
    return package;
}

bool Admits(const Package& package, const std::string& relative)
{
    for (const std::string& path : package.publicPaths) {
        // "api/" admits "api/x/y.h" but not "apix.h", and an entry without the final slash must
        // match in full. ReadPublicList drops empty lines, so back() has a character to read.
        if (path.back() == '/' ? relative.compare(0, path.size(), path) == 0 : relative == path) return true;
    }
    return false;
}

bool IsUnder(const fs::path& file, const fs::path& folder)
{
    const std::string f = file.native(), d = folder.native();
    // The separator test keeps /p/alpha2/x.h out of /p/alpha, and the size test keeps a folder
    // from being under itself.
    return f.size() > d.size() && f.compare(0, d.size(), d) == 0 && f[d.size()] == '/';
}

class Checker {
public:
    explicit Checker(const std::vector<Target>& targets)
    {
        for (const Target& target : targets) packages_.emplace(target.package, ReadPublicList(target.package));
    }

    void Run(const std::vector<Target>& targets)
    {
        for (const Target& target : targets) {
            for (const fs::path& source : target.sources) Scan(source, target);
        }
        for (const auto& [folder, package] : packages_) CheckListNamesFiles(folder, package);
    }

    int Errors() const { return errors_; }
    std::size_t FilesRead() const { return scanned_.size(); }
    std::size_t Packages() const { return packages_.size(); }

private:
    // The package whose folder holds the file most closely, or none.
    const fs::path* OwnerOf(const fs::path& file) const
    {
        // Packages can nest, so the longest matching folder wins: a file in /p/a/b goes to /p/a/b
        // even if /p/a is a package too. The result points at a key of packages_, which does not
        // change after the constructor.
        const fs::path* best = nullptr;
        for (const auto& [folder, package] : packages_) {
            if (IsUnder(file, folder) && (!best || folder.native().size() > best->native().size())) best = &folder;
        }
        return best;
    }

    // Returns the first match in the search order, or an empty path when nothing is found, as for
    // system headers outside the listed folders.
    fs::path Resolve(const fs::path& from, const std::string& name, bool quoted, const Target& target) const
    {
        if (quoted) {
            fs::path here = from.parent_path() / name;
            if (fs::is_regular_file(here)) return fs::weakly_canonical(here);
        }
        for (const fs::path& dir : target.includeDirs) {
            fs::path there = dir / name;
            if (fs::is_regular_file(there)) return fs::weakly_canonical(there);
        }
        return {};
    }

    void Scan(const fs::path& file, const Target& target)
    {
        // Marking the file before reading it ends include cycles. Each file is read once, with the
        // include folders of the target that reached it first.
        if (!scanned_.insert(file).second) return;
        const fs::path* own = OwnerOf(file);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // Works on text alone, so includes inside a false #if count as well. For #include
            // "a.h" the opening quote is at 9 and the closing one at 13, giving the 3 characters
            // from 10. An include with no quote or bracket, such as one naming a macro, is passed
            // over.
            std::size_t at = line.find_first_not_of(" \t");
            if (at == std::string::npos || line[at] != '#') continue;
            at = line.find_first_not_of(" \t", at + 1);
            if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
            at = line.find_first_of("\"<", at + 7);
            if (at == std::string::npos) continue;
            const bool quoted = line[at] == '"';
            const std::size_t end = line.find(quoted ? '"' : '>', at + 1);
            if (end == std::string::npos) continue;
            const fs::path header = Resolve(file, line.substr(at + 1, end - at - 1), quoted, target);
            if (header.empty()) continue;
            const fs::path* owner = OwnerOf(header);
            if (!owner) continue;
            // Own headers are followed, since they may include other packages in turn; another
            // package's header is checked but not entered. For a file outside every package own is
            // null, so each package header it reaches is checked.
            if (own && *owner == *own) {
                Scan(header, target);
                continue;
            }
            CheckAdmitted(file, number, *owner, header);
        }
    }

    void CheckAdmitted(const fs::path& file, int line, const fs::path& owner, const fs::path& header)
    {
        const Package& package = packages_.at(owner);
        const std::string relative = header.lexically_relative(owner).generic_string();
        if (Admits(package, relative)) return;
        ++errors_;
        std::printf("includes: %s:%d includes %s of %s, which %s\n", file.c_str(), line, relative.c_str(),
                    owner.filename().c_str(),
                    package.listed ? "its public-headers.txt does not list (add it there if others may use it)"
                                   : "has no public-headers.txt");
    }

    void CheckListNamesFiles(const fs::path& folder, const Package& package)
    {
        for (const std::string& path : package.publicPaths) {
            const fs::path named = folder / path;
            // An entry ending in '/' must be a folder and any other a file, so a stale entry
            // counts as an error even if nothing includes it.
            const bool exists = path.back() == '/' ? fs::is_directory(named) : fs::is_regular_file(named);
            if (exists) continue;
            ++errors_;
            std::printf("includes: %s/public-headers.txt lists %s, which does not exist\n", folder.filename().c_str(),
                        path.c_str());
        }
    }

    std::map<fs::path, Package> packages_;
    std::set<fs::path> scanned_;
    int errors_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means the check could not run, 1 that it found problems, and 0 that it found
    // none.
    if (argc != 2) {
        std::printf("usage: check_includes <include graph>\n");
        return 2;
    }
    std::vector<Target> targets;
    if (!ReadGraph(argv[1], targets)) return 2;
    Checker checker(targets);
    checker.Run(targets);
    if (checker.Errors() > 0) {
        std::printf("includes: %d problem(s): a package includes only what another package's public-headers.txt lists\n",
                    checker.Errors());
        return 1;
    }
    std::printf("includes: %zu files of %zu packages, every include of another package's header is public\n",
                checker.FilesRead(), checker.Packages());
    return 0;
}
