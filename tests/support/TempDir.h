#pragma once

// A fresh directory for one test, made under $TMPDIR (/tmp where that is not
// an absolute path) and removed with everything in it when the test ends, or
// when the process that made it ends by exit() first (the child of a death
// test). Removal goes by the bytes of each name, so that names which are no
// valid text (SQLite's -wal and -shm beside a "caf\xE9.sup") go too; a link
// is removed, never followed. It uses no Qt, as tests of the Qt-free
// libraries link none.

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = baseDirectory() + "/vantrel-test-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            live(path_, true);
        }
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            live(path_, false);
            removeTree(path_);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool isValid() const { return !path_.empty(); }
    // The directory's absolute path, "/" separators, no trailing "/".
    std::string path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const { return path() + "/" + name; }

    // Writes bytes to name (created or truncated) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = file(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // The whole content of name, or "" when it cannot be read.
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // The directories of the TempDirs alive, each with the process that
    // made it; at exit() each of that process's own is removed (a process
    // forked from it leaves them to it). Never destroyed, so that it
    // outlives every static of the test.
    struct Registry {
        std::mutex lock;
        std::vector<std::pair<pid_t, std::string>> dirs;
    };
    static Registry& registry()
    {
        static Registry* const registry = [] {
            auto* made = new Registry;
            std::atexit(removeLeftAtExit);
            return made;
        }();
        return *registry;
    }

    // Adds path, made by this process, to the live ones, or takes it away.
    static void live(const std::string& path, bool alive)
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> hold(r.lock);
        if (alive) {
            r.dirs.emplace_back(::getpid(), path);
            return;
        }
        for (auto it = r.dirs.begin(); it != r.dirs.end(); ++it) {
            if (it->second == path) {
                r.dirs.erase(it);
                return;
            }
        }
    }

    static void removeLeftAtExit()
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& [pid, path] : r.dirs) {
            if (pid == ::getpid())
                removeTree(path);
        }
        r.dirs.clear();
    }

    // Removes the directory at path and everything in it, by the bytes of
    // each name; a directory a test took the rights from is given them back
    // first. False when something is left.
    static bool removeTree(const std::string& path)
    {
        ::chmod(path.c_str(), 0700);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool emptied = removeEntries(fd);
        return ::rmdir(path.c_str()) == 0 && emptied;
    }

    // $TMPDIR without trailing "/", or /tmp.
    static std::string baseDirectory()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base;
    }

    // Removes every entry of the directory open as fd, which it closes;
    // false when one is left. The names are all read before any goes, so
    // that none is passed over while the directory shrinks.
    static bool removeEntries(int fd)
    {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        bool all = true;
        for (const std::string& name : names)
            all = removeEntry(::dirfd(dir), name) && all;
        ::closedir(dir);
        return all;
    }

    // Removes the entry name of the directory open as parent: a file or a
    // link at once, a directory (the only entry unlinkat refuses with
    // EISDIR) once emptied.
    static bool removeEntry(int parent, const std::string& name)
    {
        if (::unlinkat(parent, name.c_str(), 0) == 0)
            return true;
        if (errno != EISDIR)
            return false;
        ::fchmodat(parent, name.c_str(), 0700, 0);
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool emptied = removeEntries(fd);
        return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
    }

    std::string path_;
};
