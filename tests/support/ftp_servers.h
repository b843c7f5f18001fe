// Real FTP servers for tests: vsftpd, pure-ftpd or proftpd from Debian,
// unpacked by scripts/ftp-test-servers.sh, started on loopback on a free
// port over a given root directory, with one test account. Window-free.
// Needs root (the servers switch users and chroot).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ftpzn::testing {

enum class FtpServerKind { Vsftpd, PureFtpd, Proftpd };

const char* FtpServerName(FtpServerKind kind);
std::vector<FtpServerKind> AllFtpServers();

class FtpTestServer {
 public:
  // The account every server accepts; it is a system account for vsftpd
  // (PAM), created on first use with a SHA-512 password.
  static constexpr const char* kUser = "ftpzntest";
  static constexpr const char* kPassword = "ftpzn-Pa55";

  // Starts the server over `root` (made the test account's, recursively) on
  // 127.0.0.1, or ::1 with `ipv6`, and waits (bounded) for its greeting.
  // Null on failure, with the reason in `error`.
  static std::unique_ptr<FtpTestServer> Start(FtpServerKind kind, const std::string& root, std::string& error,
                                              bool ipv6 = false);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Stops the server's whole process group (sessions included).
  void Stop();
  FtpServerKind Kind() const { return m_kind; }
  const std::string& Host() const { return m_host; }  // "127.0.0.1" or "::1"
  uint16_t Port() const { return m_port; }
  // "ftp://user:password@host:port" (IPv6 hosts in brackets).
  std::string Url() const;
  // The test account's uid and gid, for files a test puts into the root.
  static uid_t Uid();
  static gid_t Gid();

 private:
  FtpTestServer() = default;

  FtpServerKind m_kind = FtpServerKind::Vsftpd;
  std::string m_host;
  uint16_t m_port = 0;
  pid_t m_pid = -1;
  std::string m_workDir;
};

// One server of a kind for a whole test binary, over a scratch root that
// `populate` fills before the server starts. Started on first use, stopped
// and its root removed when the process ends; a failed start is remembered
// with its reason in `error` (and `server` stays null).
struct SharedFtpServer {
  std::string root;
  std::unique_ptr<FtpTestServer> server;
  std::string error;
};
SharedFtpServer& SharedServer(FtpServerKind kind, const std::string& prefix,
                              const std::function<void(const std::string& root)>& populate);

// A loopback port that refuses connections: bound once to learn a free
// number, then closed again.
uint16_t ClosedPort();

// Gives every file under `path` to the test account.
void GiveToTestAccount(const std::string& path);
// A fresh directory under /tmp (or `base`), removed by the caller.
std::string MakeScratchDir(const std::string& prefix);
void RemoveTree(const std::string& path);

}  // namespace ftpzn::testing
