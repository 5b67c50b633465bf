#pragma once
// The report blocks of sc, line by line, without line ends.

#include <cstdint>
#include <string>
#include <vector>

namespace scm {
struct ServiceRecord;
}

// "SERVICE_NAME: ..." with TYPE, STATE, the flags line (RUNNING only) and the exit codes,
// after an empty line.
std::vector<std::string> queryBlock(const std::string& name, int state, uint32_t exitCode);
// queryBlock plus PID and FLAGS.
std::vector<std::string> queryExBlock(const std::string& name, int state, uint32_t exitCode, int64_t pid);
// The configuration report of sc qc.
std::vector<std::string> configBlock(const scm::ServiceRecord& record);
// "[SC] <call> FAILED <n>:", an empty line and the sentence.
std::vector<std::string> failureBlock(const std::string& call, uint32_t code);
