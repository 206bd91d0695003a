// temp_root.h - a fresh machine root in a temporary folder for one test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/bios/clock.h"
#include "pc/dos/dos.h"

// Owns one folder under /tmp for the object's lifetime: the constructor creates it and makes it
// the DOS root, the helpers resolve relative paths below it, and the destructor deletes the tree.
class temp_root {
public:
    temp_root()
    {
        char tmpl[] = "/tmp/varn-test-XXXXXX";
        char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp/varn-test";
        std::filesystem::create_directories(path_ + "/C/VARN/NCFILES");
        dos_set_root(path_);
    }
    ~temp_root()
    {
        // File errors go into ec because an exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
        dos_fault_clear();
    }
    // A copy's destructor would delete the folder while the other object still used it.
    temp_root(const temp_root&) = delete;
    temp_root& operator=(const temp_root&) = delete;

    const std::string& path() const { return path_; }
    std::string host(const std::string& rel) const { return path_ + "/" + rel; }

    // Writes a host file (folders made as needed).
    void write(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::path p = host(rel);
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, flushing the bytes before the
        // caller goes on.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& rel) const
    {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

private:
    std::string path_;
};
