// What the in-process benchmarks share.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace ftpzn::bench {

// An integer setting from the environment, or `fallback`.
inline int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a shell command quietly; true when it succeeded.
inline bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The start of an lftp command against "ftp://user:password@host:port":
// one retry, overwriting what is there; the caller appends its commands and
// the closing quote. Without `caFile` no TLS; with it explicit TLS on the
// control and data connections, the server's certificate checked against
// that CA, so that lftp cannot quietly fall back to plain FTP.
inline std::string LftpScript(const std::string& url, const std::string& caFile = {}) {
  const std::string account = url.substr(6, url.find('@') - 6);
  const std::string user = account.substr(0, account.find(':'));
  const std::string password = account.substr(account.find(':') + 1);
  const std::string tls = caFile.empty() ? "set ftp:ssl-allow no; "
                                         : "set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                                           "set ssl:ca-file " +
                                               caFile + "; ";
  return "lftp -c 'set xfer:clobber on; " + tls + "set net:max-retries 1; open -u " + user + "," + password +
         " ftp://" + url.substr(url.find('@') + 1) + "; ";
}

// A fresh directory on tmpfs that the servers' account can enter, or an
// empty text. Under BENCH_TMP when set: a script running the benchmark
// removes that directory whatever becomes of the benchmark.
inline std::string MakeWorkDir(const std::string& name) {
  const char* base = std::getenv("BENCH_TMP");
  std::string pattern = std::string(base && *base ? base : "/dev/shm") + "/" + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0755);
  return pattern;
}

}  // namespace ftpzn::bench
