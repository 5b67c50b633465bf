#pragma once
// The service records of one state folder. Callers that change records hold the StateLock.
// A record that cannot be parsed is never rewritten: commands fail and name the file,
// and only deletion or a reset moves it aside.

#include "servicerecord.h"

#include <string>
#include <vector>

namespace scm {

class StateFolder;

struct RecordLoad {
    enum class Kind { Found, Missing, Bad };
    Kind kind = Kind::Missing;
    ServiceRecord record;
    std::string path;
    std::string error;  // for Bad: the file and the fault
};

class ServiceStore {
public:
    explicit ServiceStore(const StateFolder& folder);

    // A service marked for deletion whose process is gone counts as missing.
    RecordLoad load(const std::string& name) const;
    RecordLoad loadFile(const std::string& path) const;
    // The record files, sorted by name.
    std::vector<std::string> recordFiles() const;

    // Written to a temporary file and renamed, so a reader sees the old record or the new.
    bool save(const ServiceRecord& record, std::string* error) const;
    bool remove(const ServiceRecord& record, std::string* error) const;
    // Renames the file to <file>.bad-<time> (with -2, -3, ... after an earlier one of the same
    // second); returns the new path, empty on failure.
    std::string moveAside(const std::string& path, std::string* error) const;
    // Removes the records of deleted services whose process is gone.
    void removeVanished() const;

private:
    const StateFolder& m_folder;
};

} // namespace scm
