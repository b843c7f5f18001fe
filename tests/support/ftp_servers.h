// Real FTP servers for tests: vsftpd, pure-ftpd or proftpd from Debian,
// unpacked by scripts/ftp-test-servers.sh, started on loopback on a free
// port over a given root directory, with one test account. Window-free.
// Needs root (the servers switch users and chroot).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ftpzn::testing {

enum class FtpServerKind { Vsftpd, PureFtpd, Proftpd };

const char* FtpServerName(FtpServerKind kind);
std::vector<FtpServerKind> AllFtpServers();

// Server certificates for TLS tests, made with the openssl command line.
// Trusted: signed by the test CA, for 127.0.0.1, ::1 and localhost.
// SelfSigned: the same names, signed by its own key.
// OtherHost: signed by the test CA, for DNS:other.example only.
// Expired: signed by the test CA, the right names, valid 2020 to 2021.
enum class TestCertKind { Trusted, SelfSigned, OtherHost, Expired };
const char* TestCertName(TestCertKind kind);

// The files live in `dir`, a scratch directory removed when the process
// ends; all are PEM, the keys unencrypted.
struct TestCertificates {
  std::string dir;
  std::string caFile;  // the test CA's certificate
  std::string CertFile(TestCertKind kind) const;
  std::string KeyFile(TestCertKind kind) const;
};
// Made once per process on first use; null with the reason in `error` if
// openssl failed (the failure is remembered).
const TestCertificates* SharedTestCertificates(std::string& error);
// The same, with the test CA made this process's trust store (SSL_CERT_FILE,
// which the engine reads when it makes its TLS context: call it before the
// first TLS connection).
const TestCertificates* TrustTestCertificates(std::string& error);

// With either, the server refuses a login and any data connection without
// TLS (PROT P). Explicit: a plain connection that AUTH TLS upgrades.
// Implicit: TLS from the first byte.
enum class FtpTlsMode { None, Explicit, Implicit };
struct FtpTlsOptions {
  FtpTlsMode mode = FtpTlsMode::None;
  TestCertKind cert = TestCertKind::Trusted;
};
const char* FtpTlsModeName(FtpTlsMode mode);
// Whether Start can serve `mode` with that server as Debian ships it.
bool FtpServerSupportsTls(FtpServerKind kind, FtpTlsMode mode);

class FtpTestServer {
 public:
  // The account every server accepts; it is a system account for vsftpd
  // (PAM), created on first use with a SHA-512 password.
  static constexpr const char* kUser = "ftpzntest";
  static constexpr const char* kPassword = "ftpzn-Pa55";

  // Starts the server over `root` (made the test account's, recursively) on
  // 127.0.0.1, or ::1 with `ipv6`, and waits (bounded) for its greeting;
  // with TLS, until a TLS handshake (certificate not checked) succeeds too.
  // Null on failure, with the reason in `error`.
  static std::unique_ptr<FtpTestServer> Start(FtpServerKind kind, const std::string& root, std::string& error,
                                              bool ipv6 = false, const FtpTlsOptions& tls = {});
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Stops the server's whole process group (sessions included).
  void Stop();
  FtpServerKind Kind() const { return m_kind; }
  const std::string& Host() const { return m_host; }  // "127.0.0.1" or "::1"
  uint16_t Port() const { return m_port; }
  const FtpTlsOptions& Tls() const { return m_tls; }
  // "ftp://user:password@host:port" (IPv6 hosts in brackets); "ftps://"
  // with implicit TLS.
  std::string Url() const;
  // Sessions the server serves now: the listener's live child processes
  // (each server forks one per connection). -1 if the server is not running.
  int SessionCount() const;
  // Ends every session of the server, as an idle time-out would.
  void EndSessions();
  // Waits, bounded by `timeout`, until SessionCount() is `count`: a session
  // ends a little after its client disconnects.
  bool WaitForSessionCount(int count, std::chrono::milliseconds timeout) const;
  // The test account's uid and gid, for files a test puts into the root.
  static uid_t Uid();
  static gid_t Gid();

 private:
  FtpTestServer() = default;
  std::vector<pid_t> Sessions() const;

  FtpServerKind m_kind = FtpServerKind::Vsftpd;
  std::string m_host;
  uint16_t m_port = 0;
  FtpTlsOptions m_tls;
  pid_t m_pid = -1;
  std::string m_workDir;
};

// One server of a kind for a whole test binary, over a scratch root that
// `populate` fills before the server starts. Started on first use, stopped
// and its root removed when the process ends; a failed start is remembered
// with its reason in `error` (and `server` stays null). One per kind and
// TLS setting.
struct SharedFtpServer {
  std::string root;
  std::unique_ptr<FtpTestServer> server;
  std::string error;
};
SharedFtpServer& SharedServer(FtpServerKind kind, const std::string& prefix,
                              const std::function<void(const std::string& root)>& populate,
                              const FtpTlsOptions& tls = {});

// A loopback port that refuses connections: bound once to learn a free
// number, then closed again.
uint16_t ClosedPort();

// Gives every file under `path` to the test account.
void GiveToTestAccount(const std::string& path);
// A fresh directory under /tmp (or `base`), removed by the caller.
std::string MakeScratchDir(const std::string& prefix);
void RemoveTree(const std::string& path);

}  // namespace ftpzn::testing
